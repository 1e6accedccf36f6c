// What keeps a script safe in its window: a save that fails leaves the window edited and the
// recovery copy in place; a file another program changes or removes is announced in a bar
// (Reload keeps the caret and the scroll position, Keep Mine makes the next save ask); and at
// start the copies a program left behind are offered, recovered, discarded or kept for later.
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/App_PreferencesController.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/FileChangedBar.h"
#include "app/ui/GlobalResources.h"
#include "app/ui/RecoveryDialog.h"
#include "app/ui/VocalyneWindowController.h"
#include "platform/DocumentRecovery.h"
#include "platform/RecoveryStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// An unset VOCALYNE_FIXTURES gives a path that begins at the root, such as
// "/speech/worked-example.vocalyne".
QString fixture(const char* name)
{
    return qEnvironmentVariable("VOCALYNE_FIXTURES") + QLatin1Char('/') + QLatin1String(name);
}

// A file that cannot be opened reads as an empty array, the same as an empty file, so callers
// compare contents and cannot tell the two apart.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only visible boxes count, because an answered box may still exist as a hidden widget. The null
// result is used too: a test can check that no question was asked.
QMessageBox* openAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    // A box embedded as a plain child widget is not in the top-level list, so the second pass
    // searches inside each window.
    for (QWidget* widget : QApplication::topLevelWidgets())
        for (QMessageBox* box : widget->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
    return nullptr;
}

// The title must equal the button's text exactly. QFAIL marks the test as failed but returns only
// from this helper, so the caller runs on.
void clickButton(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title) {
            // The click may close the box, so the loop ends here and does not touch the buttons
            // again.
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable("no button " + title));
}

// Null means that no dialog is showing, which the tests also use to wait until an answer has
// closed it.
RecoveryDialog* openRecoveryDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<RecoveryDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Another program writes the file, as a shell command does.
void rewriteFromOutside(const QString& path, const QByteArray& bytes)
{
    // The bytes go to a file beside the target first, and a separate cp process then writes them
    // into the existing target. This process itself never opens `path` for writing, and the helper
    // file is removed afterwards.
    const QString source = path + QStringLiteral(".theirs");
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QCOMPARE(QProcess::execute(QStringLiteral("cp"), {source, path}), 0);
    QFile::remove(source);
}

// A script of many lines, saved as a file: the first words of each line differ with `tag`.
QByteArray longScript(const QString& tag)
{
    // A Document without a window turns the text into the saved format, so the bytes are what the
    // program itself would write and can be opened or compared directly.
    Document document;
    QString text;
    for (int line = 0; line < 300; ++line)
        text += QStringLiteral("%1 line %2 of a script long enough to scroll through.\n").arg(tag).arg(line);
    document.controller()->textStorage()->insertText(0, text);
    return document.dataOfType();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and the helpers under plain
// `private:` are not run as tests. One AppDelegate serves the whole run, so each test relies on
// cleanup() to leave no window, alert or dialog behind, and on sweepLeftCopies() where it has
// planted recovery copies.
class TestScriptSafety : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Declared before m_app, which is built from its preferences and help. Members are destroyed
    // in reverse order, so the delegate goes first, then these resources, and the temporary home
    // last.
    std::unique_ptr<GlobalResources> m_resources;
    std::unique_ptr<AppDelegate> m_app;

    // Returns null when the file does not open or no window shows it. The document's path is
    // compared in absolute form, and the window is made active so that typed keys and shortcuts
    // reach it.
    VocalyneWindowController* openWindow(const QString& path)
    {
        if (!m_app->openFile(path))
            return nullptr;
        for (VocalyneWindowController* window : m_app->windows())
            if (window->document()->filePath() == QFileInfo(path).absoluteFilePath()) {
                QApplication::setActiveWindow(window);
                return window;
            }
        return nullptr;
    }

    // Opening with WriteOnly truncates, so a name used again by the next data row starts with
    // fresh contents. The QFile closes on return, which flushes the bytes before the caller opens
    // the path. An empty string means the file could not be created.
    QString writeScript(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_home.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return path;
    }

    // The bar is found while hidden too, so a test can fetch it before any change and watch it
    // appear.
    static FileChangedBar* barOf(VocalyneWindowController* window) { return window->findChild<FileChangedBar*>(); }

    // The parent of this program's own folder. A second RecoveryStore built on it plays another
    // run of the program.
    QString recoveryFolder() const { return QFileInfo(m_app->recoveryStore()->ownFolder()).absolutePath(); }

    // Waits for the store to finish its pending work first, otherwise the listing could miss a
    // copy that is still being written.
    QStringList ownCopies() const
    {
        m_app->recoveryStore()->waitUntilIdle();
        return QDir(m_app->recoveryStore()->ownFolder()).entryList({QStringLiteral("*.vocalyne")}, QDir::Files);
    }

private slots:
    // The XDG variables have to be set before the resources and the delegate are built, so that
    // settings, data and caches are looked up under the temporary home and not in the user's own
    // folders.
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("VOCALYNE_CREDENTIAL_KEYS", "VGVzdEtleTE=,S2V5VHdvISE=");
        m_resources = std::make_unique<GlobalResources>();
        m_app = std::make_unique<AppDelegate>(m_resources->preferences(), m_resources->help());
    }

    // Runs after each test and each data row, also after a failure. Alerts and dialogs are closed
    // first, then every document is marked unchanged so that closing its window raises no save
    // question. The final wait matters because later tests count the open windows.
    void cleanup()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                box->done(0);
            if (auto* dialog = qobject_cast<RecoveryDialog*>(widget); dialog && dialog->isVisible())
                dialog->button(RecoveryDialog::Choice::Discard)->click();
        }
        m_resources->preferences()->hide();
        for (VocalyneWindowController* window : m_app->windows()) {
            window->document()->updateChangeCount(ChangeCount::ChangeCleared);
            window->close();
        }
        QTRY_VERIFY(m_app->windows().empty());
    }

    // A save that cannot be written says why and keeps the window edited and the copy.
    void failedSaveKeepsTheCopy()
    {
        const QString path = writeScript("full-disk.vocalyne", readFile(fixture("speech/worked-example.vocalyne")));
        VocalyneWindowController* window = openWindow(path);
        QVERIFY(window);
        window->editorView()->setFocus();
        QTest::keyClicks(window->editorView(), QStringLiteral("Words not yet saved. "));
        // Has the recovery copy written now, so that the count below does not depend on when it
        // would otherwise be made.
        m_app->documentRecovery()->writeAllNow();
        QCOMPARE(ownCopies().size(), 1);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit drops to 64 bytes. The hard limit stays as it was, which lets the
        // process raise the soft one again without privileges.
        const rlimit small{64, saved.rlim_max};
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write fails with an error that the save can report.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        window->saveDocument();
        // The limit covers every file the process writes, so it is lifted straight after the save,
        // before any check can return early. The signal handler comes back only once the limit is
        // gone.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QMessageBox* alert = openAlert();
        QVERIFY(alert);
        QVERIFY2(alert->text().contains(QStringLiteral("could not be saved")), qPrintable(alert->text()));
        alert->done(0);
        QVERIFY(window->isWindowModified());
        QCOMPARE(ownCopies().size(), 1);
        // The failed save must not have truncated or partly replaced the file: it still equals the
        // fixture byte for byte.
        QCOMPARE(readFile(path), readFile(fixture("speech/worked-example.vocalyne")));
    }

    // With no unsaved changes, Reload shows the new text where the caret and the view were.
    void reloadKeepsTheCaretAndTheScroll()
    {
        const QString path = writeScript("reload.vocalyne", longScript(QStringLiteral("Mine")));
        VocalyneWindowController* window = openWindow(path);
        QVERIFY(window);
        // The editor needs a laid-out, shown window before its scroll bar has a real range.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        EditorTextView* editor = window->editorView();
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(9000);
        editor->setTextCursor(cursor);
        QScrollBar* scroll = editor->verticalScrollBar();
        QVERIFY(scroll->maximum() > 0);
        // Halfway down, a jump to either end would show. This comes after the caret is placed,
        // since moving the caret may itself scroll the view.
        scroll->setValue(scroll->maximum() / 2);
        const int scrolled = scroll->value();
        FileChangedBar* bar = barOf(window);
        QVERIFY(bar && !bar->isVisible());

        rewriteFromOutside(path, longScript(QStringLiteral("Theirs")));
        // The notice of an outside change arrives through the event loop, so the check is repeated
        // while events are processed.
        QTRY_VERIFY(bar->isVisible());
        QVERIFY2(bar->messageLabel()->text().contains(QStringLiteral("Another program changed “reload.vocalyne”")),
                 qPrintable(bar->messageLabel()->text()));
        QVERIFY(bar->reloadButton()->isVisible());
        QVERIFY(!window->isWindowModified());
        bar->reloadButton()->click();
        QVERIFY(!bar->isVisible());
        QVERIFY(window->document()->controller()->textStorage()->string().startsWith(QStringLiteral("Theirs line 0")));
        QCOMPARE(editor->textCursor().position(), 9000);
        QCOMPARE(scroll->value(), scrolled);
        QVERIFY(!window->isWindowModified());
        // The document must take the reloaded bytes as its known state of the file, not go on
        // treating them as an outside change.
        QCOMPARE(window->document()->diskState(), AbstractDocument::DiskState::Unchanged);
    }

    // With unsaved changes, Reload asks before it throws them away.
    void reloadOverChangesAsksFirst()
    {
        const QString path = writeScript("asks.vocalyne", longScript(QStringLiteral("Mine")));
        VocalyneWindowController* window = openWindow(path);
        QVERIFY(window);
        window->editorView()->setFocus();
        QTest::keyClicks(window->editorView(), QStringLiteral("Unsaved "));
        rewriteFromOutside(path, longScript(QStringLiteral("Theirs")));
        FileChangedBar* bar = barOf(window);
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->messageLabel()->text().contains(QStringLiteral("not saved")));
        bar->reloadButton()->click();
        QMessageBox* alert = openAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Reload “asks.vocalyne” and lose your changes?"));
        clickButton(alert, QStringLiteral("Cancel"));
        QVERIFY(window->document()->controller()->textStorage()->string().startsWith(QStringLiteral("Unsaved Mine")));
        // After Cancel the bar is still in use, and the same button asks again. The alert is
        // looked up afresh because the first box has been answered.
        bar->reloadButton()->click();
        alert = openAlert();
        QVERIFY(alert);
        clickButton(alert, QStringLiteral("Reload"));
        QTRY_VERIFY(window->document()->controller()->textStorage()->string().startsWith(QStringLiteral("Theirs")));
        QVERIFY(!window->isWindowModified());
    }

    void keepMineThenSaveAsks_data()
    {
        // `answer` is the text of the button to click; `overwritten` says whether the file should
        // then hold this window's script in place of the other program's.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("overwritten");
        QTest::newRow("Overwrite") << "Overwrite" << true;
        QTest::newRow("Cancel") << "Cancel" << false;
    }
    // Keep Mine leaves the window as it is; the save that follows asks before it writes over
    // the other program's file.
    void keepMineThenSaveAsks()
    {
        QFETCH(QString, answer);
        QFETCH(bool, overwritten);
        const QString path = writeScript("keep.vocalyne", longScript(QStringLiteral("Mine")));
        VocalyneWindowController* window = openWindow(path);
        QVERIFY(window);
        // Ctrl+S is delivered as a shortcut, which needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->editorView()->setFocus();
        QTest::keyClicks(window->editorView(), QStringLiteral("Kept "));
        const QByteArray theirs = longScript(QStringLiteral("Theirs"));
        rewriteFromOutside(path, theirs);
        FileChangedBar* bar = barOf(window);
        QTRY_VERIFY(bar->isVisible());
        bar->keepMineButton()->click();
        QVERIFY(!bar->isVisible());
        QVERIFY(window->isWindowModified());

        QTest::keyClick(window->editorView(), Qt::Key_S, Qt::ControlModifier);
        QMessageBox* alert = openAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Another program changed this file. Overwrite it?"));
        clickButton(alert, answer);
        // With Overwrite this waits until the file differs from `theirs`. With Cancel both sides
        // are false at the first look, so it passes at once.
        QTRY_COMPARE(readFile(path) != theirs, overwritten);
        QCOMPARE(window->isWindowModified(), !overwritten);
        if (overwritten)
            QCOMPARE(readFile(path), window->document()->dataOfType());
    }

    // A file that is gone cannot be reloaded; the window keeps the script and asks to save it
    // when it closes.
    void removedFileLeavesTheScriptEdited()
    {
        const QString path = writeScript("removed.vocalyne", longScript(QStringLiteral("Mine")));
        VocalyneWindowController* window = openWindow(path);
        QVERIFY(window);
        QVERIFY(QFile::remove(path));
        FileChangedBar* bar = barOf(window);
        QTRY_VERIFY(bar->isVisible());
        QVERIFY2(bar->messageLabel()->text().contains(QStringLiteral("deleted or moved")), qPrintable(bar->messageLabel()->text()));
        QVERIFY(!bar->reloadButton()->isVisible());
        // Nothing was typed, yet the window counts as edited, because the script is no longer on
        // disk.
        QVERIFY(window->isWindowModified());
        // With the file gone there is nothing of another program's to write over, so this save
        // asks no question, recreates the file and takes the bar away.
        window->saveDocument();
        QVERIFY(openAlert() == nullptr);
        QCOMPARE(readFile(path), window->document()->dataOfType());
        QVERIFY(!bar->isVisible());
    }

private:
    // Copies a program left behind: one of a saved script (at `path`, its copy holding
    // `namedBytes`), one of a script never saved. The program starts, offers them, and the
    // user answers with `choice`.
    void answerOfferOfLeftCopies(RecoveryDialog::Choice choice, QString& path, QByteArray& namedBytes)
    {
        // The results come back through the reference parameters because the QVERIFY and QCOMPARE
        // macros need a function that returns void. A failed check leaves only this helper, so
        // callers test currentTestFailed() before going on.
        path = writeScript("left.vocalyne", readFile(fixture("speech/worked-example.vocalyne")));
        Document named;
        QVERIFY(named.readFromFile(path));
        named.controller()->textStorage()->insertText(0, QStringLiteral("Typed before the crash. "));
        Document untitled;
        untitled.controller()->textStorage()->insertText(0, QStringLiteral("A script never saved."));
        // snapshotOfType() returns a callable, and the second pair of parentheses runs it to get
        // the bytes.
        namedBytes = named.snapshotOfType()();
        {
            // This store plays the program that quit. The block destroys it before the launch
            // below, so its copies no longer belong to a running program.
            RecoveryStore crashed(recoveryFolder());
            // Each copy is stored with its file path, display name and file digest. An empty path
            // and digest mark a script that has no file, which the dialog lists as "never saved".
            crashed.writeCopy(crashed.newSlot(), {named.filePath(), named.displayName(), named.fileDigest()},
                              named.snapshotOfType());
            crashed.writeCopy(crashed.newSlot(), {QString(), QStringLiteral("Untitled 2"), QByteArray()},
                              untitled.snapshotOfType());
        }

        m_app->applicationDidFinishLaunching({});
        RecoveryDialog* dialog = openRecoveryDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>()->text(), QStringLiteral("Vocalyne quit unexpectedly. Recover 2 scripts?"));
        QCOMPARE(dialog->list()->topLevelItemCount(), 2);
        QStringList rows;
        for (int i = 0; i < 2; ++i)
            rows << dialog->list()->topLevelItem(i)->text(0) + " | " + dialog->list()->topLevelItem(i)->text(1);
        // Sorting makes the check independent of the list's order. Capitals sort before small
        // letters, so "Untitled 2" comes ahead of "left".
        rows.sort();
        QCOMPARE(rows, (QStringList{"Untitled 2 | never saved", "left | " + QDir::toNativeSeparators(m_home.path())}));
        dialog->button(choice)->click();
        QTRY_VERIFY(!openRecoveryDialog());
        if (QMessageBox* alert = openAlert())
            alert->done(0); // the credentials check of a first start
    }

    // How many copies are still left for a later start.
    size_t leftCopies()
    {
        // Claims copies as the next start would. Those held by the running program are not
        // counted: after a recovery this gives 0 while ownCopies() still lists one.
        RecoveryStore later(recoveryFolder());
        return later.claimLeftCopies().size();
    }

    void sweepLeftCopies()
    {
        // Only claimed copies are discarded, so the claim has to come first. Without this sweep,
        // copies kept by one test would be offered in the next and upset its count of 2.
        RecoveryStore sweep(recoveryFolder());
        sweep.claimLeftCopies();
        sweep.discardClaimedCopies();
    }

private slots:
    // Recover opens both scripts, edited; the saved one saves back to its file.
    void recoverOpensTheLeftCopies()
    {
        QString path;
        QByteArray namedBytes;
        answerOfferOfLeftCopies(RecoveryDialog::Choice::Recover, path, namedBytes);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_app->windows().size(), size_t(2));
        VocalyneWindowController* window = nullptr;
        for (VocalyneWindowController* open : m_app->windows()) {
            QVERIFY(open->isWindowModified());
            // The file path tells the two recovered windows apart: the script that was never saved
            // has none, so its text is checked here.
            if (!open->document()->filePath().isEmpty())
                window = open;
            else
                QCOMPARE(open->document()->controller()->textStorage()->string(), QStringLiteral("A script never saved."));
        }
        QVERIFY(window);
        QCOMPARE(window->document()->filePath(), QFileInfo(path).absoluteFilePath());
        window->saveDocument();
        // The file now holds the recovered text, including the words typed before the crash,
        // exactly as the copy held them.
        QCOMPARE(readFile(path), namedBytes);
        QCOMPARE(leftCopies(), size_t(0));
        QCOMPARE(ownCopies().size(), 1); // the untitled one's, now this program's
        sweepLeftCopies();
    }

    void declinedCopiesOpenAFreshWindow_data()
    {
        QTest::addColumn<RecoveryDialog::Choice>("choice");
        // `left` is how many of the two planted copies a later start should still find.
        QTest::addColumn<int>("left");
        QTest::newRow("Discard") << RecoveryDialog::Choice::Discard << 0;
        QTest::newRow("Later") << RecoveryDialog::Choice::Later << 2;
    }

    // Discard drops the copies and Later keeps them for the next start; either way the
    // program opens with one new script.
    void declinedCopiesOpenAFreshWindow()
    {
        QFETCH(RecoveryDialog::Choice, choice);
        QFETCH(int, left);
        QString path;
        QByteArray namedBytes;
        answerOfferOfLeftCopies(choice, path, namedBytes);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_app->windows().size(), size_t(1));
        // The one window is a new script with no file and no edits, so neither planted copy was
        // opened.
        QVERIFY(m_app->windows().front()->document()->filePath().isEmpty());
        QVERIFY(!m_app->windows().front()->isWindowModified());
        QCOMPARE(leftCopies(), size_t(left));
        sweepLeftCopies();
    }
};

// Makes a QApplication, which the widgets need, and runs the private slots. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestScriptSafety)
#include "test_ScriptSafety.moc"
