#include "app/service/CredentialKeys.h"
#include "app/service/CredentialStore.h"
#include "app/service/InstallationKey.h"
#include "app/service/VocalynePreferenceData.h"
#include "framework/data/Base64.h"
#include "framework/data/Compression.h"
#include "framework/data/DataEncryption.h"
#include "framework/preferences/PreferenceStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/resource.h>

namespace {

const QByteArray testKeys = "VGVzdEtleTE=,S2V5VHdvISE="; // "TestKey1", "KeyTwo!!"

// Stands in for a document window: counts the credential changes it is told about and
// remembers what a new service proxy would be made with.
class Window : public QObject {
    Q_OBJECT
public:
    explicit Window(VocalynePreferenceData& preferences) : preferences_(preferences)
    {
        connect(&preferences, &VocalynePreferenceData::credentialsChanged, this, &Window::credentialsChanged);
    }
    int changes = 0;
    std::optional<StoredCredentials> proxyCredentials;

public slots:
    void credentialsChanged()
    {
        ++changes;
        proxyCredentials = validStoredCredentials(preferences_);
    }

private:
    VocalynePreferenceData& preferences_;
};

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The plain record inside a stored text, taken apart by hand.
QByteArray recordOf(const QString& stored)
{
    const std::optional<QByteArray> encrypted = decodeBase64ToData(stored);
    if (!encrypted)
        return {};
    const std::optional<QByteArray> outer = decWithKey(*encrypted, "TestKey1");
    const std::optional<QByteArray> blob = outer ? decWithKey(*outer, "KeyTwo!!") : std::nullopt;
    if (!blob || blob->size() <= 976)
        return {};
    return zlibDecompressed(blob->mid(287, blob->size() - 976), 1 << 20).value_or(QByteArray());
}

// A decrypted blob: the zlib stream wrapped in `before` and `after` bytes.
QByteArray blobAround(const QByteArray& stream, qsizetype before = 287, qsizetype after = 689)
{
    return QByteArray(before, '\x5a') + stream + QByteArray(after, '\xa5');
}

QByteArray record(quint64 a, quint64 s, quint64 k, const QByteArray& body)
{
    QByteArray bytes(24, '\0');
    qToLittleEndian(a, bytes.data());
    qToLittleEndian(s, bytes.data() + 8);
    qToLittleEndian(k, bytes.data() + 16);
    return bytes + body;
}

} // namespace

class TestCredentials : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void missingKeysStoreNothing();
    void desKnownAnswers_data();
    void desKnownAnswers();
    void desRefusesDamagedInput_data();
    void desRefusesDamagedInput();
    void fillerAlphabet();
    void keyFileIsCreatedAndRead();
    void unusableKeyFileIsReplaced_data();
    void unusableKeyFileIsReplaced();
    void credentialKeysFromConfiguration();
    void credentialKeyTexts_data();
    void credentialKeyTexts();
    void storedTextRoundTrip_data();
    void storedTextRoundTrip();
    void independentlyWrittenTextValidates();
    void whiteSpaceTrimmedAroundNotInside();
    void twoStoresDifferAndDecodeTheSame();
    void anotherInstallationDoesNotValidate();
    void storeNotifiesWindows();
    void deleteEmptiesSavesAndNotifies();
    void cancelChangesNothing();
    void unsavedChangeIsTakenBack_data();
    void unsavedChangeIsTakenBack();
    void damagedStoredText_data();
    void damagedStoredText();
    void damagedBlob_data();
    void damagedBlob();
    void noDataFolder();

private:
    std::unique_ptr<QTemporaryDir> home_;
};

void TestCredentials::initTestCase()
{
    qputenv("VOCALYNE_CREDENTIAL_KEYS", testKeys);
}

void TestCredentials::init()
{
    closePreferenceStore();
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", home_->filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home_->filePath("data").toUtf8());
    startInstallationKey();
}

void TestCredentials::cleanup()
{
    closePreferenceStore();
    qputenv("VOCALYNE_CREDENTIAL_KEYS", testKeys);
}

// Runs first: the configuration problem is logged once per process.
void TestCredentials::missingKeysStoreNothing()
{
    VocalynePreferenceData preferences;
    QVERIFY(storeCredentials(preferences, "AKIAIOSFODNN7EXAMPLE", "secret"));
    const QString stored = preferences.autoResizingParameters();
    Window window(preferences);

    qputenv("VOCALYNE_CREDENTIAL_KEYS", "VGVzdEtleTE="); // only one key
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Stored credentials cannot be read or written: "));
    QVERIFY(!storeCredentials(preferences, "AKIAOTHER", "other"));
    QVERIFY(!credentialsSheetDidEnd(preferences, CredentialsSheetSet, "AKIAOTHER", "other"));
    QVERIFY(!preferences.hasCredentials());
    QCOMPARE(preferences.autoResizingParameters(), stored);
    QCOMPARE(window.changes, 0);

    qputenv("VOCALYNE_CREDENTIAL_KEYS", testKeys);
    QVERIFY(preferences.hasCredentials());
}

void TestCredentials::desKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("encrypted");
    QTest::newRow("8-byte key") << QByteArray("credentials") << "Vocalyne"
                                << fromHex("a85606e3859fb9963fd438a1ed030065");
    QTest::newRow("longer key: first 8 bytes") << QByteArray("credentials") << "VocalyneExtra"
                                               << fromHex("a85606e3859fb9963fd438a1ed030065");
    QTest::newRow("short key, zero padded; empty input") << QByteArray() << "abcde" << fromHex("a3d2237b27645206");
    QTest::newRow("whole block gets a padding block") << QByteArray("12345678") << "abcde"
                                                     << fromHex("aea71d09d7dab3c3d05c1b4e52a3d3ca");
}

void TestCredentials::desKnownAnswers()
{
    QFETCH(QByteArray, plain);
    QFETCH(QString, key);
    QFETCH(QByteArray, encrypted);
    QCOMPARE(encWithKey(plain, key), std::optional<QByteArray>(encrypted));
    QCOMPARE(decWithKey(encrypted, key), std::optional<QByteArray>(plain));
}

void TestCredentials::desRefusesDamagedInput_data()
{
    QTest::addColumn<QByteArray>("encrypted");
    QTest::addColumn<QString>("key");
    QTest::newRow("wrong key") << fromHex("a85606e3859fb9963fd438a1ed030065") << "Vocalynf";
    QTest::newRow("not whole blocks") << fromHex("a85606e3859fb9963fd438a1ed0300") << "Vocalyne";
    QTest::newRow("empty") << QByteArray() << "Vocalyne";
}

void TestCredentials::desRefusesDamagedInput()
{
    QFETCH(QByteArray, encrypted);
    QFETCH(QString, key);
    QCOMPARE(decWithKey(encrypted, key), std::nullopt);
}

void TestCredentials::fillerAlphabet()
{
    const QString& alphabet = ::fillerAlphabet();
    QCOMPARE(alphabet.size(), 88);
    QCOMPARE(QSet<QChar>(alphabet.begin(), alphabet.end()).size(), 88);
    for (qsizetype i = 0; i < 88; ++i) {
        const QChar c = alphabet.at(i);
        QVERIFY(c.unicode() > 32 && c.unicode() < 127);
        if (i < 26)
            QVERIFY(c.isPunct() || c.isSymbol());
        else if (i < 52)
            QCOMPARE(c, QChar(char16_t('a' + (i - 26))));
        else if (i < 78)
            QCOMPARE(c, QChar(char16_t('A' + (i - 52))));
        else
            QCOMPARE(c, QChar(char16_t('0' + (i - 78))));
    }
}

void TestCredentials::keyFileIsCreatedAndRead()
{
    // init() found no key file and made one.
    const QString path = installationKeyFilePath();
    QCOMPARE(path, home_->filePath("data") + "/" + QCoreApplication::applicationName() + "/data/data.dkw");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QCOMPARE(content.size(), 3000);
    for (char c : content)
        QVERIFY(::fillerAlphabet().contains(QLatin1Char(c)));
    QCOMPARE(QFileInfo(file).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(installationKey(), QString::fromLatin1(content.left(30)));
    QCOMPARE(readInstallationKey(), std::optional<QString>(installationKey()));

    // The next start-up keeps the same key; a new file makes a new one.
    const QString key = installationKey();
    startInstallationKey();
    QCOMPARE(installationKey(), key);
    createInstallationKeyFile();
    QVERIFY(installationKey() != key);
    QCOMPARE(readInstallationKey(), std::optional<QString>(installationKey()));
}

void TestCredentials::unusableKeyFileIsReplaced_data()
{
    QTest::addColumn<std::optional<QByteArray>>("content"); // none: the file is removed
    QTest::newRow("29 characters") << std::optional(QByteArray(29, 'k'));
    QTest::newRow("not UTF-8") << std::optional(QByteArray(40, 'k').append("\xff"));
    QTest::newRow("missing") << std::optional<QByteArray>();
}

void TestCredentials::unusableKeyFileIsReplaced()
{
    QFETCH(std::optional<QByteArray>, content);
    QFile file(installationKeyFilePath());
    if (content) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(*content);
        file.close();
    } else {
        QVERIFY(file.remove());
    }
    QCOMPARE(readInstallationKey(), std::nullopt);
    startInstallationKey();
    QCOMPARE(installationKey().size(), 30);
    QCOMPARE(QFileInfo(file).size(), 3000);
}

void TestCredentials::credentialKeysFromConfiguration()
{
    qunsetenv("VOCALYNE_CREDENTIAL_KEYS");
    QSettings installed(qEnvironmentVariable("VOCALYNE_SOURCE_DIR") + "/app/resources/config/vocalyne.conf",
                        QSettings::IniFormat);
    const std::optional<CredentialKeys> keys = credentialKeys();
    QVERIFY(keys);
    QCOMPARE(keys->outer, decodeBase64ToString(installed.value("credentials/outerKey").toString()));
    QCOMPARE(keys->inner, decodeBase64ToString(installed.value("credentials/innerKey").toString()));
    QCOMPARE(keys->outer.toUtf8().size(), 8);
    QVERIFY(keys->outer != keys->inner);

    // What one configuration stores, another cannot read.
    VocalynePreferenceData preferences;
    QVERIFY(storeCredentials(preferences, "AKIAIOSFODNN7EXAMPLE", "secret"));
    QVERIFY(preferences.hasCredentials());
    qputenv("VOCALYNE_CREDENTIAL_KEYS", "T3RoZXIjMDE=,T3RoZXIjMDI=");
    QVERIFY(!preferences.hasCredentials());
    QCOMPARE(decodeCredentials(preferences.autoResizingParameters()).accessKeyId, QString(""));
}

void TestCredentials::credentialKeyTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("8 bytes") << "VGVzdEtleTE=" << "TestKey1";
    QTest::newRow("7 bytes") << "YWJjZGVmZw==" << "abcdefg";
    QTest::newRow("surrounding spaces") << " VGVzdEtleTE= " << "TestKey1";
    QTest::newRow("9 bytes") << "TmluZUJ5dGVz" << QString();
    QTest::newRow("8 characters") << "YWJjZA==" << QString();
    QTest::newRow("not Base64") << "VGVzdEtle*E=" << QString();
    QTest::newRow("empty") << "" << QString();
}

void TestCredentials::credentialKeyTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    const std::optional<QString> decoded = decodeCredentialKey(text);
    QCOMPARE(decoded.value_or(QString()), key);
}

void TestCredentials::storedTextRoundTrip_data()
{
    QTest::addColumn<QString>("accessKeyId");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<int>("groups");
    QTest::newRow("20 and 40 characters") << "AKIAIOSFODNN7EXAMPLE" << "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
                                          << 40;
    QTest::newRow("shorter than the key") << "AKIA" << "s3cr+t/" << 30;
    QTest::newRow("non-ASCII") << "AKIAÄ" << "sécret" << 30;
    QTest::newRow("empty") << "" << "" << 30;
}

void TestCredentials::storedTextRoundTrip()
{
    QFETCH(QString, accessKeyId);
    QFETCH(QString, secret);
    QFETCH(int, groups);
    VocalynePreferenceData preferences;
    QVERIFY(storeCredentials(preferences, accessKeyId, secret));
    const QString stored = preferences.autoResizingParameters();

    const DecodedCredentials decoded = decodeCredentials(stored);
    QCOMPARE(decoded.accessKeyId, accessKeyId);
    QCOMPARE(decoded.secretAccessKey, secret);
    QCOMPARE(decoded.installationKey, installationKey());
    QVERIFY(preferences.hasCredentials());

    // The record: three little-endian lengths, then the groups of four.
    const QByteArray plain = recordOf(stored);
    QCOMPARE(qFromLittleEndian<quint64>(plain.constData()), quint64(accessKeyId.size()));
    QCOMPARE(qFromLittleEndian<quint64>(plain.constData() + 8), quint64(secret.size()));
    QCOMPARE(qFromLittleEndian<quint64>(plain.constData() + 16), quint64(30));
    const QString body = QString::fromUtf8(plain.mid(24));
    QCOMPARE(body.size(), groups * 4);
    for (int i = 0; i < groups; ++i) {
        if (i < accessKeyId.size())
            QCOMPARE(body.at(4 * i), accessKeyId.at(i));
        else
            QVERIFY(::fillerAlphabet().contains(body.at(4 * i)));
        if (i < secret.size())
            QCOMPARE(body.at(4 * i + 1), secret.at(i));
        if (i < 30)
            QCOMPARE(body.at(4 * i + 2), installationKey().at(i));
        QVERIFY(::fillerAlphabet().contains(body.at(4 * i + 3)));
    }

    // Saved with the preferences.
    closePreferenceStore();
    QCOMPARE(getUserDefault("autoResizingParameters"), stored);
}

// Written by tests/fixtures/credentials/make_stored_text.py with Python's zlib and openssl.
void TestCredentials::independentlyWrittenTextValidates()
{
    QFile fixture(qEnvironmentVariable("VOCALYNE_FIXTURES") + "/credentials/stored-text.txt");
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    VocalynePreferenceData preferences;
    preferences.setAutoResizingParameters(QString::fromLatin1(fixture.readAll()));
    const DecodedCredentials decoded = decodeCredentials(preferences.autoResizingParameters());
    QCOMPARE(decoded.accessKeyId, QString("AKIAIOSFODNN7EXAMPLE"));
    QCOMPARE(decoded.secretAccessKey, QString("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"));
    QCOMPARE(decoded.installationKey, QString("ujzde8gx#d6ncf10epf91d!ho#d!#z"));
    QVERIFY(!preferences.hasCredentials());

    // Valid once the key file of this installation starts with that key.
    QFile keyFile(installationKeyFilePath());
    QVERIFY(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyFile.write("ujzde8gx#d6ncf10epf91d!ho#d!#z" + QByteArray(2970, 'q'));
    keyFile.close();
    startInstallationKey();
    QVERIFY(preferences.hasCredentials());
    QCOMPARE(validStoredCredentials(preferences)->secretAccessKey, decoded.secretAccessKey);
}

void TestCredentials::whiteSpaceTrimmedAroundNotInside()
{
    VocalynePreferenceData preferences;
    QVERIFY(credentialsSheetDidEnd(preferences, CredentialsSheetSet, " \tAKIA EXAMPLE\n", "\r\nsecret  key \u2003"));
    const DecodedCredentials decoded = decodeCredentials(preferences.autoResizingParameters());
    QCOMPARE(decoded.accessKeyId, QString("AKIA EXAMPLE"));
    QCOMPARE(decoded.secretAccessKey, QString("secret  key"));
    QCOMPARE(qFromLittleEndian<quint64>(recordOf(preferences.autoResizingParameters()).constData()), quint64(12));
}

void TestCredentials::twoStoresDifferAndDecodeTheSame()
{
    VocalynePreferenceData preferences;
    QVERIFY(storeCredentials(preferences, "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG"));
    const QString first = preferences.autoResizingParameters();
    QVERIFY(storeCredentials(preferences, "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG"));
    const QString second = preferences.autoResizingParameters();
    QVERIFY(first != second);
    QCOMPARE(decodeCredentials(first).secretAccessKey, QString("wJalrXUtnFEMI/K7MDENG"));
    QCOMPARE(decodeCredentials(second).secretAccessKey, QString("wJalrXUtnFEMI/K7MDENG"));
    QCOMPARE(decodeCredentials(first).installationKey, decodeCredentials(second).installationKey);
    QVERIFY(!first.contains("wJalr"));
}

void TestCredentials::anotherInstallationDoesNotValidate()
{
    VocalynePreferenceData preferences;
    QVERIFY(storeCredentials(preferences, "AKIAIOSFODNN7EXAMPLE", "secret"));
    const QString stored = preferences.autoResizingParameters();

    // The same stored text on another machine: its own key file.
    QTemporaryDir elsewhere;
    qputenv("XDG_DATA_HOME", elsewhere.path().toUtf8());
    startInstallationKey();
    const DecodedCredentials decoded = decodeCredentials(stored);
    QCOMPARE(decoded.accessKeyId, QString("AKIAIOSFODNN7EXAMPLE"));
    QVERIFY(decoded.installationKey != installationKey());
    QVERIFY(!preferences.hasCredentials());
    QCOMPARE(validStoredCredentials(preferences), std::nullopt);
}

void TestCredentials::storeNotifiesWindows()
{
    VocalynePreferenceData preferences;
    Window first(preferences);
    Window second(preferences);
    QVERIFY(storeCredentials(preferences, "AKIAIOSFODNN7EXAMPLE", "secret"));
    QCOMPARE(first.changes, 1);
    QCOMPARE(second.changes, 1);
    QVERIFY(second.proxyCredentials);
    QCOMPARE(second.proxyCredentials->accessKeyId, QString("AKIAIOSFODNN7EXAMPLE"));
    QCOMPARE(second.proxyCredentials->secretAccessKey, QString("secret"));
}

void TestCredentials::deleteEmptiesSavesAndNotifies()
{
    VocalynePreferenceData preferences;
    QVERIFY(storeCredentials(preferences, "AKIAIOSFODNN7EXAMPLE", "secret"));
    Window window(preferences);
    QVERIFY(credentialsSheetDidEnd(preferences, CredentialsSheetDelete, "ignored", "ignored"));
    QCOMPARE(preferences.autoResizingParameters(), QString(""));
    QVERIFY(!preferences.hasCredentials());
    QCOMPARE(window.changes, 1);
    QCOMPARE(window.proxyCredentials, std::nullopt);

    closePreferenceStore();
    QVERIFY(hasUserDefault("autoResizingParameters"));
    QCOMPARE(getUserDefault("autoResizingParameters"), QString(""));
}

void TestCredentials::unsavedChangeIsTakenBack_data()
{
    QTest::addColumn<int>("response");
    QTest::newRow("set") << int(CredentialsSheetSet);
    QTest::newRow("delete") << int(CredentialsSheetDelete);
}

// When the preference file cannot be written, what the process holds stays what the disk
// holds, nobody is told of a change, and the caller learns why.
void TestCredentials::unsavedChangeIsTakenBack()
{
    QFETCH(int, response);
    VocalynePreferenceData preferences;
    QVERIFY(storeCredentials(preferences, "AKIAIOSFODNN7EXAMPLE", "secret"));
    const QString stored = preferences.autoResizingParameters();
    Window window(preferences);

    // No file may grow, for root too; the soft limit alone, so it can be lifted again.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const rlimit none{0, saved.rlim_max};
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &none) == 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The preferences could not be written"));
    const CredentialsChange change = credentialsSheetDidEnd(preferences, response, "AKIAOTHER", "other");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!change);
    QCOMPARE(change.outcome, CredentialsChange::NotWritten);
    QVERIFY(change.reason().contains(preferenceFilePath()));
    QCOMPARE(preferences.autoResizingParameters(), stored);
    QCOMPARE(window.changes, 0);
    // Once the file can be written again, so is the next change.
    QVERIFY(storeCredentials(preferences, "AKIANEXT", "next"));
    QCOMPARE(window.changes, 1);
    const QString next = preferences.autoResizingParameters();
    closePreferenceStore();
    QCOMPARE(getUserDefault("autoResizingParameters"), next);
}

void TestCredentials::cancelChangesNothing()
{
    VocalynePreferenceData preferences;
    QVERIFY(storeCredentials(preferences, "AKIAIOSFODNN7EXAMPLE", "secret"));
    const QString stored = preferences.autoResizingParameters();
    preferences.setEditorFontSize(28); // changed in memory, not saved
    Window window(preferences);

    QVERIFY(!credentialsSheetDidEnd(preferences, CredentialsSheetCancel, "AKIAOTHER", "other"));
    QCOMPARE(preferences.autoResizingParameters(), stored);
    QCOMPARE(window.changes, 0);
    QCOMPARE(getUserDefault("editorFontSize"), QString("21")); // nothing was saved
}

void TestCredentials::damagedStoredText_data()
{
    VocalynePreferenceData preferences;
    storeCredentials(preferences, "AKIAIOSFODNN7EXAMPLE", "secret");
    const QString good = preferences.autoResizingParameters();

    QTest::addColumn<QString>("stored");
    QTest::newRow("white space only") << " \n\t";
    QTest::newRow("not Base64") << QString(good).replace(10, 1, "*");
    QTest::newRow("cut short") << good.left(good.size() - 8);
    QTest::newRow("random whole blocks") << encodeBase64WithData(QByteArray(1024, '\x42'));
    QTest::newRow("one key only") << encodeBase64WithData(*encWithKey(QByteArray(1200, '\x01'), "TestKey1"));
    QTest::newRow("non-ASCII") << "Ä" + good;
}

void TestCredentials::damagedStoredText()
{
    QFETCH(QString, stored);
    const DecodedCredentials decoded = decodeCredentials(stored);
    QCOMPARE(decoded.accessKeyId, QString(""));
    QCOMPARE(decoded.secretAccessKey, QString(""));
    QCOMPARE(decoded.installationKey, QString(""));
    VocalynePreferenceData preferences;
    preferences.setAutoResizingParameters(stored);
    QVERIFY(!preferences.hasCredentials());
}

void TestCredentials::damagedBlob_data()
{
    const QByteArray body = QByteArray("AsK!BeY#").repeated(30);
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QString>("accessKeyId");
    QTest::newRow("intact") << blobAround(zlibCompressed(record(2, 2, 30, body))) << "AB";
    QTest::newRow("lengths beyond the body") << blobAround(zlibCompressed(record(99, 2, 999, body)))
                                             << QString("AB").repeated(30);
    QTest::newRow("shorter than its wrapping") << QByteArray(975, '\0') << "";
    QTest::newRow("nothing between the wrapping") << blobAround(QByteArray()) << "";
    QTest::newRow("body not whole groups") << blobAround(zlibCompressed(record(2, 2, 30, body + "x"))) << "";
    QTest::newRow("record without lengths") << blobAround(zlibCompressed(QByteArray(23, '\0'))) << "";
    QTest::newRow("body not UTF-8") << blobAround(zlibCompressed(record(2, 2, 30, "\xff\xfe\xfd\xfc"))) << "";
    QTest::newRow("stream cut") << blobAround(zlibCompressed(record(2, 2, 30, body)).chopped(1)) << "";
    QTest::newRow("wrapping one byte short") << blobAround(zlibCompressed(record(2, 2, 30, body)), 286) << "";
}

void TestCredentials::damagedBlob()
{
    QFETCH(QByteArray, blob);
    QFETCH(QString, accessKeyId);
    QCOMPARE(decodeCredentialBlob(blob).accessKeyId, accessKeyId);
}

void TestCredentials::noDataFolder()
{
    // The data home is a file, so no "data" folder can be made under it.
    QFile blocker(home_->filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", blocker.fileName().toUtf8());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No folder for the installation key"));
    startInstallationKey();
    QCOMPARE(installationKey(), QString(""));

    VocalynePreferenceData preferences;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No folder for the installation key"));
    QVERIFY(storeCredentials(preferences, "AKIAIOSFODNN7EXAMPLE", "secret"));
    QCOMPARE(decodeCredentials(preferences.autoResizingParameters()).installationKey, QString(""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No folder for the installation key"));
    QVERIFY(!preferences.hasCredentials());
}

QTEST_GUILESS_MAIN(TestCredentials)
#include "test_credentials.moc"
