// The desktop program on the offscreen platform: documents opened, edited, saved, closed and
// quit through their windows with real key events, the questions asked on the way, and the
// shared resources of the application.
#include "app/service/AWSPollyProxy.h"
#include "app/service/CredentialStore.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/App_PreferencesController.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/GlobalResources.h"
#include "app/ui/VocalyneWindowController.h"
#include "framework/data/Environment.h"
#include "platform/DocumentController.h"
#include "tests/common/CliProcess.h"
#include "tests/common/PostedEvents.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// Runs the application's delegate and document windows inside the test process, mostly on fresh
// copies of one sample script, and checks files, edited marks, undo, alerts and the list of
// windows after real keys and clicks. Resources and delegate are created once and shared, so
// cleanup has to dismiss alerts and close document windows between tests. A typical test opens a
// copy, types into it, triggers an action, looks up the alert this left open and answers it by
// button title. Two tests start the built program as a separate process instead. The fixtures and
// that program are located through environment variables.
QString fixture(const char* name)
{
    return qEnvironmentVariable("VOCALYNE_FIXTURES") + QLatin1Char('/') + QLatin1String(name);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The open alert of a window (or of the application), or null.
QMessageBox* openAlert(QWidget* parent = nullptr)
{
    const QList<QMessageBox*> boxes =
        parent ? parent->findChildren<QMessageBox*>() : QList<QMessageBox*>();
    // A box that was answered can live on hidden until it is deleted, so only a visible one counts
    // as open.
    for (QMessageBox* box : boxes)
        if (box->isVisible())
            return box;
    // This search also runs when a parent was given but has no visible alert, so the box found
    // here may belong to another window.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// The title must match the button's text exactly, including a curly apostrophe. The loop ends
// right after the click, since the answer may already have closed the box and its buttons. A
// missing title fails the test, but only this function returns, not its caller.
void clickButton(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable("no button " + title));
}

} // namespace

// Holds the one home folder, set of resources and delegate that the tests share. Each test opens
// its own documents and leaves the closing of document windows to cleanup(); other windows it
// shows, such as About or the preferences, it has to put away itself.
class TestDesktopProgram : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Members are destroyed in reverse order: first the delegate, then the resources whose
    // preferences and help it was given, and last the folder. Changing the order of these members
    // would change that.
    std::unique_ptr<GlobalResources> m_resources;
    std::unique_ptr<AppDelegate> m_app;

    // Opens the file and finds its window by comparing absolute paths. The result is null when
    // opening fails or no window has that path, so callers check it before use.
    VocalyneWindowController* openWindow(const QString& path)
    {
        if (!m_app->openFile(path))
            return nullptr;
        for (VocalyneWindowController* window : m_app->windows())
            if (window->document()->filePath() == QFileInfo(path).absoluteFilePath())
                return window;
        return nullptr;
    }

    QString copyOfWorkedExample(const QString& name)
    {
        const QString path = m_home.filePath(name);
        // QFile::copy() does not overwrite, and the rows of one test use the same name again, so
        // an earlier copy has to go first.
        QFile::remove(path);
        QFile::copy(fixture("speech/worked-example.vocalyne"), path);
        // The copy takes over the permissions of its source; a read-only fixture would otherwise
        // give a script that cannot be saved.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    // The About window on screen, or null.
    static QWidget* shownAboutWindow()
    {
        QWidget* about = nullptr;
        // The window is recognised by its class name, which needs no header of that class. If
        // several were visible, the last one would be returned.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("SplashScreenWindowController") && widget->isVisible())
                about = widget;
        return about;
    }

    // Shared by the two accessibility tests. Each data function has to call it before its first
    // row, since the columns must exist by then.
    static void accessibleNameColumns()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
    }

    // The row's control of the window is found by its name and role, as a screen reader
    // announces it.
    static void verifyAccessibleName(QWidget* root)
    {
        // QFETCH reads the row of the running test, so it works in this helper as long as the
        // calling test has these columns.
        QFETCH(QString, object);
        QFETCH(QString, name);
        QFETCH(int, role);
        // Callers pass the result of opening a window unchecked; a null one is caught here.
        QVERIFY(root);
        auto* widget = root->findChild<QWidget*>(object);
        QVERIFY(widget);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QCOMPARE(int(accessible->role()), role);
    }

    // The window becomes the active one, so its menu shortcuts answer as they would for a user.
    static void typeInto(VocalyneWindowController* window, const QString& text)
    {
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The text goes in at the caret, which the tests expect at the start of a freshly opened
        // script: "Well. " must end up in front of the old text.
        window->editorView()->setFocus();
        QTest::keyClicks(window->editorView(), text);
    }

private slots:
    void initTestCase()
    {
        // The folders are set before the resources and the delegate are built, so that whatever
        // looks them up during construction already finds the temporary home.
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("VOCALYNE_CREDENTIAL_KEYS", "VGVzdEtleTE=,S2V5VHdvISE=");
        m_resources = std::make_unique<GlobalResources>();
        m_app = std::make_unique<AppDelegate>(m_resources->preferences(), m_resources->help());
    }

    void cleanup()
    {
        // Message boxes go first, so that no open question is left when the windows close.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                box->done(0);
        for (VocalyneWindowController* window : m_app->windows()) {
            // With its change count cleared, the document has nothing unsaved to ask about, and
            // close() does not stop at a prompt.
            window->document()->updateChangeCount(ChangeCount::ChangeCleared);
            window->close();
        }
        // Gives closings that finish in the event loop time to do so, and keeps leftover windows
        // from being counted by the next test.
        QTRY_VERIFY(m_app->windows().empty());
    }

    // What was typed is saved, and the file read again writes the same bytes.
    void openEditSaveReopen()
    {
        const QString path = copyOfWorkedExample("edit.vocalyne");
        VocalyneWindowController* window = openWindow(path);
        QVERIFY(window);
        // Qt replaces the [*] with the mark of a modified window only when it displays the title,
        // so windowTitle() returns it unchanged whether or not the script was edited.
        QCOMPARE(window->windowTitle(), QStringLiteral("edit[*]"));
        QVERIFY(!window->isWindowModified());
        typeInto(window, QStringLiteral("Well. "));
        QVERIFY(window->document()->isDocumentEdited());
        QVERIFY(window->isWindowModified());
        QTest::keyClick(window->editorView(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!window->isWindowModified());
        const QByteArray saved = readFile(path);
        // The file must hold exactly what the document writes at this moment, not merely contain
        // the typed words.
        QCOMPARE(saved, window->document()->dataOfType());
        // A second document without a window reads the file. Writing the same bytes again shows
        // that nothing is lost or reordered between reading and writing.
        Document again;
        QString error;
        QVERIFY2(again.readFromFile(path, &error), qPrintable(error));
        QCOMPARE(again.dataOfType(), saved);
        QVERIFY(again.controller()->textStorage()->string().startsWith(QStringLiteral("Well. ")));
    }

    // A save that cannot be written says why, keeps the old file and the edited mark.
    void failedSaveKeepsTheOldFile()
    {
        const QString path = copyOfWorkedExample("full-disk.vocalyne");
        const QByteArray before = readFile(path);
        VocalyneWindowController* window = openWindow(path);
        QVERIFY(window);
        typeInto(window, QStringLiteral("More words. "));
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Files of this process may now grow to 64 bytes only, so the save breaks off part way.
        // The hard limit stays as it was, because a process without privileges could not raise the
        // soft limit again past a lowered one.
        const rlimit small{64, saved.rlim_max};
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // leaves the write to fail with an error that the save can report.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        window->saveDocument();
        // The limit and the signal handler are put back before the checks: a failed check leaves
        // the test at once, and the tests after it would otherwise run under the limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        // The broken-off save must not have reached the script itself, so its old bytes are still
        // there in full.
        QCOMPARE(readFile(path), before);
        QVERIFY(window->isWindowModified());
        QMessageBox* alert = openAlert(window);
        QVERIFY(alert);
        QVERIFY2(alert->text().contains(QStringLiteral("could not be saved")), qPrintable(alert->text()));
        QVERIFY2(alert->informativeText().contains(QStringLiteral("not every byte")), qPrintable(alert->informativeText()));
        alert->done(0);
    }

    void undoingEveryStepLeavesTheDocumentUnedited()
    {
        VocalyneWindowController* window = openWindow(copyOfWorkedExample("undo.vocalyne"));
        QVERIFY(window);
        typeInto(window, QStringLiteral("abc"));
        QVERIFY(window->isWindowModified());
        QAction* undo = window->menuBar()->findChildren<QAction*>().value(0);
        // The menu action is looked for by the beginning of its text. The check after the loop
        // then wants the bare "Undo", with no step name behind it.
        for (QAction* action : window->menuBar()->findChildren<QAction*>())
            if (action->text().startsWith(QStringLiteral("Undo")))
                undo = action;
        QCOMPARE(undo->text(), QStringLiteral("Undo"));
        QVERIFY(undo->isEnabled());
        // How many steps the three letters make is left open, as typing may be merged into one;
        // the keys are repeated until nothing can be undone.
        while (window->document()->undoManager()->canUndo())
            QTest::keyClick(window->editorView(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!window->document()->isDocumentEdited());
        QVERIFY(!window->isWindowModified());
        QVERIFY(!undo->isEnabled());
        // Redo leads away from the saved state again, so the edited mark has to come back.
        QTest::keyClick(window->editorView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(window->isWindowModified());
    }

    void closePrompt_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Cancel keeps the window") << "Cancel" << false << false;
        // Closing and saving are separate columns because this answer closes the window without
        // writing the file. The button's title has a curly apostrophe, hence fromUtf8().
        QTest::newRow("Don't Save closes it") << QString::fromUtf8("Don’t Save") << true << false;
        QTest::newRow("Save saves and closes") << "Save" << true << true;
    }
    void closePrompt()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        const QString path = copyOfWorkedExample("close.vocalyne");
        const QByteArray before = readFile(path);
        // Closing may delete the window, so it is held by a QPointer, and a null one counts as
        // closed further down.
        QPointer<VocalyneWindowController> window = openWindow(path);
        QVERIFY(window);
        typeInto(window, QStringLiteral("x"));
        QTest::keyClick(window->editorView(), Qt::Key_W, Qt::ControlModifier);
        QMessageBox* alert = openAlert(window);
        QVERIFY(alert);
        QVERIFY(alert->text().contains(QStringLiteral("“close”")));
        clickButton(alert, answer);
        QTRY_COMPARE(window.isNull() || !window->isVisible(), closed);
        // The typed letter makes a saved file differ from the bytes read before, so a difference
        // means that the save took place.
        QCOMPARE(readFile(path) != before, saved);
        // The document has to leave the controller together with its window; after "Cancel" it is
        // still the one open document.
        QCOMPARE(m_app->documentController()->documents().size(), size_t(closed ? 0 : 1));
    }

    // Quit asks for each edited document in turn and stops at Cancel, leaving the rest open.
    void quitStopsAtCancel()
    {
        // Quitting may delete windows while the test goes on, so they are held by QPointers that
        // turn null by themselves.
        QPointer<VocalyneWindowController> first = openWindow(copyOfWorkedExample("first.vocalyne"));
        QPointer<VocalyneWindowController> second = openWindow(copyOfWorkedExample("second.vocalyne"));
        QPointer<VocalyneWindowController> clean = openWindow(copyOfWorkedExample("clean.vocalyne"));
        QVERIFY(first && second && clean);
        // Only the first two scripts are edited. The third has nothing to save, so its staying
        // open shows that quitting closed nothing before all questions were answered.
        typeInto(first, QStringLiteral("1"));
        typeInto(second, QStringLiteral("2"));
        QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
        m_app->quitAction();
        QMessageBox* alert = openAlert();
        QVERIFY(alert);
        QVERIFY(alert->text().contains(QStringLiteral("“first”")));
        clickButton(alert, QString::fromUtf8("Don’t Save"));
        QTRY_VERIFY(!first || !first->isVisible());
        // The first box has been answered, so the pointer to it is of no use any more and the next
        // question has to be looked up anew.
        alert = openAlert();
        QVERIFY(alert);
        QVERIFY(alert->text().contains(QStringLiteral("“second”")));
        clickButton(alert, QStringLiteral("Cancel"));
        // A close or quit that was merely queued would take effect here, before the checks that
        // nothing more was closed.
        flushPostedEvents();
        QVERIFY(second && second->isVisible());
        QVERIFY(clean && clean->isVisible());
        QCOMPARE(quit.size(), 0);
    }

    // Revert to Saved asks first, then reads the file again: unedited, with no undo left.
    void revertToSaved()
    {
        const QString path = copyOfWorkedExample("revert.vocalyne");
        VocalyneWindowController* window = openWindow(path);
        QVERIFY(window);
        const QString before = window->document()->controller()->textStorage()->string();
        typeInto(window, QStringLiteral("Changed. "));
        // The question does not block: the call returns with the alert open, and the text changes
        // only after the answer.
        window->revertDocumentToSaved();
        QMessageBox* alert = openAlert(window);
        QVERIFY(alert);
        clickButton(alert, QStringLiteral("Revert"));
        QTRY_COMPARE(window->document()->controller()->textStorage()->string(), before);
        QVERIFY(!window->isWindowModified());
        // The typed step has to be gone as well; undo must not reach back past the revert.
        QVERIFY(!window->document()->undoManager()->canUndo());
    }

    void openingTwiceRaisesOneWindow()
    {
        const QString path = copyOfWorkedExample("twice.vocalyne");
        VocalyneWindowController* window = openWindow(path);
        QVERIFY(window);
        // The second call also reports success, although it leads to the window already open and
        // makes no new one.
        QVERIFY(m_app->openFile(path));
        QCOMPARE(m_app->windows().size(), size_t(1));
    }

    void damagedFileOpensNothing()
    {
        const QString path = m_home.filePath("damaged.vocalyne");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a script");
        // Closing writes the buffered bytes out, so that openFile() reads the damaged content and
        // not an empty file.
        file.close();
        QVERIFY(!m_app->openFile(path));
        QVERIFY(m_app->windows().empty());
        // No window was made that could own the alert, so the search covers the whole application.
        QMessageBox* alert = openAlert();
        QVERIFY(alert);
        QVERIFY(alert->text().contains(QStringLiteral("damaged.vocalyne")));
        QVERIFY2(alert->informativeText().contains(QStringLiteral("damaged")), qPrintable(alert->informativeText()));
        alert->done(0);
    }

    void newDocumentsAreUntitled()
    {
        m_app->newDocumentAction();
        m_app->newDocumentAction();
        QStringList titles;
        for (VocalyneWindowController* window : m_app->windows())
            titles << window->windowTitle();
        // Sorting makes the check independent of the order of the windows. "Untitled 2[*]" comes
        // first because a space sorts before a bracket.
        titles.sort();
        QCOMPARE(titles, (QStringList{"Untitled 2[*]", "Untitled[*]"}));
    }

    // New credentials reach every open document; none is closed.
    void kitchenSinkReachesEveryDocument()
    {
        VocalyneWindowController* a = openWindow(copyOfWorkedExample("a.vocalyne"));
        VocalyneWindowController* b = openWindow(copyOfWorkedExample("b.vocalyne"));
        QVERIFY(a && b);
        // A QPointer turns null when its object is deleted, so the checks below can tell a
        // destroyed proxy from one that was merely set aside.
        QPointer<AWSPollyProxy> proxyA = a->document()->controller()->awsProxy();
        QPointer<AWSPollyProxy> proxyB = b->document()->controller()->awsProxy();
        // The signal is sent directly, without the preferences window. The checks follow with no
        // event loop in between, so the proxies have to be replaced before emit returns.
        emit VocalynePreferenceData::shared()->credentialsChanged();
        QVERIFY(!proxyA && !proxyB); // replaced
        QVERIFY(a->document()->controller()->awsProxy() && b->document()->controller()->awsProxy());
        QCOMPARE(m_app->windows().size(), size_t(2));
    }

    // Launched with no file and no stored credentials: a new script, and the preferences
    // window with its alert.
    void launchWithoutCredentials()
    {
        m_app->applicationDidFinishLaunching({});
        QCOMPARE(m_app->windows().size(), size_t(1));
        QVERIFY(m_resources->preferences()->isVisible());
        QMessageBox* alert = openAlert(m_resources->preferences());
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Missing AWS Credentials"));
        alert->done(0);
        // The preferences window belongs to the shared resources and outlives this test, and
        // cleanup() does not touch it, so it is hidden here.
        m_resources->preferences()->hide();
    }

    void helpWindowSize_data()
    {
        QTest::addColumn<double>("screenHeight");
        QTest::addColumn<QSize>("size");
        // The expected heights fit four fifths of the screen but no less than 600: 1200 gives 960,
        // 700 would give 560 and is raised to 600, and 750 gives exactly 600. The width is the
        // same in all rows.
        QTest::newRow("1200 high") << 1200.0 << QSize(1015, 960);
        QTest::newRow("700 high") << 700.0 << QSize(1015, 600);
        QTest::newRow("750 high") << 750.0 << QSize(1015, 600);
    }
    void helpWindowSize()
    {
        QFETCH(double, screenHeight);
        QTEST(GlobalResources::helpWindowSize(QSizeF(1920, screenHeight)), "size");
    }

    void tempFolderIsEmptiedAtStart()
    {
        const QString temp = applicationContainerDirectory(QStringLiteral("temp"));
        QFile left(temp + QStringLiteral("/left-over.wav"));
        // Opening for writing creates the file but not its folder, so this also checks that the
        // temp folder is already there.
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        GlobalResources::emptyTempFolder();
        // Only the contents may go; the folder itself has to remain for later use.
        QVERIFY(QDir(temp).exists());
        QVERIFY(QDir(temp).isEmpty());
    }

    void aboutTwiceShowsOneWindow()
    {
        m_app->showSplashScreenAction();
        m_app->showSplashScreenAction();
        int shown = 0;
        QWidget* about = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("SplashScreenWindowController") && widget->isVisible())
                ++shown, about = widget;
        // Stops the test when no window was found, so the pointer used next is not null.
        QCOMPARE(shown, 1);
        QVERIFY(about->findChild<QLabel*>() != nullptr);
        // cleanup() closes document windows and message boxes only, so the About window has to be
        // closed here or it would still be visible to later tests.
        about->close();
    }

    // Every control of the document and About windows is found by its label or role, as a
    // screen reader announces it.
    void documentAccessibleNames_data()
    {
        accessibleNameColumns();
        // The first value is the widget's object name, the second the name announced for it. The
        // role is passed as an int to match its column.
        QTest::newRow("script") << "editor" << "Script" << int(QAccessible::EditableText);
        QTest::newRow("styles panel") << "stylesPanel" << "Styles" << int(QAccessible::Client);
        QTest::newRow("attributes panel") << "attributesPanel" << "Attributes" << int(QAccessible::Client);
    }

    void documentAccessibleNames()
    {
        verifyAccessibleName(openWindow(copyOfWorkedExample("accessible.vocalyne")));
    }

    void aboutAccessibleNames_data()
    {
        accessibleNameColumns();
        QTest::newRow("about icon") << "applicationIcon" << "Vocalyne" << int(QAccessible::Graphic);
        // The expected name is put together from versionNumber(), so the row stays right when the
        // version changes.
        QTest::newRow("about version") << "versionNumber" << "Version " + versionNumber(false)
                                       << int(QAccessible::StaticText);
        QTest::newRow("about web page") << "storeButton" << "Vocalyne on the Web" << int(QAccessible::Button);
    }

    void aboutAccessibleNames()
    {
        m_app->showSplashScreenAction();
        QPointer<QWidget> about = shownAboutWindow();
        verifyAccessibleName(about);
        // A failed check returns from the helper only, so the window is closed in that case too.
        // The pointer is null if no About window was shown.
        if (about)
            about->close();
    }

    // The whole program: started on a script, it shows the window and quits cleanly (its
    // windows, then its documents, then the speech service).
    void startsAndQuitsCleanly()
    {
        // The started program gets config and data folders of its own, apart from those of this
        // process. The rest of its environment is a copy of the current one, including what
        // initTestCase() has set.
        QTemporaryDir profile;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The test never tells the program to quit, so it relies on this variable for the program
        // to end by itself before the wait runs out.
        environment.insert("VOCALYNE_QUIT_WHEN_SHOWN", "1");
        environment.insert("XDG_CONFIG_HOME", profile.filePath("config"));
        environment.insert("XDG_DATA_HOME", profile.filePath("data"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(qEnvironmentVariable("VOCALYNE_BIN_DIR") + "/vocalyne", {fixture("speech/worked-example.vocalyne")});
        QVERIFY(program.waitForFinished(30000));
        // Comes before the exit code, because that code means something only when the program
        // ended normally and did not crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    void versionFromTheCommandLine()
    {
        QProcess program;
        program.start(qEnvironmentVariable("VOCALYNE_BIN_DIR") + "/vocalyne", {"--version"});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        // The macro is joined to the text at compile time. The output must match to the byte, line
        // break included, so no other line may be printed.
        QCOMPARE(program.readAllStandardOutput(), QByteArray("Vocalyne " VOCALYNE_VERSION "\n"));
    }
};

QTEST_MAIN(TestDesktopProgram)
#include "test_DesktopProgram.moc"
