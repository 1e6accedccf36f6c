// Cutting captions from a sound's timing list: where cues end, how long they are, the
// script's text in them without markers, and the two file formats.
#include "app/audio/AudioData.h"
#include "app/audio/Captions.h"

#include <QtTest>

namespace {

// U+FFFC stands in the script for each marker, whatever its kind, so the text alone can't tell a
// pause from a breath or a voice change.
const QChar fffc(0xFFFC);

// The script with "[p]", "[b]" and "[v]" standing for a pause, a breath and a voice change.
QString scriptText(QString text)
{
    // Each three-character name shrinks to one character, so later positions move back by two.
    // Anything that counts positions in the script has to use the text returned here, not the
    // row's original.
    for (const char* marker : {"[p]", "[b]", "[v]"})
        text.replace(QLatin1String(marker), QString(fffc));
    return text;
}

// A one-request sound of `durationMs` whose marks are "word@time", "[p]@time" (a pause)
// and "[b]@time" (a breath), located in the script as a build locates them.
std::unique_ptr<AudioData> located(const QString& text, const QString& marks, int durationMs)
{
    QStringList lines;
    // Marks are split at spaces and then at "@", so a word in a mark can hold neither.
    for (const QString& mark : marks.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString word = mark.section(QLatin1Char('@'), 0, 0);
        const int time = mark.section(QLatin1Char('@'), 1).toInt();
        // "[v]" is not recognised here: a voice change has no timing of its own, and rows that use
        // one leave it out of their marks.
        const bool marker = word == QLatin1String("[p]") || word == QLatin1String("[b]");
        const QString value = word == QLatin1String("[p]") ? QStringLiteral("pause")
                            : word == QLatin1String("[b]") ? QStringLiteral("breath")
                                                           : word;
        // The value goes into the JSON unescaped, so a word with a quote or a backslash would
        // break the line. Start and end are written as 0 and the word's place is left to the
        // conversion below.
        lines << QStringLiteral(R"({"time":%1,"type":"%2","start":0,"end":0,"value":"%3"})")
                     .arg(time)
                     .arg(QLatin1String(marker ? "ssml" : "word"), value);
    }
    // The sound is 32 zero bytes for each millisecond, so 1500 ms makes 48000 bytes. The one audio
    // block is paired with one string that holds all the timings, one JSON object per line.
    auto sound = std::make_unique<AudioData>(QList<QByteArray>{QByteArray(durationMs * 32, '\0')},
                                             QStringList{lines.join(QLatin1Char('\n'))}, QStringList());
    sound->convertTimingItemsIndexes(text);
    return sound;
}

// Cues as "start-end: line / line".
QStringList described(const QList<Captions::Cue>& cues)
{
    // Turns each cue into one string, so a failed comparison shows times and line breaks together,
    // as in "0-3000: first / second".
    QStringList out;
    for (const Captions::Cue& cue : cues)
        out << QStringLiteral("%1-%2: %3").arg(cue.start).arg(cue.end).arg(cue.lines.join(QLatin1String(" / ")));
    return out;
}

// Words one every 250 ms from `from`.
QString spaced(const QString& words, int from = 0, int step = 250)
{
    // Builds the marks that located() reads: "Hello there How" becomes "Hello@0 there@250
    // How@500". Punctuation has to be left out of the words, as the timings carry none.
    QStringList marks;
    int time = from;
    for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        marks << QStringLiteral("%1@%2").arg(word).arg(time);
        time += step;
    }
    return marks.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name plus "_data" adds. QFETCH
// finds values by column name and type, so both have to match the addColumn calls.
class TestCaptions : public QObject {
    Q_OBJECT

private slots:
    void cutsCues_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QStringList>("cues");

        // "How" is the third word, at 500, and the first cue lasts until then, not just to the 250
        // where "there" starts. The last cue runs to the end of the sound.
        QTest::newRow("sentence ends") << "Hello there. How are you?" << spaced("Hello there How are you") << 1500
                                       << QStringList{"0-500: Hello there.", "500-1500: How are you?"};
        // The marks hold bare words, so commas, quotes and brackets can only come from the script.
        // The closing quote stays with the first cue although it follows the full stop of the
        // sentence.
        QTest::newRow("punctuation and quotes as written")
            << "He said, \"Stop!\" Then (quietly) left." << spaced("He said Stop Then quietly left") << 1600
            << QStringList{"0-750: He said, \"Stop!\"", "750-1600: Then (quietly) left."};
        QTest::newRow("line break ends a cue") << "First line\nsecond line" << spaced("First line second line")
                                               << 1000 << QStringList{"0-500: First line", "500-1000: second line"};
        // The break falls where the lines are most even: 28 and 32 characters. One word later
        // would give 33 and 27.
        QTest::newRow("two even lines")
            << "This sentence is long enough that it needs two lines to show."
            << spaced("This sentence is long enough that it needs two lines to show") << 3000
            << QStringList{"0-3000: This sentence is long enough / that it needs two lines to show."};
        // 98 characters, more than two lines hold: the cue is cut after the comma.
        QTest::newRow("long sentence cut after a comma")
            << "One two three four five six seven eight nine ten, eleven twelve thirteen fourteen fifteen sixteen."
            << spaced("One two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen")
            << 4200
            << QStringList{"0-2500: One two three four five / six seven eight nine ten,",
                           "2500-4200: eleven twelve thirteen / fourteen fifteen sixteen."};
        // With no comma to cut at, the first cue takes as many words as fit. Its 13 words make
        // lines of 38 and 39 characters, and "november" opens the next cue at 13 * 250 = 3250.
        QTest::newRow("long sentence without a comma")
            << "Alpha bravo charlie delta echo foxtrot golf hotel india juliett kilo lima mike november oscar."
            << spaced("Alpha bravo charlie delta echo foxtrot golf hotel india juliett kilo lima mike november oscar")
            << 4000
            << QStringList{"0-3250: Alpha bravo charlie delta echo foxtrot / golf hotel india juliett kilo lima mike",
                           "3250-4000: november oscar."};
        // "h" starts at 7000, so seven words fill the limit exactly and an eighth would pass it.
        QTest::newRow("at most seven seconds") << "a b c d e f g h i j." << spaced("a b c d e f g h i j", 0, 1000)
                                               << 10500
                                               << QStringList{"0-7000: a b c d e f g", "7000-10500: h i j."};
        // The word could last from 500 to 9000, which is 8500 ms; the cue ends at 500 + 7000 =
        // 7500 and leaves the rest of the sound without a caption.
        QTest::newRow("a slow last word is cut at seven seconds") << "Wait." << "Wait@500" << 9000
                                                                  << QStringList{"500-7500: Wait."};
        // Nothing but the marker separates the two sentences, and no mark tells of it, so the cut
        // has to come from the script.
        QTest::newRow("voice change") << "Hi there[v]Bye now." << spaced("Hi there Bye now") << 1000
                                      << QStringList{"0-500: Hi there", "500-1000: Bye now."};
        // A breath between words keeps the cue going, a pause ends it where the pause starts.
        QTest::newRow("markers between words")
            << "Take a[b] deep breath [p]and go." << "Take@0 a@250 [b]@500 deep@800 breath@1050 [p]@1300 and@2300 go@2550"
            << 3000 << QStringList{"0-1300: Take a deep breath", "2300-3000: and go."};
        // The marker is the only thing between "one" and "two"; it has to leave a space behind or
        // the caption would read "onetwo".
        QTest::newRow("marker glued to words") << "one[b]two three." << "one@0 [b]@250 two@500 three@750" << 1000
                                               << QStringList{"0-1000: one two three."};
        // "Bad" has a time but no place in the script. It adds no text and does not end the cue
        // around it.
        QTest::newRow("word not in the script is left out") << "Good day." << "Good@0 Bad@250 day@500" << 1000
                                                            << QStringList{"0-1000: Good day."};
        // The address has 59 characters and no space to break at, so it stays whole on a line of
        // its own, in a cue apart from its neighbours.
        QTest::newRow("word longer than a line")
            << "See https://example.com/a/very/long/address/that/goes/on/and/on now."
            << "See@0 https://example.com/a/very/long/address/that/goes/on/and/on@250 now@2000" << 2500
            << QStringList{"0-250: See", "250-2000: https://example.com/a/very/long/address/that/goes/on/and/on",
                           "2000-2500: now."};
        // A sound with markers alone gives an empty list, not a cue without text.
        QTest::newRow("no words") << "[p]" << "[p]@0" << 2000 << QStringList{};
    }
    void cutsCues()
    {
        QFETCH(QString, script);
        QFETCH(QString, marks);
        QFETCH(int, duration);
        QFETCH(QStringList, cues);
        // The same converted text serves for locating the words and for cutting the cues, since
        // the positions found in the first step are used in the second.
        const QString text = scriptText(script);
        const std::unique_ptr<AudioData> sound = located(text, marks, duration);
        QVERIFY(sound->audioAvailable());
        const QList<Captions::Cue> cut = Captions::cutCues(sound->timingList(), text, duration);
        QCOMPARE(described(cut), cues);
        // These rules hold for every row, whatever cues it expects: no cue ends before it starts
        // or after the sound, none passes the length limit, and no marker character reaches the
        // text.
        for (const Captions::Cue& cue : cut) {
            QVERIFY(cue.start <= cue.end && cue.end <= duration);
            QVERIFY(cue.end - cue.start <= Captions::maxCueMilliseconds);
            QVERIFY(!cue.lines.join(QString()).contains(fffc));
        }
    }

    void writesSubRipAndWebVtt()
    {
        // 3723004 ms is 1 h, 2 min, 3 s and 4 ms, which checks every field of the time and the
        // padding of the milliseconds to "004".
        const QList<Captions::Cue> cues{{0, 1500, {"Fish & chips <cheap>"}},
                                        {3723004, 3725000, {"second cue,", "two lines"}}};
        // SubRip numbers the cues from 1, puts a comma before the milliseconds and keeps "&" and
        // "<" as they are.
        QCOMPARE(QString::fromUtf8(Captions::write(cues, Captions::Format::Srt)),
                 QStringLiteral("1\n00:00:00,000 --> 00:00:01,500\nFish & chips <cheap>\n\n"
                                "2\n01:02:03,004 --> 01:02:05,000\nsecond cue,\ntwo lines\n\n"));
        // WebVTT starts with its header and uses a dot before the milliseconds. "&", "<" and ">"
        // are escaped, since they would otherwise read as markup.
        QCOMPARE(QString::fromUtf8(Captions::write(cues, Captions::Format::WebVtt)),
                 QStringLiteral("WEBVTT\n\n00:00:00.000 --> 00:00:01.500\nFish &amp; chips &lt;cheap&gt;\n\n"
                                "01:02:03.004 --> 01:02:05.000\nsecond cue,\ntwo lines\n\n"));
    }

    void formatFromExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("format"); // -1: none
        QTest::newRow("srt") << "out/captions.srt" << int(Captions::Format::Srt);
        QTest::newRow("vtt, upper case") << "CAPTIONS.VTT" << int(Captions::Format::WebVtt);
        QTest::newRow("other") << "captions.txt" << -1;
        // A bare "srt" is a file name without a dot, so it has no extension.
        QTest::newRow("none") << "srt" << -1;
    }
    void formatFromExtension()
    {
        QFETCH(QString, path);
        QFETCH(int, format);
        const std::optional<Captions::Format> found = Captions::formatForPath(path);
        // The optional is flattened to an int so that "no format" can be compared too; this needs
        // -1 to stay unused as a Format value.
        QCOMPARE(found ? int(*found) : -1, format);
    }
};

QTEST_MAIN(TestCaptions)
#include "test_Captions.moc"
