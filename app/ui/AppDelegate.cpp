/*
 * Carries the application from launch to quit around one DocumentController. Each document the
 * controller announces gets its window through a signal, so the code that opens documents makes no
 * window itself. Launch may first wait for an answer about recovered copies, then opens files and
 * checks the credentials. Quitting works through the edited windows one answer at a time, and the
 * teardown behind it must destroy windows, then documents, then the speech service's library. The
 * menus built here for each window lead back to the same methods.
 */
#include "app/ui/AppDelegate.h"

#include "app/ui/EditorTextView.h"

#include "app/service/AWSPolly.h"
#include "app/service/CredentialStore.h"
#include "app/service/CredentialSource.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/LexiconParts.h"
#include "app/ui/App_PreferencesController.h"
#include "app/ui/ApplicationLinks.h"
#include "app/ui/FileChangedBar.h"
#include "app/ui/RecoveryDialog.h"
#include "app/ui/SplashScreenWindowController.h"
#include "app/ui/StyleTableView.h"
#include "app/ui/VocalyneWindowController.h"
#include "framework/preferences/PreferenceStore.h"
#include "framework/ui/HelpMate.h"
#include "framework/data/Environment.h"
#include "platform/DocumentController.h"
#include "platform/DocumentRecovery.h"
#include "platform/RecoveryStore.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QTextEdit>
#include <QTimer>

// The recovery object is given plain pointers to the document controller and the recovery store,
// so both must be constructed before it and destroyed after it. The order in which the members are
// declared in the header gives both; keep it when adding members.
AppDelegate::AppDelegate(App_PreferencesController* preferences, HelpMate* help, QObject* parent)
    : QObject(parent)
    , m_documents(std::make_unique<DocumentController>([] { return new Document; }, preferenceFilePath()))
    , m_recoveryStore(std::make_unique<RecoveryStore>(applicationContainerDirectory(QStringLiteral("recovery"))))
    , m_recovery(std::make_unique<DocumentRecovery>(m_documents.get(), m_recoveryStore.get()))
    , m_preferences(preferences)
    , m_help(help)
{
    // Connected before any document can be opened: a document announced earlier would have no
    // window.
    connect(m_documents.get(), &DocumentController::documentAdded, this, &AppDelegate::makeWindowController);
    connect(m_documents.get(), &DocumentController::raiseRequested, this, [this](AbstractDocument* document) {
        for (VocalyneWindowController* window : windows()) {
            if (window->document() == document) {
                window->show();
                window->raise();
                window->activateWindow();
            }
        }
    });
    // Windows and documents are taken down on this signal, while the application object still
    // exists, and not in the destructor.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    // The preferences window keeps this callback and calls it at each search for unused lexicons,
    // so the answer reflects the scripts open at that moment and not those open at start-up.
    if (m_preferences)
        m_preferences->setLexiconsInUse([this] { return lexiconsInUse(); });
}

// Gathers the names from the documents themselves and not from the windows, so a document whose
// window is hidden counts too. A document without a controller is skipped. Names are not made
// unique: two scripts that share a lexicon name list it twice.
QStringList AppDelegate::lexiconsInUse() const
{
    QStringList names;
    for (AbstractDocument* open : m_documents->documents()) {
        if (auto* document = qobject_cast<Document*>(open); document && document->controller())
            names += LexiconParts::forDocument(*document->controller()->data()).names();
    }
    return names;
}

AppDelegate::~AppDelegate() = default;

// Filters Qt's list of top-level widgets, which also holds menus and dialogs, instead of keeping a
// list of its own that would have to be updated as windows close. Hidden windows are left out, and
// the order is Qt's, not the order of opening.
std::vector<VocalyneWindowController*> AppDelegate::windows() const
{
    std::vector<VocalyneWindowController*> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<VocalyneWindowController*>(widget); window && window->isVisible())
            open.push_back(window);
    return open;
}

// With copies left over this returns before launch is complete: the dialog is opened without
// blocking, and the rest of the launch runs from its answer. Code that needs the first document
// must not assume it exists once this call returns.
void AppDelegate::applicationDidFinishLaunching(const QStringList& files)
{
    const std::vector<RecoveryStore::LeftCopy> left = m_recoveryStore->claimLeftCopies();
    if (left.empty()) {
        finishLaunching(files, false);
        return;
    }
    auto* dialog = new RecoveryDialog(left);
    connect(dialog, &RecoveryDialog::chosen, this, [this, files](RecoveryDialog::Choice choice) {
        bool recovered = false;
        if (choice == RecoveryDialog::Choice::Recover)
            recovered = recoverLeftCopies();
        else if (choice == RecoveryDialog::Choice::Discard)
            m_recoveryStore->discardClaimedCopies();
        // Must follow the branches above, because recovery reads the claimed copies. It runs for
        // any choice, so an answer that is neither Recover nor Discard gives the claims up without
        // recovering or discarding the copies.
        m_recoveryStore->releaseClaims();
        finishLaunching(files, recovered);
    });
    dialog->open();
}

// A new document appears only when no path was named and nothing was recovered. A path that fails
// to open still counts as named: with one damaged file the user sees its alert and no untitled
// script.
void AppDelegate::finishLaunching(const QStringList& files, bool opened)
{
    for (const QString& path : files)
        openFile(path);
    if (files.isEmpty() && !opened)
        newDocumentAction();
    // Last, so that the preferences window, if it is needed, is raised after the document windows
    // have been shown.
    checkCredentials();
}

// One failure does not stop the others: of three copies with one unreadable, two are opened, one
// alert is shown and the result is true, which keeps finishLaunching from adding an empty
// document.
bool AppDelegate::recoverLeftCopies()
{
    bool any = false;
    for (const RecoveryStore::LeftCopy& copy : m_recoveryStore->claimedCopies()) {
        QString error;
        AbstractDocument* document =
            m_documents->openCopy(copy.copyPath, copy.owner.filePath, copy.owner.fileDigest, &error);
        if (!document) {
            auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vocalyne"),
                                          QStringLiteral("“%1” could not be recovered.").arg(copy.owner.name),
                                          QMessageBox::Ok);
            alert->setInformativeText(error);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            // Opened without blocking, so the loop goes on to the next copy while the alert is on
            // screen; the alert deletes itself when closed.
            alert->open();
            continue;
        }
        // The copy is tied to its document only after it has opened; one that failed has already
        // been passed over above.
        m_recovery->adoptCopy(document, copy);
        any = true;
    }
    return any;
}

void AppDelegate::checkCredentials()
{
    if (!hasCredentialSource(*VocalynePreferenceData::shared()))
        m_preferences->showPreferencesWindow(true);
}

void AppDelegate::applicationWillTerminate()
{
    // Runs once only. A second call would save the preferences again and shut the speech service's
    // library down twice.
    if (m_terminated)
        return;
    m_terminated = true;
    // Saved before anything is destroyed.
    VocalynePreferenceData::shared()->savePreferences();
    // Windows, then documents: their service clients must be gone before the transport is.
    // A window takes its menus (top-level widgets too) with it: pick the windows out first.
    std::vector<QPointer<VocalyneWindowController>> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<VocalyneWindowController*>(widget))
            open.emplace_back(window);
    // Deleting one window may destroy another in the list. Its QPointer is then null, and deleting
    // null does nothing.
    for (const QPointer<VocalyneWindowController>& window : open)
        delete window.data();
    for (AbstractDocument* document : m_documents->documents())
        delete document;
    AWSPolly::shutdownAws();
}

// The cast needs no check because the factory given to the document controller in the constructor
// creates Document objects. The window reports its closing by signal, and only then is the
// document closed, so a window whose closing is cancelled keeps its document.
VocalyneWindowController* AppDelegate::makeWindowController(AbstractDocument* document)
{
    auto* window = new VocalyneWindowController(static_cast<Document*>(document), this);
    connect(window, &VocalyneWindowController::windowClosed, this,
            [this, document] { m_documents->closeDocument(document); });
    new FileChangedBar(window);
    window->show();
    // The start-up benchmark's end point: the first document window is on screen.
    static const bool quitWhenShown = qEnvironmentVariableIsSet("VOCALYNE_QUIT_WHEN_SHOWN");
    // Posted and not called directly: a quit has no effect until the event loop is running, and
    // the first window may be made before that.
    if (quitWhenShown)
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return window;
}

void AppDelegate::newDocumentAction()
{
    m_documents->newDocument();
}

// Returns at once; the chosen files are opened later from the dialog's signal. When a parent is
// given the dialog is its child and goes with it, so the captured pointer still holds when the
// signal arrives.
void AppDelegate::openDocumentAction(QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Open"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("Vocalyne scripts (*.vocalyne)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [this, parent](const QStringList& paths) {
        for (const QString& path : paths)
            openFile(path, parent);
    });
    dialog->open();
}

// The false result comes back while the alert is still on screen, since the alert is opened
// without blocking. With a parent it blocks that window only; without one it stands alone, as for
// files named at launch.
bool AppDelegate::openFile(const QString& path, QWidget* alertParent)
{
    QString error;
    if (m_documents->openDocument(path, &error))
        return true;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vocalyne"),
                                  QStringLiteral("The document “%1” could not be opened.").arg(QFileInfo(path).fileName()),
                                  QMessageBox::Ok, alertParent);
    alert->setInformativeText(error);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    if (alertParent)
        alert->setWindowModality(Qt::WindowModal);
    alert->open();
    return false;
}

// The edited documents first, in the order they were opened, each with its own question;
// Cancel on any of them stops the quit and leaves every window still open as it is.
void AppDelegate::quitAction()
{
    // Weak pointers, because windows can disappear while the questions for earlier ones are being
    // answered.
    std::vector<QPointer<VocalyneWindowController>> edited;
    for (AbstractDocument* document : m_documents->editedDocuments())
        for (VocalyneWindowController* window : windows())
            if (window->document() == document)
                edited.emplace_back(window);
    closeNextWindow(std::move(edited));
}

// Takes the first window off the list, asks about it and continues from the answer with the rest.
// With A, B and C edited, closing A leads to a call with B and C; Cancel at B makes no further
// call, so B and C stay open and the application keeps running.
void AppDelegate::closeNextWindow(std::vector<QPointer<VocalyneWindowController>> remaining)
{
    while (!remaining.empty() && !remaining.front())
        remaining.erase(remaining.begin());
    // No edited window is left to ask about: the remaining windows are closed and the application
    // quits.
    if (remaining.empty()) {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
        return;
    }
    VocalyneWindowController* window = remaining.front();
    remaining.erase(remaining.begin());
    // The shortened list is captured by copy, since the answer may come after this call has
    // returned and its own list is gone.
    window->closeWithPrompt([this, remaining](bool closed) {
        if (closed)
            closeNextWindow(remaining);
    });
}

void AppDelegate::preferencesAction()
{
    m_preferences->showPreferencesWindow(false);
}

// The weak pointer makes this work both for a splash window that still exists, which is shown
// again, and for one that has been deleted, which is created anew.
void AppDelegate::showSplashScreenAction()
{
    if (!m_splash)
        m_splash = new SplashScreenWindowController;
    m_splash->show();
    m_splash->raise();
    m_splash->activateWindow();
}

void AppDelegate::showHelp()
{
    m_help->showHelpWindow();
}

void AppDelegate::seeOtherQuillmoorProductsAction()
{
    const QUrl site = applicationLink("website");
    if (site.isValid() && !site.isEmpty())
        QDesktopServices::openUrl(site);
    else
        QApplication::beep();
}

namespace {

// The connection is tied to the context object, so a command that captures a window can no longer
// run once that window is destroyed. An empty key list gives an item without a shortcut.
QAction* addCommand(QMenu* menu, const QString& title, const QList<QKeySequence>& keys, QObject* context,
                    std::function<void()> run)
{
    QAction* action = menu->addAction(title);
    action->setShortcuts(keys);
    QObject::connect(action, &QAction::triggered, context, std::move(run));
    return action;
}

// Every binding the platform has for the command (Close is Ctrl+W and Ctrl+F4 here).
QList<QKeySequence> keys(QKeySequence::StandardKey standard)
{
    return QKeySequence::keyBindings(standard);
}

// The platform's keys for Preferences, or Ctrl+, where the desktop defines none.
QList<QKeySequence> preferencesKeys()
{
    const QList<QKeySequence> standard = keys(QKeySequence::Preferences);
    return standard.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Comma)} : standard;
}

} // namespace

// Builds one full menu bar for each window, with commands bound to that window, its document and
// its editor.
void AppDelegate::populateMenuBar(VocalyneWindowController* window)
{
    QMenuBar* bar = window->menuBar();
    Document* document = window->document();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    addCommand(file, QStringLiteral("New"), keys(QKeySequence::New), window, [this] { newDocumentAction(); });
    addCommand(file, QStringLiteral("Open…"), keys(QKeySequence::Open), window, [this, window] { openDocumentAction(window); });
    QMenu* recent = file->addMenu(QStringLiteral("Open Recent"));
    rebuildRecentMenu(recent);
    // The menu itself is the receiver, so the updates stop when the window's menus are destroyed
    // while the document controller lives on.
    connect(m_documents.get(), &DocumentController::recentDocumentsChanged, recent,
            [this, recent] { rebuildRecentMenu(recent); });
    file->addSeparator();
    addCommand(file, QStringLiteral("Close"), keys(QKeySequence::Close), window, [window] { window->closeWithPrompt(); });
    addCommand(file, QStringLiteral("Save"), keys(QKeySequence::Save), window, [window] { window->saveDocument(); });
    addCommand(file, QStringLiteral("Save As…"), keys(QKeySequence::SaveAs), window, [window] { window->saveDocumentAs(); });
    QAction* revert = addCommand(file, QStringLiteral("Revert to Saved"), QList<QKeySequence>(), window,
                                 [window] { window->revertDocumentToSaved(); });
    file->addSeparator();
    addCommand(file, QStringLiteral("Quit"), keys(QKeySequence::Quit), window, [this] { quitAction(); });

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    UndoManager* undoManager = document->undoManager();
    QAction* undo = addCommand(edit, QStringLiteral("Undo"), keys(QKeySequence::Undo), window, [undoManager] { undoManager->undo(); });
    QAction* redo = addCommand(edit, QStringLiteral("Redo"), keys(QKeySequence::Redo), window, [undoManager] { undoManager->redo(); });
    // The window's own teardown deletes the items before it lets go of these connections,
    // and the manager still reports changes then (the text's steps leave with the editor).
    auto updateUndoItems = [undoManager, undo = QPointer(undo), redo = QPointer(redo), revert = QPointer(revert),
                            document] {
        if (!undo || !redo || !revert)
            return;
        undo->setText(undoManager->undoMenuItemTitle());
        undo->setEnabled(undoManager->canUndo());
        redo->setText(undoManager->redoMenuItemTitle());
        redo->setEnabled(undoManager->canRedo());
        // Reverting needs a file to go back to and a change to drop, so an untitled script or an
        // unedited one has the item off.
        revert->setEnabled(!document->filePath().isEmpty() && document->isDocumentEdited());
    };
    connect(undoManager, &UndoManager::changed, window, updateUndoItems);
    connect(document, &AbstractDocument::editedChanged, window, updateUndoItems);
    connect(document, &AbstractDocument::displayNameChanged, window, updateUndoItems);
    // The signals above report changes only; this call sets the first titles and states.
    updateUndoItems();
    edit->addSeparator();
    EditorTextView* editor = window->editorView();
    // While the list of styles has the focus these act on the selected styles.
    auto onStylesOr = [window](StyleTableView::Command command, std::function<void()> editorCommand) {
        // The choice is made when the command runs, not when the menu is built, because the focus
        // moves in between. The window check keeps a command of this window away from the style
        // list of another.
        return [window, command, editorCommand] {
            auto* styles = qobject_cast<StyleTableView*>(QApplication::focusWidget());
            if (styles && styles->window() == window)
                styles->perform(command);
            else
                editorCommand();
        };
    };
    addCommand(edit, QStringLiteral("Cut"), keys(QKeySequence::Cut), window,
               onStylesOr(StyleTableView::Command::Cut, [editor] { editor->cutAction(); }));
    addCommand(edit, QStringLiteral("Copy"), keys(QKeySequence::Copy), window,
               onStylesOr(StyleTableView::Command::Copy, [editor] { editor->copy(); }));
    addCommand(edit, QStringLiteral("Paste"), keys(QKeySequence::Paste), window,
               onStylesOr(StyleTableView::Command::Paste, [editor] { editor->paste(); }));
    addCommand(edit, QStringLiteral("Delete"), QList<QKeySequence>(), window,
               onStylesOr(StyleTableView::Command::Delete, [editor] { editor->deleteAction(); }));
    addCommand(edit, QStringLiteral("Select All"), keys(QKeySequence::SelectAll), window,
               onStylesOr(StyleTableView::Command::SelectAll, [editor] { editor->selectAll(); }));
    edit->addSeparator();
    addCommand(edit, QStringLiteral("Preferences…"), preferencesKeys(), window, [this] { preferencesAction(); });

    // Called between Edit and Help because menus appear in the order they are added.
    window->populateDocumentMenus(bar);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    addCommand(help, QStringLiteral("Vocalyne Help"), keys(QKeySequence::HelpContents), window, [this] { showHelp(); });
    addCommand(help, QStringLiteral("About Vocalyne"), QList<QKeySequence>(), window, [this] { showSplashScreenAction(); });
    addCommand(help, QStringLiteral("Other Quillmoor Products"), QList<QKeySequence>(), window,
               [this] { seeOtherQuillmoorProductsAction(); });
}

// Rebuilds from nothing on each change. Clearing deletes the old items, which the menu owns, and
// their connections with them, so nothing is connected twice.
void AppDelegate::rebuildRecentMenu(QMenu* menu)
{
    menu->clear();
    const QStringList recent = m_documents->recentDocuments();
    for (const QString& path : recent) {
        // Only the last suffix is dropped: "talk.v2.vocalyne" is listed as "talk.v2". Files of the
        // same name in different folders look alike here and differ in the tooltip's path.
        QAction* item = menu->addAction(QFileInfo(path).completeBaseName());
        item->setToolTip(path);
        connect(item, &QAction::triggered, this, [this, path, menu] { openFile(path, menu->parentWidget()); });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Clear Menu"));
    clear->setEnabled(!recent.isEmpty());
    connect(clear, &QAction::triggered, this, [this] { m_documents->clearRecentDocuments(); });
}
