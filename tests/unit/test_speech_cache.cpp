// The speech cache on real files in a temporary folder: what the key holds and leaves out,
// verified reads, a private folder, least-recently-used eviction, clearing, and use from
// several threads at once.
#include "app/service/SpeechCache.h"
#include "app/service/sdk/PollyTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

SynthesizeSpeechRequest request(const QString& body = QStringLiteral("Hello there."),
                                const QString& build = QStringLiteral("2F1C6A9E-0000-4000-8000-000000000001"))
{
    SynthesizeSpeechRequest r;
    r.engine = int(PollyEngine::Neural);
    r.languageCode = 10;
    r.voiceId = 27;
    r.outputFormat = PollyOutputFormat::Pcm;
    r.textType = int(PollyTextType::Ssml);
    r.sampleRate = QStringLiteral("16000");
    r.text = QStringLiteral("<speak><mark name=\"%1\"/>%2</speak>").arg(build, body);
    return r;
}

QString entryPath(const SpeechCache& cache, const SynthesizeSpeechRequest& r)
{
    const QString key = QString::fromLatin1(SpeechCache::key(r));
    return cache.folder() + "/" + key.left(2) + "/" + key;
}

// Sets a file's last use `seconds` ago.
void lastUsed(const QString& path, int seconds)
{
    const timespec when{time(nullptr) - seconds, 0};
    const timespec times[2] = {when, when};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

int mode(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 0777);
}

// An entry's bytes as damaged, given the entry of another key.
using Damage = std::function<QByteArray(QByteArray entry, const QByteArray& otherEntry)>;

// Where the request's entry goes, in a folder of the user's alone that holds nothing yet.
QString hostileEntryPath(const SpeechCache& cache)
{
    const QString path = entryPath(cache, request());
    if (!QDir().mkpath(QFileInfo(path).path()))
        qFatal("cannot make the entry's folder");
    ::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0700);
    return path;
}

// The lookup of what someone put at `path` finds nothing without waiting on it; the answer
// stored then is read back from a plain file of the cache's own.
void replaceHostileEntry(SpeechCache& cache, const QString& path)
{
    auto looked = std::async(std::launch::async, [&] { return cache.lookup(request()); });
    if (looked.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK)); // lets it go
        QFAIL("the lookup waited on the pipe");
    }
    QVERIFY(!looked.get());
    const QByteArray answer(300, 'a');
    QVERIFY(cache.store(request(), answer));
    QCOMPARE(cache.lookup(request()).value_or("none"), answer);
    struct stat entry {};
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &entry) == 0 && S_ISREG(entry.st_mode));
}

} // namespace

Q_DECLARE_METATYPE(SynthesizeSpeechRequest)

class TestSpeechCache : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void keyHoldsWhatShapesTheAnswer_data()
    {
        QTest::addColumn<SynthesizeSpeechRequest>("other");
        QTest::addColumn<bool>("sameKey");
        const SynthesizeSpeechRequest base = request();
        QTest::newRow("another build's mark") << request("Hello there.", "0B7E4F12-0000-4000-8000-000000000009") << true;
        QTest::newRow("same request") << base << true;
        QTest::newRow("a mark name of another length") << request("Hello there.", "short") << false;
        QTest::newRow("text") << request("Hello therE.") << false;
        auto with = [&](auto change) {
            SynthesizeSpeechRequest r = base;
            change(r);
            return r;
        };
        QTest::newRow("engine") << with([](auto& r) { r.engine = int(PollyEngine::Standard); }) << false;
        QTest::newRow("voice") << with([](auto& r) { r.voiceId = 31; }) << false;
        QTest::newRow("language") << with([](auto& r) { r.languageCode = 7; }) << false;
        QTest::newRow("sample rate") << with([](auto& r) { r.sampleRate = "8000"; }) << false;
        QTest::newRow("format") << with([](auto& r) { r.outputFormat = PollyOutputFormat::Json; }) << false;
        QTest::newRow("mark types") << with([](auto& r) {
            r.outputFormat = PollyOutputFormat::Json;
            r.speechMarkTypes = {int(PollySpeechMarkType::Word)};
        }) << false;
        QTest::newRow("text type") << with([](auto& r) { r.textType = int(PollyTextType::Text); }) << false;
        QTest::newRow("mark elsewhere is text") << with([](auto& r) { r.text.replace("Hello", "<mark name=\"x\"/>Hello"); })
                                                << false;
    }
    void keyHoldsWhatShapesTheAnswer()
    {
        QFETCH(SynthesizeSpeechRequest, other);
        QFETCH(bool, sameKey);
        QCOMPARE(SpeechCache::key(other) == SpeechCache::key(request()), sameKey);
    }

    void storesAndReadsBack()
    {
        SpeechCache cache(m_dir.filePath("store"));
        QVERIFY(cache.isUsable());
        QVERIFY(!cache.lookup(request()));
        const QByteArray pcm("\x01\x02\x00\x7f", 4);
        QVERIFY(cache.store(request(), pcm));
        QVERIFY(cache.contains(request()));
        QCOMPARE(cache.lookup(request("Hello there.", "0B7E4F12-0000-4000-8000-000000000009")).value_or("none"), pcm);
        QCOMPARE(mode(entryPath(cache, request())), 0600);
        QVERIFY(cache.store(request(""), QByteArray()));
        QCOMPARE(cache.lookup(request("")).value_or("none"), QByteArray()); // an empty answer is an answer

        // Speech marks kept for one build name that build's mark; handed to another, they name its own.
        SynthesizeSpeechRequest marks = request();
        marks.outputFormat = PollyOutputFormat::Json;
        marks.speechMarkTypes = {int(PollySpeechMarkType::Word), int(PollySpeechMarkType::Ssml)};
        const QByteArray lines = "{\"time\":0,\"type\":\"ssml\",\"start\":7,\"end\":58,"
                                 "\"value\":\"2F1C6A9E-0000-4000-8000-000000000001\"}\n"
                                 "{\"time\":6,\"type\":\"word\",\"start\":58,\"end\":63,\"value\":\"Hello\"}\n";
        QVERIFY(cache.store(marks, lines));
        SynthesizeSpeechRequest later = marks;
        later.text.replace("2F1C6A9E-0000-4000-8000-000000000001", "0B7E4F12-0000-4000-8000-000000000009");
        QByteArray expected = lines;
        expected.replace("2F1C6A9E-0000-4000-8000-000000000001", "0B7E4F12-0000-4000-8000-000000000009");
        QCOMPARE(cache.lookup(later).value_or("none"), expected);
        QCOMPARE(cache.lookup(marks).value_or("none"), lines);
    }

    void damagedEntryIsDropped_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::newRow("a byte of the answer changed") << Damage([](QByteArray entry, const QByteArray&) {
            entry[entry.size() - 100] = 'b';
            return entry;
        });
        QTest::newRow("cut short") << Damage([](QByteArray entry, const QByteArray&) { return entry.chopped(1); });
        QTest::newRow("another key's entry") << Damage([](const QByteArray&, const QByteArray& other) { return other; });
        QTest::newRow("empty file") << Damage([](const QByteArray&, const QByteArray&) { return QByteArray(); });
        QTest::newRow("longer than it says") << Damage([](const QByteArray& entry, const QByteArray&) { return entry + 'a'; });
    }
    void damagedEntryIsDropped()
    {
        QFETCH(Damage, damage);
        SpeechCache cache(m_dir.filePath(QStringLiteral("damaged-") + QTest::currentDataTag()));
        const QByteArray answer(5000, 'a');
        QVERIFY(cache.store(request(), answer));
        QVERIFY(cache.store(request("Other."), QByteArray(5000, 'b')));
        const QString path = entryPath(cache, request());
        QFile other(entryPath(cache, request("Other.")));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = damage(file.readAll(), other.readAll());
        QVERIFY(file.resize(0));
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        QVERIFY(!cache.lookup(request()));
        QVERIFY(!QFile::exists(path));
        QVERIFY(cache.store(request(), answer));
        QCOMPARE(cache.lookup(request()).value_or("none"), answer);
    }

    // What someone put under an entry's name is never followed, waited on or written through:
    // it is dropped, and the answer fetched again is kept in a file of the cache's own.
    void linkedEntryIsReplaced_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("outside"); // what the link leads to; none: nothing
        QTest::newRow("link to nowhere") << std::optional<QByteArray>();
        QTest::newRow("link to a writable file outside") << std::optional<QByteArray>("precious");
    }
    void linkedEntryIsReplaced()
    {
        QFETCH(std::optional<QByteArray>, outside);
        SpeechCache cache(m_dir.filePath(QStringLiteral("linked-") + QTest::currentDataTag()));
        const QString path = hostileEntryPath(cache);
        const QString outsidePath = m_dir.filePath(QStringLiteral("outside-") + QTest::currentDataTag());
        if (outside) {
            QFile precious(outsidePath);
            QVERIFY(precious.open(QIODevice::WriteOnly));
            precious.write(*outside);
        }
        QVERIFY(QFile::link(outsidePath, path));
        replaceHostileEntry(cache, path);
        if (QTest::currentTestFailed())
            return;
        // Left as it was: still there with its bytes, or still not there.
        QFile left(outsidePath);
        QCOMPARE(left.open(QIODevice::ReadOnly) ? std::optional(left.readAll()) : std::nullopt, outside);
    }

    void pipedEntryIsReplaced()
    {
        SpeechCache cache(m_dir.filePath(QStringLiteral("piped")));
        const QString path = hostileEntryPath(cache);
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        replaceHostileEntry(cache, path);
    }

    void folderIsTheUsersAlone()
    {
        const QString fresh = m_dir.filePath("private/vocalyne/speech");
        SpeechCache made(fresh);
        QVERIFY(made.isUsable());
        QCOMPARE(mode(fresh), 0700);
        QCOMPARE(mode(m_dir.filePath("private/vocalyne")), 0700);
        QVERIFY(made.store(request(), "x"));
        QCOMPARE(mode(QFileInfo(entryPath(made, request())).path()), 0700);

        const QString open = m_dir.filePath("open");
        QVERIFY(QDir().mkpath(open));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
        QVERIFY(SpeechCache(open).isUsable());
        QCOMPARE(mode(open), 0700);

        // A link someone put where the folder should be is not followed.
        const QString elsewhere = m_dir.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, m_dir.filePath("linked")));
        SpeechCache linked(m_dir.filePath("linked"));
        QVERIFY(!linked.isUsable());
        QVERIFY(!linked.store(request(), "x"));
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    // The folder stays within its bound, and what goes is what was used longest ago: an
    // entry read recently stays although it was written first.
    void evictsLeastRecentlyUsed()
    {
        const qint64 limit = 64 * 1024;
        SpeechCache cache(m_dir.filePath("evict"), limit);
        const QByteArray answer(4000, 'x');
        for (int i = 0; i < 12; ++i) {
            QVERIFY(cache.store(request(QString::number(i)), answer));
            lastUsed(entryPath(cache, request(QString::number(i))), 1000 - i);
        }
        QVERIFY(cache.lookup(request("0"))); // now the most recently used
        for (int i = 12; i < 21; ++i) {
            QVERIFY(cache.store(request(QString::number(i)), answer));
            QVERIFY(cache.usage().bytes <= limit);
        }
        QVERIFY(cache.contains(request("0")));
        QVERIFY(!cache.contains(request("1")));
        QVERIFY(cache.contains(request("20")));
        QVERIFY(cache.usage().entries >= 10);
    }

    void clearRemovesEntriesOnly()
    {
        SpeechCache cache(m_dir.filePath("clear"));
        for (int i = 0; i < 5; ++i)
            QVERIFY(cache.store(request(QString::number(i)), "answer"));
        QFile foreign(cache.folder() + "/notes.txt");
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.close();
        QVERIFY(cache.clear());
        QCOMPARE(cache.usage().entries, qint64(0));
        QVERIFY(!cache.lookup(request("1")));
        QVERIFY(foreign.exists());
    }

    // Two users of one folder (threads here, each with its own cache object as two processes
    // would have) storing, reading and evicting the same entries never read a wrong answer.
    void sharedByTwoAtOnce()
    {
        const QString folder = m_dir.filePath("shared");
        std::atomic<int> wrong{0};
        std::atomic<int> hits{0};
        auto work = [&](int seed) {
            SpeechCache cache(folder, 48 * 1024);
            for (int round = 0; round < 300; ++round) {
                const int n = (round * 7 + seed) % 40;
                const QByteArray answer(1500 + n * 10, char('a' + n % 26));
                const SynthesizeSpeechRequest r = request(QString::number(n));
                if (const std::optional<QByteArray> found = cache.lookup(r)) {
                    ++hits;
                    if (*found != answer)
                        ++wrong;
                } else if (cache.store(r, answer)) {
                    // Read back at once: only the other's eviction may have taken it since.
                    if (const std::optional<QByteArray> again = cache.lookup(r)) {
                        ++hits;
                        if (*again != answer)
                            ++wrong;
                    }
                }
            }
        };
        std::thread a(work, 0);
        std::thread b(work, 3);
        a.join();
        b.join();
        QCOMPARE(wrong.load(), 0);
        QVERIFY(hits.load() > 0);
    }
};

QTEST_GUILESS_MAIN(TestSpeechCache)
#include "test_speech_cache.moc"
