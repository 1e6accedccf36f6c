// The document machinery without windows: untitled names, opening a file twice, saving
// atomically, reverting, the edited state and the recent documents.
#include "platform/AbstractDocument.h"
#include "platform/DocumentController.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// A document whose file holds its text after a "doc:" line; anything else is damaged.
class TextDocument : public AbstractDocument {
public:
    QByteArray text;

    QByteArray dataOfType() const override { return "doc:" + text; }
    bool readFromData(const QByteArray& bytes, QString* error) override
    {
        if (!bytes.startsWith("doc:")) {
            if (error)
                *error = QStringLiteral("The document could not be opened: it is damaged.");
            return false;
        }
        text = bytes.mid(4);
        return true;
    }
    // An edit that registers an undo step, as the editor's do.
    void edit(const QByteArray& newText)
    {
        const QByteArray old = text;
        text = newText;
        undoManager()->registerUndo(this, [this, old, newText] {
            text = old;
            undoManager()->registerUndo(this, [this, newText] { edit(newText); });
        });
    }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDocumentController : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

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
        QSignalSpy raised(documents, &DocumentController::raiseRequested);
        AbstractDocument* first = documents->openDocument(path);
        QVERIFY(first);
        QCOMPARE(first->displayName(), QStringLiteral("script"));
        QVERIFY(!first->isDocumentEdited());
        QCOMPARE(raised.size(), 0);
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
        QTest::newRow("empty") << "empty.vocalyne" << QByteArray() << "damaged";
        QTest::newRow("missing") << "" << QByteArray() << "could not be opened";
    }
    void damagedFileOpensNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(name.isEmpty() ? QStringLiteral("missing.vocalyne") : name);
        if (!name.isEmpty())
            writeFile(path, contents);
        QObject owner;
        DocumentController* documents = controller(&owner);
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
        document.undoManager()->undo();
        QVERIFY(document.isDocumentEdited());
        QCOMPARE(document.text, QByteArray());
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
        QCOMPARE(documents->recentDocuments().value(0), QFileInfo(path).absoluteFilePath());
        TextDocument again;
        QVERIFY(again.readFromFile(path));
        QCOMPARE(again.dataOfType(), document->dataOfType());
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
        const rlimit small{8, saved.rlim_max};
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        QString error;
        const bool written = document.saveToFile(path, &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QVERIFY(!written);
        QVERIFY2(error.startsWith("The document could not be saved"), qPrintable(error));
        QCOMPARE(readFile(path), QByteArray("doc:old"));
        QVERIFY(document.isDocumentEdited());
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
        QVERIFY(!document.undoManager()->canUndo());
    }

    void recentDocumentsKeepTenThatExist()
    {
        QObject owner;
        DocumentController* documents = controller(&owner);
        documents->clearRecentDocuments();
        QStringList paths;
        for (int i = 0; i < 12; ++i) {
            paths << m_dir.filePath(QStringLiteral("recent-%1.vocalyne").arg(i));
            writeFile(paths.last(), "doc:");
            documents->noteRecentDocument(paths.last());
        }
        documents->noteRecentDocument(paths.at(5)); // again: moves to the top, no duplicate
        QStringList recent = documents->recentDocuments();
        QCOMPARE(recent.size(), 10);
        QCOMPARE(recent.first(), paths.at(5));
        QCOMPARE(recent.at(1), paths.at(11));
        QCOMPARE(recent.count(paths.at(5)), 1);
        QFile::remove(paths.at(11));
        QVERIFY(!documents->recentDocuments().contains(paths.at(11)));
        documents->clearRecentDocuments();
        QVERIFY(documents->recentDocuments().isEmpty());
    }

    void closingLetsGo()
    {
        QObject owner;
        DocumentController* documents = controller(&owner);
        QPointer<AbstractDocument> document = documents->newDocument();
        QSignalSpy removed(documents, &DocumentController::documentRemoved);
        documents->closeDocument(document);
        QCOMPARE(removed.size(), 1);
        QVERIFY(documents->documents().empty());
        QTRY_VERIFY(!document);
    }
};

QTEST_GUILESS_MAIN(TestDocumentController)
#include "test_DocumentController.moc"
