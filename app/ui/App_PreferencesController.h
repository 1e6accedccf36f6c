#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <QStringList>

#include <functional>
#include <memory>

class AWSCredentialsController;
class ExportOptionsView;
class PollyClient;
struct CredentialsChange;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class VocalynePreferenceData;

namespace Ui {
class App_PreferencesController;
}

// The preferences window: the starting volume of new document windows, the editor's font
// size, where the AWS credentials come from, and the button that opens the credentials
// sheet; the speech cache, the calls a build makes, the export options, and the pronunciation
// lexicons the app put into the account that no open script uses any longer. One for the
// whole process; every change is saved at once.
class App_PreferencesController : public QWidget {
    Q_OBJECT
public:
    explicit App_PreferencesController(VocalynePreferenceData& preferences, QWidget* parent = nullptr);
    ~App_PreferencesController() override;

    // The process's preferences window over the shared preferences, made on first use.
    static App_PreferencesController* shared();

    // Shows the window; with `alert`, as at a start without valid credentials, it also beeps
    // and asks for credentials in an alert on the window.
    void showPreferencesWindow(bool alert);
    void hidePreferencesWindow();

    void loadPreferences();
    // "NN%" with the value kept within 0 to 100.
    static QString defaultSoundValueToString(qint64 value);
    // Removes every stored preference and puts the preferences back to their defaults;
    // nothing reaches the disk before the next save.
    void removeAllPreferences();
    // The credentials icon for whether there is a source of credentials, and the source's name.
    void setAWSIconImage();
    // Whether the icon shows valid credentials.
    bool showsValidCredentials() const { return m_showsValidCredentials; }

    QLineEdit* defaultSoundVolumeField() const;
    QComboBox* editorFontSizePopup() const;
    QLabel* credentialsIcon() const;
    QPushButton* credentialsButton() const;
    // Where the credentials come from: "Stored key AKIA…WXYZ", "Profile dev (single sign-on)".
    QLabel* credentialsSourceLabel() const;
    ExportOptionsView* exportOptionsView() const { return m_exportOptions; }
    // The credentials sheet while it is in use.
    AWSCredentialsController* awsCredentialsController() const { return m_awsCredentialsController.get(); }
    // The alert on this window while one is open.
    QMessageBox* alert() const { return m_alert; }

    QPushButton* findUnusedLexiconsButton() const;
    QPushButton* deleteUnusedLexiconsButton() const;
    // What the last search found or the last deletion did, in words.
    QLabel* unusedLexiconsLabel() const;
    // The lexicons the last search found: the app's, not named by an open script.
    const QStringList& unusedLexicons() const { return m_unusedLexicons; }
    // The service's lexicon names the open scripts use; the application tells (none: nothing is open).
    void setLexiconsInUse(std::function<QStringList()> names) { m_lexiconsInUse = std::move(names); }

signals:
    // A search or deletion of lexicons has ended (its outcome is in the label).
    void lexiconTaskFinished();

public slots:
    void defaultSoundVolumeAction();
    void editorFontSizeAction(int index);
    void setAWSCredentialsAction();
    // Empties the speech cache; a failure is shown in an alert.
    void clearSpeechCacheAction();
    // Requests at once and the calls a second per engine, as the fields show them.
    void serviceCallsAction();
    // Lists the account's lexicons the app made that no open script uses (in the background).
    void findUnusedLexiconsAction();
    // Deletes those the last search found (in the background).
    void deleteUnusedLexiconsAction();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void credentialsSheetEnded(int response);
    // Set in the sheet: the chosen profile, or the key pair entered (or, with none entered,
    // the one stored).
    CredentialsChange setCredentials(const QString& profile, const QString& accessKeyId, const QString& secretAccessKey);

    // A client with the credentials a build would use now.
    std::shared_ptr<PollyClient> lexiconClient() const;
    // What a lexicon task tells: the label's text, and the unused lexicons when it knows them.
    struct LexiconTaskResult {
        QString message;
        QStringList unused;
    };
    // Runs `work` on a thread of its own with the lexicon buttons off, then shows its result.
    void runLexiconTask(std::function<LexiconTaskResult(PollyClient&)> work);
    void lexiconTaskEnded(const LexiconTaskResult& result);

    std::unique_ptr<Ui::App_PreferencesController> m_ui;
    std::function<QStringList()> m_lexiconsInUse;
    QStringList m_unusedLexicons;
    VocalynePreferenceData& m_preferences;
    std::unique_ptr<AWSCredentialsController> m_awsCredentialsController;
    ExportOptionsView* m_exportOptions = nullptr;
    bool m_labelsAligned = false;
    QPointer<QMessageBox> m_alert;
    bool m_showsValidCredentials = false;
};
