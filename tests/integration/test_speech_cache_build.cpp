// Builds that pay once for each sentence: a 100-request script built, edited and built
// again against polly-local, the cached sound against one built without the cache, a
// damaged entry, Force Build, two builds sharing the cache at once, a folder of scripts
// rendered four at a time, and what `estimate` and `cache` say of it.
#include "app/service/AWSPolly.h"
#include "app/service/PollyThread.h"
#include "app/service/SpeechCache.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/shell/Document.h"
#include "app/shell/SoundBuild.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/RequestList.h"
#include "tests/common/CliProcess.h"
#include "tests/integration/PollyLocalProcess.h"
#include "tests/unit/SpeechScript.h"
#include "tests/common/FileWriting.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

const QStringList kWords = {"amber", "birch", "cedar", "dune",  "ember", "fjord", "grove", "heath", "inlet", "juniper"};

// 50 sentences, each followed by a pause of its own length: 100 requests. `edited` changes
// the words of one sentence.
QByteArray hundredRequests(int edited = -1)
{
    Script s(27);
    for (int i = 0; i < 50; ++i) {
        QString sentence = QStringLiteral("Sentence %1 walks past the %2 and the %3.")
                               .arg(i)
                               .arg(kWords[i % 10], kWords[(i / 10 + 3) % 10]);
        if (i == edited)
            sentence.replace("walks", "runs");
        s.text(sentence);
        InlineAttachment& pause = *s.marker(AttachmentTypePause);
        pause.setPauseValue(0);
        pause.setCustomPauseValue(0.25f + 0.01f * float(i));
    }
    s.controller.updateEditor();
    return s.data().getData();
}

// Script `index` of a folder of eight: three sentences of a pool of eight, each followed by a
// pause, so that every sentence is in three scripts.
QByteArray folderScript(int index)
{
    Script s(27);
    for (int i = index; i < index + 3; ++i) {
        s.text(QStringLiteral("Line %1 passes the %2.").arg(i % 8).arg(kWords[i % 8]));
        InlineAttachment& pause = *s.marker(AttachmentTypePause);
        pause.setPauseValue(0);
        pause.setCustomPauseValue(0.3f);
    }
    s.controller.updateEditor();
    return s.data().getData();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

QStringList entries(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().size() == 64)
            found << it.filePath();
    }
    return found;
}

} // namespace

class TestSpeechCacheBuild : public QObject {
    Q_OBJECT

    PollyLocalProcess m_polly;
    QTemporaryDir m_dir;

    QString write(const QByteArray& bytes, const QString& name) { return writeFile(m_dir, name, bytes); }

    // The folder the builds use: the one for polly-local's endpoint under the test's cache home.
    QString cacheFolder() const { return SpeechCache::defaultFolder(); }

    QProcessEnvironment environment() const
    {
        return m_polly.clientEnvironment(m_dir.path());
    }

    CliRun cli(const QStringList& arguments) { return runCli(arguments, {QByteArray(), environment(), {}}); }

    // Renders and answers how many requests polly-local saw.
    int render(const QString& document, const QString& wav, const QStringList& extra = {})
    {
        m_polly.setFaults({});
        const CliRun run = cli(QStringList{"render", document, "-o", wav, "--marks", wav + ".jsonl"} + extra);
        if (run.exitCode != 0) {
            QTest::qFail(run.err.constData(), __FILE__, __LINE__);
            return -1;
        }
        return m_polly.stats().value("requests").toInt();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_polly.startAsTheService(m_dir.path()), qPrintable(m_polly.errorText()));
        // The scripts speak with a neural voice: at the service's default quota of 8 calls a
        // second every build would wait about 25 s for its 200 calls. polly-local has none.
        // The command-line tool reads the same preferences file.
        QCoreApplication::setApplicationName(QStringLiteral("Vocalyne"));
        QCoreApplication::setOrganizationName(QStringLiteral("Quillmoor"));
        VocalynePreferenceData& preferences = *VocalynePreferenceData::shared();
        preferences.setNeuralRequestRate(1000);
        preferences.setNeuralRequestBurst(1000);
        QVERIFY(preferences.savePreferences());
        AWSPolly::startupAws();
    }
    void cleanupTestCase()
    {
        AWSPolly::shutdownAws();
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(10)));
    }

    // Edit one sentence and build again: one request per pass goes out, and the sound and
    // its marks are those of a build that fetched everything. A damaged entry is fetched
    // again, never spliced in.
    void rebuildAfterAnEditSendsOnlyTheEdit()
    {
        const QString original = write(hundredRequests(), "original.vocalyne");
        const QString edited = write(hundredRequests(17), "edited.vocalyne");
        QVERIFY(!original.isEmpty() && !edited.isEmpty());

        QCOMPARE(render(original, m_dir.filePath("first.wav")), 200);
        QCOMPARE(render(edited, m_dir.filePath("second.wav")), 2);
        QCOMPARE(render(edited, m_dir.filePath("fresh.wav"), {"--no-cache"}), 200);
        QCOMPARE(readAll(m_dir.filePath("second.wav")), readAll(m_dir.filePath("fresh.wav")));
        QCOMPARE(readAll(m_dir.filePath("second.wav.jsonl")), readAll(m_dir.filePath("fresh.wav.jsonl")));
        QVERIFY(readAll(m_dir.filePath("first.wav")) != readAll(m_dir.filePath("second.wav")));
        QCOMPARE(QFileInfo(cacheFolder()).permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());

        QCOMPARE(render(edited, m_dir.filePath("cached.wav")), 0);
        const QStringList kept = entries(cacheFolder());
        QCOMPARE(kept.size(), 202);
        QFile damaged(kept.at(kept.size() / 2));
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        QVERIFY(damaged.seek(damaged.size() - 1));
        char last = 0;
        QVERIFY(damaged.getChar(&last));
        QVERIFY(damaged.seek(damaged.size() - 1));
        QVERIFY(damaged.putChar(char(last ^ 0x55)));
        damaged.close();
        QCOMPARE(render(edited, m_dir.filePath("repaired.wav")), 1);
        QCOMPARE(readAll(m_dir.filePath("repaired.wav")), readAll(m_dir.filePath("fresh.wav")));
    }

    // Answers of a stand-in service are kept apart from those of Amazon's own endpoints.
    void standInServiceHasItsOwnFolder()
    {
        const QString base = m_dir.filePath("cache/vocalyne/speech");
        QVERIFY(cacheFolder().startsWith(base + "-"));
        const QByteArray override = qgetenv("AWS_ENDPOINT_URL_POLLY");
        qunsetenv("AWS_ENDPOINT_URL_POLLY");
        QCOMPARE(SpeechCache::defaultFolder(), base);
        qputenv("AWS_ENDPOINT_URL_POLLY", override);
    }

    // A refused request ends the build and nothing of the refusal is kept: the next build
    // fetches it and sounds as one that never met the cache.
    void failuresAreNotKept()
    {
        QCOMPARE(cli({"cache", "clear"}).exitCode, 0);
        const QString document = write(hundredRequests(5), "failing.vocalyne");
        QVERIFY(m_polly.setFaults({{"fail", failRule(7, 400, "InvalidSsmlException", 3)}}));
        const CliRun failed = cli({"render", document, "-o", m_dir.filePath("failed.wav")});
        QCOMPARE(failed.exitCode, 3);
        // Calls in flight when the refusal came may have been given up before their answer.
        const int kept = int(entries(cacheFolder()).size());
        QVERIFY(kept < 200);
        QCOMPARE(render(document, m_dir.filePath("after.wav")), 200 - kept);
        QCOMPARE(render(document, m_dir.filePath("plain.wav"), {"--no-cache"}), 200);
        QCOMPARE(readAll(m_dir.filePath("after.wav")), readAll(m_dir.filePath("plain.wav")));
    }

    // What is cached shows in the estimate; `cache clear` empties it.
    void estimateCountsTheCachedAndClearEmpties()
    {
        const QString edited = write(hundredRequests(17), "edited.vocalyne");
        render(edited, m_dir.filePath("warm.wav"));
        QJsonObject estimate = QJsonDocument::fromJson(cli({"estimate", edited}).out).object();
        QCOMPARE(estimate.value("cached").toObject().value("requests").toInt(), 200);
        QCOMPARE(estimate.value("cached").toObject().value("billedCharacters"),
                 QJsonValue(estimate.value("audio").toObject().value("billedCharacters").toInt() * 2));
        QCOMPARE(estimate.value("cost").toObject().value("uncached").toDouble(), 0.0);

        QCOMPARE(cli({"cache", "clear"}).exitCode, 0);
        QVERIFY(entries(cacheFolder()).isEmpty());
        estimate = QJsonDocument::fromJson(cli({"estimate", edited}).out).object();
        QCOMPARE(estimate.value("cached").toObject().value("requests").toInt(), 0);
        const QJsonObject info = QJsonDocument::fromJson(cli({"cache", "info"}).out).object();
        QCOMPARE(info.value("entries").toInt(), 0);
        QCOMPARE(info.value("limitBytes").toDouble(), double(SpeechCache::defaultLimitBytes));
    }

    // Force Build fetches every request again and refreshes what is kept.
    void forceBuildSendsEverything()
    {
        Document document;
        QString error;
        QVERIFY2(document.readFromFile(write(hundredRequests(), "force.vocalyne"), &error), qPrintable(error));
        VocalyneController& controller = *document.controller();
        controller.setFallbackCredentials(StoredCredentials{QString::fromLatin1(m_polly.accessKeyId()),
                                                            QString::fromLatin1(m_polly.secretAccessKey())});
        controller.installAWSProxy();
        auto cache = std::make_shared<SpeechCache>(cacheFolder());
        QVERIFY(cache->clear());
        SoundBuild build(&controller);
        for (const auto& [mode, sent] : {std::pair{SpeechCache::Mode::Use, 200}, std::pair{SpeechCache::Mode::Use, 0},
                                         std::pair{SpeechCache::Mode::Refresh, 200},
                                         std::pair{SpeechCache::Mode::Bypass, 200}}) {
            QVERIFY(m_polly.setFaults({}));
            build.setSpeechCache(cache, mode);
            build.start();
            QVERIFY(build.waitForFinished(60000));
            QCOMPARE(build.state(), SoundBuild::State::Succeeded);
            QCOMPARE(m_polly.stats().value("requests").toInt(), sent);
        }
    }

    // Two builds of the same script at once, sharing one cache folder.
    void twoBuildsShareTheCache()
    {
        QCOMPARE(cli({"cache", "clear"}).exitCode, 0);
        const QString document = write(hundredRequests(3), "twice.vocalyne");
        QProcess a, b;
        for (QProcess* p : {&a, &b}) {
            p->setProcessEnvironment(environment());
            p->start(QDir(qEnvironmentVariable("VOCALYNE_BIN_DIR")).filePath("vocalyne-cli"),
                     {"render", document, "-o", m_dir.filePath(p == &a ? "a.wav" : "b.wav")});
        }
        QVERIFY(a.waitForFinished(120000) && b.waitForFinished(120000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        QCOMPARE(readAll(m_dir.filePath("a.wav")), readAll(m_dir.filePath("b.wav")));
        QCOMPARE(render(document, m_dir.filePath("c.wav")), 0);
        QCOMPARE(readAll(m_dir.filePath("c.wav")), readAll(m_dir.filePath("a.wav")));
    }

    // A folder of eight scripts rendered four processes at a time, as a job runner does, against
    // one service and one cache: each file is the one its script gives rendered alone, and every
    // answer is kept once, however many of the scripts asked for it at the same time.
    void folderRenderedFourAtATimeSharesOneCache()
    {
        const int scripts = 8;
        QSet<QString> aloneEntries;
        qsizetype aloneTotal = 0;
        for (int i = 0; i < scripts; ++i) {
            const QString document = write(folderScript(i), QStringLiteral("folder-%1.vocalyne").arg(i));
            QProcessEnvironment alone = environment();
            alone.insert("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("alone-%1").arg(i)));
            const CliRun run = runCli({"render", document, "-o", m_dir.filePath(QStringLiteral("alone-%1.wav").arg(i))},
                                      {QByteArray(), alone, {}});
            QVERIFY2(run.exitCode == 0, run.err.constData());
            for (const QString& entry : entries(m_dir.filePath(QStringLiteral("alone-%1").arg(i))))
                aloneEntries.insert(QFileInfo(entry).fileName());
            aloneTotal += entries(m_dir.filePath(QStringLiteral("alone-%1").arg(i))).size();
        }
        QVERIFY(aloneEntries.size() < aloneTotal); // the scripts share answers

        QProcessEnvironment shared = environment();
        shared.insert("XDG_CACHE_HOME", m_dir.filePath("shared"));
        std::vector<std::unique_ptr<QProcess>> running;
        int next = 0;
        while (next < scripts || !running.empty()) {
            while (running.size() < 4 && next < scripts) {
                auto process = std::make_unique<QProcess>();
                process->setProcessEnvironment(shared);
                process->start(QDir(qEnvironmentVariable("VOCALYNE_BIN_DIR")).filePath("vocalyne-cli"),
                               {"render", m_dir.filePath(QStringLiteral("folder-%1.vocalyne").arg(next)), "-o",
                                m_dir.filePath(QStringLiteral("shared-%1.wav").arg(next))});
                QVERIFY(process->waitForStarted());
                running.push_back(std::move(process));
                ++next;
            }
            for (auto it = running.begin(); it != running.end();) {
                if ((*it)->state() == QProcess::NotRunning || (*it)->waitForFinished(20)) {
                    QVERIFY2((*it)->exitStatus() == QProcess::NormalExit && (*it)->exitCode() == 0,
                             (*it)->readAllStandardError().constData());
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
        }

        for (int i = 0; i < scripts; ++i)
            QCOMPARE(readAll(m_dir.filePath(QStringLiteral("shared-%1.wav").arg(i))),
                     readAll(m_dir.filePath(QStringLiteral("alone-%1.wav").arg(i))));
        QStringList sharedEntries;
        for (const QString& entry : entries(m_dir.filePath("shared")))
            sharedEntries << QFileInfo(entry).fileName();
        QCOMPARE(sharedEntries.size(), aloneEntries.size());
        QCOMPARE(QSet<QString>(sharedEntries.begin(), sharedEntries.end()), aloneEntries);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestSpeechCacheBuild test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_speech_cache_build.moc"
