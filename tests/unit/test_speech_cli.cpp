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

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runCli(const QStringList& args)
{
    QProcess process;
    process.start(QDir(qEnvironmentVariable("VOCALYNE_BIN_DIR")).filePath("vocalyne-cli"),
                  QStringList("ssml") + args);
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QString fixturePath()
{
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
            QDir().mkpath(QFileInfo(fixturePath()).path());
            QFile file(fixturePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(s.data().getData());
        }
        QVERIFY2(QFile::exists(fixturePath()), qPrintable(fixturePath()));
    }

    void printsTheWorkedExample()
    {
        const Run run = runCli({fixturePath(), "--build-id", "M"});
        QCOMPARE(run.exitCode, 0);
        const QString m = "<speak><mark name=\"M\"/>";
        const QString fffc = QString(QChar(0xFFFC));
        const QString expected = QStringLiteral(
            "[\n"
            "{\"voiceId\":27,\"voice\":\"Joanna\",\"engine\":\"neural\",\"language\":\"en-US\",\"text\":\"%1Hello there.</speak>\",\"breathKey\":null},\n"
            "{\"voiceId\":27,\"voice\":\"Joanna\",\"engine\":\"neural\",\"language\":\"en-US\",\"text\":\"%1<mark name=\\\"pause\\\"/><break time=\\\"2s\\\"/></speak>\",\"breathKey\":null},\n"
            "{\"voiceId\":27,\"voice\":\"Joanna\",\"engine\":\"neural\",\"language\":\"en-US\",\"text\":\"%1<prosody rate=\\\"fast\\\">How are you?</prosody>\\rFine</speak>\",\"breathKey\":null},\n"
            "{\"voiceId\":27,\"voice\":\"Joanna\",\"engine\":\"neural\",\"language\":\"en-US\",\"text\":\"%1<mark name=\\\"breath\\\"/><amazon:breath duration=\\\"medium\\\" volume=\\\"medium\\\"/></speak>\",\"breathKey\":\"f22\"},\n"
            "{\"voiceId\":27,\"voice\":\"Joanna\",\"engine\":\"neural\",\"language\":\"en-US\",\"text\":\"%1 thanks.</speak>\",\"breathKey\":null},\n"
            "{\"voiceId\":5,\"voice\":\"Brian\",\"engine\":\"neural\",\"language\":\"en-GB\",\"text\":\"%1%2Goodbye.</speak>\",\"breathKey\":null}\n"
            "]\n").arg(QString(m).replace("\"", "\\\""), fffc);
        QCOMPARE(QString::fromUtf8(run.out), expected);
    }

    void freshBuildIdWithoutOption()
    {
        const Run first = runCli({fixturePath()});
        const Run second = runCli({fixturePath()});
        QCOMPARE(first.exitCode, 0);
        const QJsonArray requests = QJsonDocument::fromJson(first.out).array();
        QCOMPARE(requests.size(), 6);
        const QRegularExpression mark("^<speak><mark name=\"([0-9A-F-]{36})\"/>");
        const QString id = mark.match(requests[0].toObject()["text"].toString()).captured(1);
        QVERIFY(!id.isEmpty());
        for (const QJsonValue& request : requests)
            QVERIFY(request.toObject()["text"].toString().contains(id));
        QVERIFY(!second.out.contains(id.toUtf8()));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no file") << QStringList() << 1;
        QTest::newRow("build id without value") << QStringList({"x.vocalyne", "--build-id"}) << 1;
        QTest::newRow("build id with markup") << QStringList({"x.vocalyne", "--build-id", "a\"/><x"}) << 1;
        QTest::newRow("two files") << QStringList({"a", "b"}) << 1;
        QTest::newRow("missing file") << QStringList({"no-such-file.vocalyne"}) << 2;
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        const Run run = runCli(args);
        QTEST(run.exitCode, "exitCode");
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.err.isEmpty());
    }

    void damagedFileIsUnreadable()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("bad.vocalyne"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a document");
        file.close();
        QCOMPARE(runCli({file.fileName()}).exitCode, 2);
    }

    void emptyDocumentGivesEmptyList()
    {
        QTemporaryDir dir;
        Script s;
        QFile file(dir.filePath("empty.vocalyne"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(s.data().getData());
        file.close();
        const Run run = runCli({file.fileName()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("[]\n"));
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestSpeechCli test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_speech_cli.moc"
