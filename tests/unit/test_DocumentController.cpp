// The document machinery without windows: untitled names, opening a file twice, saving
// atomically, reverting, the edited state, the recent documents, documents read from a copy
// kept elsewhere and files changed by another program.
#include "platform/AbstractDocument.h"
#include "platform/DocumentController.h"
#include "platform/DocumentFileWatcher.h"
#include "tests/common/TextDocument.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

// Replaces whatever the file held, since WriteOnly truncates. The QFile goes out of scope on
// return, which flushes and closes it, so a caller can read the bytes straight away. A failed
// QVERIFY returns from this helper alone: the test is marked as failed, but its remaining lines
// still run.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An unreadable file and an empty one both give an empty array, so a comparison is telling only
// when the expected bytes are not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One temporary folder serves the whole run, and with it one settings.ini, so recent documents
// noted by one test are still there in the next. Tests therefore use file names of their own and
// clear the recent list before counting it. The folder is deleted together with this object.
class TestDocumentController : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The factory makes a TextDocument for each document the controller asks for, which is what
    // lets the tests static_cast its documents to that type. The controller belongs to the parent
    // passed in, so a local owner deletes it when the test ends, even when a check returns early.
    DocumentController* controller(QObject* parent)
    {
        return new DocumentController([] { return new TextDocument; }, m_dir.filePath("settings.ini"), parent);
    }

private slots:
    void untitledNames()
    {
        QObject owner;
        DocumentController* documents = controller(&owner);
        QStringList names;
        // The three documents stay open together, so each new name has to avoid those already
        // taken. The first carries no number and the second starts at 2.
        for (int i = 0; i < 3; ++i)
            names << documents->newDocument()->displayName();
        QCOMPARE(names, (QStringList{"Untitled", "Untitled 2", "Untitled 3"}));
    }

    void openingTwiceRaisesTheOpenDocument()
    {
        const QString path = m_dir.filePath("script.vocalyne");
        writeFile(path, "doc:hello");
        QObject owner;
        DocumentController* documents = controller(&owner);
        // The spy is in place before the first open, so the zero below shows that opening a file
        // for the first time raises nothing.
        QSignalSpy raised(documents, &DocumentController::raiseRequested);
        AbstractDocument* first = documents->openDocument(path);
        QVERIFY(first);
        QCOMPARE(first->displayName(), QStringLiteral("script"));
        QVERIFY(!first->isDocumentEdited());
        QCOMPARE(raised.size(), 0);
        // The extra "/./" makes a different string for the same file. Getting the first pointer
        // back shows that files are matched by where they lead and not by the text of the path.
        QCOMPARE(documents->openDocument(m_dir.path() + "/./script.vocalyne"), first);
        QCOMPARE(raised.size(), 1);
        QCOMPARE(documents->documents().size(), size_t(1));
    }

    void damagedFileOpensNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("reason");
        QTest::newRow("damaged") << "bad.vocalyne" << QByteArray("junk") << "damaged";
        // An empty file can be opened but holds no document, so it is reported as damaged and not
        // as a file that could not be opened.
        QTest::newRow("empty") << "empty.vocalyne" << QByteArray() << "damaged";
        QTest::newRow("missing") << "" << QByteArray() << "could not be opened";
    }
    void damagedFileOpensNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, reason);
        // An empty name marks the row whose file is not written, so the path used there leads to
        // nothing.
        const QString path = m_dir.filePath(name.isEmpty() ? QStringLiteral("missing.vocalyne") : name);
        if (!name.isEmpty())
            writeFile(path, contents);
        QObject owner;
        DocumentController* documents = controller(&owner);
        // Nothing may be announced for a failed open, or a listener would show a document that the
        // controller does not hold.
        QSignalSpy added(documents, &DocumentController::documentAdded);
        QString error;
        QVERIFY(!documents->openDocument(path, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(added.size(), 0);
        QVERIFY(!documents->recentDocuments().contains(path));
    }

    // Saving clears the edited state; undoing every step after that edits it again, and
    // undoing back to the saved state leaves it unedited.
    void editedStateFollowsUndoAndSaves()
    {
        TextDocument document;
        QSignalSpy edited(&document, &AbstractDocument::editedChanged);
        document.edit("one");
        QVERIFY(document.isDocumentEdited());
        document.undoManager()->undo();
        QVERIFY(!document.isDocumentEdited());
        document.undoManager()->redo();
        QVERIFY(document.isDocumentEdited());
        QVERIFY(document.saveToFile(m_dir.filePath("saved.vocalyne")));
        QVERIFY(!document.isDocumentEdited());
        // The save made "one" the unedited state. Undoing it brings back the empty text the
        // document began with, yet that now differs from the file, so the document counts as
        // edited.
        document.undoManager()->undo();
        QVERIFY(document.isDocumentEdited());
        QCOMPARE(document.text, QByteArray());
        // The state flips five times: edit, undo, redo, save, undo. The check asks for at least
        // four signals and so leaves the exact number open.
        QVERIFY(edited.size() >= 4);
    }

    void saveThenReopenGivesTheSameBytes()
    {
        QObject owner;
        DocumentController* documents = controller(&owner);
        auto* document = static_cast<TextDocument*>(documents->newDocument());
        document->edit("a script");
        const QString path = m_dir.filePath("round.vocalyne");
        QVERIFY(document->saveToFile(path));
        QCOMPARE(document->displayName(), QStringLiteral("round"));
        // The newest entry comes first and is kept as an absolute path. On an empty list value(0)
        // gives an empty string, so the comparison fails cleanly where at(0) would assert.
        QCOMPARE(documents->recentDocuments().value(0), QFileInfo(path).absoluteFilePath());
        // A second document with no tie to the controller has to get its text from the disk, not
        // from the one still open.
        TextDocument again;
        QVERIFY(again.readFromFile(path));
        QCOMPARE(again.dataOfType(), document->dataOfType());
        // Comparing two documents would also pass if writer and reader agreed on a wrong format,
        // so the raw bytes are checked too: "doc:" followed by the text.
        QCOMPARE(readFile(path), QByteArray("doc:a script"));
    }

    // A save that cannot be written keeps the old file as it was and the document edited.
    void failedSaveKeepsTheOldFile()
    {
        const QString path = m_dir.filePath("kept.vocalyne");
        writeFile(path, "doc:old");
        TextDocument document;
        QVERIFY(document.readFromFile(path));
        document.edit("a new text much longer than the limit allows to be written at all");
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit drops to 8 bytes. The hard limit stays as it was, because an
        // ordinary process could not raise it again afterwards. The old file's 7 bytes fit, the
        // new text does not.
        const rlimit small{8, saved.rlim_max};
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored the write fails with an error instead, and that is the path under test.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        QString error;
        const bool written = document.saveToFile(path, &error);
        // Limit and signal handler are put back before the result is checked. A failing QVERIFY
        // returns at once and would leave the rest of the run unable to write more than 8 bytes to
        // a file.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QVERIFY(!written);
        QVERIFY2(error.startsWith("The document could not be saved"), qPrintable(error));
        QCOMPARE(readFile(path), QByteArray("doc:old"));
        QVERIFY(document.isDocumentEdited());
        // A save to a new place that fails must not move the document there: its path stays that
        // of the old file.
        QVERIFY(!document.saveToFile(m_dir.filePath("no-such-folder/x.vocalyne"), &error));
        QCOMPARE(document.filePath(), QFileInfo(path).absoluteFilePath());
    }

    void revertDropsTheHistory()
    {
        const QString path = m_dir.filePath("revert.vocalyne");
        writeFile(path, "doc:saved");
        TextDocument document;
        QVERIFY(document.readFromFile(path));
        document.edit("changed");
        QVERIFY(document.revertToSaved());
        QCOMPARE(document.text, QByteArray("saved"));
        QVERIFY(!document.isDocumentEdited());
        // The old steps were recorded against text that the revert has replaced, so none may be
        // left to undo.
        QVERIFY(!document.undoManager()->canUndo());
    }

    // Read from a copy, a document is edited, belongs to its file (or is untitled) and knows
    // what its file held.
    void documentReadFromACopy()
    {
        const QString path = m_dir.filePath("original.vocalyne");
        writeFile(path, "doc:on disk");
        const QString copy = m_dir.filePath("copy.vocalyne");
        writeFile(copy, "doc:recovered");
        QObject owner;
        DocumentController* documents = controller(&owner);
        // The digest stands for what the file held when the copy was made. It matches the bytes on
        // disk, so the disk state is Unchanged although the document's own text is "recovered".
        AbstractDocument* saved = documents->openCopy(copy, path, AbstractDocument::digestOf("doc:on disk"));
        QVERIFY(saved);
        QCOMPARE(static_cast<TextDocument*>(saved)->text, QByteArray("recovered"));
        QCOMPARE(saved->filePath(), QFileInfo(path).absoluteFilePath());
        QVERIFY(saved->isDocumentEdited());
        QCOMPARE(saved->diskState(), AbstractDocument::DiskState::Unchanged);
        // Without a path the document is untitled. It gets the plain name because the document
        // opened before it belongs to a file and uses up no untitled name.
        AbstractDocument* untitled = documents->openCopy(copy, QString(), QByteArray());
        QVERIFY(untitled);
        QCOMPARE(untitled->displayName(), QStringLiteral("Untitled"));
        QVERIFY(untitled->isDocumentEdited());
        QString error;
        QVERIFY(!documents->openCopy(m_dir.filePath("no-such-copy.vocalyne"), path, {}, &error));
        QVERIFY2(error.contains("could not be opened"), qPrintable(error));
        QCOMPARE(documents->documents().size(), size_t(2));
    }

    void diskState_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("written"); // none: the file is removed
        QTest::addColumn<AbstractDocument::DiskState>("state");
        // Writing the file again touches it but leaves its bytes alike, so the state must follow
        // the contents and not the time of the write.
        QTest::newRow("same bytes written again") << std::optional<QByteArray>("doc:read")
                                                  << AbstractDocument::DiskState::Unchanged;
        QTest::newRow("other bytes") << std::optional<QByteArray>("doc:theirs") << AbstractDocument::DiskState::Changed;
        // An optional holding an empty array writes a file of zero bytes, while the empty optional
        // in the next row removes the file.
        QTest::newRow("emptied") << std::optional<QByteArray>("") << AbstractDocument::DiskState::Changed;
        QTest::newRow("removed") << std::optional<QByteArray>() << AbstractDocument::DiskState::Missing;
    }
    void diskState()
    {
        QFETCH(std::optional<QByteArray>, written);
        const QString path = m_dir.filePath("state.vocalyne");
        // The rows share one file name, so each starts by writing the file afresh, also after the
        // row that removed it.
        writeFile(path, "doc:read");
        TextDocument document;
        QVERIFY(document.readFromFile(path));
        if (written)
            writeFile(path, *written);
        else
            QVERIFY(QFile::remove(path));
        QTEST(document.diskState(), "state");
        // A document that has no file yet has nothing to lose on disk, so it answers Unchanged and
        // not Missing.
        TextDocument untitled;
        QCOMPARE(untitled.diskState(), AbstractDocument::DiskState::Unchanged);
    }

    // Another program's writes are told, once for each new content; the document's own saves
    // are not.
    void watcherTellsWhatAnotherProgramDid()
    {
        const QString path = m_dir.filePath("watched.vocalyne");
        writeFile(path, "doc:first");
        TextDocument document;
        QVERIFY(document.readFromFile(path));
        DocumentFileWatcher watcher(&document);
        QSignalSpy told(&watcher, &DocumentFileWatcher::diskStateChanged);
        document.edit("mine");
        QVERIFY(document.saveToFile(path));
        // That no signal comes can only be shown by waiting. Three settle periods leave time for a
        // late report of the document's own save.
        QTest::qWait(3 * DocumentFileWatcher::settleMilliseconds);
        QCOMPARE(told.size(), 0);

        auto state = [&] { return told.last().at(0).value<AbstractDocument::DiskState>(); };
        // A shell writes the file from a separate process. The path travels as $1, after "sh" as
        // $0, so it needs no escaping within the command. execute() waits for the exit code, so
        // the write is over before the next line.
        QCOMPARE(QProcess::execute("sh", {"-c", "printf doc:theirs > \"$1\"", "sh", path}), 0);
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(state(), AbstractDocument::DiskState::Changed);
        QVERIFY(QFile::remove(path));
        QTRY_COMPARE(told.size(), 2);
        QCOMPARE(state(), AbstractDocument::DiskState::Missing);
        // Written back as the document last saved it, by renaming a new file over the name.
        writeFile(path + ".new", "doc:mine");
        // QFile::rename does not replace an existing file. It works here because the file was
        // removed above.
        QVERIFY(QFile::rename(path + ".new", path));
        QTRY_COMPARE(told.size(), 3);
        QCOMPARE(state(), AbstractDocument::DiskState::Unchanged);
        // The name now leads to a different file from the one first watched. Another report shows
        // that watching outlives both the removal and the replacement.
        QCOMPARE(QProcess::execute("sh", {"-c", "printf doc:again > \"$1\"", "sh", path}), 0);
        QTRY_COMPARE(told.size(), 4);
        QCOMPARE(state(), AbstractDocument::DiskState::Changed);
    }

    void recentDocumentsKeepTenThatExist()
    {
        QObject owner;
        DocumentController* documents = controller(&owner);
        // Earlier tests share the settings file and may have left entries in it, which would upset
        // the counts below.
        documents->clearRecentDocuments();
        QStringList paths;
        // Twelve files for ten places: recent-0 and recent-1 drop out. Each file is really
        // written, because paths that lead to nothing are left out of the list.
        for (int i = 0; i < 12; ++i) {
            paths << m_dir.filePath(QStringLiteral("recent-%1.vocalyne").arg(i));
            writeFile(paths.last(), "doc:");
            documents->noteRecentDocument(paths.last());
        }
        documents->noteRecentDocument(paths.at(5)); // again: moves to the top, no duplicate
        // Noted again, recent-5 leads, followed by recent-11, the last one noted before it.
        QStringList recent = documents->recentDocuments();
        QCOMPARE(recent.size(), 10);
        QCOMPARE(recent.first(), paths.at(5));
        QCOMPARE(recent.at(1), paths.at(11));
        QCOMPARE(recent.count(paths.at(5)), 1);
        // The controller is not told of the removal, so the missing file has to be noticed when
        // the list is read.
        QFile::remove(paths.at(11));
        QVERIFY(!documents->recentDocuments().contains(paths.at(11)));
        documents->clearRecentDocuments();
        QVERIFY(documents->recentDocuments().isEmpty());
    }

    void closingLetsGo()
    {
        QObject owner;
        DocumentController* documents = controller(&owner);
        // A QPointer turns null when its object is deleted, which lets the last check see the
        // deletion without touching freed memory.
        QPointer<AbstractDocument> document = documents->newDocument();
        QSignalSpy removed(documents, &DocumentController::documentRemoved);
        documents->closeDocument(document);
        QCOMPARE(removed.size(), 1);
        QVERIFY(documents->documents().empty());
        // QTRY_VERIFY runs the event loop while it waits, so a deletion put off until control
        // returns there still counts.
        QTRY_VERIFY(!document);
    }
};

QTEST_GUILESS_MAIN(TestDocumentController)
#include "test_DocumentController.moc"
