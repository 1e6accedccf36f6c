/*
 * Runs the sheet in which the user picks a shared AWS profile, enters a key pair or asks to delete
 * the stored one. The constructor fills the popup and fields from the preferences, and each edit
 * after that goes through updateButtonStates(), which decides which buttons work. The code here
 * saves and deletes nothing itself: it closes with a result code for set, cancel or delete, and
 * the accessors give the caller what was chosen or typed.
 */
#include "app/ui/AWSCredentialsController.h"

#include "app/service/CredentialStore.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/service/sdk/SharedConfigFiles.h"
#include "framework/data/StringUtilities.h"
#include "framework/ui/Sheets.h"
#include "ui_AWSCredentialsController.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>

AWSCredentialsController::AWSCredentialsController(QWidget* parentWindow, VocalynePreferenceData& preferences)
    : QDialog(parentWindow), m_ui(std::make_unique<Ui::AWSCredentialsController>()), m_preferences(preferences),
      m_parentWindow(parentWindow)
{
    m_ui->setupUi(this);
    setWindowModality(Qt::WindowModal);

    // Comes before the connections, so that filling the popup does not run updateButtonStates for
    // each change.
    fillProfilePopup();
    connect(m_ui->profilePopup, &QComboBox::currentIndexChanged, this, &AWSCredentialsController::updateButtonStates);
    connect(m_ui->accessIDField, &QLineEdit::textChanged, this, &AWSCredentialsController::updateButtonStates);
    connect(m_ui->secretAccessKeyField, &QLineEdit::textChanged, this,
            &AWSCredentialsController::updateButtonStates);
    connect(m_ui->setButton, &QPushButton::clicked, this, &AWSCredentialsController::setButtonAction);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &AWSCredentialsController::cancelButtonAction);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &AWSCredentialsController::deleteButtonAction);

    updateButtonStates();
    const std::optional<StoredCredentials> stored = validStoredCredentials(m_preferences);
    m_ui->accessIDField->setText(stored ? stored->accessKeyId : QString());
    // The stored secret is not shown, only its access key ID. Replacing the pair therefore means
    // typing the secret again.
    m_ui->secretAccessKeyField->clear();
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the ui_ header
// included above supplies that.
AWSCredentialsController::~AWSCredentialsController() = default;

void AWSCredentialsController::fillProfilePopup()
{
    m_ui->profilePopup->addItem(tr("None: the key pair below"), QString());
    QStringList profiles = SharedConfigFiles::load().profileNames();
    const QString chosen = m_preferences.awsProfile();
    for (const QString& profile : std::as_const(profiles))
        m_ui->profilePopup->addItem(profile, profile);
    // A chosen profile that has gone from the config files stays in the list, so that opening the
    // sheet does not quietly switch the user to the key pair.
    if (!chosen.isEmpty() && !profiles.contains(chosen))
        m_ui->profilePopup->addItem(tr("%1 (not found)").arg(chosen), chosen);
    // findData returns -1 when nothing matches, and max turns that into the first item, the key
    // pair.
    m_ui->profilePopup->setCurrentIndex(std::max(0, m_ui->profilePopup->findData(chosen)));
}

// Reads the item's data and not its label, so the "(not found)" note never becomes part of the
// name. Empty means the key pair is to be used.
QString AWSCredentialsController::chosenProfile() const
{
    return m_ui->profilePopup->currentData().toString();
}

QComboBox* AWSCredentialsController::profilePopup() const
{
    return m_ui->profilePopup;
}

void AWSCredentialsController::beginSheet()
{
    // Returns at once; the result code arrives later through the dialog's finished signal.
    open();
}

QString AWSCredentialsController::accessKeyId() const
{
    return m_ui->accessIDField->text();
}

QString AWSCredentialsController::secretAccessKey() const
{
    return m_ui->secretAccessKeyField->text();
}

QLineEdit* AWSCredentialsController::accessIDField() const
{
    return m_ui->accessIDField;
}

QLineEdit* AWSCredentialsController::secretAccessKeyField() const
{
    return m_ui->secretAccessKeyField;
}

QPushButton* AWSCredentialsController::setButton() const
{
    return m_ui->setButton;
}

QPushButton* AWSCredentialsController::deleteButton() const
{
    return m_ui->deleteButton;
}

QPushButton* AWSCredentialsController::cancelButton() const
{
    return m_ui->cancelButton;
}

void AWSCredentialsController::updateButtonStates()
{
    const bool profile = !chosenProfile().isEmpty();
    m_ui->accessIDField->setEnabled(!profile);
    m_ui->secretAccessKeyField->setEnabled(!profile);
    const bool pairEntered = !trimWhiteSpace(accessKeyId()).isEmpty() && !trimWhiteSpace(secretAccessKey()).isEmpty();
    // Lets a user who has a profile set go back to the stored pair: with "None" selected and the
    // secret left blank, the Set button works without retyping the secret.
    const bool backToStoredPair = trimWhiteSpace(secretAccessKey()).isEmpty() && !m_preferences.awsProfile().isEmpty()
        && m_preferences.hasCredentials();
    m_ui->setButton->setEnabled(profile || pairEntered || backToStoredPair);
    m_ui->deleteButton->setEnabled(m_preferences.hasCredentials());
}

void AWSCredentialsController::setButtonAction()
{
    done(CredentialsSheetSet);
}

void AWSCredentialsController::cancelButtonAction()
{
    done(CredentialsSheetCancel);
}

void AWSCredentialsController::deleteButtonAction()
{
    QApplication::beep();
    // The button order matters: Cancel is first and Delete second, which is why
    // deletionAlertDidEnd tests for the second button. The sheet stays open behind the alert.
    m_deletionAlert = alertSheet(this, tr("Delete AWS Credentials"),
                                 tr("Are you sure you want to delete your AWS credentials from Vocalyne?"),
                                 tr("Cancel"), tr("Delete"),
                                 [this](int response) { deletionAlertDidEnd(response); });
}

void AWSCredentialsController::deletionAlertDidEnd(int response)
{
    // The alert has closed itself by now.
    if (response == AlertSecondButtonReturn)
        done(CredentialsSheetDelete);
}
