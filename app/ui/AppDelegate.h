#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class AbstractDocument;
class App_PreferencesController;
class DocumentController;
class DocumentRecovery;
class RecoveryStore;
class HelpMate;
class QMenu;
class QWidget;
class SplashScreenWindowController;
class VocalyneWindowController;

// The application: its documents and their windows, the commands of the menus that every
// document window carries, launch (the credentials check) and termination (preferences saved,
// then the speech service shut down).
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(App_PreferencesController* preferences, HelpMate* help, QObject* parent = nullptr);
    ~AppDelegate() override;

    DocumentController* documentController() const { return m_documents.get(); }
    RecoveryStore* recoveryStore() const { return m_recoveryStore.get(); }
    DocumentRecovery* documentRecovery() const { return m_recovery.get(); }
    std::vector<VocalyneWindowController*> windows() const;

    // First offers the scripts a program left unsaved when it quit unexpectedly; then opens
    // the files named (each in its window; a damaged one is reported and opens nothing), or a
    // new document when none is named and none was recovered, then checks the credentials.
    void applicationDidFinishLaunching(const QStringList& files);
    // When no valid credentials are stored, the preferences window opens with its alert.
    void checkCredentials();
    // Saves the preferences, then shuts the speech service down.
    void applicationWillTerminate();

    void newDocumentAction();
    void openDocumentAction(QWidget* parent);
    // Opens the file, or raises its window when it is open; false after an alert when it
    // cannot be read.
    bool openFile(const QString& path, QWidget* alertParent = nullptr);
    // Closes every window, asking for each edited document in turn; stops at Cancel.
    void quitAction();
    void preferencesAction();
    void showSplashScreenAction();
    void showHelp();
    void seeOtherQuillmoorProductsAction();

    // The menus of a document window.
    void populateMenuBar(VocalyneWindowController* window);

private:
    VocalyneWindowController* makeWindowController(AbstractDocument* document);
    // The service's lexicon names the open scripts' lexicons have.
    QStringList lexiconsInUse() const;
    void rebuildRecentMenu(QMenu* menu);
    void closeNextWindow(std::vector<QPointer<VocalyneWindowController>> remaining);
    void finishLaunching(const QStringList& files, bool opened);
    // Opens each claimed copy as an edited document; false when none could be opened.
    bool recoverLeftCopies();

    std::unique_ptr<DocumentController> m_documents;
    std::unique_ptr<RecoveryStore> m_recoveryStore;
    std::unique_ptr<DocumentRecovery> m_recovery;
    App_PreferencesController* m_preferences;
    HelpMate* m_help;
    QPointer<SplashScreenWindowController> m_splash;
    bool m_terminated = false;
};
