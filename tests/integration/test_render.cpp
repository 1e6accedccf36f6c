// vocalyne-cli render against polly-local: the WAV image, how the requests' sound and
// marks are joined, failed builds, and a reader other than ours.
#include "app/audio/AudioData.h"
#include "app/model/VocalyneData.h"
#include "app/service/AWSPolly.h"
#include "app/service/AWSPollyProxy.h"
#include "app/service/PollyThread.h"
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/PollyClient.h"
#include "app/shell/Document.h"
#include "app/shell/SoundBuild.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/RequestList.h"
#include "tests/common/CliProcess.h"
#include "tests/common/MissingTool.h"
#include "tests/integration/PollyLocalProcess.h"

#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <csignal>
#include <QElapsedTimer>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same id goes to the program through --build-id and to the RequestList built inside the test.
// The two sides are compared mark for mark, so they must be given the same value.
const QString buildId = QStringLiteral("render-test");

QString workedExample()
{
    return QDir(qEnvironmentVariable("VOCALYNE_FIXTURES")).filePath("speech/worked-example.vocalyne");
}

using Run = CliRun;

// There is no bounds check: the caller makes sure that offset + 4 lies within the array. The
// offset need not be aligned. The bytes 80 3E 00 00 read as 0x3E80, which is 16000.
quint32 le32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Needs two bytes from offset on, and like le32 leaves checking the size to the caller.
quint16 le16(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// One mark as a line that shows where two lists part.
QString markText(double time, const QString& word, bool isBreath, bool isPause)
{
    // 17 significant digits tell any two different doubles apart, so comparing these lines
    // compares the times exactly, with no tolerance. All four values are filled in by one arg()
    // call, so a word that itself holds "%1" is left as it is.
    return QStringLiteral("%1 %2%3%4")
        .arg(QString::number(time, 'g', 17), word, QLatin1String(isBreath ? " (breath)" : ""),
             QLatin1String(isPause ? " (pause)" : ""));
}

// One cue as read back from a captions file.
struct ReadCue {
    qint64 start = 0; // milliseconds
    qint64 end = 0;
    QStringList lines;
};

// first is the number of the hours group; minutes, seconds and milliseconds are the three groups
// after it. An hours group that took no part in the match reads as empty and counts as 0. For
// 01:02:03,004 the sum is ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
qint64 milliseconds(const QRegularExpressionMatch& match, int first)
{
    const qint64 hours = match.captured(first).isEmpty() ? 0 : match.captured(first).toLongLong();
    return ((hours * 60 + match.captured(first + 1).toLongLong()) * 60 + match.captured(first + 2).toLongLong()) * 1000
        + match.captured(first + 3).toLongLong();
}

// A reader of SubRip and WebVTT written from the two formats' descriptions, not from our
// writer: blocks apart by blank lines; SubRip numbers its cues from 1, WebVTT starts with
// its signature and may name a cue; timings "hh:mm:ss,mmm" (WebVTT: "[hh:]mm:ss.mmm", with
// cue settings allowed after the end); text lines until the blank line. Fails the running
// test at anything else and returns what it read so far.
QList<ReadCue> readCaptions(QString file, bool webVtt)
{
    QList<ReadCue> cues;
    // The block split and the line patterns below know only "\n", so Windows line ends are turned
    // into it first.
    file.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A blank line at the end of the file gives an empty last part, which is dropped. A single
    // newline at the end would stay in the last block and come back as an empty text line of the
    // last cue.
    QStringList blocks = file.split(QRegularExpression(QStringLiteral("\n{2,}")), Qt::SkipEmptyParts);
    // Both patterns have four groups, and WebVTT's optional hours keep their group number even
    // when absent. The timing line holds the pattern twice, so the start is groups 1 to 4 and the
    // end groups 5 to 8 in either format.
    const QString time = webVtt ? QStringLiteral("(?:(\\d{2,}):)?([0-5]\\d):([0-5]\\d)\\.(\\d{3})")
                                : QStringLiteral("(\\d{2,}):([0-5]\\d):([0-5]\\d),(\\d{3})");
    const QRegularExpression timing(QStringLiteral("^%1 --> %1%2$").arg(time, webVtt ? "(?:[ \\t].*)?" : ""));
    if (webVtt) {
        // The signature has to fill its block alone: neither "." nor "$" gets past an inner line
        // break, so a cue that follows without a blank line is not accepted as part of it.
        if (blocks.isEmpty() || !QRegularExpression(QStringLiteral("^\\x{FEFF}?WEBVTT(?:[ \\t].*)?$")).match(blocks.front()).hasMatch()) {
            // qFail records the failure but does not leave the function, so each failing branch
            // here returns by itself, and the caller has to ask whether the test has failed before
            // it uses the cues.
            QTest::qFail("no WEBVTT signature block", __FILE__, __LINE__);
            return cues;
        }
        blocks.removeFirst();
    }
    for (const QString& block : blocks) {
        QStringList lines = block.split(QLatin1Char('\n'));
        if (!webVtt) {
            // The expected number comes from the cues read so far, so a gap, a repeat or a start
            // at 0 fails. The texts are compared, which means "01" is not taken for 1.
            if (lines.front() != QString::number(cues.size() + 1)) {
                QTest::qFail(qPrintable("cue number expected: " + block), __FILE__, __LINE__);
                return cues;
            }
            lines.removeFirst();
        } else if (!lines.isEmpty() && !lines.front().contains(QLatin1String("-->"))) {
            lines.removeFirst(); // the cue's identifier
        }
        // Removing the number or identifier may have left no line at all. An empty match then
        // leads to the same failure as a malformed timing. A timing line without text below it
        // fails too.
        const QRegularExpressionMatch match = lines.isEmpty() ? QRegularExpressionMatch() : timing.match(lines.front());
        if (!match.hasMatch() || lines.size() < 2) {
            QTest::qFail(qPrintable("timing and text expected: " + block), __FILE__, __LINE__);
            return cues;
        }
        ReadCue cue;
        cue.start = milliseconds(match, 1);
        cue.end = milliseconds(match, 5);
        for (QString line : lines.mid(1)) {
            // This has to look at the line before the entities are decoded: a raw "<" would open a
            // tag in WebVTT, while "&lt;" is a proper way to write the character.
            if (line.contains(QLatin1String("-->")) || (webVtt && line.contains(QLatin1Char('<')))) {
                QTest::qFail(qPrintable("not cue text: " + line), __FILE__, __LINE__);
                return cues;
            }
            // "&amp;" is decoded last. The text "&amp;lt;" stands for "&lt;"; decoding the
            // ampersand first would turn it into "&lt;" and then wrongly into "<".
            if (webVtt)
                line.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
                    .replace(QLatin1String("&amp;"), QLatin1String("&"));
            cue.lines << line;
        }
        cues << cue;
    }
    return cues;
}

} // namespace

// One polly-local process serves all the tests, and its faults and request counts are shared state
// that init() deals with before each test. Most tests run the command line program through
// render() and look at its exit code, its messages and the files it leaves;
// stoppedBuildIsNotAccepted() drives the controller inside this process instead.
class TestRender : public QObject {
    Q_OBJECT

    PollyLocalProcess m_polly;
    QTemporaryDir m_home; // no stored credentials: the environment's pair is used
    int m_runs = 0;       // each run keeps its answers in a speech cache of its own

    // Runs the program to its end with an environment that points it at polly-local. The secret is
    // a parameter so that a test can sign with a wrong one. An empty home means the shared one
    // without stored credentials, and inChild is handed on to runCli for tests that put limits on
    // the program.
    Run render(const QStringList& arguments, const QByteArray& secret, const QString& home = QString(),
               const QString& command = QStringLiteral("render"), const QByteArray& input = QByteArray(),
               std::function<void()> inChild = {})
    {
        const QDir homeDir(home.isEmpty() ? m_home.path() : home);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", homeDir.path());
        environment.insert("XDG_CONFIG_HOME", homeDir.filePath("config"));
        environment.insert("XDG_DATA_HOME", homeDir.filePath("data"));
        // The number goes up with each run, giving cache1, cache2 and so on. With a shared cache,
        // answers kept from an earlier run could stand in for calls, and the tests that count
        // requests or inject a fault would no longer see them. The folder is under m_home even
        // when another home is given.
        environment.insert("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache%1").arg(++m_runs)));
        environment.insert("AWS_ENDPOINT_URL_POLLY", QString::fromLatin1(m_polly.endpoint().toEncoded()));
        environment.insert("AWS_REGION", "us-east-1");
        environment.insert("AWS_ACCESS_KEY_ID", QString::fromLatin1(m_polly.accessKeyId()));
        environment.insert("AWS_SECRET_ACCESS_KEY", QString::fromLatin1(secret));
        return runCli(QStringList(command) + arguments, {input, environment, std::move(inChild)});
    }

    // What polly-local gives for one request in the given format, fetched directly.
    QByteArray direct(const RequestData& request, PollyOutputFormat format)
    {
        // The configuration comes from this process's own environment, not from the one render()
        // puts together, so the local endpoint has to be set here as well.
        PollyClient client(std::make_shared<const AwsCredentials>(m_polly.accessKeyId(), m_polly.secretAccessKey()),
                           ClientConfiguration::fromEnvironment());
        // The thread object is there only for setupRequest(), so that the direct call carries the
        // parameters the application itself would send. It is not started here.
        PollyThread thread(nullptr, nullptr);
        SynthesizeSpeechRequest sdkRequest = thread.setupRequest(request);
        // The format is set after setupRequest(), which fills in the whole request. Mark types are
        // added for the marker format alone.
        sdkRequest.outputFormat = format;
        if (format == AWSPollyProxy::markerDataType)
            sdkRequest.speechMarkTypes = {4, 2}; // word, ssml
        const SynthesizeSpeechOutcome outcome = client.synthesizeSpeech(sdkRequest);
        // On failure the word "failed" takes the place of the data. Joined into the expected sound
        // it breaks the comparison, where an empty array could go unnoticed.
        return outcome.isSuccess() ? outcome.result->audioStream : QByteArray("failed");
    }

private slots:
    void initTestCase()
    {
        // The folder is checked first because the service is given its path. If a check fails in
        // this function, Qt Test runs none of the tests.
        QVERIFY(m_home.isValid());
        QVERIFY2(m_polly.startAsTheService(m_home.path()), qPrintable(m_polly.errorText()));
        AWSPolly::startupAws();
    }
    void cleanupTestCase()
    {
        AWSPolly::shutdownAws();
        // PollyThreads that are still busy after the shutdown get up to ten seconds to end; if
        // they do not, the run counts as failed.
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(10)));
    }
    // Runs before every test, each data row included, so a fault set by one test does not reach
    // the next. The tests compare request counts with fixed numbers such as 0, so they also depend
    // on the counts starting afresh here.
    void init() { QVERIFY(m_polly.setFaults({})); }

    // The file is the requests' PCM in order behind a 16 kHz mono 16-bit header, the breath
    // recording standing in for the breath request in both passes (no call: its timing item
    // is the breath at the start of its block), and every request's marks moved on by the
    // sound before them. The service's rules hold for both scripts, neural voice and all.
    void rendersTheWorkedExample_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("lastWord");
        QTest::newRow("worked example") << workedExample() << "Goodbye";
        QTest::newRow("welcome script")
            << QDir(qEnvironmentVariable("VOCALYNE_SOURCE_DIR")).filePath("app/resources/examples/welcome.vocalyne")
            << "recording";
    }
    void rendersTheWorkedExample()
    {
        QFETCH(QString, path);
        QFETCH(QString, lastWord);
        QTemporaryDir out;
        const QString wav = out.filePath("out.wav");
        const QString marks = out.filePath("marks.jsonl");
        const Run run = render({path, "-o", wav, "--marks", marks, "--build-id", buildId},
                               m_polly.secretAccessKey());
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY2(run.out.startsWith("Duration 00:00:"), run.out.constData());
        // The counts have to be taken now: the direct() calls further down go to the same service
        // and would be added to them.
        const QJsonObject seen = m_polly.stats();

        QFile file(wav);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray image = file.readAll();
        // Guards the reads at fixed offsets that follow, the last of which ends at byte 44. It
        // also fails a file that is a header without sound.
        QVERIFY(image.size() > AudioData::waveHeaderSize);
        QCOMPARE(image.left(4), QByteArray("RIFF"));
        // The RIFF size leaves out its own tag and size field, 8 bytes together. One second of
        // sound is 32000 bytes, so the file has 32044, this field says 32036 and the data field at
        // offset 40 says 32000.
        QCOMPARE(le32(image, 4), quint32(image.size() - 8));
        QCOMPARE(image.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(le32(image, 16), 16u);
        QCOMPARE(le16(image, 20), quint16(1));      // PCM
        QCOMPARE(le16(image, 22), quint16(1));      // mono
        QCOMPARE(le32(image, 24), 16000u);
        // 16000 samples a second * 1 channel * 2 bytes = 32000.
        QCOMPARE(le32(image, 28), 32000u);          // bytes a second
        QCOMPARE(le16(image, 32), quint16(2));      // block align
        QCOMPARE(le16(image, 34), quint16(16));     // bits
        QCOMPARE(image.mid(36, 4), QByteArray("data"));
        QCOMPARE(le32(image, 40), quint32(image.size() - 44));

        // What each request gives when fetched alone, put together in request order. The tone
        // engine gives every word a pitch of its own, so swapped sounds do not match.
        Document document;
        QString error;
        QVERIFY2(document.readFromFile(path, &error), qPrintable(error));
        VocalyneController& controller = *document.controller();
        // The wordStart and wordEnd values in the marks file are checked against this text further
        // down, so it must be the editor's text with its object replacement characters still in
        // place.
        const QString editorText = controller.textStorage()->string();
        const RequestList list(editorText, controller.data(), nullptr, buildId);
        QByteArray pcm;
        QStringList expectedMarks;
        int breaths = 0;
        for (const RequestData& request : list.requests()) {
            // Taken before this request's sound is added, so it is the length of all the sound
            // before it. With 48000 bytes so far, that is 1.5 seconds and the marks move on by
            // 1500 ms.
            const double start = AudioData::soundDuration(pcm) * 1000.0;
            if (request.breathAudio) {
                ++breaths;
                pcm += *request.breathAudio;
                expectedMarks << markText(start, QString(TimingItem::objectReplacement), true, false);
                continue;
            }
            // The marks are read as if the request stood alone, and the shift is added here in the
            // test. As markText() keeps 17 digits, the program's own sum has to give the very same
            // double.
            for (const TimingItem& item : AudioData::changeMarkers(
                     QString::fromUtf8(direct(request, AWSPollyProxy::markerDataType)), 0.0, 0, QString()))
                expectedMarks << markText(item.time() + start, item.word(), item.isBreath(), item.isPause());
            pcm += direct(request, AWSPollyProxy::audioDataType);
        }
        // Shows that the document did take the breath branch above; without a breath in it, that
        // part of the joining would go untested.
        QCOMPARE(breaths, 1);
        // Compares length and content at once: a missing, doubled or swapped piece fails, as do
        // stray bytes at the end.
        QVERIFY(image.mid(AudioData::waveHeaderSize) == pcm);
        // Two calls for every request but the breath, and every one of them taken.
        const int calls = 2 * (int(list.requests().size()) - breaths);
        // With five requests, one of them the breath, calls would be 2 * (5 - 1) = 8. As both
        // counts must equal it, a refused call that was sent again would show.
        QCOMPARE(seen.value("requests").toInt(), calls);
        QCOMPARE(seen.value("succeeded").toInt(), calls);

        // Every mark, in order, with the word each one found in the document's text.
        QFile marksFile(marks);
        QVERIFY(marksFile.open(QIODevice::ReadOnly));
        QStringList written;
        qint64 searchFrom = 0;
        int located = 0;
        for (const QByteArray& line : marksFile.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject item = QJsonDocument::fromJson(line).object();
            const QString word = item.value("word").toString();
            written << markText(item.value("time").toDouble(), word, item.value("isBreath").toBool(),
                                item.value("isPause").toBool());
            // The default of -2 keeps a missing or non-numeric field apart from the -1 that marks
            // a word not found in the text. A line without the fields therefore fails the range
            // check below and is not skipped.
            const qint64 start = item.value("wordStart").toInteger(-2);
            const qint64 end = item.value("wordEnd").toInteger(-2);
            // The mark is already in the written list, so only the check of its place in the text
            // is left out.
            if (start == -1 && end == -1)
                continue;
            // Words must be found in reading order without overlap, so a repeated word cannot be
            // matched twice to the same place.
            QVERIFY2(start >= searchFrom && end >= start, line.constData());
            // wordEnd is the last character of the word, not the one after it. A five-letter word
            // at 10 has the end 14, mid() takes 14 - 10 + 1 = 5 characters, and the next word may
            // start at 15.
            QCOMPARE(editorText.mid(start, end - start + 1), word);
            searchFrom = end + 1;
            ++located;
        }
        QCOMPARE(written, expectedMarks);
        // Two lists that both stop early would still be equal. Looking for a word from the end of
        // the script rules that out.
        QVERIFY2(expectedMarks.join(' ').contains(lastWord), qPrintable(expectedMarks.join('\n')));
        // If every mark said "not found", the loop above would have checked nothing. Of 10 marks,
        // at least 6 must have a place in the text.
        QVERIFY(located > expectedMarks.size() / 2);
    }

    // Captions of the worked example, read back by the reader above: the script's words as
    // written in cues whose times never go back and stay inside the sound.
    void writesCaptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("SubRip") << "captions.srt";
        // The ending is in capitals, so this row also needs the program to recognise the format
        // whatever the case.
        QTest::newRow("WebVTT") << "captions.VTT";
    }
    void writesCaptions()
    {
        QFETCH(QString, name);
        QTemporaryDir out;
        const QString wav = out.filePath("out.wav");
        const QString captions = out.filePath(name);
        const Run run = render({workedExample(), "-o", wav, "--captions", captions}, m_polly.secretAccessKey());
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QFile wavFile(wav);
        QVERIFY(wavFile.open(QIODevice::ReadOnly));
        // soundDuration() is given bare PCM, so the header is cut off first. Its 44 bytes would
        // otherwise count as 1.375 ms of sound and loosen the limit on the last cue.
        const double soundMs = AudioData::soundDuration(wavFile.readAll().mid(AudioData::waveHeaderSize)) * 1000;
        QFile captionsFile(captions);
        QVERIFY(captionsFile.open(QIODevice::ReadOnly));
        // The test for the format is case-sensitive: a new WebVTT row named "x.vtt" would be read
        // as SubRip and fail.
        const QList<ReadCue> cues = readCaptions(QString::fromUtf8(captionsFile.readAll()), name.endsWith("VTT"));
        // The reader reports trouble through the test's state and returns a partial list, so the
        // checks below would only add misleading failures.
        if (QTest::currentTestFailed())
            return;

        // Sentences, the pause and the line break cut the script into four cues.
        QCOMPARE(cues.size(), 4);
        qint64 previousEnd = 0;
        QStringList spoken;
        for (const ReadCue& cue : cues) {
            // Cues may touch but not overlap, and none may be empty. The sound's length keeps its
            // fraction: with 5321.4 ms of sound an end of 5321 passes and 5322 does not.
            QVERIFY(previousEnd <= cue.start && cue.start < cue.end && cue.end <= soundMs);
            QVERIFY(cue.end - cue.start <= 7000);
            QVERIFY(cue.lines.size() <= 2);
            // The editor's text has the character U+FFFC where an inserted object stands. It must
            // not get into the captions.
            for (const QString& line : cue.lines)
                QVERIFY(line.size() <= 42 && !line.contains(QChar(0xFFFC)));
            previousEnd = cue.end;
            spoken << cue.lines;
        }
        Document document;
        QString error;
        QVERIFY2(document.readFromFile(workedExample(), &error), qPrintable(error));
        // Each object becomes a space, then simplified() folds runs of spaces and line breaks into
        // one. That matches the caption lines, which are joined by single spaces, so the
        // comparison covers every word and mark of punctuation but not where the lines break.
        const QString script = document.controller()->textStorage()->string().replace(QChar(0xFFFC), ' ').simplified();
        QCOMPARE(spoken.join(' '), script);
    }

    void captionsNeedAKnownFormat()
    {
        QTemporaryDir out;
        const Run run = render({workedExample(), "-o", out.filePath("out.wav"), "--captions", out.filePath("c.txt")},
                               m_polly.secretAccessKey());
        // A captions name with an unknown ending gives 1. Refused paths and empty or unreadable
        // documents give 2 in the tests below, and failed builds and writes give 3.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("OUT.srt|OUT.vtt"), run.err.constData());
        // The sound's own name was fine, yet it must not be written either.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(m_polly.stats().value("requests").toInt(), 0);
    }

    void failedBuildWritesNothing_data()
    {
        QTest::addColumn<bool>("wrongSecret");
        QTest::addColumn<QString>("code");
        QTest::newRow("service refuses a request") << false << "ValidationException";
        QTest::newRow("wrong secret") << true << "InvalidSignatureException";
    }
    void failedBuildWritesNothing()
    {
        QFETCH(bool, wrongSecret);
        QFETCH(QString, code);
        // The fault refuses the third request with status 400, so the build fails after it has
        // begun. The other row needs no fault, since the service itself turns down the signature.
        if (!wrongSecret)
            QVERIFY(m_polly.setFaults({{"fail", QJsonObject{{"request", 3}, {"status", 400}, {"code", code}}}}));
        const QByteArray wrong = "0123456789abcdef0123456789abcdef";
        QTemporaryDir out;
        const QString wav = out.filePath("out.wav");
        const Run run = render({workedExample(), "-o", wav, "--marks", out.filePath("m.jsonl"), "--captions",
                                out.filePath("c.srt")},
                               wrongSecret ? wrong : m_polly.secretAccessKey());
        QVERIFY2(run.exitCode == 3, run.err.constData());
        QVERIFY2(run.err.contains("Unable to Build the Sound"), run.err.constData());
        QVERIFY2(run.err.contains(code.toUtf8()), run.err.constData());
        // The message is searched for both secrets, so neither the right nor the wrong one may be
        // echoed to the user.
        QVERIFY(!run.err.contains(m_polly.secretAccessKey()) && !run.err.contains(wrong));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
    }

    // The sound, the marks and the captions move into place together or not at all: when one
    // cannot be made or written, the others keep their old bytes and no temporary file is left.
    void failedWriteChangesNeither_data()
    {
        QTest::addColumn<QString>("soundName");
        QTest::addColumn<QString>("marksName");
        QTest::addColumn<QString>("captionsName");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("sizeSignalIgnored");
        QTest::newRow("no folder for the sound") << "missing/out.wav" << "marks.jsonl" << "c.vtt" << false << false;
        QTest::newRow("no folder for the marks") << "out.wav" << "missing/marks.jsonl" << "c.vtt" << false << false;
        QTest::newRow("no folder for the captions") << "out.wav" << "marks.jsonl" << "missing/c.vtt" << false << false;
        QTest::newRow("sound too large for the disk") << "out.wav" << "marks.jsonl" << "c.vtt" << true << true;
        // Under `ulimit -f` the shell leaves SIGXFSZ at its default, which ends the program.
        QTest::newRow("file size limit") << "out.wav" << "marks.jsonl" << "c.vtt" << true << false;
        // Encoders write their file as they go, and not every one reports a short write itself.
        QTest::newRow("MP3 too large for the disk") << "out.mp3" << "marks.jsonl" << "c.vtt" << true << true;
        QTest::newRow("Ogg Vorbis too large for the disk") << "out.ogg" << "marks.jsonl" << "c.vtt" << true << true;
    }
    void failedWriteChangesNeither()
    {
        QFETCH(QString, soundName);
        QFETCH(QString, marksName);
        QFETCH(QString, captionsName);
        QFETCH(bool, diskFull);
        QFETCH(bool, sizeSignalIgnored);
        QTemporaryDir out;
        // Where the name lies in the missing folder, open() fails and the file is simply left out.
        // The list taken afterwards then has two names in the "no folder" rows and three in the
        // others.
        for (const QString& name : {soundName, marksName, captionsName}) {
            QFile old(out.filePath(name));
            if (old.open(QIODevice::WriteOnly))
                old.write("old bytes");
        }
        const QStringList before = QDir(out.path()).entryList(QDir::Files);
        // The marks and captions take under 1 KB; the sound far more (over 10 KB as MP3 or Ogg).
        const auto smallDisk = [sizeSignalIgnored] {
            // The way a signal is handled, when it is ignored or default, and the size limit both
            // outlast the start of a new program. Ignored, the signal leaves the program with a
            // failing write; by default it would end it, and exit code 3 is expected in both
            // cases.
            std::signal(SIGXFSZ, sizeSignalIgnored ? SIG_IGN : SIG_DFL);
            // Soft and hard limit are the same, so an ordinary process cannot raise it again. It
            // holds for each file, not for their sum: at 4096 bytes the marks and captions fit and
            // the sound alone fails.
            const rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
        };
        const Run run = render({workedExample(), "-o", out.filePath(soundName), "--marks", out.filePath(marksName),
                                "--captions", out.filePath(captionsName), "--build-id", buildId},
                               m_polly.secretAccessKey(), {}, QStringLiteral("render"), {},
                               diskFull ? std::function<void()>(smallDisk) : nullptr);
        QVERIFY2(run.exitCode == 3, run.err.constData());
        QVERIFY2(run.err.contains("cannot write"), run.err.constData());
        // The message has to name the file that did not fit, not one of the two that did.
        if (diskFull)
            QVERIFY2(run.err.contains(out.filePath(soundName).toUtf8()), run.err.constData());
        // The names must be the same as before, which catches a leftover file as well as a lost
        // one. The loop then checks that the contents were kept.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), before);
        for (const QString& name : before) {
            QFile old(out.filePath(name));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old bytes"));
        }
    }

    // An output that would replace the document, another output, or something that is not a
    // regular file is refused before anything is sent, and nothing is touched.
    void refusesOutputsThatDestroy_data()
    {
        QTest::addColumn<QString>("wav");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QString>("reason");
        QTest::newRow("sound over the document") << "doc.vocalyne" << "" << "is the document being rendered";
        QTest::newRow("sound over the document by a link") << "link.vocalyne" << "" << "is the document being rendered";
        QTest::newRow("marks over the sound") << "out.wav" << "out.wav" << "is named as two outputs";
        // This path leads to the same file only after "sub/.." is resolved, so comparing the names
        // as typed would miss it. The test creates the folder "sub" to make the path valid.
        QTest::newRow("marks over the sound by another way") << "out.wav" << "sub/../out.wav" << "is named as two outputs";
        QTest::newRow("sound over a pipe") << "pipe" << "" << "is not a regular file";
        QTest::newRow("marks over a pipe") << "out.wav" << "pipe" << "is not a regular file";
    }
    void refusesOutputsThatDestroy()
    {
        QFETCH(QString, wav);
        QFETCH(QString, marks);
        QFETCH(QString, reason);
        QTemporaryDir out;
        const QDir dir(out.path());
        QVERIFY(dir.mkdir("sub"));
        QVERIFY(QFile::copy(workedExample(), dir.filePath("doc.vocalyne")));
        QVERIFY(QFile::link(dir.filePath("doc.vocalyne"), dir.filePath("link.vocalyne")));
        // Opening a pipe for writing waits until someone reads from it, so a program that did not
        // refuse it first could hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
        QStringList arguments{dir.filePath("doc.vocalyne"), "-o", dir.filePath(wav)};
        if (!marks.isEmpty())
            arguments << "--marks" << dir.filePath(marks);
        // QDir::System is needed for the pipe to be listed at all.
        const QStringList before = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        const Run run = render(arguments, m_polly.secretAccessKey());
        QCOMPARE(run.exitCode, 2);
        // One newline means one message: the refusal comes alone, without further errors after it.
        QVERIFY2(run.err.contains(reason.toUtf8()) && run.err.count('\n') == 1, run.err.constData());
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
        QFile document(dir.filePath("doc.vocalyne")), original(workedExample());
        QVERIFY(document.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        QCOMPARE(document.readAll(), original.readAll());
        struct stat pipe {};
        // Moving a finished file over the name would leave a regular file in the pipe's place,
        // with the folder's listing unchanged. The type is therefore checked separately.
        QVERIFY(::stat(QFile::encodeName(dir.filePath("pipe")).constData(), &pipe) == 0 && S_ISFIFO(pipe.st_mode));
        QCOMPARE(m_polly.stats().value("requests").toInt(), 0);
    }

    // Ctrl-C while the outputs move into place is held until all of them are in place. The
    // old captions are large, so reading them back for a rollback takes a while; the marks
    // are moved first, and the interrupt comes as soon as they are.
    void interruptWhileMovingLeavesAllOrNothing()
    {
        QTemporaryDir out;
        const QDir dir(out.path());
        const QString wav = dir.filePath("out.wav"), marks = dir.filePath("m.jsonl"), captions = dir.filePath("c.srt");
        for (const QString& name : {wav, marks}) {
            QFile old(name);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old bytes");
        }
        QFile oldCaptions(captions);
        QVERIFY(oldCaptions.open(QIODevice::WriteOnly));
        // resize() sets a size of 256 MB without writing the bytes, so preparing the file is quick
        // while reading it back is not.
        QVERIFY(oldCaptions.resize(qint64(256) << 20));
        oldCaptions.close();
        // A new file moved over a name brings its own inode number, so the move can be seen
        // without opening the file. A file that is not there gives 0, which also counts as a
        // change.
        const auto inode = [](const QString& path) {
            struct stat status {};
            return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
        };
        const ino_t oldMarks = inode(marks);

        // The settings are put together here again because the test needs a running process to
        // signal, while render() hands back a finished run.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_home.path());
        environment.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        environment.insert("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache%1").arg(++m_runs)));
        environment.insert("AWS_ENDPOINT_URL_POLLY", QString::fromLatin1(m_polly.endpoint().toEncoded()));
        environment.insert("AWS_REGION", "us-east-1");
        environment.insert("AWS_ACCESS_KEY_ID", QString::fromLatin1(m_polly.accessKeyId()));
        environment.insert("AWS_SECRET_ACCESS_KEY", QString::fromLatin1(m_polly.secretAccessKey()));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QDir(qEnvironmentVariable("VOCALYNE_BIN_DIR")).filePath("vocalyne-cli"),
                      {"render", workedExample(), "-o", wav, "--marks", marks, "--captions", captions});
        QVERIFY(process.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        // Looks every 100 microseconds, so that the signal arrives soon after the marks have
        // moved. The wait also ends when the program does, or after a minute.
        while (inode(marks) == oldMarks && process.state() == QProcess::Running && waited.elapsed() < 60000)
            ::usleep(100);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(60000));

        QFile wavFile(wav), marksFile(marks);
        QVERIFY(wavFile.open(QIODevice::ReadOnly) && marksFile.open(QIODevice::ReadOnly));
        // The old sound and marks begin with "old bytes", so the first bytes tell old from new.
        // The captions are told apart by their size.
        const bool newWav = wavFile.read(4) == "RIFF";
        const bool newMarks = marksFile.read(9) != "old bytes";
        const bool newCaptions = QFileInfo(captions).size() != (qint64(256) << 20);
        // All new and all old both pass; only a mixture fails. The exit code is left open, since
        // it depends on when the signal came.
        QVERIFY2(newWav == newMarks && newMarks == newCaptions,
                 qPrintable(QStringLiteral("sound %1, marks %2, captions %3").arg(newWav).arg(newMarks).arg(newCaptions)));
    }

    // Valid stored credentials are used even when the environment holds another pair.
    void storedCredentialsWin()
    {
        // The stored pair goes into a home of its own. In m_home it would take over from the
        // environment in every later test, the wrong-secret one among them.
        QTemporaryDir home;
        const QByteArray pair = m_polly.accessKeyId() + '\n' + m_polly.secretAccessKey() + '\n';
        QCOMPARE(render({"set"}, "", home.path(), "credentials", pair).exitCode, 0);
        QTemporaryDir out;
        // A wrong secret makes the build fail in failedBuildWritesNothing(), so success here shows
        // that the stored pair was the one used.
        const Run run = render({workedExample(), "-o", out.filePath("out.wav")}, "wrong", home.path());
        QVERIFY2(run.exitCode == 0, run.err.constData());
    }

    // Stopped while the service is slow: the late, empty delivery is kept by the controller
    // but not accepted, and the build stays stopped.
    void stoppedBuildIsNotAccepted()
    {
        Document document;
        QString error;
        QVERIFY2(document.readFromFile(workedExample(), &error), qPrintable(error));
        VocalyneController& controller = *document.controller();
        controller.setFallbackCredentials(StoredCredentials{QString::fromLatin1(m_polly.accessKeyId()),
                                                            QString::fromLatin1(m_polly.secretAccessKey())});
        QVERIFY(!controller.installAWSProxy());
        // Ten seconds is longer than any wait below, so no answer can arrive in time to complete
        // the build before it is stopped.
        QVERIFY(m_polly.setFaults({{"latencyMs", 10000}}));
        SoundBuild build(&controller);
        // Both spies are connected before the build starts and so miss no signal.
        QSignalSpy finished(&build, &SoundBuild::finished);
        QSignalSpy delivered(&controller, &VocalyneController::audioSynthesisComplete);
        build.start();
        // Stopping only after two requests have reached the service makes sure that calls are
        // really under way.
        QTRY_VERIFY(m_polly.stats().value("requests").toInt() >= 2);
        build.stop();
        QCOMPARE(build.state(), SoundBuild::State::Stopped);
        // There is no wait here: finished has to be emitted from within stop().
        QCOMPARE(finished.size(), 1);
        // The delivery must come within 5 seconds, half the service's delay, so it has to result
        // from the stop and not from a late answer.
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 5000);
        QVERIFY(controller.audioData() && !controller.audioData()->audioAvailable());
        QCOMPARE(build.state(), SoundBuild::State::Stopped);
        QVERIFY(!build.audioData());
        // Checked again after the delivery, which must neither emit finished a second time nor
        // change the state.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!controller.data()->hasMarkerId());
    }

    void emptyScriptSaysSo()
    {
        QTemporaryDir out;
        // Saved through Document, so the file itself is valid and only its script is empty. That
        // keeps this case apart from unreadableInput(), where reading fails.
        Document empty;
        QString error;
        QVERIFY2(empty.saveToFile(out.filePath("empty.vocalyne"), &error), qPrintable(error));
        const Run run = render({out.filePath("empty.vocalyne"), "-o", out.filePath("out.wav")}, m_polly.secretAccessKey());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("the script is empty"), run.err.constData());
        QVERIFY(!QFile::exists(out.filePath("out.wav")));
        QCOMPARE(m_polly.stats().value("requests").toInt(), 0);
    }

    void unreadableInput()
    {
        QTemporaryDir out;
        QFile junk(out.filePath("junk.vocalyne"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a document");
        // Closing writes out the buffered bytes; until then the program could find an empty file.
        junk.close();
        const Run run = render({junk.fileName(), "-o", out.filePath("out.wav")}, m_polly.secretAccessKey());
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!QFile::exists(out.filePath("out.wav")));
    }

    // The header checks above could share a misunderstanding with the code that writes the file.
    // Here a separate program has to find the same channels, rate and sample size in it.
    void soxReadsTheFile()
    {
        VOCALYNE_FIND_TOOL(soxi, "soxi", "sox");
        QTemporaryDir out;
        const QString wav = out.filePath("out.wav");
        QCOMPARE(render({workedExample(), "-o", wav}, m_polly.secretAccessKey()).exitCode, 0);
        QProcess process;
        process.start(soxi, {wav});
        QVERIFY(process.waitForFinished(30000));
        const QByteArray info = process.readAllStandardOutput();
        QCOMPARE(process.exitCode(), 0);
        // The spaces before the colon are part of soxi's output, so these texts have to keep its
        // column layout.
        QVERIFY2(info.contains("Channels       : 1"), info.constData());
        QVERIFY2(info.contains("Sample Rate    : 16000"), info.constData());
        QVERIFY2(info.contains("Precision      : 16-bit"), info.constData());
    }
};

// The Q_OBJECT class is defined in this .cpp file, so its moc output has to be included here,
// after the class; without it the program does not link.
QTEST_MAIN(TestRender)
#include "test_render.moc"
