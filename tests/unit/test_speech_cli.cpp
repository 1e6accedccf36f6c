/*
 * Runs the command-line program's ssml command and judges the exit code and the two captured
 * output streams. The cases go through runSsml, which puts the subcommand before their arguments.
 * Two of them read the worked-example fixture, which initTestCase must find or write first; QtTest
 * calls that slot before the others and skips them if it fails. The remaining cases pass bad
 * arguments or write a small document to a temporary folder.
 */
#include "tests/common/CliProcess.h"
#include "tests/unit/SpeechScript.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kFixture = QStringLiteral("speech/worked-example.vocalyne");

using Run = CliRun;

Run runSsml(const QStringList& args)
{
    return runCli(QStringList("ssml") + args);
}

QString fixturePath()
{
    // With the variable unset the folder is empty, so the fixture is looked for relative to the
    // working directory.
    return QDir(qEnvironmentVariable("VOCALYNE_FIXTURES")).filePath(kFixture);
}

} // namespace

class TestSpeechCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // VOCALYNE_WRITE_FIXTURES=1 writes the worked example's document anew from the model.
        if (qEnvironmentVariableIntValue("VOCALYNE_WRITE_FIXTURES") == 1) {
            Script s(27);
            writeWorkedExample(s);
            // Opening a file for writing creates no folders, so the parent folder must exist
            // first.
            QDir().mkpath(QFileInfo(fixturePath()).path());
            QFile file(fixturePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(s.data().getData());
        }
        QVERIFY2(QFile::exists(fixturePath()), qPrintable(fixturePath()));
    }

    void printsTheWorkedExample()
    {
        // A fixed build id makes the leading mark predictable, so the whole output can be compared
        // literally.
        const Run run = runSsml({fixturePath(), "--build-id", "M"});
        QCOMPARE(run.exitCode, 0);
        const QString m = "<speak><mark name=\"M\"/>";
        // The default breathKey is a JSON null, so a request without a breath must still print the
        // key; leaving it out would make the objects differ.
        const auto request = [](int voiceId, const char* voice, const char* language, const QString& text,
                                const QJsonValue& breathKey = QJsonValue()) {
            return QJsonObject{{"voiceId", voiceId}, {"voice", voice},  {"engine", "neural"},
                               {"language", language}, {"text", text}, {"breathKey", breathKey}};
        };
        const QJsonArray expected{
            request(27, "Joanna", "en-US", m + "Hello there.</speak>"),
            request(27, "Joanna", "en-US", m + "<mark name=\"pause\"/><break time=\"2s\"/></speak>"),
            request(27, "Joanna", "en-US", m + "<prosody rate=\"fast\">How are you?</prosody>\rFine</speak>"),
            request(27, "Joanna", "en-US",
                    m + "<mark name=\"breath\"/><amazon:breath duration=\"medium\" volume=\"medium\"/></speak>", "f22"),
            request(27, "Joanna", "en-US", m + " thanks.</speak>"),
            request(5, "Brian", "en-GB", m + QChar(0xFFFC) + "Goodbye.</speak>"),
        };
        // A failed parse yields a document whose array is empty, so the error is checked first to
        // show the real cause.
        QJsonParseError error;
        const QJsonDocument printed = QJsonDocument::fromJson(run.out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(printed.array(), expected);
    }

    void freshBuildIdWithoutOption()
    {
        const Run first = runSsml({fixturePath()});
        const Run second = runSsml({fixturePath()});
        QCOMPARE(first.exitCode, 0);
        const QJsonArray requests = QJsonDocument::fromJson(first.out).array();
        QCOMPARE(requests.size(), 6);
        // Only upper-case hex digits and hyphens match; a lower-case id would leave the capture
        // empty.
        const QRegularExpression mark("^<speak><mark name=\"([0-9A-F-]{36})\"/>");
        const QString id = mark.match(requests[0].toObject()["text"].toString()).captured(1);
        // Needed before the loop: every string contains the empty string, so an empty id would
        // pass there.
        QVERIFY(!id.isEmpty());
        for (const QJsonValue& request : requests)
            QVERIFY(request.toObject()["text"].toString().contains(id));
        QVERIFY(!second.out.contains(id.toUtf8()));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        // Rows with 1 are refused for their arguments, and the row with 2 names a file that cannot
        // be read.
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no file") << QStringList() << 1;
        QTest::newRow("build id without value") << QStringList({"x.vocalyne", "--build-id"}) << 1;
        QTest::newRow("build id with markup") << QStringList({"x.vocalyne", "--build-id", "a\"/><x"}) << 1;
        // Given empty is not left out: an empty build id or file name is refused.
        QTest::newRow("empty build id") << QStringList({"x.vocalyne", "--build-id", ""}) << 1;
        QTest::newRow("empty file name, then a file") << QStringList({"", "x.vocalyne"}) << 1;
        QTest::newRow("two files") << QStringList({"a", "b"}) << 1;
        QTest::newRow("missing file") << QStringList({"no-such-file.vocalyne"}) << 2;
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        const Run run = runSsml(args);
        QTEST(run.exitCode, "exitCode");
        // A refusal leaves standard output empty and explains itself on the error stream.
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.err.isEmpty());
    }

    void damagedFileIsUnreadable()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("bad.vocalyne"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a document");
        // Closing flushes the buffered bytes, so the child process finds them on disk.
        file.close();
        QCOMPARE(runSsml({file.fileName()}).exitCode, 2);
    }

    void emptyDocumentGivesEmptyList()
    {
        QTemporaryDir dir;
        Script s;
        QFile file(dir.filePath("empty.vocalyne"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(s.data().getData());
        file.close();
        const Run run = runSsml({file.fileName()});
        QCOMPARE(run.exitCode, 0);
        // The output must be a real empty array: printing nothing would parse to a null document,
        // which is not equal.
        QCOMPARE(QJsonDocument::fromJson(run.out), QJsonDocument(QJsonArray()));
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestSpeechCli test;
    // The result is the number of failed tests, so zero means success.
    return QTest::qExec(&test, argc, argv);
}

#include "test_speech_cli.moc"
