/*
 * Checks how AudioData turns the PCM blocks and mark texts of a list of requests into one WAVE
 * sound with a timing list. Each request's marks are shifted by the length of the blocks before
 * it, then convertTimingItemsIndexes gives the items their places in the text, and only after that
 * can a caret be turned into a start time for playback. The sound is 16-bit mono at 16000 samples
 * a second, so 32 bytes are one millisecond, and the expected times follow from that. Static
 * helpers such as parseLine and changeMarkers are also tested alone.
 */
#include "app/audio/AudioData.h"
#include "app/audio/AudioPlayer.h"
#include "tests/common/MissingTool.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <numbers>

namespace {

// The object replacement character, which holds the place of an inline marker in the text. Breath
// and pause items are located at it.
const QString fffc = QString(QChar(0xFFFC));

// The size is in bytes, two to a sample: 3200 bytes last 100 ms.
QByteArray silence(qsizetype bytes)
{
    return QByteArray(bytes, '\0');
}

// Makes one line of mark JSON. The word goes in as it is, so a caller must escape quotes itself.
// Start and end can stay 0, because the tests expect positions found in the text, not these.
QString wordMark(int time, const QString& word)
{
    return QStringLiteral(R"({"time":%1,"type":"word","start":0,"end":0,"value":"%2"})").arg(time).arg(word);
}

// Here the value is the name of the mark, such as breath or pause, and not a spoken word.
QString ssmlMark(int time, const QString& name)
{
    return QStringLiteral(R"({"time":%1,"type":"ssml","start":0,"end":0,"value":"%2"})").arg(time).arg(name);
}

// Reads through a plain pointer at any offset, aligned or not. The caller must leave four bytes
// from there on.
quint32 read32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// A sound of one short block per request, each with the given marks.
std::unique_ptr<AudioData> soundWithMarks(const QStringList& markTexts)
{
    // Every block lasts 100 ms, so the marks of the second request come out 100 ms later than
    // written, those of a third 200 ms later.
    QList<QByteArray> blocks;
    for (qsizetype i = 0; i < markTexts.size(); ++i)
        blocks.append(silence(3200));
    return std::make_unique<AudioData>(blocks, markTexts, QStringList());
}

// Comparing the dumped lines checks time, position and word at once, and a failure shows them as
// readable text.
QStringList dumps(const QList<TimingItem>& items)
{
    QStringList lines;
    for (const TimingItem& item : items)
        lines.append(item.dump());
    return lines;
}

} // namespace

// A slot with a partner named _data runs once for each row the partner adds, and fetches the
// columns by name. Each row makes its own AudioData, so rows do not affect each other.
class TestAudioData : public QObject {
    Q_OBJECT

private slots:
    void missingPassesGiveNoSound_data();
    void missingPassesGiveNoSound();
    void joinsBlocksAndShiftsMarks();
    void keepsFractionalStartUntilItemTimes();
    void convertsMarks_data();
    void convertsMarks();
    void parsesLines_data();
    void parsesLines();
    void locatesWordsInOrder();
    void findsPlayStart_data();
    void findsPlayStart();
    void formatsDuration_data();
    void formatsDuration();
    void writesWaveImage_data();
    void writesWaveImage();
    void blockDurationCountsWholeSamples();
    void waveReadsInStandardTool();
    void measuresItsLoudnessOnce();
    void playbackNeedsStartAndClampsVolume_data();
    void playbackNeedsStartAndClampsVolume();
};

// An absent pass and an empty one are different values, nullopt and an empty list, and the rows
// cover both for the audio and for the marks.
void TestAudioData::missingPassesGiveNoSound_data()
{
    QTest::addColumn<std::optional<QList<QByteArray>>>("audio");
    QTest::addColumn<std::optional<QStringList>>("markers");
    const QList<QByteArray> blocks{silence(320)};
    const QStringList marks{wordMark(0, "hi")};
    QTest::newRow("no audio") << std::optional<QList<QByteArray>>() << std::optional(marks);
    QTest::newRow("no marks") << std::optional(blocks) << std::optional<QStringList>();
    QTest::newRow("empty audio") << std::optional(QList<QByteArray>()) << std::optional(marks);
    QTest::newRow("empty marks") << std::optional(blocks) << std::optional(QStringList());
}

// One missing half is enough to give no sound: the other half is dropped too, so even valid marks
// leave no timing items.
void TestAudioData::missingPassesGiveNoSound()
{
    QFETCH(std::optional<QList<QByteArray>>, audio);
    QFETCH(std::optional<QStringList>, markers);
    AudioData data(audio, markers, {"hi"});
    QVERIFY(!data.audioAvailable());
    QVERIFY(data.audio().isEmpty());
    QVERIFY(data.timingList().isEmpty());
    // There is no player in this state, so callers must check for null before using it.
    QCOMPARE(data.player(), nullptr);
    QCOMPARE(data.getDisplayDuration(), QStringLiteral("Duration 00:00:0.00"));
    QVERIFY(data.playText("hi", 0, 50)); // nothing to play, and nothing breaks
    // The future still delivers, but the measurement in it is empty.
    QVERIFY(!data.loudness().result());
}

void TestAudioData::joinsBlocksAndShiftsMarks()
{
    // 16000 bytes last 500 ms, so the second request starts there: its marks at 123 and 300 become
    // 623 and 800. The two letters make a wrong order of the blocks visible.
    QByteArray first(16000, 'a');
    QByteArray second(8000, 'b');
    AudioData data(QList<QByteArray>{first, second},
                   QStringList{wordMark(40, "one"), wordMark(123, "two") + "\n" + wordMark(300, "three")},
                   {"one", "two three"});
    QVERIFY(data.audioAvailable());
    // 36 characters is the length of a UUID written with hyphens and without braces.
    QCOMPARE(data.ID().size(), 36);
    QCOMPARE(data.audio().size(), 44 + 24000);
    // The four bytes at offset 40, the last of the 44-byte header, hold the size of the sample
    // data.
    QCOMPARE(read32(data.audio(), 40), 24000u);
    QCOMPARE(data.audio().mid(44), first + second);

    const QList<TimingItem>& items = data.timingList();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].time(), 40.0);
    QCOMPARE(items[1].time(), 623.0);
    QCOMPARE(items[2].time(), 800.0);
    QCOMPARE(items[2].word(), QStringLiteral("three"));

    QVERIFY(data.player());
    // 24000 bytes at 32000 a second.
    QCOMPARE(data.player()->duration(), 0.75);
    QCOMPARE(data.getDisplayDuration(), QStringLiteral("Duration 00:00:0.75"));

    // Takes away the availability but not the bytes, so a caller has to ask audioAvailable and not
    // go by the size of the sound.
    data.audioDirty();
    QVERIFY(!data.audioAvailable());
    QCOMPARE(data.audio().size(), 44 + 24000); // the sound stays until the next build
}

void TestAudioData::keepsFractionalStartUntilItemTimes()
{
    // 150 + 50 samples: the third request starts at 12.5 ms, never rounded on the way.
    // A negative mark time cannot place a word before the sound starts.
    AudioData data(QList<QByteArray>{silence(300), silence(101), silence(0)},
                   QStringList{QString(), QString(), wordMark(10, "late") + "\n" + wordMark(-50, "early")},
                   {});
    // The third request starts at 12.5 ms, so its mark at 10 falls on 22.5 and is stored as 22; a
    // start rounded up to 13 would have given 23. The mark at -50 would fall on -37.5 and is held
    // at 0. Items keep the order of the marks, so the later time stands first. The odd byte of the
    // second block adds nothing to the start.
    QCOMPARE(dumps(data.timingList()),
             QStringList({R"(Time: 22.000, Start: -1, End: -1, Word: "late")",
                          R"(Time: 0.000, Start: -1, End: -1, Word: "early")"}));
}

// convertsMarks passes a start of 100 ms, so each expected time is the mark's own time plus 100.
void TestAudioData::convertsMarks_data()
{
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QStringList>("expected");
    // Carriage returns and line feeds both end a line, alone or together, and lines of spaces or
    // tabs give no item.
    QTest::newRow("blank lines")
        << "\n   \r\n\t\r" + wordMark(5, "a") + "\r\n\n  " + wordMark(9, "b") + "  \n"
        << QStringList{R"(Time: 105.000, Start: -1, End: -1, Word: "a")",
                       R"(Time: 109.000, Start: -1, End: -1, Word: "b")"};
    // The mark named with an identifier belongs to the build and gives no item. Breath and pause
    // are kept under display names that start with a star.
    QTest::newRow("build marker, breath, pause")
        << ssmlMark(0, "3F2504E0-4F89-11D3-9A0C-0305E82C3301") + "\n" + ssmlMark(7, "breath") + "\n"
            + ssmlMark(8, "pause")
        << QStringList{R"(Time: 107.000, Start: -1, End: -1, Word: "* Breath")",
                       R"(Time: 108.000, Start: -1, End: -1, Word: "* Pause")"};
    // Both dropped values contain a space, the one that is kept does not.
    QTest::newRow("markup reported as words")
        << wordMark(1, "two words") + "\n" + wordMark(2, R"(<amazon:effect name=\"whispered\">)") + "\n"
            + wordMark(3, "kept")
        << QStringList{R"(Time: 103.000, Start: -1, End: -1, Word: "kept")"};
    // A value that is empty and one that is absent are treated alike: no item.
    QTest::newRow("empty or missing value")
        << wordMark(1, "") + "\n" + R"({"time":2,"type":"word"})"
        << QStringList();
    // The placeholder is taken out and the rest joined, so the word keeps its letters.
    QTest::newRow("marker character inside a word")
        << wordMark(4, "ab" + fffc + "c")
        << QStringList{R"(Time: 104.000, Start: -1, End: -1, Word: "abc")"};
    // A missing time counts as 0 and lands on the start, 100. Of 12ms the leading digits are used,
    // which gives 112.
    QTest::newRow("missing or odd time")
        << R"({"type":"word","value":"x"})" + QString("\n") + R"({"time":"12ms","type":"word","value":"y"})"
        << QStringList{R"(Time: 100.000, Start: -1, End: -1, Word: "x")",
                       R"(Time: 112.000, Start: -1, End: -1, Word: "y")"};
    // Follows from the way parseLine cuts a line at every comma, even inside quotes: only the 1 is
    // still attached to its key.
    QTest::newRow("comma in a word")
        << wordMark(6, "1,000")
        << QStringList{R"(Time: 106.000, Start: -1, End: -1, Word: "1")"};
}

void TestAudioData::convertsMarks()
{
    QFETCH(QString, marks);
    QFETCH(QStringList, expected);
    QCOMPARE(dumps(AudioData::changeMarkers(marks, 100.0, 0, QString())), expected);
}

void TestAudioData::parsesLines_data()
{
    using Fields = QHash<QString, QString>;
    QTest::addColumn<QString>("line");
    QTest::addColumn<Fields>("expected");
    QTest::newRow("word mark") << R"({"time":370,"type":"word","start":5,"end":10,"value":"hello"})"
                               << Fields{{"time", "370"}, {"type", "word"}, {"start", "5"},
                                         {"end", "10"}, {"value", "hello"}};
    // A piece is split at its colons and the part after the second one is lost, so 10:30 leaves
    // 10.
    QTest::newRow("colon cuts the value") << R"({"value":"10:30","time":1})"
                                          << Fields{{"value", "10"}, {"time", "1"}};
    // Quotation marks are removed wherever they stand, while the backslashes before them stay.
    QTest::newRow("escaped quote loses the quote") << R"({"value":"say \"hi\""})"
                                                   << Fields{{"value", R"(say \hi\)"}};
    // The space after the first comma becomes part of the key, so the second entry is stored apart
    // under a key with a leading space. The first and third share a key, and the third replaces
    // the first.
    QTest::newRow("later key wins, no trimming") << R"({"a":"1", "a":"2","a":"3"})"
                                                 << Fields{{"a", "3"}, {" a", "2"}};
    // Cut at the commas, b and c become pieces of their own without a colon and are skipped.
    QTest::newRow("pieces without a colon") << R"({"value":"a,b,c","x":"y"})"
                                            << Fields{{"value", "a"}, {"x", "y"}};
    QTest::newRow("not an object") << "garbage" << Fields();
}

void TestAudioData::parsesLines()
{
    using Fields = QHash<QString, QString>;
    QFETCH(QString, line);
    QFETCH(Fields, expected);
    QCOMPARE(AudioData::parseLine(line), expected);
}

// The search moves forward through the text: each item is looked for after the last one found,
// which is how a repeated word gets its own place.
void TestAudioData::locatesWordsInOrder()
{
    //                     0123456789012345678901234
    const QString text = "the cat " + fffc + " the dog" + fffc + " end";
    // The second request's marks carry the 100 ms of the first block, so its first word is at 100
    // and its last at 140.
    auto data = soundWithMarks({wordMark(0, "the") + "\n" + wordMark(10, "cat") + "\n" + ssmlMark(20, "breath"),
                                wordMark(0, "the") + "\n" + wordMark(10, "zebra") + "\n" + wordMark(20, "dog")
                                    + "\n" + ssmlMark(30, "pause") + "\n" + wordMark(40, "the")});
    data->convertTimingItemsIndexes(text);
    // Positions count from 0 and the end is the last character itself, so the cat's word runs from
    // 4 to 6. The second "the" is found at 10, not again at 0. The missing zebra gets -1 and does
    // not move the search, so dog is still found at 14. After the pause at 17 there is no further
    // "the", so the last item gets -1 too.
    QCOMPARE(dumps(data->timingList()),
             QStringList({R"(Time: 0.000, Start: 0, End: 2, Word: "the")",
                          R"(Time: 10.000, Start: 4, End: 6, Word: "cat")",
                          R"(Time: 20.000, Start: 8, End: 8, Word: "* Breath")",
                          R"(Time: 100.000, Start: 10, End: 12, Word: "the")",
                          R"(Time: 110.000, Start: -1, End: -1, Word: "zebra")",
                          R"(Time: 120.000, Start: 14, End: 16, Word: "dog")",
                          R"(Time: 130.000, Start: 17, End: 17, Word: "* Pause")",
                          R"(Time: 140.000, Start: -1, End: -1, Word: "the")"}));
    // Each line ends with a carriage return, the last one included.
    QCOMPARE(data->dumpTimingList(), dumps(data->timingList()).join('\r') + '\r');
}

// In the text one takes characters 2 to 4, two 6 to 8 and three 10 to 14. A caret at 0, or at 15
// and beyond, plays from the beginning; -1 means that no start was found.
void TestAudioData::findsPlayStart_data()
{
    QTest::addColumn<QStringList>("markTexts");
    QTest::addColumn<int>("caret");
    QTest::addColumn<double>("expected");
    //                                0123456789012
    // Words are searched in "  one two three".
    const QStringList three{wordMark(100, "one") + "\n" + wordMark(200, "two") + "\n" + wordMark(300, "three")};
    QTest::newRow("caret at the start") << three << 0 << 0.0;
    QTest::newRow("caret at the end") << three << 15 << 0.0;
    QTest::newRow("caret past the end") << three << 40 << 0.0;
    QTest::newRow("caret on a word's first character") << three << 6 << 200.0;
    QTest::newRow("caret on a word's last character") << three << 8 << 200.0;
    // 9 is the space after two, so playback starts with the next word, three.
    QTest::newRow("caret between words") << three << 9 << 300.0;
    // Caret 1 is inside the text but ahead of the first word, and unlike caret 0 it finds no
    // start.
    QTest::newRow("caret before the first word") << three << 1 << -1.0;
    QTest::newRow("empty timing list") << QStringList{QString()} << 5 << -1.0;

    // An unlocated word is never the word before a gap, but as the word after one it takes
    // every caret past the end of the located word before it.
    const QStringList unlocatedLast{wordMark(100, "one") + "\n" + wordMark(200, "zebra")};
    // One ends at 4 and the next item has no place, so caret 12 goes to that item's time, 200.
    QTest::newRow("unlocated word after a gap") << unlocatedLast << 12 << 200.0;
    const QStringList unlocatedFirst{wordMark(100, "zebra") + "\n" + wordMark(200, "three")};
    // With the unlocated item first there is no located word before the caret, so caret 4 finds
    // nothing although three lies ahead.
    QTest::newRow("unlocated word before a gap") << unlocatedFirst << 4 << -1.0;
    const QStringList oneWord{wordMark(100, "two")};
    // Two ends at 8 and no item follows it, so there is nothing to start from.
    QTest::newRow("caret after the last word") << oneWord << 12 << -1.0;
}

void TestAudioData::findsPlayStart()
{
    QFETCH(QStringList, markTexts);
    QFETCH(int, caret);
    QFETCH(double, expected);
    const QString text = "  one two three";
    auto data = soundWithMarks(markTexts);
    // Has to come first: the lookup compares the caret with the places this call gives the items.
    data->convertTimingItemsIndexes(text);
    QCOMPARE(data->findFirstTimeIndex(text, caret), expected);
    // The same answer in seconds. A start that was not found becomes -0.001, so callers must test
    // for a negative number and not for -1.
    QCOMPARE(data->findPlayStart(text, caret), expected / 1000.0);
}

void TestAudioData::formatsDuration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "Duration 00:00:0.00";
    QTest::newRow("seconds not padded") << 65.25 << "Duration 00:01:5.25";
    QTest::newRow("1 h 2 min 5.5 s") << 3725.5 << "Duration 01:02:5.50";
    QTest::newRow("99 h 59 min") << 99 * 3600.0 + 59 * 60 + 30 << "Duration 99:59:30.00";
    QTest::newRow("100 h") << 360000.0 << "Duration 100:00:0.00";
    QTest::newRow("123 h") << 123 * 3600.0 + 61 << "Duration 123:01:1.00";
}

void TestAudioData::formatsDuration()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(AudioData::displayDurationText(seconds), expected);
}

// The headers are written out as bytes, so the check does not lean on the code it tests. The rows
// are a sound with no samples and one of 32000 bytes, which is one second.
void TestAudioData::writesWaveImage_data()
{
    QTest::addColumn<QByteArray>("pcm");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("empty") << QByteArray()
                           << QByteArray::fromHex("52494646" "24000000" "57415645" "666d7420" "10000000"
                                                  "0100" "0100" "803e0000" "007d0000" "0200" "1000"
                                                  "64617461" "00000000");
    QTest::newRow("one second") << QByteArray(32000, '\x7f')
                                << QByteArray::fromHex("52494646" "247d0000" "57415645" "666d7420" "10000000"
                                                       "0100" "0100" "803e0000" "007d0000" "0200" "1000"
                                                       "64617461" "007d0000");
}

void TestAudioData::writesWaveImage()
{
    QFETCH(QByteArray, pcm);
    QFETCH(QByteArray, header);
    const QByteArray wave = AudioData::convertPcmToWave(pcm);
    // Compared as hex, so a failure shows which bytes differ.
    QCOMPARE(wave.left(44).toHex(), header.toHex());
    QCOMPARE(wave.mid(44), pcm);
    // The player has to accept the image even when it holds no samples, and its duration must
    // agree with the one computed from the PCM.
    auto player = AudioPlayer::create(wave);
    QVERIFY(player);
    QCOMPARE(player->duration(), AudioData::soundDuration(pcm));

    // What the assembly writes for one block is the same image.
    AudioData data(QList<QByteArray>{pcm}, QStringList{QString()}, {});
    QCOMPARE(data.audio(), wave);
}

// 16001 bytes hold 8000 whole samples, which is 0.5 s; the odd byte is not counted, and a single
// byte lasts no time at all.
void TestAudioData::blockDurationCountsWholeSamples()
{
    QCOMPARE(AudioData::soundDuration(QByteArray(32000, 0)), 1.0);
    QCOMPARE(AudioData::soundDuration(QByteArray(16001, 0)), 0.5);
    QCOMPARE(AudioData::soundDuration(QByteArray(1, 0)), 0.0);
    // create answers null for data it cannot play: here 40 bytes, fewer than a header has, and
    // then a RIFF tag followed by zeros.
    QVERIFY(!AudioPlayer::create(QByteArray(40, 0)));
    QVERIFY(!AudioPlayer::create(QByteArray("RIFF") + QByteArray(100, 0)));
}

void TestAudioData::waveReadsInStandardTool()
{
    // The macro declares the variable soxi, used below as the program to start.
    VOCALYNE_FIND_TOOL(soxi, "soxi", "sox");
    QByteArray pcm;
    // Makes 8000 samples, low byte first. The mask 0x7F keeps the sign bit clear, so all the
    // values are zero or above.
    for (int i = 0; i < 8000; ++i)
        pcm.append(char(i & 0xFF)).append(char((i >> 4) & 0x7F));
    // Split into 6000 and 10000 bytes, so the tool has to see the joined sound as one of 8000
    // samples.
    AudioData data(QList<QByteArray>{pcm.left(6000), pcm.mid(6000)}, QStringList{QString(), QString()}, {});

    QTemporaryDir dir;
    QFile file(dir.filePath("sound.wav"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data.audio());
    // Closing writes out what is still buffered, so that the tool reads a complete file.
    file.close();

    QProcess process;
    process.start(soxi, {file.fileName()});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    // The spacing around the colon is left open. The line end in the pattern stops a longer number
    // from matching, as 16 would for 1.
    QVERIFY2(info.contains(QRegularExpression("Channels\\s*:\\s*1\\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Sample Rate\\s*:\\s*16000\\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Precision\\s*:\\s*16-bit\\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Duration\\s*:.*= 8000 samples")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Sample Encoding\\s*:\\s*16-bit Signed Integer PCM")),
             qPrintable(info));
}

// The sound's loudness is the meter's over its samples, measured once: asked again, the
// sound answers at once what it measured.
void TestAudioData::measuresItsLoudnessOnce()
{
    // Two bytes a sample for one second. The bytes start undefined, and the loop fills every one:
    // a 1000 Hz sine at half of full scale.
    QByteArray pcm(2 * AudioData::sampleRate, Qt::Uninitialized);
    for (int i = 0; i < AudioData::sampleRate; ++i)
        qToLittleEndian<qint16>(qint16(16384 * std::sin(2 * std::numbers::pi * 1000 * i / AudioData::sampleRate)), pcm.data() + 2 * i);
    AudioData data(QList<QByteArray>{pcm}, QStringList{wordMark(0, "hi")}, {"hi"});
    const std::optional<LoudnessMeter::Measurement> measured = data.loudness().result();
    const std::optional<LoudnessMeter::Measurement> expected = LoudnessMeter::measure(pcm, AudioData::sampleRate);
    // The integrated value is optional itself. Without this check two missing values would compare
    // equal and the next line would pass with nothing measured.
    QVERIFY(measured && expected && measured->integrated);
    QVERIFY(measured->integrated == expected->integrated && measured->truePeak == expected->truePeak);
    // A wait of 0 ms does not block, so this passes only if the result is already there.
    QVERIFY(data.loudness().isResultReadyAt(0));
}

// Volume is given in percent and reaches the player as 0 to 1, with values outside the range held
// at its ends. In the last row caret 1 is before the first word, so nothing starts and the player
// keeps its volume of 1 in spite of the 50 asked for.
void TestAudioData::playbackNeedsStartAndClampsVolume_data()
{
    QTest::addColumn<int>("caret");
    QTest::addColumn<float>("volume");
    QTest::addColumn<bool>("started");
    QTest::addColumn<float>("playerVolume");
    QTest::newRow("too loud") << 4 << 150.0f << true << 1.0f;
    QTest::newRow("negative") << 4 << -20.0f << true << 0.0f;
    QTest::newRow("half") << 4 << 50.0f << true << 0.5f;
    QTest::newRow("no start found") << 1 << 50.0f << false << 1.0f;
}

void TestAudioData::playbackNeedsStartAndClampsVolume()
{
    QFETCH(int, caret);
    QFETCH(float, volume);
    QFETCH(bool, started);
    QFETCH(float, playerVolume);
    const QString text = "  one two";
    auto data = soundWithMarks({wordMark(100, "one") + "\n" + wordMark(150, "two")});
    data->convertTimingItemsIndexes(text);
    QCOMPARE(data->playText(text, caret, volume), started);
    QCOMPARE(data->player()->volume(), playerVolume);
    // Called in every row, so stopping must also work when nothing was started.
    data->stopPlayback();
    QVERIFY(!data->player()->isPlaying());
    // Caret 4 is the last character of one, whose mark is at 100 ms, so the position cannot be
    // before 0.1 s.
    if (started) // stopped where it was, which with a sound device may be a little later
        QVERIFY2(data->player()->currentTime() >= 0.1 && data->player()->currentTime() < 0.5,
                 qPrintable(QString::number(data->player()->currentTime())));
}

// Needs no window system: main gets a QCoreApplication.
QTEST_GUILESS_MAIN(TestAudioData)
#include "test_AudioData.moc"
