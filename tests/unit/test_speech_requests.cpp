/*
 * Builds small documents in memory with Script, turns them into speech requests and compares the
 * SSML text, voice, engine and breath fields. The cases follow the text through its stages:
 * markers split it into segments, typed markup is kept or escaped, styles wrap it in tags, and
 * long segments are cut into several texts. Expected texts start with the script's start(), the
 * opening that its requests share. Some cases skip the document and call escapeProse or
 * isBreathSSML directly, and others build a RequestList by hand to supply their own breath table
 * or style ranges.
 */
#include "app/model/ActiveStyleItem.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/StyleRanges.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/BreathTable.h"
#include "app/speech/RequestList.h"
#include "app/speech/VoiceChangeData.h"
#include "tests/unit/SpeechScript.h"

#include <QGuiApplication>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Keeps the order of the requests, so comparing the result with a list checks number, order and
// content at once.
QStringList textsOf(const std::vector<RequestData>& requests)
{
    QStringList texts;
    for (const RequestData& r : requests)
        texts << r.text;
    return texts;
}

// Every text must parse as one XML element: the service refuses anything else.
void verifyWellFormed(const QStringList& texts)
{
    for (const QString& text : texts) {
        QXmlStreamReader reader(text);
        // The texts use the amazon: prefix without declaring it. With namespace processing on, the
        // reader would reject those tags although the service takes them.
        reader.setNamespaceProcessing(false);
        // atEnd() is also true after an error, so malformed text ends the loop too.
        while (!reader.atEnd())
            reader.readNext();
        // A failure here returns from this helper only. The calling test is marked as failed but
        // goes on with its next statement.
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString() + ": " + text.left(200)));
    }
}

// The character a voice change occupies in the text. It stays in the request, so a segment that
// follows a voice change starts with it.
const QString kFffc = QString(QChar(0xFFFC));

} // namespace

class TestSpeechRequests : public QObject {
    Q_OBJECT

private slots:
    void workedExample()
    {
        Script s(27);
        writeWorkedExample(s);
        // "Hello there." fills positions 0 to 11, so the pause marker's character is at 12.
        auto pauseMarker = std::dynamic_pointer_cast<InlineAttachment>(s.storage().attachmentAt(12));
        // Clearing the voice first proves that building the requests is what sets it to 27 at the
        // end.
        pauseMarker->setVoiceId(0);

        const std::vector<RequestData> requests = s.requests();
        const QString m = s.start();
        const QStringList expected = {
            m + "Hello there.</speak>",
            m + "<mark name=\"pause\"/><break time=\"2s\"/></speak>",
            m + "<prosody rate=\"fast\">How are you?</prosody>\rFine</speak>",
            m + "<mark name=\"breath\"/><amazon:breath duration=\"medium\" volume=\"medium\"/></speak>",
            m + " thanks.</speak>",
            m + kFffc + "Goodbye.</speak>",
        };
        // This also fixes the count at six. A failed comparison leaves the method, so the indexing
        // below stays in range.
        QCOMPARE(textsOf(requests), expected);
        const QList<int> voices = {27, 27, 27, 27, 27, 5};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(requests[i].voiceId, voices[i]);
            QCOMPARE(requests[i].engine, 2);
            QCOMPARE(requests[i].outputFormat, PollyCode::FormatPcm);
            QCOMPARE(requests[i].languageCode, i == 5 ? 7 : 10);
            // Only the request at index 3 is a breath marker's, so the others must carry no key.
            QCOMPARE(!requests[i].breathKey, i != 3);
        }
        QCOMPARE(requests[3].breathKey.value_or(QString()), QStringLiteral("f22"));
        QCOMPARE(requests[3].breathAudio, BreathTable::shared().breath("f22"));
        // Without this line, two missing recordings would count as equal in the comparison above.
        QVERIFY(requests[3].breathAudio && !requests[3].breathAudio->isEmpty());
        // Pause and breath markers learn the voice that speaks them.
        QCOMPARE(pauseMarker->voiceId(), 27);
    }

    void documentAndSegmentStylesWrapEveryChunk()
    {
        Script s(27);
        s.data().documentStyle()->setVolume(4);
        auto british = s.addStyle();
        british->setLanguage(7);
        // The voice change carries the style's id, so the style wraps only the segment it starts.
        // Its lang tag goes outside the document style's volume, while "One." gets the volume
        // alone.
        s.text("One.").voice(5, british->ID()).text("Two.");
        const QString m = s.start();
        QCOMPARE(textsOf(s.requests()),
                 QStringList({m + "<prosody volume=\"loud\">One.</prosody></speak>",
                              m + "<lang xml:lang=\"en-GB\"><prosody volume=\"loud\">" + kFffc
                                  + "Two.</prosody></lang></speak>"}));
    }

    void engineDecidesWhichTagsApply_data()
    {
        QTest::addColumn<int>("voice");
        QTest::addColumn<QString>("body");
        // Joanna: neural with the newscaster style; Brian: neural without; Mizuki: standard.
        const QString shared = "<amazon:effect name=\"drc\"><prosody rate=\"fast\"><prosody volume=\"soft\">"
                               "<lang xml:lang=\"ja-JP\">hi</lang></prosody></prosody></amazon:effect>";
        QTest::newRow("neural newscaster") << 27 << "<amazon:domain name=\"news\">" + shared + "</amazon:domain>";
        QTest::newRow("neural") << 5 << shared;
        QTest::newRow("standard")
            << 47
            << "<amazon:effect name=\"whispered\"><amazon:effect phonation=\"soft\">"
               "<amazon:effect vocal-tract-length=\"-10%\"><prosody amazon:max-duration=\"2.00s\">"
               "<prosody pitch=\"low\"><emphasis level=\"strong\"><amazon:effect name=\"drc\">"
               "<prosody rate=\"fast\"><prosody volume=\"soft\"><lang xml:lang=\"ja-JP\">hi</lang></prosody>"
               "</prosody></amazon:effect></emphasis></prosody></prosody></amazon:effect></amazon:effect></amazon:effect>";
        // The body is empty because the test checks this row separately and returns before
        // comparing it.
        QTest::newRow("unknown voice counts as standard") << 99 << "";
    }

    void engineDecidesWhichTagsApply()
    {
        QFETCH(int, voice);
        QFETCH(QString, body);
        Script s(voice);
        // One style sets eleven properties at once, so a tag absent from the text was left out for
        // the engine. The order of the calls below differs from the expected nesting: the nesting
        // does not follow the order of setting.
        auto everything = s.addStyle();
        everything->setRate(4);
        everything->setVoiceStyle(1);
        everything->setWhisper(1);
        everything->setSpeakSoftly(1);
        // Timbre -10 becomes "-10%" in the tag, and the duration "2" in the next line becomes
        // "2.00s".
        everything->setTimbre(-10);
        everything->setDuration("2");
        everything->setPitch(2);
        everything->setEmphasis(1);
        everything->setCompression(1);
        everything->setVolume(2);
        everything->setLanguage(18);
        s.text("hi", everything);
        const std::vector<RequestData> requests = s.requests();
        QCOMPARE(int(requests.size()), 1);
        if (voice == 99) {
            // No such voice: the request carries the file's code (for the check to name), no
            // engine and the standard nesting.
            QCOMPARE(requests[0].voiceId, 99);
            QCOMPARE(requests[0].engine, 0);
            QVERIFY(requests[0].text.contains("name=\"whispered\""));
            QVERIFY(!requests[0].text.contains("amazon:domain"));
            return;
        }
        QCOMPARE(requests[0].text, s.start() + body + "</speak>");
    }

    void segmentsAroundMarkers()
    {
        // A document that starts with a pause: no empty segment before it.
        Script leading;
        leading.pause(3).text("After.");
        const QString m = leading.start();
        QCOMPARE(textsOf(leading.requests()),
                 QStringList({m + "<mark name=\"pause\"/><break time=\"3s\"/></speak>", m + "After.</speak>"}));

        // Two voice changes in a row: the first speaks only its own marker character.
        Script twice(27);
        twice.text("Hi").voice(5).voice(2).text("Bye");
        const std::vector<RequestData> requests = twice.requests();
        const QString t = twice.start();
        // Two voice changes give three requests. The middle one has no words but is still sent for
        // voice 5, because its marker character counts as text.
        QCOMPARE(textsOf(requests), QStringList({t + "Hi</speak>", t + kFffc + "</speak>", t + kFffc + "Bye</speak>"}));
        QCOMPARE(requests[1].voiceId, 5);
        QCOMPARE(requests[2].voiceId, 2);

        // Between two markers the document style still speaks its (empty) elements.
        Script between;
        between.data().documentStyle()->setVolume(4);
        // Two pauses with nothing between them give three requests here. The middle one exists
        // because the document style still opens and closes its tag around the empty text; nothing
        // is added before the first pause or after the last.
        between.pause(1).pause(2);
        const QString b = between.start();
        QCOMPARE(textsOf(between.requests()),
                 QStringList({b + "<prosody volume=\"loud\"><mark name=\"pause\"/><break time=\"1s\"/></prosody></speak>",
                              b + "<prosody volume=\"loud\"></prosody></speak>",
                              b + "<prosody volume=\"loud\"><mark name=\"pause\"/><break time=\"2s\"/></prosody></speak>"}));

        // Empty documents, and documents of markers only.
        Script empty;
        QVERIFY(empty.requests().empty());
        Script pauseOnly;
        pauseOnly.pause(1);
        // The one request is the pause itself; no empty segment follows it.
        QCOMPARE(int(pauseOnly.requests().size()), 1);
    }

    void maleBreathUsesItsRecording()
    {
        Script s(5); // Brian
        s.text("In").breath(4, 0).text("out");
        const std::vector<RequestData> requests = s.requests();
        QCOMPARE(int(requests.size()), 3);
        // The key is a gender letter, a duration digit and a volume digit: breath(4, 0) with a
        // male voice gives "m40". The words on either side stay in requests of their own, without
        // key or recording.
        QCOMPARE(requests[1].breathKey.value_or(QString()), QStringLiteral("m40"));
        QCOMPARE(requests[1].breathAudio, BreathTable::shared().breath("m40"));
        QVERIFY(!requests[0].breathAudio);
        QVERIFY(!requests[2].breathKey);
    }

    // A breath typed into the prose is the service's to speak with the words around it: only
    // a breath marker's own request is a breath that a recording may stand in for.
    void typedBreathIsSpokenWithItsWords()
    {
        Script s(5); // Brian
        s.text("In <amazon:breath duration=\"long\" volume=\"x-soft\"/> and out");
        const std::vector<RequestData> requests = s.requests();
        QCOMPARE(int(requests.size()), 1);
        QVERIFY(requests[0].text.contains("and out"));
        // The flag, the key and the recording must all stay unset, or a recording could replace
        // the whole sentence and "and out" would be lost.
        QVERIFY(!requests[0].breath);
        QVERIFY(!requests[0].breathKey);
        QVERIFY(!requests[0].breathAudio);
    }

    void breathKeys_data()
    {
        QTest::addColumn<QString>("ssml");
        QTest::addColumn<int>("gender");
        QTest::addColumn<QString>("key");
        // The two placeholders take the duration and then the volume, in the order of the key's
        // digits: "short" is 1 and "loud" is 3, hence "f13" for a female voice.
        const QString b = "<speak><mark name=\"breath\"/><amazon:breath duration=\"%1\" volume=\"%2\"/></speak>";
        QTest::newRow("female") << b.arg("short", "loud") << 1 << "f13";
        QTest::newRow("male") << b.arg("x-long", "x-soft") << 2 << "m40";
        QTest::newRow("unknown gender is female") << b.arg("medium", "medium") << 0 << "f22";
        // Upper case changes the tag names as well as the tokens, and the match is case-sensitive,
        // so no key is found.
        QTest::newRow("case") << b.arg("medium", "medium").toUpper() << 1 << "";
        QTest::newRow("empty token") << b.arg("", "medium") << 1 << "";
        // Two complete breath texts in a row: the whole string must be one breath, not merely
        // start with one.
        QTest::newRow("two breaths") << b.arg("short", "soft") + b.arg("short", "soft") << 1 << "";
        QTest::newRow("no breath") << "<speak>hi</speak>" << 1 << "";
    }

    void breathKeys()
    {
        QFETCH(QString, ssml);
        QFETCH(int, gender);
        QFETCH(QString, key);
        const std::optional<QString> found = RequestList::isBreathSSML(ssml, gender);
        // No key is turned into an empty string here, which is how the rows write "not a breath".
        QCOMPARE(found.value_or(QString()), key);
    }

    void breathTableHoldsEveryRecording()
    {
        const BreathTable& table = BreathTable::shared();
        // Fifty is two gender letters times five durations times five volumes.
        QCOMPARE(table.breathLookup().size(), 50);
        // A key without a recording counts as size 0, so the check below catches it as well as an
        // empty one.
        const auto size = [&table](const QString& key) { return table.breath(key).value_or(QByteArray()).size(); };
        for (const QString& key : table.breathLookup().keys()) {
            // PCM samples take two bytes each, so an odd size would mean a sample cut in half.
            QVERIFY2(size(key) > 0 && size(key) % 2 == 0, qPrintable(key));
        }
        // Longer breaths for higher duration codes, whatever the volume.
        QVERIFY(size("f40") > size("f00"));
        QVERIFY(size("m41") > size("m21"));

        QTemporaryDir dir;
        QFile hidden(dir.filePath(".f00"));
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.write("x");
        hidden.close();
        QFile shown(dir.filePath("f00"));
        QVERIFY(shown.open(QIODevice::WriteOnly));
        shown.write("pcm!");
        shown.close();
        const BreathTable own(dir.path());
        // A file's name becomes its key and its content the recording. The name that starts with a
        // dot is passed over, so one key remains of the two files.
        QCOMPARE(own.breathLookup().keys(), QStringList({"f00"}));
        QCOMPARE(own.breath("f00").value_or(QByteArray()), QByteArray("pcm!"));
        // A folder that does not exist gives an empty table rather than an error.
        QVERIFY(BreathTable(dir.filePath("missing")).breathLookup().isEmpty());
    }

    // A recording that holds no sound stands in for nothing: the service speaks that breath,
    // as it would with no recording, instead of the breath vanishing from the sound.
    void silentRecordingLeavesTheBreathToTheService()
    {
        QTemporaryDir dir;
        QFile emptyFile(dir.filePath("m40"));
        QVERIFY(emptyFile.open(QIODevice::WriteOnly));
        emptyFile.close();
        BreathTable fromFolder(dir.path());
        BreathTable fromTable(dir.filePath("missing"));
        // The second way to an empty recording: the table is set directly, with an entry that is
        // present but has no bytes. Both tables must behave alike.
        fromTable.setBreathLookup({{QStringLiteral("m40"), QByteArray("")}});

        Script s(5); // Brian
        s.text("In").breath(4, 0).text("out");
        s.controller.updateEditor();
        for (const BreathTable* table : {&fromFolder, &fromTable}) {
            // The list is built by hand because it needs the table of this round of the loop.
            const RequestList list(s.storage().string(), &s.data(), table);
            QCOMPARE(int(list.requests().size()), 3);
            // The key is still reported, since it describes the marker; only the recording is
            // missing.
            QCOMPARE(list.requests()[1].breathKey.value_or(QString()), QStringLiteral("m40"));
            QVERIFY(!list.requests()[1].breathAudio);
            QVERIFY(!table->breath(QStringLiteral("m40")));
        }
    }

    void prosePunctuationIsEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ssml");
        QTest::newRow("ampersand") << "R&D" << "R&amp;D";
        QTest::newRow("less than") << "x < 3" << "x &lt; 3";
        QTest::newRow("comparison") << "If a<b then c>d" << "If a&lt;b then c&gt;d";
        QTest::newRow("greater than alone") << "a > b" << "a &gt; b";
        // XML forbids "]]>" in text, which is one reason to escape ">" too.
        QTest::newRow("end of a CDATA section") << "x]]>y" << "x]]&gt;y";
        QTest::newRow("not a tag") << "a <3 b <> c" << "a &lt;3 b &lt;&gt; c";
        QTest::newRow("unterminated") << "x <b" << "x &lt;b";
        QTest::newRow("entity kept") << "a &amp; b &#38; &#x26;" << "a &amp; b &#38; &#x26;";
        // Both references mean the same character, as hex 1F600 is 128512. It lies beyond 16 bits
        // but is allowed in XML.
        QTest::newRow("character beyond the BMP") << "&#x1F600;&#128512;" << "&#x1F600;&#128512;";
        QTest::newRow("bare ampersand in name") << "&name" << "&amp;name";
        QTest::newRow("empty character reference") << "&#;" << "&amp;#;";
        // XML itself declares only five named entities. Other names would be errors to a parser,
        // so their ampersand is escaped and the name is read as text.
        QTest::newRow("entity XML does not declare") << "&nbsp;&copy;" << "&amp;nbsp;&amp;copy;";
        // The first three name characters that XML does not allow. 1114112 is hex 110000, one past
        // the last code point, and the final number does not fit in 64 bits, so overflow must not
        // wrap round to an allowed value.
        QTest::newRow("reference to a character XML forbids")
            << "&#0;&#x1F;&#xFFFF;&#1114112;&#99999999999999999999;"
            << "&amp;#0;&amp;#x1F;&amp;#xFFFF;&amp;#1114112;&amp;#99999999999999999999;";
        QTest::newRow("upper-case hex marker") << "&#X26;" << "&amp;#X26;";

        QTest::newRow("typed tag kept") << "a<break time=\"1s\"/>b" << "a<break time=\"1s\"/>b";
        QTest::newRow("typed element kept") << "<emphasis level=\"strong\">yes</emphasis>"
                                            << "<emphasis level=\"strong\">yes</emphasis>";
        const QString nested = "<prosody rate=\"slow\">a <emphasis>b</emphasis> <say-as interpret-as=\"characters\">"
                               "c</say-as><w role=\"amazon:VB\">d</w><sub alias=\"e\">f</sub><mark name=\"g\"/></prosody>";
        QTest::newRow("nested elements") << nested << nested;
        const QString amazon = "<amazon:domain name=\"news\"><amazon:effect name=\"drc\">x<amazon:breath "
                               "duration=\"long\"/></amazon:effect></amazon:domain><amazon:auto-breaths></amazon:auto-breaths>";
        QTest::newRow("amazon elements") << amazon << amazon;
        QTest::newRow("white space around the tags' ends") << "<s >a</s\t><break />" << "<s >a</s\t><break />";
        // A ">" inside quotes does not end the tag. The tag is kept, but the value is escaped, as
        // a bare "&" would be malformed there too.
        QTest::newRow("single quotes, with > and & in them")
            << "<sub alias='a > b & c'>x</sub>" << "<sub alias='a &gt; b &amp; c'>x</sub>";

        // Only elements the service knows are kept as markup. Well-formed tags with other names
        // become prose, and so do their end tags.
        QTest::newRow("element the service lacks") << "Use <b> for bold" << "Use &lt;b&gt; for bold";
        QTest::newRow("pair the service lacks") << "<b>bold</b>" << "&lt;b&gt;bold&lt;/b&gt;";
        QTest::newRow("speak inside speak") << "<speak>x</speak>" << "&lt;speak&gt;x&lt;/speak&gt;";
        QTest::newRow("names are case-sensitive") << "<Break time=\"1s\"/>" << "&lt;Break time=\"1s\"/&gt;";
        QTest::newRow("amazon element the service lacks") << "<amazon:emotion>x</amazon:emotion>"
                                                          << "&lt;amazon:emotion&gt;x&lt;/amazon:emotion&gt;";
        QTest::newRow("CDATA section") << "<![CDATA[a]]>" << "&lt;![CDATA[a]]&gt;";
        QTest::newRow("processing instruction") << "<?xml version=\"1.0\"?>" << "&lt;?xml version=\"1.0\"?&gt;";

        // A start tag is markup only if its end tag is found in the same text; one without the
        // other is escaped.
        QTest::newRow("unclosed element") << "<emphasis>loud" << "&lt;emphasis&gt;loud";
        QTest::newRow("stray end tag") << "quiet</prosody> now" << "quiet&lt;/prosody&gt; now";
        // The "</s>" pairs with the "<s>" and leaves the "<p>" inside it unclosed, so that one
        // becomes prose. The later "</p>" then has nothing to close and is escaped as well.
        QTest::newRow("crossed nesting") << "<s><p></s></p>" << "<s>&lt;p&gt;</s>&lt;/p&gt;";
        // The "</s>" closes the nearest open "<s>", the one before "b". The "</p>" then closes the
        // "<p>", which leaves the first "<s>" without an end.
        QTest::newRow("left open inside a pair") << "<p><s>a<s>b</s></p>" << "<p>&lt;s&gt;a<s>b</s></p>";

        // From here on the element names are known but the tags are malformed. One such fault
        // turns the whole tag into prose, together with the end tag that would have matched it.
        QTest::newRow("value without quotes") << "<break time=1s/>" << "&lt;break time=1s/&gt;";
        QTest::newRow("attribute without value") << "<prosody loud>x</prosody>"
                                                 << "&lt;prosody loud&gt;x&lt;/prosody&gt;";
        QTest::newRow("attribute given twice") << "<break time=\"1s\" time=\"2s\"/>"
                                               << "&lt;break time=\"1s\" time=\"2s\"/&gt;";
        QTest::newRow("attributes not apart") << "<break time=\"1s\"strength=\"x\"/>"
                                              << "&lt;break time=\"1s\"strength=\"x\"/&gt;";
        QTest::newRow("colon ending a name") << "<break time:=\"1s\"/>" << "&lt;break time:=\"1s\"/&gt;";
        QTest::newRow("two colons in a name") << "<break a:b:c=\"1s\"/>" << "&lt;break a:b:c=\"1s\"/&gt;";
        QTest::newRow("value not closed") << "<break time=\"1s/>" << "&lt;break time=\"1s/&gt;";
        QTest::newRow("less than in a value") << "<sub alias=\"a<b\">x</sub>"
                                              << "&lt;sub alias=\"a&lt;b\"&gt;x&lt;/sub&gt;";
        QTest::newRow("slash apart from its >") << "<break / >" << "&lt;break / &gt;";
        QTest::newRow("attributes on an end tag") << "<s>a</s x=\"1\">" << "&lt;s&gt;a&lt;/s x=\"1\"&gt;";
        // A no-break space does not separate attributes in XML, so this is no tag. It is allowed
        // in text and stays as it is.
        QTest::newRow("white space XML does not know") << QString("<break") + QChar(0xA0) + "time=\"1s\"/>"
                                                       << QString("&lt;break") + QChar(0xA0) + "time=\"1s\"/&gt;";

        // A well-formed comment is copied untouched, "&" included, because references mean nothing
        // inside it.
        QTest::newRow("comment kept") << "a<!-- b & c -->d" << "a<!-- b & c -->d";
        QTest::newRow("comment holding markup") << "a<!-- <b> x > y. -->b" << "a<!-- <b> x > y. -->b";
        QTest::newRow("unclosed comment") << "a<!-- b" << "a&lt;!-- b";
        // XML allows no double hyphen within a comment and no hyphen right before its end, so this
        // row and the next are prose.
        QTest::newRow("double hyphen in a comment") << "<!-- a -- b -->" << "&lt;!-- a -- b --&gt;";
        QTest::newRow("comment ending in a hyphen") << "<!-- a --->" << "&lt;!-- a ---&gt;";

        // Each forbidden character, the lone surrogate included, becomes one space, so words stay
        // apart and the length is unchanged. The tab is allowed and kept.
        QTest::newRow("characters XML cannot carry")
            << QString("a") + QChar(0x01) + "b" + QChar(0x0B) + "c\td" + QChar(0xFFFE) + "e" + QChar(0xD800) + "f"
            << "a b c\td e f";
        QTest::newRow("surrogate pair kept") << QString::fromUtf8("\xF0\x9F\x98\x80 <") << QString::fromUtf8("\xF0\x9F\x98\x80 &lt;");
    }

    void prosePunctuationIsEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QString, ssml);
        const QString escaped = VoiceChangeData::escapeProse(text);
        QCOMPARE(escaped, ssml);
        // A fragment need not have a single root element, so it is wrapped in one before parsing.
        verifyWellFormed({"<speak>" + escaped + "</speak>"});
    }

    void escapedProseReachesTheRequest()
    {
        Script s;
        auto fast = s.addStyle();
        fast->setRate(4);
        s.text("R&D: x < 3", fast);
        const QStringList texts = textsOf(s.requests());
        // The style's own tag stays intact while the prose inside it is escaped, so escaping must
        // come before the wrapping.
        QCOMPARE(texts, QStringList({s.start() + "<prosody rate=\"fast\">R&amp;D: x &lt; 3</prosody></speak>"}));
        verifyWellFormed(texts);
    }

    void typedMarkupSplitByAStyleIsProse()
    {
        // Each fragment is read on its own: a start tag whose end tag lies in another
        // fragment closes nothing there.
        Script s;
        auto fast = s.addStyle();
        fast->setRate(4);
        // The emphasis pair is split over two fragments and both halves are escaped. The "<s>"
        // pair lies wholly in the second fragment and is kept.
        s.text("<emphasis>loud", fast).text(" now</emphasis> <s>and</s>");
        const QStringList texts = textsOf(s.requests());
        QCOMPARE(texts, QStringList({s.start() + "<prosody rate=\"fast\">&lt;emphasis&gt;loud</prosody>"
                                                 " now&lt;/emphasis&gt; <s>and</s></speak>"}));
        verifyWellFormed(texts);
    }

    void cutsLeaveTypedMarkupWellFormed()
    {
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << QString(99, QChar('a' + i % 26));
        // 40 lines of 99 letters and 39 line breaks make 3999 characters, enough for exactly one
        // cut.
        const QString body = lines.join("\n");

        // A typed element open at a cut is closed before it and opened again after it.
        Script element;
        element.text("<prosody rate=\"slow\">" + body + "</prosody>");
        QStringList texts = textsOf(element.requests());
        QCOMPARE(texts.size(), 2);
        verifyWellFormed(texts);
        // Order matters here: the typed element is closed first, then the pause and its "." follow
        // outside it.
        QVERIFY(texts[0].endsWith("\r</prosody><break time=\"505ms\"/>.</speak>"));
        QVERIFY(texts[1].startsWith(element.start() + "<prosody rate=\"slow\">"));

        // A comment is never cut, even past the limit and with ">" and line breaks inside.
        Script comment;
        const QString note = "<!-- > " + body + " -->";
        comment.text(note + "\nSpoken.");
        texts = textsOf(comment.requests());
        QString sentNote = note;
        // Line breaks are sent as carriage returns, inside comments too.
        sentNote.replace('\n', '\r');
        QCOMPARE(texts, QStringList({comment.start() + sentNote + "\r<break time=\"505ms\"/>.</speak>",
                                     comment.start() + "Spoken.</speak>"}));
        verifyWellFormed(texts);
    }

    void overlappingStylesSpeakEachCharacterOnce()
    {
        Script s;
        auto a = s.addStyle();
        a->setRate(4);
        auto b = s.addStyle();
        b->setVolume(5);
        s.text("aaaa", a).text("bbbb", b).text("cccc");
        s.controller.updateEditor();
        // A table whose ranges disagree with the marks: {0, 8} over both styled runs.
        auto stale = std::make_shared<ActiveStyleItem>(*a, TextRange{0, 8}, &s.controller);
        // Added after updateEditor() has run, so that call cannot alter it. Characters 4 to 7 are
        // then claimed by two ranges, yet "bbbb" must appear once and keep its own volume.
        s.data().addActiveStyleItem(stale);
        const QStringList texts = textsOf(RequestList(s.storage().string(), &s.data()).requests());
        QCOMPARE(texts, QStringList({s.start() + "<prosody rate=\"fast\">aaaa</prosody>"
                                                 "<prosody volume=\"x-loud\">bbbb</prosody>cccc</speak>"}));
    }

    void longTextIsCutAtTheLastSeparatorThatFits_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("firstEnd");  // what the first text ends with
        QTest::addColumn<QString>("nextStart"); // what the second text has before its first piece
        // A cut after a sentence is given this pause, and a cut at a line break a longer one
        // followed by a ".".
        const QString sentencePause = "<break time=\"377ms\"/>";
        QTest::newRow("line breaks") << "\n" << "\r" << "\r<break time=\"505ms\"/>." << "";
        // The cut goes right after the period, so the space that follows it opens the second text.
        QTest::newRow("sentences") << ". " << ". " << "." + sentencePause << " ";
        QTest::newRow("questions and exclamations") << "?! " << "?! " << "?!" + sentencePause << " ";
        QTest::newRow("ellipsis and closing quote") << "\u2026\" " << "\u2026\" " << "\u2026\"" + sentencePause << " ";
        QTest::newRow("Japanese full stops") << "\u3002" << "\u3002" << "\u3002" + sentencePause << "";
        // With no line break or sentence end to use, the cut falls after the space and adds no
        // pause.
        QTest::newRow("clauses, cut between words") << "; " << "; " << "; " << "";
    }

    void longTextIsCutAtTheLastSeparatorThatFits()
    {
        QFETCH(QString, separator);
        QFETCH(QString, sent);
        QFETCH(QString, firstEnd);
        QFETCH(QString, nextStart);
        // 40 pieces of 99 characters: with the 66 characters of prefix and suffix, the
        // 29th piece crosses the limit, so the first text ends after the 28th separator.
        QStringList pieces;
        // Neighbouring pieces use different letters, so a piece that is lost or moved shows in the
        // comparison.
        for (int i = 0; i < 40; ++i)
            pieces << QString(99, QChar('a' + i % 26));
        Script s;
        s.text(pieces.join(separator) + separator);
        const QStringList texts = textsOf(s.requests());
        QCOMPARE(texts.size(), 2);
        // Joining 28 pieces gives 27 separators; the 28th is the one at the cut, and firstEnd
        // holds what became of it.
        QCOMPARE(texts[0], s.start() + pieces.mid(0, 28).join(sent) + firstEnd + "</speak>");
        // The remaining 12 pieces follow, with 11 separators between them and the one that ends
        // the whole text.
        QCOMPARE(texts[1], s.start() + nextStart + pieces.mid(28).join(sent) + sent + "</speak>");
        QVERIFY(texts[0].size() <= VoiceChangeData::RequestLimit);
    }

    // A "." between digits ends no sentence: the number is read whole, and the cut goes after
    // the sentence before it. Each sentence has a long fraction, so the limit falls inside it.
    void numbersAreNotCut()
    {
        Script s;
        // A sentence has 73 characters, 61 of them from the decimal point to the last digit. Sixty
        // sentences make 4380 characters, which forces at least one cut.
        const QString sentence = "Pi is 3." + QString(60, '1') + " ok. ";
        s.text(sentence.repeated(60));
        const QStringList texts = textsOf(s.requests());
        QVERIFY(texts.size() >= 2);
        // Checks both sides of each cut: the text before it ends with a whole sentence, and the
        // next starts with a whole number.
        for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
            QVERIFY2(texts[i].endsWith("ok.<break time=\"377ms\"/></speak>"), qPrintable(texts[i].right(40)));
            QVERIFY2(texts[i + 1].startsWith(s.start() + " Pi is 3." + QString(60, '1')), qPrintable(texts[i + 1].left(90)));
        }
    }

    void lineBreakWinsOverLaterPeriod()
    {
        Script s;
        // The period after the b's, about 2500 characters in, would still fit. The cut goes to the
        // line break at 1500 all the same.
        s.text(QString(1500, 'a') + "\n" + QString(1000, 'b') + ". " + QString(1000, 'c'));
        const QStringList texts = textsOf(s.requests());
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], s.start() + QString(1500, 'a') + "\r<break time=\"505ms\"/>.</speak>");
        QVERIFY(texts[1].startsWith(s.start() + QString(1000, 'b') + "."));
    }

    void textWithoutCutPointIsSentWhole()
    {
        Script s;
        s.text(QString(4000, 'x'));
        // Nothing here offers a place to cut, so the text goes out over the limit rather than
        // being split inside a word.
        QCOMPARE(textsOf(s.requests()), QStringList({s.start() + QString(4000, 'x') + "</speak>"}));
        Script short_;
        // 2501 characters fit in one request, so the line break is not used for a cut.
        short_.text(QString(2000, 'y') + "\n" + QString(500, 'z'));
        QCOMPARE(textsOf(short_.requests()).size(), 1);
    }

    void atSignsAreTheLastResort()
    {
        // No line break or period anywhere: "@@@" between typed tags is where the cut goes,
        // kept in the text and followed by no pause.
        const QString tag = "<break time=\"1s\"/>";
        Script s;
        // The two runs of letters together exceed the limit, and the only place to part them is
        // the "@@@" between the tags.
        s.text(QString(2000, 'a') + tag + "@@@" + tag + QString(2000, 'b'));
        QCOMPARE(textsOf(s.requests()),
                 QStringList({s.start() + QString(2000, 'a') + tag + "@@@</speak>",
                              s.start() + tag + QString(2000, 'b') + "</speak>"}));
    }

    void cutInsideStyledTextKeepsEveryTextWellFormed()
    {
        Script s(47); // a standard voice, so the whole nesting applies
        s.data().documentStyle()->setPitch(4);
        auto style = s.addStyle();
        style->setRate(4);
        style->setWhisper(1);
        QStringList lines;
        // Sixty lines of 99 letters make about 6000 characters, so at least one text both starts
        // and ends inside the styled run.
        for (int i = 0; i < 60; ++i)
            lines << QString(99, QChar('a' + i % 26));
        s.text("Intro.\n").text(lines.join("\n"), style).text("\nOutro.");
        const QStringList texts = textsOf(s.requests());
        QVERIFY(texts.size() >= 3);
        verifyWellFormed(texts);
        // Open at the cut: the document style's pitch, then the style's whisper and rate.
        const QString styleOpen = "<amazon:effect name=\"whispered\"><prosody rate=\"fast\">";
        const QString open = "<prosody pitch=\"high\">" + styleOpen;
        // Tags close in the reverse of the order they were opened: rate, whisper, then the
        // document's pitch.
        const QString close = "</prosody></amazon:effect></prosody>";
        QVERIFY(texts[0].startsWith(s.start() + "<prosody pitch=\"high\">Intro.\r" + styleOpen));
        QVERIFY(texts[0].endsWith(close + "<break time=\"505ms\"/>.</speak>"));
        QVERIFY(texts[1].startsWith(s.start() + open));
        // The style ends before "\nOutro.", so only the document style is left to close.
        QVERIFY(texts.last().endsWith("\rOutro.</prosody></speak>"));
        QString spoken;
        for (const QString& text : texts) {
            QString t = text;
            // The inserted pause goes first, together with its ".". Removing the tags first would
            // leave that period behind as if it had been in the document.
            t.remove("<break time=\"505ms\"/>.").remove(QRegularExpression("<[^>]*>"));
            // Tags are not what the service counts against its limit; the spoken text is.
            QVERIFY(t.size() <= VoiceChangeData::RequestLimit);
            spoken += t;
        }
        const QString expectedSpoken = "Intro.\r" + lines.join("\r") + "\rOutro.";
        // Joined again, the texts must give the whole document with line breaks as carriage
        // returns, so no cut drops or repeats a character.
        QCOMPARE(spoken, expectedSpoken);
    }

    void documentStyleAloneOnEmptyText()
    {
        Script s;
        s.data().documentStyle()->setVolume(4);
        // Nothing to say, and no text: no segment at all.
        QVERIFY(s.requests().empty());
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestSpeechRequests test;
    // The number of failed tests becomes the exit code, so zero means they passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_speech_requests.moc"
