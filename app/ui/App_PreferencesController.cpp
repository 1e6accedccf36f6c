/*
 * Shows the application's settings and writes each finished edit back to the shared preference
 * data, saving at once, so there is no step that applies them together. Credentials take a
 * separate path: a sheet collects them, its response code decides what is stored, and the icon and
 * source text are then refreshed. The lexicon commands block on the network, so they run on a
 * thread of their own and hand their result to the window's thread. The list a search finds is
 * kept, and it is what the delete command works on.
 */
#include "app/ui/App_PreferencesController.h"

#include "app/service/CredentialSource.h"
#include "app/service/CredentialStore.h"
#include "app/service/OwnLexicons.h"
#include "app/service/SpeechCache.h"
#include "app/service/SynthesisSettings.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/service/sdk/ClientConfiguration.h"
#include "app/service/sdk/PollyClient.h"
#include "app/ui/AWSCredentialsController.h"
#include "app/ui/ExportOptionsView.h"
#include "framework/data/Numbers.h"
#include "framework/preferences/PreferenceStore.h"
#include "framework/ui/Sheets.h"
#include "framework/ui/WidgetUtilities.h"
#include "ui_App_PreferencesController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// Entry i of the font size pop-up stands for 7 * i + 14 points.
constexpr int fontSizeEntries = 3;
// The value of entry 1, 7 * 1 + 14, used when the pop-up reports an index outside its entries.
constexpr int defaultFontSize = 21;

// Falls back to the style's own symbol when the icon is not among the program's resources, so the
// state is still shown.
QIcon credentialsIconImage(bool valid, const QStyle* style)
{
    const QString resource = valid ? QStringLiteral(":/icons/OKIcon.svg") : QStringLiteral(":/icons/InvalidIcon.svg");
    if (QFile::exists(resource)) {
        QIcon icon(resource);
        noCache(icon);
        return icon;
    }
    return style->standardIcon(valid ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical);
}

// Where the form's field column starts, in `window`'s coordinates.
int fieldColumnStart(const QFormLayout* form, const QWidget* owner, const QWidget* window)
{
    // Takes the leftmost field over all rows. The geometry must be up to date, so the layout has
    // to be activated first. A form without fields leaves the starting maximum as the result.
    int start = std::numeric_limits<int>::max();
    for (int row = 0; row < form->rowCount(); ++row)
        if (const QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole))
            start = std::min(start, owner->mapTo(window, field->geometry().topLeft()).x());
    return start;
}

// Widens the form's labels so that its field column starts at `start`, in `window`'s
// coordinates; the labels keep their alignment in the wider column.
void moveFieldColumn(QFormLayout* form, const QWidget* owner, const QWidget* window, int start)
{
    // Every label gets the widest label's width plus the distance to move. With the fields at 120,
    // a wanted start of 150 and a widest label of 100, each label's minimum becomes 130. Minimum
    // widths can only push the column outward, so the start must not lie before the present one.
    const int shift = start - fieldColumnStart(form, owner, window);
    int width = 0;
    for (int row = 0; row < form->rowCount(); ++row)
        if (const QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole))
            width = std::max(width, label->geometry().width());
    for (int row = 0; row < form->rowCount(); ++row)
        if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole))
            if (auto* label = qobject_cast<QLabel*>(item->widget())) {
                label->setMinimumWidth(width + shift);
                label->setAlignment(form->labelAlignment());
            }
}

} // namespace

// The export view must exist before the preferences are loaded, because loading passes on to it.
App_PreferencesController::App_PreferencesController(VocalynePreferenceData& preferences, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::App_PreferencesController>()), m_preferences(preferences)
{
    m_ui->setupUi(this);
    m_exportOptions = new ExportOptionsView(preferences, this);
    m_ui->windowLayout->addWidget(m_exportOptions);
    removeTitlebarButtons(this, false, false, true);

    connect(m_ui->defaultSoundVolumeField, &QLineEdit::editingFinished, this,
            &App_PreferencesController::defaultSoundVolumeAction);
    // This signal reports only choices made by the user. Setting the index from code, as
    // loadPreferences does, does not send it, so loading never writes the size back.
    connect(m_ui->editorFontSizePopup, &QComboBox::activated, this, &App_PreferencesController::editorFontSizeAction);
    connect(m_ui->credentialsButton, &QPushButton::clicked, this, &App_PreferencesController::setAWSCredentialsAction);
    connect(m_ui->clearSpeechCacheButton, &QPushButton::clicked, this, &App_PreferencesController::clearSpeechCacheAction);
    // Sent when the field loses the focus or Return is pressed, not for each step or digit, so a
    // half-typed number is not saved.
    for (QSpinBox* field : {m_ui->parallelRequestsField, m_ui->standardRequestRateField, m_ui->neuralRequestRateField})
        connect(field, &QSpinBox::editingFinished, this, &App_PreferencesController::serviceCallsAction);
    connect(m_ui->findUnusedLexiconsButton, &QPushButton::clicked, this,
            &App_PreferencesController::findUnusedLexiconsAction);
    connect(m_ui->deleteUnusedLexiconsButton, &QPushButton::clicked, this,
            &App_PreferencesController::deleteUnusedLexiconsAction);
    m_ui->unusedLexiconsLabel->setAccessibleName(tr("Unused pronunciation lexicons"));

    loadPreferences();
    setAWSIconImage();
}

App_PreferencesController::~App_PreferencesController()
{
    // The focused field loses its focus while the widgets are torn down and reports an edit
    // ending: not to this object, which is no longer whole by then.
    disconnect(m_ui->defaultSoundVolumeField, nullptr, this, nullptr);
    for (QSpinBox* field : {m_ui->parallelRequestsField, m_ui->standardRequestRateField, m_ui->neuralRequestRateField})
        disconnect(field, nullptr, this, nullptr);
}

// Created at the first call, with the shared preference data, and not deleted by this code; later
// calls return the same window.
App_PreferencesController* App_PreferencesController::shared()
{
    static App_PreferencesController* controller = new App_PreferencesController(*VocalynePreferenceData::shared());
    return controller;
}

QLineEdit* App_PreferencesController::defaultSoundVolumeField() const
{
    return m_ui->defaultSoundVolumeField;
}

QComboBox* App_PreferencesController::editorFontSizePopup() const
{
    return m_ui->editorFontSizePopup;
}

QLabel* App_PreferencesController::credentialsIcon() const
{
    return m_ui->credentialsIcon;
}

QPushButton* App_PreferencesController::credentialsButton() const
{
    return m_ui->credentialsButton;
}

QLabel* App_PreferencesController::credentialsSourceLabel() const
{
    return m_ui->credentialsSourceLabel;
}

QPushButton* App_PreferencesController::findUnusedLexiconsButton() const
{
    return m_ui->findUnusedLexiconsButton;
}

QPushButton* App_PreferencesController::deleteUnusedLexiconsButton() const
{
    return m_ui->deleteUnusedLexiconsButton;
}

QLabel* App_PreferencesController::unusedLexiconsLabel() const
{
    return m_ui->unusedLexiconsLabel;
}

// The window is shown before the alert, which opens as a sheet on it. Without the alert this only
// brings the window to the front, also when it is already open.
void App_PreferencesController::showPreferencesWindow(bool alert)
{
    show();
    raise();
    activateWindow();
    if (!alert)
        return;
    QApplication::beep();
    m_alert = alertSheet(this, tr("Missing AWS Credentials"),
                         tr("To create speech audio files, you need AWS IAM credentials installed."), tr("Close"),
                         QString(), nullptr);
}

void App_PreferencesController::hidePreferencesWindow()
{
    hide();
}

// Copies the stored values into the fields and saves nothing; the signals connected in the
// constructor are not sent by these setters.
void App_PreferencesController::loadPreferences()
{
    m_ui->defaultSoundVolumeField->setText(defaultSoundValueToString(m_preferences.defaultSoundVolume()));
    const int size = m_preferences.editorFontSize();
    // The reverse of the 7 * index + 14 rule: 14 is entry 0, 21 is entry 1 and any other size, not
    // just 28, shows as entry 2. The stored size stays as it is until the user picks an entry.
    m_ui->editorFontSizePopup->setCurrentIndex(size == 14 ? 0 : size == 21 ? 1 : 2);
    const SynthesisSettings calls = SynthesisSettings::fromPreferences(m_preferences);
    // The fields are whole numbers while the rates are not, so a rate of 7.6 shows as 8.
    m_ui->parallelRequestsField->setValue(calls.parallelRequests);
    m_ui->standardRequestRateField->setValue(qRound(calls.standardRate));
    m_ui->neuralRequestRateField->setValue(qRound(calls.neuralRate));
    if (m_exportOptions)
        m_exportOptions->loadPreferences();
}

// Clamped before it is narrowed to 32 bits, so a huge stored value cannot wrap round: 130 gives
// "100%" and -5 gives "0%".
QString App_PreferencesController::defaultSoundValueToString(qint64 value)
{
    return intToStr(qint32(std::clamp<qint64>(value, 0, 100))) + QLatin1Char('%');
}

// The leading colons pick the free function of the same name; without them this method would call
// itself without end. The stored preferences go first, then the values held in memory return to
// their defaults.
void App_PreferencesController::removeAllPreferences()
{
    ::removeAllPreferences();
    m_preferences.resetDefaultValues();
}

// Asks for the credentials' state afresh, so it has to be called after each change to them. The
// constructor calls it once for the first display, and credentialsSheetEnded calls it after a
// change.
void App_PreferencesController::setAWSIconImage()
{
    m_showsValidCredentials = hasCredentialSource(m_preferences);
    const QString source = credentialSourceName(m_preferences);
    m_ui->credentialsSourceLabel->setText(source);
    m_ui->credentialsSourceLabel->setAccessibleName(tr("AWS credentials in use: %1").arg(source));
    // The label's maximum width sets the size of the picture, so the form decides it.
    const int side = m_ui->credentialsIcon->maximumWidth();
    m_ui->credentialsIcon->setPixmap(credentialsIconImage(m_showsValidCredentials, style()).pixmap(side, side));
    // The icon is the only sign of the state: say it in words to whoever cannot see it.
    const QString state = m_showsValidCredentials ? tr("Valid AWS credentials are installed")
                                                  : tr("No valid AWS credentials are installed");
    m_ui->credentialsIcon->setAccessibleName(state);
    m_ui->credentialsIcon->setToolTip(state);
}

void App_PreferencesController::defaultSoundVolumeAction()
{
    // Leading digits count; a trailing percent sign or anything else after them does not.
    const qint64 volume = std::clamp<qint64>(strToInt(m_ui->defaultSoundVolumeField->text()), 0, 100);
    m_preferences.setDefaultSoundVolume(volume);
    // Writes back what was really stored: after "250" is typed the field reads "100%".
    m_ui->defaultSoundVolumeField->setText(defaultSoundValueToString(volume));
    m_preferences.savePreferences();
}

void App_PreferencesController::editorFontSizeAction(int index)
{
    // Index 2 gives 28 points; -1, which a pop-up without a choice has, gives the default.
    m_preferences.setEditorFontSize(index >= 0 && index < fontSizeEntries ? 7 * index + 14 : defaultFontSize);
    m_preferences.savePreferences();
}

// A quota's burst keeps the service's proportion to its rate (100 to 80, 10 to 8).
void App_PreferencesController::serviceCallsAction()
{
    // The burst is not shown to the user but derived from the rate, and rounded up so that it does
    // not fall below the proportion: a rate of 3 gives 3.75 and so 4. Both bursts are written
    // along with their rates, or the old burst would stay with a new rate.
    const auto burstFor = [](int rate) { return qint64(std::ceil(rate * 1.25)); };
    m_preferences.setParallelRequests(m_ui->parallelRequestsField->value());
    m_preferences.setStandardRequestRate(m_ui->standardRequestRateField->value());
    m_preferences.setStandardRequestBurst(burstFor(m_ui->standardRequestRateField->value()));
    m_preferences.setNeuralRequestRate(m_ui->neuralRequestRateField->value());
    m_preferences.setNeuralRequestBurst(burstFor(m_ui->neuralRequestRateField->value()));
    m_preferences.savePreferences();
}

// Makes a new sheet each time, so nothing typed earlier is left in its fields. Storing it destroys
// a sheet still held from before, such as one that was cancelled.
void App_PreferencesController::setAWSCredentialsAction()
{
    m_awsCredentialsController = std::make_unique<AWSCredentialsController>(this, m_preferences);
    AWSCredentialsController* sheet = m_awsCredentialsController.get();
    connect(sheet, &QDialog::finished, this, [this, sheet](int response) {
        // Only the sheet currently held may act: the handler reads its fields through the member,
        // which by then could hold another sheet or none.
        if (sheet == m_awsCredentialsController.get())
            credentialsSheetEnded(response);
    });
    sheet->beginSheet();
}

// Without a profile and with a secret typed, the key pair is stored first and the choice of
// profile is changed after it. If storing fails, the profile in use is left alone. With a profile,
// or with no secret, nothing is stored and only the choice changes; an empty profile goes back to
// the stored pair.
CredentialsChange App_PreferencesController::setCredentials(const QString& profile, const QString& accessKeyId,
                                                           const QString& secretAccessKey)
{
    if (profile.isEmpty() && !secretAccessKey.trimmed().isEmpty()) {
        const CredentialsChange stored =
            credentialsSheetDidEnd(m_preferences, CredentialsSheetSet, accessKeyId, secretAccessKey);
        if (!stored)
            return stored;
    }
    if (!chooseAwsProfile(m_preferences, profile))
        return {CredentialsChange::NotWritten};
    return {CredentialsChange::Saved};
}

// Set goes through setCredentials because it may concern a profile; the other responses go
// straight to the credential store's function, which works out from the code what to do.
void App_PreferencesController::credentialsSheetEnded(int response)
{
    const AWSCredentialsController& sheet = *m_awsCredentialsController;
    const CredentialsChange change =
        response == CredentialsSheetSet
        ? setCredentials(sheet.chosenProfile(), sheet.accessKeyId(), sheet.secretAccessKey())
        : credentialsSheetDidEnd(m_preferences, response, sheet.accessKeyId(), sheet.secretAccessKey());
    // Nothing changed, so the icon stays as it is. The sheet is kept until the next one replaces
    // it.
    if (change.outcome == CredentialsChange::Unchanged)
        return;
    if (!change) {
        QString reason = change.reason();
        // Turns the reason into a sentence: "access denied" becomes "Access denied." An empty
        // reason is left empty, as it has no first character to read.
        if (!reason.isEmpty())
            reason = reason.at(0).toUpper() + reason.mid(1) + QLatin1Char('.');
        m_alert = alertSheet(this, tr("The AWS Credentials Could Not Be Saved"), reason, tr("OK"), QString(), nullptr);
    }
    // Done after a failure too, since a key pair may have been stored before the choice of profile
    // failed.
    setAWSIconImage();
    // Called from the sheet's own signal: it goes once that has returned.
    m_awsCredentialsController.release()->deleteLater();
}

// The settings' fields and the export group's fields start at one edge.
void App_PreferencesController::showEvent(QShowEvent* event)
{
    // The columns are lined up at the first showing, when the widgets have their real sizes, and
    // once only: the minimum widths set here stay in force afterwards.
    QWidget::showEvent(event);
    if (m_labelsAligned)
        return;
    m_labelsAligned = true;
    // Forces the pending layout now; otherwise the positions measured below could be those from
    // before the window was laid out.
    layout()->activate();
    QFormLayout* exportForm = m_exportOptions->form();
    // The column further to the right wins, because labels can be widened but not narrowed. With
    // starts at 120 and 150 both forms end at 150, and the second one does not move.
    const int start = std::max(fieldColumnStart(m_ui->settingsLayout, this, this),
                               fieldColumnStart(exportForm, m_exportOptions, this));
    moveFieldColumn(m_ui->settingsLayout, this, this, start);
    moveFieldColumn(exportForm, m_exportOptions, this, start);
}

void App_PreferencesController::closeEvent(QCloseEvent* event)
{
    // An edit in progress in the volume field ends (and is saved) before the window goes.
    if (QWidget* focus = focusWidget())
        focus->clearFocus();
    QWidget::closeEvent(event);
}

// Success is silent. A missing cache object and a cache that could not be emptied both end in the
// alert, with different explanations.
void App_PreferencesController::clearSpeechCacheAction()
{
    const std::shared_ptr<SpeechCache> cache = SpeechCache::shared();
    if (cache && cache->clear())
        return;
    QApplication::beep();
    alertSheet(this, QStringLiteral("The speech cache could not be cleared."),
               cache ? QStringLiteral("Some of what it keeps in %1 could not be removed.").arg(cache->folder())
                     : QStringLiteral("There is no folder for it."),
               QStringLiteral("OK"), QString(), {});
}

// Built anew for each task, so a change made in the credentials sheet takes effect at the next
// search. The credentials and the client configuration come from the same choice, which keeps a
// profile's keys and its settings together.
std::shared_ptr<PollyClient> App_PreferencesController::lexiconClient() const
{
    const CredentialsProviderChain::Choice choice = credentialsChoice(m_preferences);
    return std::make_shared<PollyClient>(sharedCredentialsProvider(choice),
                                         ClientConfiguration::fromEnvironment(choice.profile));
}

// The work runs outside the window's thread, so it must not touch widgets or members; it gets what
// it needs by value and returns a result. With both buttons off no second task can be started from
// them until the first has ended.
void App_PreferencesController::runLexiconTask(std::function<LexiconTaskResult(PollyClient&)> work)
{
    // The keyboard stays in the section while its buttons are off: on the text that tells
    // the outcome.
    if (focusWidget() == m_ui->findUnusedLexiconsButton || focusWidget() == m_ui->deleteUnusedLexiconsButton)
        m_ui->unusedLexiconsLabel->setFocus();
    m_ui->findUnusedLexiconsButton->setEnabled(false);
    m_ui->deleteUnusedLexiconsButton->setEnabled(false);
    m_ui->unusedLexiconsLabel->setText(tr("Asking the service\u2026"));
    // The calls block; the answer comes back through the application object, which outlives
    // this window's thread work.
    std::thread([client = lexiconClient(), work = std::move(work), window = QPointer(this)] {
        const LexiconTaskResult result = work(*client);
        // Queued to the application's thread, where the window is also destroyed. Testing the weak
        // pointer there means that the window cannot disappear between the test and the call; if
        // it is already gone, the result is dropped.
        QMetaObject::invokeMethod(qApp, [window, result] {
            if (window)
                window->lexiconTaskEnded(result);
        });
    }).detach();
}

// Replaces the kept list with the result's, so the Delete button is on only directly after a
// search that found something.
void App_PreferencesController::lexiconTaskEnded(const LexiconTaskResult& result)
{
    m_unusedLexicons = result.unused;
    m_ui->unusedLexiconsLabel->setText(result.message);
    m_ui->findUnusedLexiconsButton->setEnabled(true);
    m_ui->deleteUnusedLexiconsButton->setEnabled(!m_unusedLexicons.isEmpty());
    // Then on what comes next: deleting what was found, or another search.
    if (focusWidget() == m_ui->unusedLexiconsLabel)
        (m_unusedLexicons.isEmpty() ? m_ui->findUnusedLexiconsButton : m_ui->deleteUnusedLexiconsButton)->setFocus();
    // Sent last, so that a receiver finds the texts, buttons and focus already updated.
    emit lexiconTaskFinished();
}

void App_PreferencesController::findUnusedLexiconsAction()
{
    // The names are collected here, before the thread starts, because the open documents belong to
    // the window's thread. Without a callback the list is empty.
    const QStringList inUse = m_lexiconsInUse ? m_lexiconsInUse() : QStringList();
    runLexiconTask([inUse](PollyClient& client) {
        const PollyOutcome<QStringList> found = OwnLexicons::unused(client, inUse);
        // A failed listing returns no names, which keeps the Delete button off: nothing can be
        // deleted on the strength of an incomplete answer.
        if (!found.isSuccess())
            return LexiconTaskResult{tr("The lexicons could not be listed (%1: %2).")
                                         .arg(found.error->code, found.error->message),
                                     {}};
        const QStringList& names = *found.result;
        if (names.isEmpty())
            return LexiconTaskResult{tr("Every lexicon Vocalyne put into your account is in use."), {}};
        const QString count = names.size() == 1 ? tr("1 lexicon") : tr("%1 lexicons").arg(names.size());
        return LexiconTaskResult{tr("%1 that Vocalyne put into your account no open script uses: %2.")
                                     .arg(count, names.join(QStringLiteral(", "))),
                                 names};
    });
}

// Deletes exactly the names the last search found and showed, without searching again. Each
// outcome, failure included, returns an empty list, so another search is needed before anything
// more can be deleted.
void App_PreferencesController::deleteUnusedLexiconsAction()
{
    // A copy, because the thread works with the names while the member stays with the window.
    const QStringList names = m_unusedLexicons;
    if (names.isEmpty())
        return;
    runLexiconTask([names](PollyClient& client) {
        if (const std::optional<PollyError> error = OwnLexicons::remove(client, names))
            return LexiconTaskResult{tr("Not every lexicon could be deleted (%1: %2).").arg(error->code, error->message),
                                     {}};
        return LexiconTaskResult{names.size() == 1 ? tr("1 unused lexicon deleted.")
                                                   : tr("%1 unused lexicons deleted.").arg(names.size()),
                                 {}};
    });
}
