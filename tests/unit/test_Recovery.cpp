// Recovery copies without windows: when a document's copy is written and removed, the folder
// of each running program and its lock, and the copies a program left behind, claimed by one
// later program at a time, recovered, discarded or kept for later.
#include "platform/DocumentController.h"
#include "platform/DocumentRecovery.h"
#include "platform/RecoveryStore.h"
#include "tests/common/TextDocument.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList copiesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.vocalyne")}, QDir::Files, QDir::Name);
}

// One running program's documents and their recovery copies.
struct Program {
    DocumentController documents;
    RecoveryStore store;
    DocumentRecovery recovery;

    Program(const QString& folder, const QString& settings)
        : documents([] { return new TextDocument; }, settings), store(folder), recovery(&documents, &store)
    {
        recovery.setDelays(30ms, 10s);
    }

    TextDocument* newDocument(const QByteArray& text)
    {
        auto* document = static_cast<TextDocument*>(documents.newDocument());
        document->edit(text);
        return document;
    }

    // Waits for the document's copy to be written.
    QString copyOf(AbstractDocument* document)
    {
        if (!QTest::qWaitFor([&] { return recovery.hasCopy(document); }, 5000))
            return {};
        store.waitUntilIdle();
        const QStringList copies = copiesIn(store.ownFolder());
        return copies.isEmpty() ? QString() : QDir(store.ownFolder()).filePath(copies.last());
    }
};

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder() const { return m_dir.filePath(QStringLiteral("recovery")); }
    std::unique_ptr<Program> start() { return std::make_unique<Program>(folder(), m_dir.filePath("settings.ini")); }

private slots:
    void cleanup() { QDir(folder()).removeRecursively(); }

    // The copy is the document's own bytes, readable by its owner alone, beside an index that
    // names the document.
    void copyWrittenWhenTypingPauses()
    {
        auto program = start();
        TextDocument* document = program->newDocument("first words");
        const QString copy = program->copyOf(document);
        QVERIFY(!copy.isEmpty());
        QCOMPARE(readFile(copy), QByteArray("doc:first words"));
        QCOMPARE(QFile::permissions(copy) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const auto folderOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QCOMPARE(QFile::permissions(folder()) & 0x7077, folderOnly);
        QCOMPARE(QFile::permissions(program->store.ownFolder()) & 0x7077, folderOnly);
        const QJsonArray index =
            QJsonDocument::fromJson(readFile(QDir(program->store.ownFolder()).filePath("index.json"))).array();
        QCOMPARE(index.size(), 1);
        QCOMPARE(index.at(0)["name"].toString(), QStringLiteral("Untitled"));
        QCOMPARE(index.at(0)["file"].toString(), QString());
    }

    // While typing goes on, the longest wait still brings a copy.
    void copyWrittenWhileTypingGoesOn()
    {
        auto program = start();
        program->recovery.setDelays(300ms, 500ms);
        TextDocument* document = program->newDocument("a");
        QElapsedTimer typing;
        typing.start();
        while (!program->recovery.hasCopy(document) && typing.elapsed() < 3000) {
            document->edit(document->text + "a");
            QTest::qWait(50);
        }
        QVERIFY(program->recovery.hasCopy(document));
        QVERIFY2(typing.elapsed() < 1500, qPrintable(QString::number(typing.elapsed())));
    }

    // Saved, reverted, undone back to its file or closed by the user: the copy goes.
    void copyGoesWhenItIsNoLongerNeeded()
    {
        const QString path = m_dir.filePath("script.vocalyne");
        const std::vector<std::pair<const char*, std::function<void(Program&, TextDocument*)>>> endings{
            {"saved", [&](Program&, TextDocument* document) { QVERIFY(document->saveToFile(path)); }},
            {"reverted", [&](Program&, TextDocument* document) { QVERIFY(document->revertToSaved()); }},
            {"undone", [&](Program&, TextDocument* document) { document->undoManager()->undo(); }},
            {"closed", [&](Program& program, TextDocument* document) { program.documents.closeDocument(document); }},
        };
        for (const auto& [ending, end] : endings) {
            auto program = start();
            QFile::remove(path);
            auto* document = static_cast<TextDocument*>(program->documents.newDocument());
            QVERIFY(document->saveToFile(path));
            document->edit("changed");
            QVERIFY2(!program->copyOf(document).isEmpty(), ending);
            end(*program, document);
            program->store.waitUntilIdle();
            QVERIFY2(copiesIn(program->store.ownFolder()).isEmpty(), ending);
        }
    }

    // A save that fails leaves the copy, and the program keeps its folder when it ends with
    // the document still edited.
    void failedSaveKeepsTheCopy()
    {
        const QString path = m_dir.filePath("full-disk.vocalyne");
        QString own;
        {
            auto program = start();
            TextDocument* document = program->newDocument("a text longer than the disk allows");
            QVERIFY(!program->copyOf(document).isEmpty());
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            const rlimit small{8, saved.rlim_max};
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
            const bool written = document->saveToFile(path);
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
            QVERIFY(!written);
            program->store.waitUntilIdle();
            own = program->store.ownFolder();
            QCOMPARE(copiesIn(own).size(), 1);
        }
        QCOMPARE(copiesIn(own).size(), 1);
        auto next = start();
        const auto left = next->store.claimLeftCopies();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(readFile(left.front().copyPath), QByteArray("doc:a text longer than the disk allows"));
    }

    // A program that ended cleanly leaves nothing behind.
    void cleanEndLeavesNothing()
    {
        QString own;
        {
            auto program = start();
            TextDocument* document = program->newDocument("x");
            QVERIFY(!program->copyOf(document).isEmpty());
            program->documents.closeDocument(document);
            own = program->store.ownFolder();
        }
        QVERIFY(!QFileInfo::exists(own));
        QVERIFY(QDir(folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // While a program runs, no other program takes its copies; once it is gone, one later
    // program at a time holds them, until it recovers, discards or lets them go.
    void copiesBelongToOneProgramAtATime()
    {
        auto running = start();
        TextDocument* document = running->newDocument("running");
        QVERIFY(!running->copyOf(document).isEmpty());
        auto second = start();
        QVERIFY(second->store.claimLeftCopies().empty());
        QCOMPARE(copiesIn(running->store.ownFolder()).size(), 1);

        QVERIFY(document->saveToFile(m_dir.filePath("named.vocalyne")));
        document->edit("after the save");
        QVERIFY(!running->copyOf(document).isEmpty());
        running.reset(); // ends with an edited document
        const auto left = second->store.claimLeftCopies();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left.front().owner.name, QStringLiteral("named"));
        QCOMPARE(left.front().owner.filePath, m_dir.filePath("named.vocalyne"));
        QCOMPARE(left.front().owner.fileDigest, AbstractDocument::digestOf("doc:running"));
        auto third = start();
        QVERIFY(third->store.claimLeftCopies().empty());

        second->store.releaseClaims(); // Later
        QCOMPARE(third->store.claimLeftCopies().size(), size_t(1));
        QString error;
        AbstractDocument* recovered = third->documents.openCopy(left.front().copyPath, left.front().owner.filePath,
                                                                left.front().owner.fileDigest, &error);
        QVERIFY2(recovered, qPrintable(error));
        third->recovery.adoptCopy(recovered, third->store.claimedCopies().front());
        third->store.releaseClaims();
        QVERIFY(third->recovery.hasCopy(recovered));
        third->store.waitUntilIdle();
        QCOMPARE(copiesIn(third->store.ownFolder()).size(), 1);
        QCOMPARE(QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2); // second's, third's

        third->store.discardClaimedCopies();
        third.reset();
        auto fourth = start();
        QCOMPARE(fourth->store.claimLeftCopies().size(), size_t(1)); // the recovered one, still edited when the third ended
        fourth->store.discardClaimedCopies();
        QVERIFY(start()->store.claimLeftCopies().empty());
    }

    // The lock of a program that was killed names a process that is gone: its copies are
    // claimed like any left behind.
    void lockOfAKilledProgramIsStale()
    {
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished());
        const QString left = QDir(folder()).filePath(QStringLiteral("killed"));
        QVERIFY(QDir().mkpath(left));
        QFile lock(left + QStringLiteral(".lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(deadPid) + "\n" + QCoreApplication::applicationName().toUtf8() + "\n"
                   + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        QFile copy(QDir(left).filePath(QStringLiteral("1.vocalyne")));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write("doc:before the kill");
        copy.close();

        auto program = start();
        const auto claimed = program->store.claimLeftCopies();
        QCOMPARE(claimed.size(), size_t(1));
        QCOMPARE(claimed.front().owner.name, QStringLiteral("Untitled"));
        QVERIFY(claimed.front().owner.filePath.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecovery)
#include "test_Recovery.moc"
