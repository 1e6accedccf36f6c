#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct Result {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

Result runCli(const QStringList& args)
{
    QProcess process;
    process.start(qEnvironmentVariable("VOCALYNE_BIN_DIR") + QStringLiteral("/vocalyne-cli"), args);
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class TestDocumentCli : public QObject {
    Q_OBJECT
private slots:
    void infoPrintsTheDocument()
    {
        VocalyneController controller;
        VocalyneData& data = *controller.data();
        auto style = std::make_shared<StyleItem>(false, 1);
        style->setPitch(3);
        data.userStyles().push_back(style);
        auto pause = std::make_shared<InlineAttachment>(AttachmentTypePause, &controller);
        pause->setPauseValue(0);
        pause->setCustomPauseValue(0.1f);
        controller.textStorage()->insertText(0, QStringLiteral("say \"hi\"\nnow"));
        controller.textStorage()->insertAttachment(4, pause);
        controller.applyStyle(*style, {0, 4});
        controller.applyStyle(*style, {5, 8});
        controller.updateEditor();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.vly"));
        writeFile(path, data.getData());
        const Result result = runCli({QStringLiteral("info"), path});
        QCOMPARE(result.exitCode, 0);
        QJsonParseError error;
        const QJsonObject info = QJsonDocument::fromJson(result.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(info.value("voice").toInt(), 5);
        QCOMPARE(info.value("sampleRate").toInt(), 16000);
        QCOMPARE(info.value("text").toString(), QStringLiteral("say \uFFFC\"hi\"\nnow"));
        QCOMPARE(info.value("documentStyle").toObject().value("name").toString(), QStringLiteral("Untitled 0"));
        const QJsonObject user = info.value("userStyles").toArray().at(0).toObject();
        QCOMPARE(user.value("id").toString(), style->ID());
        QCOMPARE(user.value("pitch").toInt(), 3);
        QCOMPARE(user.value("nameColor").toString(), QStringLiteral("1.000 1.000 1.000 1.000"));
        const QJsonObject marker = info.value("markers").toArray().at(0).toObject();
        QCOMPARE(marker.value("position").toInt(), 4);
        QCOMPARE(marker.value("pauseValue").toInt(), 0);
        QCOMPARE(marker.value("customPauseValue").toDouble(), 0.1);
        const QJsonArray applied = info.value("appliedStyles").toArray();
        QCOMPARE(applied.size(), 2);
        QCOMPARE(applied.at(0).toObject().value("location").toInt(), 0);
        QCOMPARE(applied.at(1).toObject().value("location").toInt(), 5);
        QCOMPARE(applied.at(1).toObject().value("length").toInt(), 8);

        const QString copy = dir.filePath(QStringLiteral("copy.vly"));
        QCOMPARE(runCli({QStringLiteral("resave"), path, QStringLiteral("-o"), copy}).exitCode, 0);
        QCOMPARE(runCli({QStringLiteral("info"), copy}).out, result.out);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("info without file") << QStringList{"info"} << 1;
        QTest::newRow("resave without output") << QStringList{"resave", "x.vly"} << 1;
        QTest::newRow("missing file") << QStringList{"info", "missing.vly"} << 2;
        QTest::newRow("damaged file") << QStringList{"info", "damaged.vly"} << 2;
        QTest::newRow("resave of a damaged file") << QStringList{"resave", "damaged.vly", "-o", "out.vly"} << 2;
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("damaged.vly")), "not a document");
        for (QString& arg : args)
            if (arg.endsWith(QLatin1String(".vly")))
                arg = dir.filePath(arg);
        const Result result = runCli(args);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY(result.out.isEmpty());
        QVERIFY(!result.err.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.vly"))));
    }
};

QTEST_MAIN(TestDocumentCli)
#include "test_DocumentCli.moc"
