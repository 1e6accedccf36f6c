#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class AWSCredentialsController;
class ExportOptionsView;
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
// sheet, the service calls, and the export options. One for the whole process; every change is saved at once.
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

public slots:
    void defaultSoundVolumeAction();
    void editorFontSizeAction(int index);
    void setAWSCredentialsAction();
    // Empties the speech cache; a failure is shown in an alert.
    void clearSpeechCacheAction();
    // Requests at once and the calls a second per engine, as the fields show them.
    void serviceCallsAction();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void credentialsSheetEnded(int response);
    // Set in the sheet: the chosen profile, or the key pair entered (or, with none entered,
    // the one stored).
    CredentialsChange setCredentials(const QString& profile, const QString& accessKeyId, const QString& secretAccessKey);

    std::unique_ptr<Ui::App_PreferencesController> m_ui;
    VocalynePreferenceData& m_preferences;
    std::unique_ptr<AWSCredentialsController> m_awsCredentialsController;
    ExportOptionsView* m_exportOptions = nullptr;
    QPointer<QMessageBox> m_alert;
    bool m_showsValidCredentials = false;
};
