#include "app/service/CredentialStore.h"
#include "app/service/InstallationKey.h"
#include "app/service/SynthesisSettings.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/ui/App_PreferencesController.h"
#include "app/ui/AWSCredentialsController.h"
#include "framework/preferences/PreferenceStore.h"

#include "app/service/SpeechCache.h"
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/PollyClient.h"
#include "app/speech/lexicon/PronunciationLexicon.h"
#include "tests/integration/PollyLocalProcess.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

// How a row ends its edit of a field of the window.
using EditEnd = std::function<void(App_PreferencesController*, QLineEdit*)>;
// What a row changes in the credentials sheet.
using SheetChange = std::function<void(AWSCredentialsController*)>;
// Opens the window a row's control is in and returns it.
using WindowOpening = std::function<QWidget*()>;

namespace {

const QByteArray testKeys = "VGVzdEtleTE=,S2V5VHdvISE="; // "TestKey1", "KeyTwo!!"
const QString storedId = "AKIAIOSFODNN7EXAMPLE";

// What the preference file on disk holds under `key`.
QString onDisk(const QString& key)
{
    return QSettings(preferenceFilePath(), QSettings::IniFormat).value(key).toString();
}

// The alert open on `window`, if any.
QMessageBox* openAlert(QWidget* window)
{
    for (QMessageBox* alert : window->findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly)) {
        if (alert->isVisible())
            return alert;
    }
    return nullptr;
}

QStringList buttonTitles(QMessageBox* alert)
{
    QStringList titles;
    for (QAbstractButton* button : alert->buttons())
        titles << button->text();
    return titles;
}

void clickAlertButton(QMessageBox* alert, const QString& title)
{
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == title) {
            QTest::mouseClick(button, Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return;
        }
    }
    QFAIL(qPrintable("no button " + title));
}

void replaceText(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// No file may grow while it lives, for root too: the soft limit alone, so it can be lifted.
class UnwritableFiles {
public:
    UnwritableFiles()
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, m_saved.rlim_max};
        m_active = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~UnwritableFiles()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace

class TestPreferencesWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void volumeField_data();
    void volumeField();
    void fontSizeShown_data();
    void fontSizeShown();
    void fontSizeChosen();
    void launchWithoutCredentials();
    void setNeedsBothFields_data();
    void setNeedsBothFields();
    void setStoresCredentials();
    void sheetShowsStoredIdNeverSecret();
    void escapeCancels();
    void deletionCancelledKeepsCredentials();
    void deletionConfirmedDropsThem();
    void unsavedChangeShowsAlert_data();
    void unsavedChangeShowsAlert();
    void accessibleNames_data();
    void accessibleNames();
    void comboBoxesNamedByTheirLabels_data();
    void comboBoxesNamedByTheirLabels();
    void secretIsNeverRead();
    void clearSpeechCache();
    void serviceCalls();
    void exportOptions();
    void fieldsStartAtOneEdge();
    void exportTargetShown_data();
    void exportTargetShown();
    void profileChosenInSheet();
    void unusedLexiconsDeleted();

private:
    // The preferences window, shown, over this test's preferences.
    App_PreferencesController* openWindow();
    // The credentials sheet, opened with the window's button.
    AWSCredentialsController* openSheet();
    // Opens the deletion alert over stored credentials, checks it and answers it.
    void answerDeletionAlert(const QString& answer, QPointer<AWSCredentialsController>& sheet);
    // The accessibility tables: the window a row's control is in, its object name and the name
    // a screen reader gives it.
    void accessibleNameColumns();
    WindowOpening preferencesWindow()
    {
        return [this]() -> QWidget* { return openWindow(); };
    }
    WindowOpening credentialsSheet()
    {
        return [this]() -> QWidget* {
            openWindow();
            return openSheet();
        };
    }
    // The accessible interface of the row's control; null when it is not found.
    QAccessibleInterface* accessibleOfRow();

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<VocalynePreferenceData> m_preferences;
    std::unique_ptr<App_PreferencesController> m_window;
};

void TestPreferencesWindow::initTestCase()
{
    qputenv("VOCALYNE_CREDENTIAL_KEYS", testKeys);
}

void TestPreferencesWindow::init()
{
    closePreferenceStore();
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_home->filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", m_home->filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", m_home->filePath("cache").toUtf8());
    // The shared AWS files are this test's own, and the environment names no credentials.
    qputenv("AWS_CONFIG_FILE", m_home->filePath("aws-config").toUtf8());
    qputenv("AWS_SHARED_CREDENTIALS_FILE", m_home->filePath("aws-credentials").toUtf8());
    for (const char* name : {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_PROFILE"})
        qunsetenv(name);
    startInstallationKey();
    m_preferences = std::make_unique<VocalynePreferenceData>();
}

void TestPreferencesWindow::cleanup()
{
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_preferences.reset();
    closePreferenceStore();
}

App_PreferencesController* TestPreferencesWindow::openWindow()
{
    m_window = std::make_unique<App_PreferencesController>(*m_preferences);
    m_window->showPreferencesWindow(false);
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("the preferences window did not become active");
    return m_window.get();
}

AWSCredentialsController* TestPreferencesWindow::openSheet()
{
    QTest::mouseClick(m_window->credentialsButton(), Qt::LeftButton);
    AWSCredentialsController* sheet = m_window->awsCredentialsController();
    if (sheet && !QTest::qWaitForWindowExposed(sheet))
        qWarning("the credentials sheet is not shown");
    return sheet;
}

void TestPreferencesWindow::volumeField_data()
{
    const EditEnd pressReturn = [](App_PreferencesController*, QLineEdit* field) {
        QTest::keyClick(field, Qt::Key_Return);
    };
    const EditEnd closeWindow = [](App_PreferencesController* window, QLineEdit*) { window->close(); };
    QTest::addColumn<QString>("typed");
    QTest::addColumn<EditEnd>("end");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("stored");

    QTest::newRow("above 100") << "150" << pressReturn << "100%" << 100;
    QTest::newRow("below 0") << "-5" << pressReturn << "0%" << 0;
    QTest::newRow("percent sign ignored") << "40%" << pressReturn << "40%" << 40;
    QTest::newRow("leading digits only") << " 7 5" << pressReturn << "7%" << 7;
    QTest::newRow("no number") << "loud" << pressReturn << "0%" << 0;
    QTest::newRow("closing the window ends the edit") << "33" << closeWindow << "33%" << 33;
}

void TestPreferencesWindow::volumeField()
{
    QFETCH(QString, typed);
    QFETCH(EditEnd, end);
    QFETCH(QString, shown);
    QFETCH(int, stored);

    App_PreferencesController* window = openWindow();
    QLineEdit* field = window->defaultSoundVolumeField();
    QCOMPARE(field->text(), QString("50%"));

    field->setFocus();
    replaceText(field, typed);
    end(window, field);

    QCOMPARE(field->text(), shown);
    QCOMPARE(m_preferences->defaultSoundVolume(), qint64(stored));
    QCOMPARE(onDisk("defaultSoundVolume"), QString::number(stored));
}

void TestPreferencesWindow::fontSizeShown_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("index");
    QTest::newRow("14") << 14 << 0;
    QTest::newRow("21") << 21 << 1;
    QTest::newRow("28") << 28 << 2;
    QTest::newRow("0: the third entry") << 0 << 2;
    QTest::newRow("12: the third entry") << 12 << 2;
}

void TestPreferencesWindow::fontSizeShown()
{
    QFETCH(int, stored);
    QFETCH(int, index);
    m_preferences->setEditorFontSize(stored);
    QCOMPARE(openWindow()->editorFontSizePopup()->currentIndex(), index);
}

void TestPreferencesWindow::fontSizeChosen()
{
    QComboBox* popup = openWindow()->editorFontSizePopup();
    QCOMPARE(popup->count(), 3);
    popup->setFocus();
    QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(m_preferences->editorFontSize(), 28);
    QCOMPARE(onDisk("editorFontSize"), QString("28"));
    QTest::keyClick(popup, Qt::Key_Up);
    QTest::keyClick(popup, Qt::Key_Up);
    QCOMPARE(m_preferences->editorFontSize(), 14);
    QCOMPARE(onDisk("editorFontSize"), QString("14"));
}

// At a start without valid credentials; the beep cannot be heard here, the alert can be seen.
void TestPreferencesWindow::launchWithoutCredentials()
{
    m_window = std::make_unique<App_PreferencesController>(*m_preferences);
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_window->showsValidCredentials());
    m_window->showPreferencesWindow(true);
    QVERIFY(m_window->isVisible());
    QMessageBox* alert = openAlert(m_window.get());
    QVERIFY(alert);
    QCOMPARE(alert->windowModality(), Qt::WindowModal);
    QCOMPARE(alert->text(), QString("Missing AWS Credentials"));
    QCOMPARE(alert->informativeText(), QString("To create speech audio files, you need AWS IAM credentials installed."));
    QCOMPARE(buttonTitles(alert), QStringList{"Close"});
    clickAlertButton(alert, "Close");
    QVERIFY(!openAlert(m_window.get()));
    QVERIFY(m_window->isVisible());

    m_window->hidePreferencesWindow();
    m_window->showPreferencesWindow(false); // the Preferences command: no alert
    QVERIFY(!openAlert(m_window.get()));
}

void TestPreferencesWindow::setNeedsBothFields_data()
{
    QTest::addColumn<QString>("accessKeyId");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("nothing") << "" << "" << false;
    QTest::newRow("ID only") << storedId << "" << false;
    QTest::newRow("secret only") << "" << "wJalrXUtnFEMI" << false;
    QTest::newRow("blank secret") << storedId << "   " << false;
    QTest::newRow("blank ID") << " \t" << "wJalrXUtnFEMI" << false;
    QTest::newRow("both") << storedId << "wJalrXUtnFEMI" << true;
    QTest::newRow("both, padded") << " " + storedId + " " << " wJalrXUtnFEMI " << true;
}

void TestPreferencesWindow::setNeedsBothFields()
{
    QFETCH(QString, accessKeyId);
    QFETCH(QString, secret);
    QFETCH(bool, enabled);

    openWindow();
    AWSCredentialsController* sheet = openSheet();
    QVERIFY(sheet);
    QVERIFY(!sheet->setButton()->isEnabled());
    QVERIFY(!sheet->deleteButton()->isEnabled()); // nothing stored
    QTest::keyClicks(sheet->accessIDField(), accessKeyId);
    QTest::keyClicks(sheet->secretAccessKeyField(), secret);
    QCOMPARE(sheet->setButton()->isEnabled(), enabled);

    // Return presses Set only when Set may be pressed.
    QTest::keyClick(sheet->secretAccessKeyField(), Qt::Key_Return);
    QCOMPARE(sheet->isVisible(), !enabled);
    QCOMPARE(m_preferences->hasCredentials(), enabled);
}

void TestPreferencesWindow::setStoresCredentials()
{
    App_PreferencesController* window = openWindow();
    AWSCredentialsController* sheet = openSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->parentWindow(), window);
    QTest::keyClicks(sheet->accessIDField(), "  " + storedId + " ");
    QTest::keyClicks(sheet->secretAccessKeyField(), "wJalrXUtnFEMI/K7MDENG ");
    QTest::mouseClick(sheet->setButton(), Qt::LeftButton);

    QVERIFY(!window->awsCredentialsController()); // dropped once ended
    QVERIFY(m_preferences->hasCredentials());
    const std::optional<StoredCredentials> stored = validStoredCredentials(*m_preferences);
    QCOMPARE(stored->accessKeyId, storedId);
    QCOMPARE(stored->secretAccessKey, QString("wJalrXUtnFEMI/K7MDENG"));
    QCOMPARE(onDisk("autoResizingParameters"), m_preferences->autoResizingParameters());
    QVERIFY(window->showsValidCredentials());
    QVERIFY(!openAlert(window));
}

void TestPreferencesWindow::sheetShowsStoredIdNeverSecret()
{
    QVERIFY(storeCredentials(*m_preferences, storedId, "wJalrXUtnFEMI"));
    QVERIFY(openWindow()->showsValidCredentials());
    AWSCredentialsController* sheet = openSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->accessIDField()->text(), storedId);
    QVERIFY(sheet->secretAccessKeyField()->text().isEmpty());
    QCOMPARE(sheet->secretAccessKeyField()->echoMode(), QLineEdit::Password);
    QVERIFY(sheet->deleteButton()->isEnabled());
    QVERIFY(!sheet->setButton()->isEnabled());
}

void TestPreferencesWindow::escapeCancels()
{
    QVERIFY(storeCredentials(*m_preferences, storedId, "wJalrXUtnFEMI"));
    const QString before = onDisk("autoResizingParameters");
    openWindow();
    AWSCredentialsController* sheet = openSheet();
    QVERIFY(sheet);
    replaceText(sheet->accessIDField(), "AKIAOTHER");
    QTest::keyClicks(sheet->secretAccessKeyField(), "other");
    QTest::keyClick(sheet->secretAccessKeyField(), Qt::Key_Escape);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(onDisk("autoResizingParameters"), before);
    QCOMPARE(validStoredCredentials(*m_preferences)->accessKeyId, storedId);
    QVERIFY(!openAlert(m_window.get()));
}

void TestPreferencesWindow::answerDeletionAlert(const QString& answer, QPointer<AWSCredentialsController>& sheet)
{
    QVERIFY(storeCredentials(*m_preferences, storedId, "wJalrXUtnFEMI"));
    openWindow();
    sheet = openSheet();
    QVERIFY(sheet);

    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    QMessageBox* alert = openAlert(sheet);
    QVERIFY(alert);
    QCOMPARE(sheet->deletionAlert(), alert);
    QCOMPARE(alert->windowModality(), Qt::WindowModal);
    QCOMPARE(alert->text(), QString("Delete AWS Credentials"));
    QCOMPARE(alert->informativeText(), QString("Are you sure you want to delete your AWS credentials from Vocalyne?"));
    QCOMPARE(buttonTitles(alert), (QStringList{"Cancel", "Delete"}));
    clickAlertButton(alert, answer);
    QVERIFY(!sheet || !openAlert(sheet));
}

// Cancel: the sheet and the credentials stay.
void TestPreferencesWindow::deletionCancelledKeepsCredentials()
{
    QPointer<AWSCredentialsController> sheet;
    answerDeletionAlert("Cancel", sheet);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_preferences->hasCredentials(), true);
    QCOMPARE(m_window->showsValidCredentials(), true);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->accessIDField()->text(), storedId);
}

// Delete: the alert and the sheet close, and the credentials go.
void TestPreferencesWindow::deletionConfirmedDropsThem()
{
    QPointer<AWSCredentialsController> sheet;
    answerDeletionAlert("Delete", sheet);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_preferences->hasCredentials(), false);
    QCOMPARE(m_window->showsValidCredentials(), false);
    QVERIFY(sheet.isNull()); // ended and dropped
    QVERIFY(!m_window->awsCredentialsController());
    QCOMPARE(onDisk("autoResizingParameters"), QString(""));
}

void TestPreferencesWindow::unsavedChangeShowsAlert_data()
{
    QTest::addColumn<SheetChange>("change");
    QTest::newRow("set") << SheetChange([](AWSCredentialsController* sheet) {
        replaceText(sheet->accessIDField(), "AKIAOTHER");
        QTest::keyClicks(sheet->secretAccessKeyField(), "other");
        UnwritableFiles unwritable;
        QVERIFY(unwritable.active());
        QTest::mouseClick(sheet->setButton(), Qt::LeftButton);
    });
    QTest::newRow("delete") << SheetChange([](AWSCredentialsController* sheet) {
        QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
        QMessageBox* confirmation = openAlert(sheet);
        QVERIFY(confirmation);
        UnwritableFiles unwritable;
        QVERIFY(unwritable.active());
        clickAlertButton(confirmation, "Delete");
    });
}

// When the preference file cannot be written the user is told, and nothing changes.
void TestPreferencesWindow::unsavedChangeShowsAlert()
{
    QFETCH(SheetChange, change);
    QVERIFY(storeCredentials(*m_preferences, storedId, "wJalrXUtnFEMI"));
    const QString before = m_preferences->autoResizingParameters();
    App_PreferencesController* window = openWindow();
    AWSCredentialsController* sheet = openSheet();
    QVERIFY(sheet);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The preferences could not be written"));
    change(sheet);
    if (QTest::currentTestFailed())
        return;

    QMessageBox* alert = openAlert(window);
    QVERIFY(alert);
    QCOMPARE(alert->text(), QString("The AWS Credentials Could Not Be Saved"));
    QCOMPARE(alert->informativeText(),
             QString("The preferences could not be written to %1.").arg(preferenceFilePath()));
    QCOMPARE(buttonTitles(alert), QStringList{"OK"});
    QVERIFY(window->showsValidCredentials());
    QCOMPARE(m_preferences->autoResizingParameters(), before);
    QCOMPARE(validStoredCredentials(*m_preferences)->accessKeyId, storedId);
    clickAlertButton(alert, "OK");
    QVERIFY(!openAlert(window));
}

void TestPreferencesWindow::accessibleNameColumns()
{
    QTest::addColumn<WindowOpening>("window");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
}

QAccessibleInterface* TestPreferencesWindow::accessibleOfRow()
{
    QFETCH(WindowOpening, window);
    QFETCH(QString, object);
    QWidget* root = window();
    QWidget* widget = root ? root->findChild<QWidget*>(object) : nullptr;
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

void TestPreferencesWindow::accessibleNames_data()
{
    const WindowOpening preferences = preferencesWindow();
    const WindowOpening sheet = credentialsSheet();
    accessibleNameColumns();
    QTest::addColumn<int>("role");

    QTest::newRow("volume") << preferences << "defaultSoundVolumeField" << "Volume" << int(QAccessible::EditableText);
    QTest::newRow("credentials button") << preferences << "credentialsButton" << "AWS Credentials..."
                                        << int(QAccessible::Button);
    QTest::newRow("credentials state") << preferences << "credentialsIcon" << "No valid AWS credentials are installed"
                                       << int(QAccessible::Graphic);
    QTest::newRow("access key ID") << sheet << "accessIDField" << "Access Key ID" << int(QAccessible::EditableText);
    QTest::newRow("secret") << sheet << "secretAccessKeyField" << "Secret Access Key" << int(QAccessible::EditableText);
    QTest::newRow("set") << sheet << "setButton" << "Set" << int(QAccessible::Button);
    QTest::newRow("source in use") << preferences << "credentialsSourceLabel" << "AWS credentials in use: None"
                                   << int(QAccessible::StaticText);
    QTest::newRow("delete") << sheet << "deleteButton" << "Delete" << int(QAccessible::Button);
    QTest::newRow("cancel") << sheet << "cancelButton" << "Cancel" << int(QAccessible::Button);
    QTest::newRow("clear speech cache") << preferences << "clearSpeechCacheButton" << "Clear Speech Cache"
                                        << int(QAccessible::Button);
    QTest::newRow("requests at once") << preferences << "parallelRequestsField" << "Requests at Once"
                                      << int(QAccessible::SpinBox);
    QTest::newRow("standard calls") << preferences << "standardRequestRateField" << "Standard Calls a Second"
                                    << int(QAccessible::SpinBox);
    QTest::newRow("neural calls") << preferences << "neuralRequestRateField" << "Neural Calls a Second"
                                  << int(QAccessible::SpinBox);
    QTest::newRow("find lexicons") << preferences << "findUnusedLexiconsButton" << "Find Unused Lexicons"
                                   << int(QAccessible::Button);
    QTest::newRow("delete lexicons") << preferences << "deleteUnusedLexiconsButton" << "Delete Unused Lexicons"
                                     << int(QAccessible::Button);
    QTest::newRow("unused lexicons") << preferences << "unusedLexiconsLabel" << "Unused pronunciation lexicons"
                                     << int(QAccessible::StaticText);
    QTest::newRow("normalize") << preferences << "normalizeLoudnessCheckBox" << "Normalize loudness"
                               << int(QAccessible::CheckBox);
    QTest::newRow("custom target") << preferences << "customLoudnessTargetField" << "Custom Loudness Target"
                                   << int(QAccessible::SpinBox);
    QTest::newRow("true peak") << preferences << "truePeakCeilingField" << "True-Peak Ceiling"
                               << int(QAccessible::SpinBox);
    QTest::newRow("quality") << preferences << "exportQualityField" << "Export Quality" << int(QAccessible::SpinBox);
    QTest::newRow("artist") << preferences << "exportArtistField" << "Artist" << int(QAccessible::EditableText);
}

// Every control can be found by its own name, as a screen reader announces it.
void TestPreferencesWindow::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(int, role);
    QAccessibleInterface* accessible = accessibleOfRow();
    QVERIFY(accessible);
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

void TestPreferencesWindow::comboBoxesNamedByTheirLabels_data()
{
    accessibleNameColumns();
    QTest::newRow("font size") << preferencesWindow() << "editorFontSizePopup" << "Font Size";
    QTest::newRow("profile") << credentialsSheet() << "profilePopup" << "AWS Profile";
    QTest::newRow("target") << preferencesWindow() << "loudnessTargetPopup" << "Loudness Target";
}

// On Linux a closed combo box is named by its current item; the label that labels it names it
// (a group box around it is a label too).
void TestPreferencesWindow::comboBoxesNamedByTheirLabels()
{
    QFETCH(QString, name);
    QAccessibleInterface* accessible = accessibleOfRow();
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ComboBox);
    QStringList labels;
    for (const auto& [label, relation] : accessible->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    QVERIFY2(labels.contains(name + ":"), qPrintable(labels.join(", ")));
}

// A screen reader reads the secret's length at most, never the secret.
void TestPreferencesWindow::secretIsNeverRead()
{
    openWindow();
    AWSCredentialsController* sheet = openSheet();
    QVERIFY(sheet);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(sheet->secretAccessKeyField());
    QVERIFY(accessible);
    QTest::keyClicks(sheet->secretAccessKeyField(), "wJalrXUtnFEMI");
    QVERIFY(accessible->state().passwordEdit);
    QVERIFY(!accessible->text(QAccessible::Value).contains("wJalr"));
}

// The button empties the speech cache the builds use.
void TestPreferencesWindow::clearSpeechCache()
{
    const std::shared_ptr<SpeechCache> cache = SpeechCache::shared();
    QVERIFY(cache && cache->isUsable());
    SynthesizeSpeechRequest request;
    request.text = QStringLiteral("<speak>kept</speak>");
    QVERIFY(cache->store(request, "answer"));
    QCOMPARE(cache->usage().entries, qint64(1));
    App_PreferencesController* window = openWindow();
    QTest::mouseClick(window->findChild<QPushButton*>("clearSpeechCacheButton"), Qt::LeftButton);
    QCOMPARE(cache->usage().entries, qint64(0));
    QVERIFY(!cache->lookup(request));
    QVERIFY(!openAlert(window));
}

// The fields show the defaults; what is typed is stored when the field is left, each quota's
// burst kept in the service's proportion.
void TestPreferencesWindow::serviceCalls()
{
    App_PreferencesController* window = openWindow();
    auto* requests = window->findChild<QSpinBox*>("parallelRequestsField");
    auto* standard = window->findChild<QSpinBox*>("standardRequestRateField");
    auto* neural = window->findChild<QSpinBox*>("neuralRequestRateField");
    QCOMPARE(requests->value(), 4);
    QCOMPARE(standard->value(), 80);
    QCOMPARE(neural->value(), 8);
    auto type = [](QSpinBox* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    };
    type(requests, "12");
    type(standard, "200");
    type(neural, "16");
    const SynthesisSettings stored = SynthesisSettings::fromPreferences(VocalynePreferenceData());
    QCOMPARE(stored.parallelRequests, 12);
    QCOMPARE(stored.standardRate, 200.0);
    QCOMPARE(stored.standardBurst, 250.0);
    QCOMPARE(stored.neuralRate, 16.0);
    QCOMPARE(stored.neuralBurst, 20.0);
}

// The export options, set from the keyboard alone: each is saved at once, and the loudness
// fields take part only while normalising is on.
// The export group's fields line up with the settings' fields above it.
void TestPreferencesWindow::fieldsStartAtOneEdge()
{
    App_PreferencesController* window = openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto left = [window](const QWidget* field) { return field->mapTo(window, QPoint(0, 0)).x(); };
    const int edge = left(window->defaultSoundVolumeField());
    QTRY_COMPARE(left(window->findChild<QSpinBox*>("exportQualityField")), edge);
    QCOMPARE(left(window->findChild<QLineEdit*>("exportArtistField")), edge);
    QCOMPARE(left(window->editorFontSizePopup()), edge);
}

void TestPreferencesWindow::exportOptions()
{
    App_PreferencesController* window = openWindow();
    auto* normalize = window->findChild<QCheckBox*>("normalizeLoudnessCheckBox");
    auto* target = window->findChild<QComboBox*>("loudnessTargetPopup");
    auto* custom = window->findChild<QDoubleSpinBox*>("customLoudnessTargetField");
    auto* truePeak = window->findChild<QDoubleSpinBox*>("truePeakCeilingField");
    auto* quality = window->findChild<QSpinBox*>("exportQualityField");
    auto* artist = window->findChild<QLineEdit*>("exportArtistField");
    QVERIFY(normalize && target && custom && truePeak && quality && artist);
    QVERIFY(!normalize->isChecked());
    QVERIFY(!target->isEnabled() && !truePeak->isEnabled());
    QVERIFY(custom->isHidden());
    QCOMPARE(target->currentIndex(), 0);
    QCOMPARE(quality->value(), 50);

    normalize->setFocus();
    QTest::keyClick(normalize, Qt::Key_Space);
    QVERIFY(VocalynePreferenceData().exportNormalizeLoudness());
    QVERIFY(target->isEnabled() && truePeak->isEnabled());

    target->setFocus();
    QTest::keyClick(target, Qt::Key_Down);
    QTest::keyClick(target, Qt::Key_Down);
    QCOMPARE(m_preferences->exportLoudnessTarget(), -23.0);
    QVERIFY(custom->isHidden());
    QTest::keyClick(target, Qt::Key_Down);
    QVERIFY(!custom->isHidden() && custom->isEnabled());
    auto type = [](QAbstractSpinBox* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    };
    type(custom, "-14.5");
    type(truePeak, "-2");
    type(quality, "80");
    artist->setFocus();
    QTest::keyClicks(artist, " Ada Lovelace ");
    QTest::keyClick(artist, Qt::Key_Return);

    const VocalynePreferenceData stored;
    QVERIFY(stored.exportNormalizeLoudness());
    QCOMPARE(stored.exportLoudnessTarget(), -14.5);
    QCOMPARE(stored.exportTruePeakCeiling(), -2.0);
    QCOMPARE(stored.exportQuality(), 0.8);
    QCOMPARE(stored.exportArtist(), QString("Ada Lovelace"));

    QTest::keyClick(normalize, Qt::Key_Space); // off again: the target is kept for next time
    QVERIFY(!VocalynePreferenceData().exportNormalizeLoudness());
    QVERIFY(!target->isEnabled() && !custom->isEnabled());
    QCOMPARE(VocalynePreferenceData().exportLoudnessTarget(), -14.5);
}

// A stored target shows as its preset, or as "Custom" with its value.
void TestPreferencesWindow::exportTargetShown_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<int>("index");
    QTest::newRow("podcast") << -16.0 << 0;
    QTest::newRow("mono podcast") << -19.0 << 1;
    QTest::newRow("EBU R128") << -23.0 << 2;
    QTest::newRow("own value") << -20.5 << 3;
}

void TestPreferencesWindow::exportTargetShown()
{
    QFETCH(double, stored);
    QFETCH(int, index);
    m_preferences->setExportNormalizeLoudness(true);
    m_preferences->setExportLoudnessTarget(stored);
    App_PreferencesController* window = openWindow();
    QCOMPARE(window->findChild<QComboBox*>("loudnessTargetPopup")->currentIndex(), index);
    auto* custom = window->findChild<QDoubleSpinBox*>("customLoudnessTargetField");
    QCOMPARE(custom->value(), stored);
    QCOMPARE(custom->isHidden(), index != 3);
}

// A profile of the shared AWS files chosen in the sheet is saved, announced and shown as the
// source in use; going back to a key pair entered in the sheet stores it and drops the profile.
void TestPreferencesWindow::profileChosenInSheet()
{
    QFile config(m_home->filePath("aws-config"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[profile dev]\nsso_session = corp\nsso_account_id = 123456789012\nsso_role_name = W\n"
                 "[sso-session corp]\nsso_region = eu-west-1\nsso_start_url = https://corp.awsapps.com/start\n");
    config.close();
    QFile credentials(m_home->filePath("aws-credentials"));
    QVERIFY(credentials.open(QIODevice::WriteOnly));
    credentials.write("[default]\naws_access_key_id = AKIDDEFAULT\naws_secret_access_key = s\n");
    credentials.close();

    App_PreferencesController* window = openWindow();
    QCOMPARE(window->credentialsSourceLabel()->text(), "Profile default"); // what the AWS tools would use
    QVERIFY(window->showsValidCredentials());
    AWSCredentialsController* sheet = openSheet();
    QVERIFY(sheet);
    QComboBox* profiles = sheet->profilePopup();
    QCOMPARE(profiles->count(), 3);
    QCOMPARE(profiles->itemText(1), "default");
    QCOMPARE(profiles->itemText(2), "dev");
    QCOMPARE(sheet->chosenProfile(), QString());
    QVERIFY(!sheet->setButton()->isEnabled());

    QSignalSpy changed(m_preferences.get(), &VocalynePreferenceData::credentialsChanged);
    profiles->setCurrentIndex(2);
    QVERIFY(!sheet->accessIDField()->isEnabled());
    QVERIFY(sheet->setButton()->isEnabled());
    QTest::mouseClick(sheet->setButton(), Qt::LeftButton);
    QCOMPARE(m_preferences->awsProfile(), "dev");
    QCOMPARE(onDisk("awsProfile"), "dev");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(window->credentialsSourceLabel()->text(), "Profile dev (single sign-on)");
    QCOMPARE(window->credentialsSourceLabel()->accessibleName(), "AWS credentials in use: Profile dev (single sign-on)");

    sheet = openSheet();
    QCOMPARE(sheet->chosenProfile(), "dev");
    sheet->profilePopup()->setCurrentIndex(0);
    QVERIFY(!sheet->setButton()->isEnabled()); // no pair stored, none entered
    QTest::keyClicks(sheet->accessIDField(), storedId);
    QTest::keyClicks(sheet->secretAccessKeyField(), "wJalrXUtnFEMI");
    QTest::mouseClick(sheet->setButton(), Qt::LeftButton);
    QCOMPARE(m_preferences->awsProfile(), QString());
    QCOMPARE(validStoredCredentials(*m_preferences)->accessKeyId, storedId);
    QCOMPARE(window->credentialsSourceLabel()->text(), "Stored key " + storedId.left(4) + "…" + storedId.right(4));
    QVERIFY(changed.size() >= 2);
}

// With the keyboard alone: the app's lexicons that no open script uses are found and
// deleted at the service; the one in use and a lexicon of the user's own stay.
void TestPreferencesWindow::unusedLexiconsDeleted()
{
    PollyLocalProcess polly;
    QVERIFY2(polly.start(), qPrintable(polly.errorText()));
    qputenv("AWS_ENDPOINT_URL_POLLY", polly.endpoint().toEncoded());
    qputenv("AWS_REGION", "us-east-1");
    qputenv("AWS_ACCESS_KEY_ID", polly.accessKeyId());
    qputenv("AWS_SECRET_ACCESS_KEY", polly.secretAccessKey());
    ClientConfiguration configuration;
    configuration.region = QStringLiteral("us-east-1");
    configuration.endpoint = polly.endpoint();
    PollyClient account(std::make_shared<const AwsCredentials>(polly.accessKeyId(), polly.secretAccessKey()),
                        configuration);
    QStringList names;
    for (const char* word : {"one", "two", "three"}) {
        PronunciationLexicon lexicon;
        lexicon.setEntries({LexiconEntry::withAlias(word, "said")});
        const QByteArray pls = lexicon.toPls(QStringLiteral("en-US"));
        names << PronunciationLexicon::serviceName(pls);
        QVERIFY(account.putLexicon(names.last(), QString::fromUtf8(pls)).isSuccess());
    }
    const QString pls = QString::fromUtf8(PronunciationLexicon().toPls(QStringLiteral("en-US")));
    QVERIFY(account.putLexicon(QStringLiteral("MyOwnNames"), pls).isSuccess());

    App_PreferencesController* window = openWindow();
    window->setLexiconsInUse([&names] { return QStringList{names[1]}; });
    QSignalSpy finished(window, &App_PreferencesController::lexiconTaskFinished);
    window->findUnusedLexiconsButton()->setFocus();
    QTest::keyClick(window->findUnusedLexiconsButton(), Qt::Key_Space);
    QVERIFY(finished.wait(20000));
    QStringList unused{names[0], names[2]};
    unused.sort();
    QStringList found = window->unusedLexicons();
    found.sort();
    QCOMPARE(found, unused);
    QVERIFY(window->unusedLexiconsLabel()->text().contains(names[0]));
    QVERIFY(window->deleteUnusedLexiconsButton()->isEnabled());

    // The keyboard is on the next step: deleting what was found, then searching again.
    QCOMPARE(QApplication::focusWidget(), window->deleteUnusedLexiconsButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(finished.wait(20000));
    QVERIFY(window->unusedLexiconsLabel()->text().contains("2 unused lexicons deleted"));
    QVERIFY(!window->deleteUnusedLexiconsButton()->isEnabled());
    QCOMPARE(QApplication::focusWidget(), window->findUnusedLexiconsButton());

    const auto left = account.listLexicons();
    QVERIFY(left.isSuccess());
    QStringList kept;
    for (const LexiconDescription& lexicon : left.result->lexicons)
        kept << lexicon.name;
    kept.sort();
    QStringList expected{names[1], QStringLiteral("MyOwnNames")};
    expected.sort();
    QCOMPARE(kept, expected);
    for (const char* name : {"AWS_ENDPOINT_URL_POLLY", "AWS_REGION"})
        qunsetenv(name);
}

QTEST_MAIN(TestPreferencesWindow)
#include "test_preferences_window.moc"
