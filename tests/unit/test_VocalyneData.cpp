/*
 * Checks that a document survives being written to its file form and read back, and how damaged or
 * odd input is handled. A file is XML, compressed and then Base64 encoded, whose attributes hold
 * further Base64 layers of tagged lines and keyed archives; small helpers handle the outer layers
 * so that a test can inspect or forge the XML alone. Applied styles exist both as marks in the
 * text and as a list in the data, so tests that change marks bring the list up to date before
 * comparing it. Other tests cover pasting, lookups, merging and growing applied styles, and
 * reverting.
 */
#include "app/model/ActiveStyleItem.h"
#include "app/model/DocumentSnapshot.h"
#include "app/model/EditorContents.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/StyleRanges.h"
#include "app/model/VocalyneData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "framework/data/Base64.h"
#include "framework/data/Compression.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/XmlEnvelope.h"
#include "tests/common/MissingTool.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>

namespace {

// Undoes the outer layers, first to XML bytes within the size limit and then to the parsed root. A
// failure at either stage gives an empty element, so a bad file shows up as a failed comparison of
// names or attributes in the calling test.
XmlElement rootOf(const QByteArray& file)
{
    const auto xml = decodeXMLData(QString::fromUtf8(file), VocalyneData::maxUnpackedDocumentSize);
    if (!xml)
        return {};
    return createXmlWithData(QString::fromUtf8(*xml)).value_or(XmlElement());
}

// The way back from rootOf, but for raw XML: hand-written or altered XML gets correct outer
// layers, so whatever the reader objects to lies in the XML itself.
QByteArray fileWithRoot(const QByteArray& xml)
{
    return encodeXMLData(xml).toUtf8();
}

// The list and the caller share one object, so a later change through the returned pointer is a
// change to the document. The number is the style's place counted from 1, as the document style
// holds 0; the default name made from it is replaced at once.
std::shared_ptr<StyleItem> addUserStyle(VocalyneData& data, const QString& name)
{
    auto style = std::make_shared<StyleItem>(false, data.userStyles().size() + 1);
    style->setStyleName(name);
    data.userStyles().push_back(style);
    return style;
}

// "Hello [pause] brave new [breath] world\n[voice] again": A over "Hello " and "brave",
// B over "new " to "world\nag" (across a breath and a line end).
struct RichDocument {
    // Declared before the shared pointers so that it already exists when the constructor hands its
    // address to the markers.
    VocalyneController controller;
    std::shared_ptr<StyleItem> a, b;
    std::shared_ptr<InlineAttachment> pause, breath, voice;

    // Fills the document in an order that matters: the text goes in first, then the markers from
    // front to back, each taking one position and shifting what follows, and only then the styles.
    // The ranges below therefore count the markers already inserted.
    RichDocument()
    {
        VocalyneData& data = *controller.data();
        TextStorage& text = *controller.textStorage();
        // These three values differ from a new document's 5, 4 and 16000, so a reader that skipped
        // them would not pass by luck.
        data.setVoice(17);
        data.setOutputFormat(2);
        data.setOutputSampleRate(22050);
        data.documentStyle()->setRate(4);
        data.documentStyle()->setStyleName(QStringLiteral("Whole script"));
        a = addUserStyle(data, QStringLiteral("Alpha"));
        a->setVolume(5);
        a->setDuration(QStringLiteral("1.25"));
        // Quotes, an ampersand and angle brackets in the name need escaping in XML, so the name
        // also tests that the archive's escaping and the reader's unescaping match.
        b = addUserStyle(data, QStringLiteral("Beta \"quoted\" & <tagged>"));
        b->setWhisper(1);
        b->setTimbre(-15);

        pause = std::make_shared<InlineAttachment>(AttachmentTypePause, &controller);
        pause->setPauseValue(0);
        // The custom value stands beside a plain pause value of 0, and the round trip must keep
        // both. 1.75 has an exact binary form, so its text form has no rounding to hide.
        pause->setCustomPauseValue(1.75f);
        breath = std::make_shared<InlineAttachment>(AttachmentTypeBreath, &controller);
        breath->setBreathDuration(4);
        breath->setBreathVolume(1);
        voice = std::make_shared<InlineAttachment>(AttachmentTypeVoiceChange, &controller);
        voice->setVoiceId(42);
        // The marker refers to the style by identifier, so the style has to exist first, and the
        // reference still holds after reading only if the file keeps identifiers.
        voice->setVoiceStyle(b->ID());

        // The last two characters test encoding beyond ASCII: the accented letter takes one UTF-16
        // unit and the emoji two. The string is 34 units long, and 37 positions once the three
        // markers are in.
        text.insertText(0, QStringLiteral("Hello  brave new  world\n again \u00e9\U0001F600"));
        text.insertAttachment(6, pause);
        text.insertAttachment(18, breath);
        text.insertAttachment(25, voice);
        controller.applyStyle(*a, {0, 6});
        controller.applyStyle(*a, {7, 5});
        // Positions 13 to 28 include the markers at 18 and 25, which take no style. The one call
        // therefore ends as three applied ranges, {13, 5}, {19, 6} and {26, 3}: 5 + 1 + 6 + 1 + 3
        // = 16.
        controller.applyStyle(*b, {13, 16});
        controller.updateEditor();
    }
};

// Turns the applied styles into strings such as "{0, 6} Alpha", in the order of the sorted list,
// so that one comparison checks range, style and order. Each item must name a style the data
// knows, because the looked-up style is dereferenced directly.
QStringList appliedRanges(const VocalyneData& data)
{
    QStringList out;
    for (const auto& item : data.getSortedActiveStyleList())
        out << item->getStyleHash() + QLatin1Char(' ') + data.lookupStyle(item->styleItemId())->styleName();
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without that ending. Renaming one of a pair means renaming the
// other.
class TestVocalyneData : public QObject {
    Q_OBJECT
private slots:
    void newDocument()
    {
        VocalyneController controller;
        const VocalyneData& data = *controller.data();
        QCOMPARE(data.voice(), 5);
        QCOMPARE(data.outputFormat(), 4);
        QCOMPARE(data.outputSampleRate(), 16000);
        QCOMPARE(data.documentStyle()->styleName(), QStringLiteral("Untitled 0"));
        QVERIFY(data.documentStyle()->isDocumentStyle());
        QCOMPARE(data.currentStyleData(), data.documentStyle());
        QVERIFY(data.userStyles().empty());
        QVERIFY(data.activeStyleItems().isEmpty());
        QVERIFY(!data.hasMarkerId());
        // No bytes only refreshes; no bytes is not an empty file, which is damaged.
        QCOMPARE(controller.data()->readData(std::nullopt), VocalyneData::LoadResult::NoData);
        // A default QByteArray still gives the optional a value, so it counts as a file of zero
        // bytes and not as the missing data of the line before.
        QCOMPARE(controller.data()->readData(QByteArray()), VocalyneData::LoadResult::Damaged);
        QCOMPARE(controller.data()->voice(), 5);
    }

    // Follows "Hi" through the layers: its Base64 is SGk=, the tag for plain text makes that
    // t:SGk=, and the whole list of lines is encoded once more to give the "ts" value dDpTR2s9.
    void plainTextEncodesAsOneLine()
    {
        VocalyneController controller;
        controller.textStorage()->insertText(0, QStringLiteral("Hi"));
        QCOMPARE(EditorContents(&controller).encodeAll(), QByteArray("t:SGk="));
        const XmlElement root = rootOf(controller.data()->getData());
        QCOMPARE(root.name(), QStringLiteral("root"));
        QCOMPARE(root.attribute(QStringLiteral("ts")), QStringLiteral("dDpTR2s9"));
        QCOMPARE(root.attribute(QStringLiteral("vid")), QStringLiteral("5"));
        QCOMPARE(root.attribute(QStringLiteral("us")), QStringLiteral(""));
        QCOMPARE(root.attribute(QStringLiteral("as")), QStringLiteral(""));
        QStringList names;
        for (const auto& attribute : root.attributes())
            names << attribute.first;
        // The order is part of the expected result, not just the set of names, since other tests
        // compare whole files byte by byte. The empty lists "us" and "as" are written too.
        QCOMPARE(names, QStringList({"vid", "opf", "sr", "ds", "ts", "us", "as"}));

        // An applied-style line starts with the Base64 of its key.
        const StyleItem style(false, 1);
        const ActiveStyleItem item(style, {0, 5}, &controller);
        // The key {0, 5} is encoded and followed by a space. Base64 has no spaces, so the first
        // one reliably separates the key from the archive after it.
        QVERIFY(controller.data()->encodeActiveStyleItem(item, item.getStyleHash()).startsWith(QStringLiteral("ezAsIDV9 ")));
    }

    void emptyDocumentWritesEmptyValues()
    {
        VocalyneController controller;
        const QByteArray file = controller.data()->getData();
        // The file must be a single unbroken run of Base64 with padding only at its end. The
        // reader accepts line breaks, but the writer makes none.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+=*$")).match(QString::fromLatin1(file)).hasMatch());
        const XmlElement root = rootOf(file);
        QCOMPARE(root.attribute(QStringLiteral("ts")), QStringLiteral(""));
        VocalyneController other;
        // An empty "ts" is a valid empty text: the result is Loaded, unlike the zero-byte file
        // that newDocument reads as Damaged.
        QCOMPARE(other.data()->readData(file), VocalyneData::LoadResult::Loaded);
        QCOMPARE(other.textStorage()->length(), 0);
        QVERIFY(other.data()->userStyles().empty());
        QCOMPARE(other.data()->documentStyle()->ID(), controller.data()->documentStyle()->ID());
    }

    // Compares the copy piece by piece first, so that a failure names the part that was lost, and
    // then compares the bytes of a second save, which also covers values not looked at one by one.
    void writeThenReadGivesTheSameDocument()
    {
        RichDocument original;
        const VocalyneData& data = *original.controller.data();
        QCOMPARE(appliedRanges(data), QStringList({"{0, 6} Alpha", "{7, 5} Alpha", "{13, 5} Beta \"quoted\" & <tagged>",
                                                   "{19, 6} Beta \"quoted\" & <tagged>",
                                                   "{26, 3} Beta \"quoted\" & <tagged>"}));
        const QByteArray file = data.getData();

        VocalyneController copy;
        QCOMPARE(copy.data()->readData(file), VocalyneData::LoadResult::Loaded);
        const VocalyneData& read = *copy.data();
        QCOMPARE(copy.textStorage()->string(), original.controller.textStorage()->string());
        QCOMPARE(read.voice(), 17);
        QCOMPARE(read.outputFormat(), 2);
        QCOMPARE(read.outputSampleRate(), 22050);
        QVERIFY(read.documentStyle()->sameValues(*data.documentStyle()));
        QVERIFY(read.documentStyle()->isDocumentStyle());
        QCOMPARE(read.userStyles().size(), size_t(2));
        QVERIFY(read.userStyles()[0]->sameValues(*original.a));
        QVERIFY(read.userStyles()[1]->sameValues(*original.b));
        QCOMPARE(appliedRanges(read), appliedRanges(data));

        // Markers are collected from the runs in text order, so the indexes 0, 1 and 2 stand for
        // the pause, the breath and the voice change. Runs that carry no such marker are passed
        // over by the cast.
        const auto runs = copy.textStorage()->runs();
        std::vector<std::shared_ptr<InlineAttachment>> markers;
        for (const TextRun& run : runs)
            if (auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment))
                markers.push_back(marker);
        QCOMPARE(markers.size(), size_t(3));
        QCOMPARE(markers[0]->attachmentType(), qint32(AttachmentTypePause));
        QCOMPARE(markers[0]->pauseValue(), 0);
        QCOMPARE(markers[0]->customPauseValue(), 1.75f);
        QCOMPARE(markers[1]->breathDuration(), 4);
        QCOMPARE(markers[1]->breathVolume(), 1);
        QCOMPARE(markers[2]->voiceId(), 42);
        QCOMPARE(markers[2]->voiceStyle(), original.b->ID());
        // A controller pointer cannot come from the file; the reader has to give each marker the
        // controller of the document being filled.
        QCOMPARE(markers[2]->controller(), &copy);

        // Written again, the file is the same.
        QCOMPARE(read.getData(), file);
    }

    // A snapshot makes the bytes a save makes at the moment it was taken (the applied styles
    // read from the marks), however the document changes before the bytes are made.
    void snapshotWritesWhatASaveWroteWhenItWasTaken()
    {
        RichDocument document;
        VocalyneData& data = *document.controller.data();
        TextStorage& text = *document.controller.textStorage();
        text.insertText(text.length(), QStringLiteral("\n\nlast line"));
        // The text was 37 positions long, so "last line" starts at 39 and this marks the "as" in
        // it. The mark names no known style, and the snapshot and the save must deal with it in
        // the same way.
        text.setFormat({40, 2}, TextStorage::styleFormat(QStringLiteral("NO-SUCH-STYLE")));
        const DocumentSnapshot snapshot(data);

        // The list has not followed the edits above, and getData writes the list. Without this
        // step the save would describe the applied styles from before the edits, while the
        // snapshot reads the marks.
        StyleRanges::syncActiveStylesFromStorage(data);
        const QByteArray saved = data.getData();
        QCOMPARE(snapshot.fileBytes(), saved);

        // Changes text, a style, a marker, a setting and the style list in turn. The style and the
        // marker are changed through shared pointers, so a snapshot that kept pointers instead of
        // values would fail here.
        text.insertText(3, QStringLiteral("typed later "));
        document.a->setVolume(1);
        document.breath->setBreathVolume(3);
        data.setVoice(9);
        data.userStyles().pop_back();
        QCOMPARE(snapshot.fileBytes(), saved);
    }

    // The lexicon is an addition of its own to the file: written only when it has entries,
    // read back equal, kept by snapshots and by an undo step's settings, and a damaged one
    // reads as none without harming the rest.
    void lexiconTravelsWithTheFile()
    {
        PronunciationLexicon lexicon;
        lexicon.setAlphabet(PronunciationLexicon::xSampa);
        lexicon.setEntries({LexiconEntry::withAlias(QStringLiteral("R&D"), QStringLiteral("research and development")),
                            LexiconEntry::withPhoneme(QStringLiteral("Vocalyne"), QStringLiteral("\"voUk@laIn"))});
        RichDocument original;
        VocalyneData& data = *original.controller.data();
        const QByteArray without = data.getData();
        data.setLexicon(lexicon);
        const QByteArray file = data.getData();
        const XmlElement root = rootOf(file);
        // Exactly one attribute more, and at the end, so files with and without a lexicon agree in
        // everything before it.
        QCOMPARE(root.attributes().size(), rootOf(without).attributes().size() + 1);
        QCOMPARE(root.attributes().back().first, QStringLiteral("lx"));
        QCOMPARE(DocumentSnapshot(data).fileBytes(), file);

        VocalyneController copy;
        QCOMPARE(copy.data()->readData(file), VocalyneData::LoadResult::Loaded);
        QVERIFY(copy.data()->lexicon() == lexicon);
        QVERIFY(copy.data()->lexicon().language().isEmpty());
        QCOMPARE(copy.data()->getData(), file);
        // Reading a file without one drops it.
        QCOMPARE(copy.data()->readData(without), VocalyneData::LoadResult::Loaded);
        // Reading replaces the lexicon even when the file has none. If the old one stayed, the
        // next save would write it into a document it does not belong to.
        QVERIFY(copy.data()->lexicon().isEmpty());
        QCOMPARE(copy.data()->getData(), without);

        // The settings are taken while the lexicon is set, the lexicon is then cleared, and
        // restoring has to bring it back from those bytes alone.
        const QByteArray settings = data.getSettingsAndStylesData();
        data.setLexicon({});
        QVERIFY(data.restoreSettingsAndStyles(settings));
        QVERIFY(data.lexicon() == lexicon);

        const QString xml = QString::fromUtf8(decodeXMLData(QString::fromUtf8(file), VocalyneData::maxUnpackedDocumentSize).value());
        // Swaps the value inside the unpacked XML and leaves the outer layers correct. The leading
        // space in the pattern ties it to the start of an attribute name, and the value runs to
        // the next quote, which Base64 cannot contain.
        const QByteArray damaged = QString(xml).replace(QRegularExpression(QStringLiteral(" lx=\"[^\"]*\"")),
                                                        QStringLiteral(" lx=\"PHNwZWFrPm5vPC9zcGVhaz4=\"")).toUtf8();
        // Had the pattern matched nothing, the lexicon would still be good and the later check
        // would fail for a misleading reason.
        QVERIFY(damaged != xml.toUtf8());
        VocalyneController third;
        QCOMPARE(third.data()->readData(fileWithRoot(damaged)), VocalyneData::LoadResult::Loaded);
        QVERIFY(third.data()->lexicon().isEmpty());
        QCOMPARE(third.textStorage()->string(), original.controller.textStorage()->string());
    }

    void baseSixtyFourBrokenIntoLinesReadsTheSame_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::newRow("line feeds") << QStringLiteral("\n");
        QTest::newRow("carriage returns") << QStringLiteral("\r");
        QTest::newRow("CR LF and spaces") << QStringLiteral("\r\n  ");
    }
    // Cuts the file after every 76 characters and adds the separator after the last piece too, so
    // white space at the end is covered. As 76 is 19 times 4, the breaks fall between Base64
    // groups.
    void baseSixtyFourBrokenIntoLinesReadsTheSame()
    {
        QFETCH(QString, separator);
        RichDocument original;
        const QByteArray file = original.controller.data()->getData();
        QString broken;
        for (qsizetype i = 0; i < file.size(); i += 76)
            broken += QString::fromLatin1(file.mid(i, 76)) + separator;
        VocalyneController copy;
        QCOMPARE(copy.data()->readData(broken.toLatin1()), VocalyneData::LoadResult::Loaded);
        QCOMPARE(copy.data()->getData(), file);
    }

    // The rows go inward one layer at a time: Base64, UTF-8, zlib, XML and finally the root's
    // name. A new check in the reader belongs with a row for its layer.
    void damagedLayersAreReportedAndChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray xml = QByteArrayLiteral("<root vid=\"9\" ts=\"dDpTR2s9\"/>");
        const QByteArray good = fileWithRoot(xml);
        QTest::newRow("empty file") << QByteArray("");
        // The insert changes its array in place, so it works on a copy of the good file.
        QTest::newRow("character outside the alphabet") << QByteArray(good).insert(8, '*');
        QTest::newRow("misplaced padding") << QByteArray("Y===");
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe");
        QTest::newRow("not zlib") << encodeBase64WithData("plain bytes, no stream").toUtf8();
        // Only the final byte is missing, so nearly all of the stream is there; the reader must
        // insist on reaching its proper end and not accept what it has unpacked so far.
        QTest::newRow("zlib cut short") << encodeBase64WithData(zlibCompressed(xml).chopped(1)).toUtf8();
        QTest::newRow("not XML") << fileWithRoot("<root vid=");
        // Well-formed XML is not enough: the element must also be the expected root.
        QTest::newRow("another element") << fileWithRoot("<plist/>");
    }
    // Starts from a filled document, so that a reader which cleared or replaced something before
    // finding the damage would alter the bytes compared afterwards.
    void damagedLayersAreReportedAndChangeNothing()
    {
        QFETCH(QByteArray, file);
        RichDocument document;
        VocalyneData& data = *document.controller.data();
        const QByteArray before = data.getData();
        QCOMPARE(data.readData(file), VocalyneData::LoadResult::Damaged);
        QCOMPARE(data.getData(), before);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("damaged.vly"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // Closing writes out what QFile still buffers; the document opens the path separately and
        // must see the whole content.
        out.close();
        Document opened;
        QString error;
        QVERIFY(!opened.readFromFile(path, &error));
        QCOMPARE(error, Document::damagedMessage());
    }

    void innerLayersFallBackToDefaults()
    {
        // No "ds": a fresh document style. A garbage "us" line: a style decoded from nothing.
        // An "as" line without its separator is skipped, and "as" entries that disagree with
        // the text's marks give way to the marks.
        StyleItem kept(false, 1);
        // The style is made with number 1, which is where the "Untitled 1" expected at the end
        // comes from. Its archive serves both as a user style line and as the style of an applied
        // entry.
        KeyedArchiver archive;
        kept.encodeWithCoder(archive);
        const QString keptLine = encodeBase64WithData(archive.encodedData());
        const QString users = encodeBase64WithString(keptLine + QStringLiteral("\r!!!"));
        // A text line's archive holds the style's values and the text together, so it needs an
        // archiver of its own; adding the text to the first one would put it into the user style
        // line as well.
        KeyedArchiver styled;
        kept.encodeWithCoder(styled);
        styled.encodeString(QStringLiteral("Hi there"), QStringLiteral("cutAndPasteText"));
        const QString text = encodeBase64WithString(QStringLiteral("a:") + encodeBase64WithData(styled.encodedData()));
        // Two entries: one without a space to split at, and one that is well formed but claims {3,
        // 50}, which goes far beyond the eight characters of text.
        const QString applied = encodeBase64WithString(QStringLiteral("bogus\r") + encodeBase64WithString(QStringLiteral("{3, 50}"))
                                                       + QLatin1Char(' ') + keptLine);
        const QByteArray xml = QStringLiteral("<root vid=\"x\" ts=\"%1\" us=\"%2\" as=\"%3\"/>").arg(text, users, applied).toUtf8();

        VocalyneController controller;
        QCOMPARE(controller.data()->readData(fileWithRoot(xml)), VocalyneData::LoadResult::Loaded);
        const VocalyneData& data = *controller.data();
        // A value that is not a number and an attribute that is absent both read as 0; neither
        // falls back to the 5 and 16000 of a new document.
        QCOMPARE(data.voice(), 0);
        QCOMPARE(data.outputSampleRate(), 0);
        QCOMPARE(data.documentStyle()->styleName(), QStringLiteral("Untitled 0"));
        QVERIFY(!data.documentStyle()->ID().isEmpty());
        QCOMPARE(data.userStyles().size(), size_t(2));
        QCOMPARE(data.userStyles()[0]->ID(), kept.ID());
        QVERIFY(data.userStyles()[1]->ID().isNull());
        // "Hi there" has eight characters and carries the style throughout, so the marks give {0,
        // 8}, and the claimed {3, 50} leaves no trace.
        QCOMPARE(appliedRanges(data), QStringList({"{0, 8} Untitled 1"}));
    }

    // The style belongs to another document, and the pasted data holds two separate lines of "Hi"
    // in it. They land side by side and must show as one item of length 4, not two of length 2.
    void runsOfOneStyleMergeIntoOneItem()
    {
        VocalyneController source;
        auto style = addUserStyle(*source.data(), QStringLiteral("S"));
        KeyedArchiver archiver;
        style->encodeWithCoder(archiver);
        archiver.encodeString(QStringLiteral("Hi"), QStringLiteral("cutAndPasteText"));
        const QString line = QStringLiteral("a:") + encodeBase64WithData(archiver.encodedData());
        const QByteArray encoding = (line + QLatin1Char('\r') + line).toUtf8();

        VocalyneController controller;
        TextRange selection{0, 0};
        QCOMPARE(EditorContents(&controller).pasteVocalyneData(encoding, selection), 4);
        controller.updateEditor();
        QCOMPARE(appliedRanges(*controller.data()), QStringList({"{0, 4} S"}));
        // The style came with the text, with its identifier, once.
        QCOMPARE(controller.data()->userStyles().size(), size_t(1));
        QCOMPARE(controller.data()->userStyles()[0]->ID(), style->ID());
        // The style is matched by identifier on this second paste, so the text doubles while the
        // list of user styles stays at one.
        EditorContents(&controller).pasteVocalyneData(encoding, selection);
        QCOMPARE(controller.data()->userStyles().size(), size_t(1));
        QCOMPARE(controller.textStorage()->string(), QStringLiteral("HiHiHiHi"));
    }

    void pasteReplacesTheSelectionAndSkipsBadLines()
    {
        VocalyneController controller;
        controller.textStorage()->insertText(0, QStringLiteral("abcdef"));
        // Only the first and last lines hold usable text, XY and Z. Between them come a line
        // without a separator, an unknown tag, bad Base64, an empty line and a marker line that
        // holds no archive. Both CR LF and a lone CR end a line.
        const QByteArray encoding = "t:WFk=\r\nnoseparator\r\nz:WFk=\r\nt:***\r\n\r\ni:bm90IGFuIGFyY2hpdmU=\rt:Wg==";
        TextRange selection{2, 2};
        // The result is the position after the pasted text, not its length: two characters
        // replaced at 2, three put in, so 5. The selection is passed by reference and becomes an
        // empty one at that position.
        QCOMPARE(EditorContents(&controller).pasteVocalyneData(encoding, selection), 5);
        QCOMPARE(selection, TextRange({5, 0}));
        QCOMPARE(controller.textStorage()->string(), QStringLiteral("abXYZef"));
    }

    // A mark that leads to no style must not cost the user the text: the run is encoded as plain
    // text, just as if it had no mark.
    void styleMarkNamingNoStyleKeepsItsText()
    {
        VocalyneController controller;
        controller.textStorage()->insertText(0, QStringLiteral("Hi"), QStringLiteral("no-such-style"));
        QCOMPARE(EditorContents(&controller).encodeAll(), QByteArray("t:SGk="));
    }

    void markersSurviveCopyAndPaste()
    {
        RichDocument document;
        EditorContents contents(&document.controller);
        const QByteArray copied = contents.encodeRange({5, 3}); // " ", pause, " "
        QVERIFY(!EditorContents::isDataTextOnly(copied));
        TextRange selection{0, 0};
        contents.pasteVocalyneData(copied, selection);
        // The copied part has the marker in its middle, so pasted at 0 it puts the new marker at
        // 1. It must be an object of its own, or editing one marker would change the other.
        const auto pasted = std::dynamic_pointer_cast<InlineAttachment>(document.controller.textStorage()->attachmentAt(1));
        QVERIFY(pasted);
        QVERIFY(pasted != document.pause);
        QCOMPARE(pasted->customPauseValue(), 1.75f);
    }

    // Every line needs the plain text tag for the answer to be yes, and no data at all counts as
    // yes. The marker between two plain lines catches a check that looks only at the first or last
    // line.
    void textOnlyData_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("textOnly");
        QTest::newRow("no data") << QByteArray() << true;
        QTest::newRow("empty") << QByteArray("") << true;
        QTest::newRow("plain lines") << QByteArray("t:SGk=\rt:SGk=") << true;
        QTest::newRow("a marker among them") << QByteArray("t:SGk=\ri:SGk=\rt:SGk=") << false;
        QTest::newRow("a styled line") << QByteArray("a:SGk=") << false;
        QTest::newRow("no tag") << QByteArray("SGk=") << false;
    }
    void textOnlyData()
    {
        QFETCH(QByteArray, bytes);
        QTEST(EditorContents::isDataTextOnly(bytes), "textOnly");
    }

    // Merging needs the same style and ranges that touch: {0, 5} ends where {5, 3} begins and
    // gives {0, 8}, while {6, 3} leaves position 5 free and stays separate.
    void auditMergesAdjacentItemsOfOneStyle_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("secondRange");
        QTest::addColumn<bool>("merged");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("A then A") << "A" << "{5, 3}" << true << QStringList({"{0, 8}"});
        QTest::newRow("A then B") << "B" << "{5, 3}" << false << QStringList({"{0, 5}", "{5, 3}"});
        QTest::newRow("A, gap, A") << "A" << "{6, 3}" << false << QStringList({"{0, 5}", "{6, 3}"});
    }
    void auditMergesAdjacentItemsOfOneStyle()
    {
        QFETCH(QString, second);
        QFETCH(QString, secondRange);
        VocalyneController controller;
        controller.textStorage()->insertText(0, QStringLiteral("0123456789"));
        VocalyneData& data = *controller.data();
        auto a = addUserStyle(data, QStringLiteral("A"));
        auto b = addUserStyle(data, QStringLiteral("B"));
        // Reads the single digit after the brace, and the length is fixed at 3 below, so new rows
        // need a one-digit location and that length. The later range is added first, which makes
        // the audit find neighbours by position and not by order of adding.
        const int location = secondRange.mid(1, 1).toInt();
        data.addActiveStyleItem(std::make_shared<ActiveStyleItem>(second == "A" ? *a : *b, TextRange{location, 3}, &controller));
        data.addActiveStyleItem(std::make_shared<ActiveStyleItem>(*a, TextRange{0, 5}, &controller));
        QTEST(data.auditActiveStyles(), "merged");
        QStringList keys;
        for (const auto& item : data.getSortedActiveStyleList())
            keys << item->getStyleHash();
        QTEST(keys, "after");
        // After a merge the item has to be stored under its new key, with its text taken again for
        // the whole range and not left at the five characters it began with.
        if (keys.size() == 1)
            QCOMPARE(data.activeStyleItems().value(QStringLiteral("{0, 8}"))->fragmentText(), QStringLiteral("01234567"));
    }

    void lookups()
    {
        VocalyneController controller;
        controller.textStorage()->insertText(0, QStringLiteral("0123456789"));
        VocalyneData& data = *controller.data();
        auto a = addUserStyle(data, QStringLiteral("A"));
        data.addActiveStyleItem(std::make_shared<ActiveStyleItem>(*a, TextRange{5, 3}, &controller));
        // A range of 3 from 5 covers positions 5, 6 and 7; its end, 8, is already outside.
        QVERIFY(data.findActiveStyleItemWithLocation(7));
        QVERIFY(!data.findActiveStyleItemWithLocation(8));
        data.addActiveStyleItem(std::make_shared<ActiveStyleItem>(*a, TextRange{2, 5}, &controller));
        // Removal goes by the exact range: {2, 5}, which ends right where the removed one began,
        // must stay.
        data.removeActiveStyle({5, 3});
        QVERIFY(!data.findActiveStyleItemWithLocation(7));
        QVERIFY(data.findActiveStyleItem({2, 5}));
        QCOMPARE(data.findUserStyleRow(a->ID()), 0);
        QCOMPARE(data.findUserStyleRow(QStringLiteral("unknown")), -1);
        QCOMPARE(data.lookupStyle(data.documentStyle()->ID()), data.documentStyle());
        QVERIFY(!data.lookupStyle(QString()));

        data.createNewMarkerId();
        QVERIFY(data.hasMarkerId());
        QCOMPARE(data.currentMarkerId().size(), 36);
        data.clearMarkerId();
        QVERIFY(!data.hasMarkerId());
        QCOMPARE(data.currentMarkerId(), QString(""));
    }

    // A character has one style at a time, so applying another replaces the first there and splits
    // what is left around it. Applying A again over 0 to 11 swallows the piece of B, and only the
    // marker at 6 still divides the range.
    void applyingAStyleSplitsOthersAndSkipsMarkers()
    {
        RichDocument document;
        VocalyneController& controller = document.controller;
        // "Hello " is A; B over "ll" leaves A, B, A.
        controller.applyStyle(*document.b, {2, 2});
        controller.updateEditor();
        QStringList ranges = appliedRanges(*controller.data()).mid(0, 3);
        QCOMPARE(ranges, QStringList({"{0, 2} Alpha", "{2, 2} Beta \"quoted\" & <tagged>", "{4, 2} Alpha"}));
        // A over the whole first line: the pause marker stays unmarked and splits it.
        controller.applyStyle(*document.a, {0, 12});
        controller.updateEditor();
        QCOMPARE(appliedRanges(*controller.data()).mid(0, 2), QStringList({"{0, 6} Alpha", "{7, 5} Alpha"}));
        QVERIFY(controller.textStorage()->audioStyleAt(6).isNull());
        QVERIFY(controller.textStorage()->attachmentAt(6));
    }

    // Collects the keyed archives from one saved file and lets a separate Python script judge
    // them, so that the writer is not checked only by its own reader.
    void writtenArchivesAreKeyedArchives()
    {
        VOCALYNE_FIND_TOOL(python, "python3", "python3");
        RichDocument document;
        const QByteArray file = document.controller.data()->getData();
        const XmlElement root = rootOf(file);
        QStringList archives{root.attribute(QStringLiteral("ds"))};
        archives << decodeBase64ToString(root.attribute(QStringLiteral("us"))).split(QLatin1Char('\r'));
        for (const QString& line : decodeBase64ToString(root.attribute(QStringLiteral("as"))).split(QLatin1Char('\r')))
            archives << line.section(QLatin1Char(' '), 1);
        for (const QString& line : decodeBase64ToString(root.attribute(QStringLiteral("ts"))).split(QLatin1Char('\r')))
            if (!line.startsWith(QLatin1String("t:")))
                archives << line.mid(2);
        // One document style, two user styles, five applied ranges and eight text lines, namely
        // five styled runs and three markers. The two unstyled runs are plain text lines and hold
        // no archive.
        QCOMPARE(archives.size(), 1 + 2 + 5 + 8);

        QTemporaryDir dir;
        QStringList paths;
        for (const QString& archive : archives) {
            const QString path = dir.filePath(QStringLiteral("%1.plist").arg(paths.size()));
            // Local to the loop, so each file is closed and fully written before the script
            // starts.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(*decodeBase64ToData(archive));
            paths << path;
        }
        QProcess checker;
        // The script is found through the VOCALYNE_FIXTURES environment variable, which has to be
        // set for the run; otherwise the path does not lead to it and the exit code check fails.
        checker.start(python, QStringList{qEnvironmentVariable("VOCALYNE_FIXTURES")
                                          + QStringLiteral("/keyed-archives/check_keyed_archive.py")} + paths);
        QVERIFY(checker.waitForFinished(60000));
        const QString output = QString::fromUtf8(checker.readAllStandardOutput());
        QVERIFY2(checker.exitCode() == 0, qPrintable(output + QString::fromUtf8(checker.readAllStandardError())));
        // The exit code alone would not show that every archive was looked at, so the line
        // reported for each one is counted as well.
        QCOMPARE(output.count(QStringLiteral("bytes identical to CoreFoundation's XML layout")), archives.size());
        QVERIFY(output.contains(QStringLiteral("cutAndPasteText 'Hello '")));
        QVERIFY(output.contains(QStringLiteral("custom_pause_value 1.75")));
        QVERIFY(output.contains(QStringLiteral("'Beta \"quoted\" & <tagged>'")));
    }
    // Applied styles grow to whole words: back to the white space or line break before,
    // forward to the one after; a marker counts as part of a word.
    void normalizingGrowsStylesToWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("marker"); // where a pause goes in first, -1 for none
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("changed");
        // The style is put on "de", positions 4 and 5, and must grow to "cdef", which is {3, 4}.
        QTest::newRow("inside a word") << "ab cdef gh" << -1 << 4 << 2 << "{3, 4}" << true;
        QTest::newRow("whole word") << "ab cdef gh" << -1 << 3 << 4 << "{3, 4}" << false;
        QTest::newRow("text edges") << "abcd" << -1 << 1 << 2 << "{0, 4}" << true;
        QTest::newRow("line breaks") << "ab\ncdef\ngh" << -1 << 4 << 1 << "{3, 4}" << true;
        // Starts inside "ab" and ends inside "cdef", so each end grows by itself and the white
        // space between the words stays covered.
        QTest::newRow("across words") << "ab cdef gh" << -1 << 1 << 4 << "{0, 7}" << true;
        // With the pause at 4 the word is c, marker, e, f at positions 3 to 6. Growing back from
        // "e" passes over the marker, and the result is one range that includes it, unlike
        // applyStyle, which leaves markers out.
        QTest::newRow("marker in the word") << "ab cef gh" << 4 << 5 << 1 << "{3, 4}" << true;
    }
    void normalizingGrowsStylesToWords()
    {
        QFETCH(QString, text);
        QFETCH(int, marker);
        QFETCH(int, location);
        QFETCH(int, length);
        QFETCH(QString, expected);
        QFETCH(bool, changed);
        VocalyneController controller;
        VocalyneData& data = *controller.data();
        const auto style = addUserStyle(data, QStringLiteral("Alpha"));
        controller.textStorage()->insertText(0, text);
        if (marker >= 0)
            controller.textStorage()->insertAttachment(
                marker, std::make_shared<InlineAttachment>(AttachmentTypePause, &controller));
        controller.applyStyle(*style, {location, length});
        controller.updateEditor();
        QCOMPARE(StyleRanges::normalizeAllActiveStyleBoundaries(data), changed);
        QCOMPARE(appliedRanges(data), QStringList({expected + " Alpha"}));
        QVERIFY(!StyleRanges::normalizeAllActiveStyleBoundaries(data)); // nothing left to grow
    }

    void normalizingNothingReportsNoChange()
    {
        VocalyneController controller;
        controller.textStorage()->insertText(0, QStringLiteral("plain words"));
        QVERIFY(!StyleRanges::normalizeAllActiveStyleBoundaries(*controller.data()));
    }

    // Revert reads the file again and drops the text's undo history; a file that cannot be
    // read or is damaged changes nothing, the history included.
    void revertToContentsOfFile()
    {
        QTemporaryDir folder;
        const QString saved = folder.filePath(QStringLiteral("saved.vocalyne"));
        const QString damaged = folder.filePath(QStringLiteral("damaged.vocalyne"));
        QFile damagedFile(damaged);
        QVERIFY(damagedFile.open(QIODevice::WriteOnly) && damagedFile.write("not a document") > 0);
        damagedFile.close();

        Document document;
        TextStorage& text = *document.controller()->textStorage();
        // Both references are kept across the reverts, so reverting has to refill this same text
        // and document and not put new ones in their place.
        QTextDocument& history = *text.document();
        text.insertText(0, QStringLiteral("kept on disk"));
        QVERIFY(document.writeToFile(saved));
        text.insertText(12, QStringLiteral(", then edited"));
        // Set explicitly so that the flag is known to be true, and a failed revert that cleared it
        // would be noticed.
        history.setModified(true);
        const int steps = history.availableUndoSteps();
        // Without any undo steps the later comparison would hold even if a failed revert had
        // dropped the history.
        QVERIFY(steps > 0);

        QString error;
        QVERIFY(!document.revertToContentsOfFile(folder.filePath(QStringLiteral("missing")), &error));
        // A file that cannot be read is reported with this opening and then a reason, while damage
        // has one fixed message, so the two cases can be told apart.
        QVERIFY2(error.startsWith(QStringLiteral("The document could not be opened: ")), qPrintable(error));
        QVERIFY(!document.revertToContentsOfFile(damaged, &error));
        QCOMPARE(error, Document::damagedMessage());
        QCOMPARE(text.string(), QStringLiteral("kept on disk, then edited"));
        QCOMPARE(history.availableUndoSteps(), steps);
        QVERIFY(history.isModified());

        QVERIFY(document.revertToContentsOfFile(saved, &error));
        QCOMPARE(text.string(), QStringLiteral("kept on disk"));
        QCOMPARE(history.availableUndoSteps(), 0);
        QCOMPARE(history.availableRedoSteps(), 0);
        QVERIFY(!history.isModified());
    }
};

// The generated moc file is included after the class because a Q_OBJECT class defined in a source
// file needs its meta-object code compiled together with it.
QTEST_MAIN(TestVocalyneData)
#include "test_VocalyneData.moc"
