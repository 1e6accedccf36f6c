#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class VocalynePreferenceData;

namespace Ui {
class AWSCredentialsController;
}

// The credentials sheet: a window-modal dialog on the preferences window in which an AWS
// profile of the shared AWS files is chosen, or the access key ID and secret access key of
// the stored key pair are entered, replaced or deleted. It ends with the
// response codes of CredentialStore.h: CredentialsSheetSet (Set), CredentialsSheetCancel
// (Cancel, Escape) or CredentialsSheetDelete (Delete, once confirmed); the preferences window
// acts on them. A stored secret is never shown: the secret field starts empty.
class AWSCredentialsController : public QDialog {
    Q_OBJECT
public:
    AWSCredentialsController(QWidget* parentWindow, VocalynePreferenceData& preferences);
    ~AWSCredentialsController() override;

    // Opens the sheet on the parent window.
    void beginSheet();

    QString accessKeyId() const;
    QString secretAccessKey() const;
    // The AWS profile chosen; empty for none (the stored key pair).
    QString chosenProfile() const;

    QComboBox* profilePopup() const;
    QLineEdit* accessIDField() const;
    QLineEdit* secretAccessKeyField() const;
    QPushButton* setButton() const;
    QPushButton* deleteButton() const;
    QPushButton* cancelButton() const;
    QWidget* parentWindow() const { return m_parentWindow; }
    // The confirmation asked before deleting, while it is open.
    QMessageBox* deletionAlert() const { return m_deletionAlert; }

public slots:
    // With a profile chosen the key fields are off and Set takes the profile; without one,
    // Set needs both fields non-blank (or, to go back to the stored pair, nothing). Delete
    // only when valid credentials are stored.
    void updateButtonStates();
    void setButtonAction();
    void cancelButtonAction();
    void deleteButtonAction();

private:
    void deletionAlertDidEnd(int response);
    void fillProfilePopup();

    std::unique_ptr<Ui::AWSCredentialsController> m_ui;
    VocalynePreferenceData& m_preferences;
    QPointer<QWidget> m_parentWindow;
    QPointer<QMessageBox> m_deletionAlert;
};
