/*
 * Checks preferences from the text in the store up to the typed values the program uses. The free
 * functions read and write texts by key, an item ties one QObject property to one key, and
 * VocalynePreferenceData and SynthesisSettings build on these. The store is shared by the whole
 * process and finds its file through XDG_CONFIG_HOME, so it has to be closed before that variable
 * changes; init does this for each test. Setters change only the memory of the process until
 * savePreferences, while seeding by an item reaches the file by itself. To prove that something is
 * on disk, a test calls restartFromDisk and reads again.
 */
#include "app/service/SynthesisSettings.h"
#include "app/service/VocalynePreferenceData.h"
#include "framework/preferences/PreferenceBOOLItem.h"
#include "framework/preferences/PreferenceColorItem.h"
#include "framework/preferences/PreferenceData.h"
#include "framework/preferences/PreferenceDataItem.h"
#include "framework/preferences/PreferenceDoubleItem.h"
#include "framework/preferences/PreferenceFloatItem.h"
#include "framework/preferences/PreferenceIntegerItem.h"
#include "framework/preferences/PreferenceManager.h"
#include "framework/preferences/PreferenceStore.h"
#include "framework/preferences/PreferenceStringItem.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// One property of each type a preference item handles.
class Sample : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool flag MEMBER flag NOTIFY changed)
    Q_PROPERTY(QString text MEMBER text NOTIFY changed)
    Q_PROPERTY(qint64 count MEMBER count NOTIFY changed)
    Q_PROPERTY(float ratio MEMBER ratio NOTIFY changed)
    Q_PROPERTY(double amount MEMBER amount NOTIFY changed)
    Q_PROPERTY(QColor colour MEMBER colour NOTIFY changed)
    Q_PROPERTY(QByteArray bytes MEMBER bytes NOTIFY changed)
public:
    bool flag = true;
    QString text = QStringLiteral("plain");
    qint64 count = -7;
    float ratio = 0.5f;
    double amount = 2.25;
    QColor colour = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1.0f);
    // The UTF-8 bytes of "bätes", so this value has a text form; bytes that are not valid UTF-8
    // have none.
    QByteArray bytes = QByteArray("b\xc3\xa4tes");
signals:
    // One signal serves all the properties. A MEMBER property with NOTIFY emits it when
    // setProperty changes the value.
    void changed();
};

// The constructor of an item does the work: it reads the stored text into the property or, if
// there is none, seeds the store from the property. Callers may therefore drop the result at once.
// Names not matched here, such as bytes, get the data item.
std::unique_ptr<PreferenceItem> makeItem(const QString& property, QObject* target)
{
    if (property == QLatin1String("flag"))
        return std::make_unique<PreferenceBOOLItem>(target, property);
    if (property == QLatin1String("text"))
        return std::make_unique<PreferenceStringItem>(target, property);
    if (property == QLatin1String("count"))
        return std::make_unique<PreferenceIntegerItem>(target, property);
    if (property == QLatin1String("ratio"))
        return std::make_unique<PreferenceFloatItem>(target, property);
    if (property == QLatin1String("amount"))
        return std::make_unique<PreferenceDoubleItem>(target, property);
    if (property == QLatin1String("colour"))
        return std::make_unique<PreferenceColorItem>(target, property);
    return std::make_unique<PreferenceDataItem>(target, property);
}

// Takes ownership of the items and keeps them alive, since an item can only write later changes
// while it exists.
class KeepingManager : public PreferenceManager {
public:
    void addPreferenceItem(std::unique_ptr<PreferenceItem> item) override { items.push_back(std::move(item)); }
    std::vector<std::unique_ptr<PreferenceItem>> items;
};

class KeptSample : public PreferenceData {
    Q_OBJECT
    Q_PROPERTY(qint64 count MEMBER count NOTIFY changed)
public:
    explicit KeptSample(PreferenceManager* manager)
    {
        // The manager has to be in place before the items are made, or nothing would keep them.
        // Calling initPreferences from this constructor, not from a base class, lets it reach the
        // override below, and count already holds 3 by then, which becomes the seeded value.
        installManager(manager);
        initPreferences();
    }
    void installPreferenceItems() override { addNSIntegerWithName(QStringLiteral("count")); }
    qint64 count = 3;
signals:
    void changed();
};

// Closes the store and opens a copy of its file from another folder, so that what is read
// next comes from the disk and not from anything the process still holds.
void restartFromDisk(QTemporaryDir& home)
{
    // Closing comes first, so the next access has to open a file anew. Changes not yet saved are
    // not to be relied on after this; callers save before it.
    closePreferenceStore();
    // Numbers the folders, so that a second restart in the same test gets a path not used before.
    static int restarts = 0;
    const QString folder = home.filePath(QStringLiteral("config-%1").arg(++restarts));
    const QString copy = QString(preferenceFilePath()).replace(qEnvironmentVariable("XDG_CONFIG_HOME"), folder);
    // QFile::copy does not create missing folders.
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QVERIFY(QFile::copy(preferenceFilePath(), copy));
    // Changed only after the copy, because preferenceFilePath must still give the old file until
    // then.
    qputenv("XDG_CONFIG_HOME", folder.toUtf8());
}

// Reads the file directly, past the store, and so shows what has really been saved. A file that
// cannot be opened gives empty text, which makes the contains checks fail.
QString fileText()
{
    QFile file(preferenceFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshStoreIsSeededWithDefaults();
    void storedValueOverridesDefault_data();
    void storedValueOverridesDefault();
    void savePreferencesWritesAllFour();
    void synthesisSettingsFromStore_data();
    void synthesisSettingsFromStore();
    void removeAllThenResetLeavesStoreEmpty();
    void setWithoutSaveStaysInProcess();
    void textsSurviveRestart_data();
    void textsSurviveRestart();
    void typedFunctions();
    void boolReading_data();
    void boolReading();
    void itemTextForms_data();
    void itemTextForms();
    void itemReadsStoredText_data();
    void itemReadsStoredText();
    void keptItemWritesChanges();

private:
    std::unique_ptr<QTemporaryDir> home_;
};

void TestPreferences::init()
{
    // Closed before the variables change, so that no store stays open on the folder of the
    // previous test.
    closePreferenceStore();
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toUtf8());
}

void TestPreferences::cleanup()
{
    // The temporary folder is still there at this point; home_ is replaced only by the next init.
    closePreferenceStore();
}

// The permission check masks out the User bits, which Qt fills with the rights of the current
// user. What remains must be exactly read and write for the owner, with nothing for group or
// others.
void TestPreferences::freshStoreIsSeededWithDefaults()
{
    VocalynePreferenceData preferences;
    QCOMPARE(preferences.defaultSoundVolume(), 50);
    QCOMPARE(preferences.editorFontSize(), 21);
    QCOMPARE(preferences.autoResizingParameters(), QString(""));
    QCOMPARE(preferences.lastAWSVoiceCheckedDate(), 0.0);

    // Seeded and written to disk at once, in the items' own text forms.
    QCOMPARE(QFileInfo(preferenceFilePath()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    restartFromDisk(*home_);
    QCOMPARE(getUserDefault("defaultSoundVolume"), QString("50"));
    QCOMPARE(getUserDefault("editorFontSize"), QString("21"));
    // getUserDefault gives empty text for a missing key too, so only this check shows that the
    // empty value was really stored.
    QVERIFY(hasUserDefault("autoResizingParameters"));
    QCOMPARE(getUserDefault("autoResizingParameters"), QString(""));
    QCOMPARE(getUserDefault("lastAWSVoiceCheckedDate"), QString("0.000000000000000"));
}

// Numbers are read from the front: " 14pt" skips the space, takes 14 and stops at the p. Text
// without a leading number gives 0, not the default of 21.
void TestPreferences::storedValueOverridesDefault_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("fontSize");
    QTest::newRow("number") << "28" << 28;
    QTest::newRow("not a number") << "large" << 0;
    QTest::newRow("leading number") << " 14pt" << 14;
}

void TestPreferences::storedValueOverridesDefault()
{
    QFETCH(QString, stored);
    QFETCH(int, fontSize);
    setUserDefault("editorFontSize", stored);
    // Needed before the restart, as setUserDefault alone does not reach the file.
    savePreferences();
    restartFromDisk(*home_);

    VocalynePreferenceData preferences;
    QCOMPARE(preferences.editorFontSize(), fontSize);
    QCOMPARE(preferences.defaultSoundVolume(), 50);
    restartFromDisk(*home_);
    QCOMPARE(getUserDefault("editorFontSize"), stored); // read, not rewritten
    // The keys that were missing are seeded next to the one that was stored.
    QCOMPARE(getUserDefault("defaultSoundVolume"), QString("50"));
    QVERIFY(hasUserDefault("autoResizingParameters"));
    QCOMPARE(getUserDefault("lastAWSVoiceCheckedDate"), QString("0.000000000000000"));
}

void TestPreferences::savePreferencesWritesAllFour()
{
    VocalynePreferenceData preferences;
    preferences.setDefaultSoundVolume(80);
    preferences.setEditorFontSize(14);
    preferences.setAutoResizingParameters(QStringLiteral("AbC+/x=="));
    // A fraction of .125 is exact in binary, so the value can be compared without tolerance after
    // its trip through text.
    preferences.setLastAWSVoiceCheckedDate(812345678.125);
    QVERIFY(preferences.savePreferences());
    restartFromDisk(*home_);

    QCOMPARE(getUserDefault("defaultSoundVolume"), QString("80"));
    QCOMPARE(getUserDefault("editorFontSize"), QString("14"));
    QCOMPARE(getUserDefault("autoResizingParameters"), QString("AbC+/x=="));
    // An explicit save writes the number without padding, unlike the seeded form with its fifteen
    // decimals.
    QCOMPARE(getUserDefault("lastAWSVoiceCheckedDate"), QString("812345678.125"));
    VocalynePreferenceData reloaded;
    QCOMPARE(reloaded.lastAWSVoiceCheckedDate(), 812345678.125);
    QCOMPARE(reloaded.defaultSoundVolume(), 80);
}

// The build's calls in flight and rate limits: the defaults are the service's default
// quota; what the user stored is taken, brought into range.
void TestPreferences::synthesisSettingsFromStore_data()
{
    QTest::addColumn<QStringList>("stored"); // parallel, standard rate, burst, neural rate, burst; null: none
    QTest::addColumn<QList<double>>("expected");
    QTest::newRow("nothing stored") << QStringList{QString(), QString(), QString(), QString(), QString()}
                                    << QList<double>{4, 80, 100, 8, 10};
    QTest::newRow("raised by the user") << QStringList{"8", "200", "250", "20", "40"}
                                        << QList<double>{8, 200, 250, 20, 40};
    // The two kinds of setting treat bad input differently. Zero parallel requests are raised to
    // the minimum of 1, while a rate or burst that is zero, negative or unreadable goes back to
    // its default: -5 becomes 80 and "fast" becomes 8.
    QTest::newRow("out of range") << QStringList{"0", "-5", "0", "fast", "0"} << QList<double>{1, 80, 100, 8, 10};
    // Requests in flight are capped at 32.
    QTest::newRow("too many in flight") << QStringList{"5000", "80", "100", "8", "10"}
                                        << QList<double>{32, 80, 100, 8, 10};
}

void TestPreferences::synthesisSettingsFromStore()
{
    QFETCH(QStringList, stored);
    QFETCH(QList<double>, expected);
    // In the same order as the stored and expected columns, which are matched by position.
    const QStringList keys{"parallelRequests", "standardRequestRate", "standardRequestBurst", "neuralRequestRate",
                           "neuralRequestBurst"};
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (!stored[i].isNull())
            setUserDefault(keys[i], stored[i]);
    savePreferences();
    restartFromDisk(*home_);

    // The preference object is a temporary that ends with this statement; the settings are
    // compared after it is gone.
    const SynthesisSettings settings = SynthesisSettings::fromPreferences(VocalynePreferenceData());
    QCOMPARE((QList<double>{double(settings.parallelRequests), settings.standardRate, settings.standardBurst,
                            settings.neuralRate, settings.neuralBurst}),
             expected);
}

// Removal and reset are both held in memory until a save. The store then has no keys, the object
// has its defaults, and the file still shows the old size of 28.
void TestPreferences::removeAllThenResetLeavesStoreEmpty()
{
    VocalynePreferenceData preferences;
    preferences.setEditorFontSize(28);
    preferences.savePreferences();
    setUserDefault("somethingElse", "x");

    removeAllPreferences();
    // Puts the defaults back into the object only; it does not write the keys to the store again.
    preferences.resetDefaultValues();
    QCOMPARE(preferences.editorFontSize(), 21);
    QVERIFY(!hasUserDefault("editorFontSize"));
    QVERIFY(!hasUserDefault("somethingElse"));
    QVERIFY(fileText().contains("editorFontSize=28")); // not saved yet

    // Writes the reset values as new keys and, in the same step, makes the removal of
    // somethingElse permanent on disk.
    preferences.savePreferences();
    restartFromDisk(*home_);
    QCOMPARE(getUserDefault("editorFontSize"), QString("21"));
    QVERIFY(!hasUserDefault("somethingElse"));
}

void TestPreferences::setWithoutSaveStaysInProcess()
{
    setIntegerDefault("defaultSoundVolume", 30);
    savePreferences();
    setIntegerDefault("defaultSoundVolume", 75);
    // The getter sees the new value at once, while the file keeps 30 until the next save.
    QCOMPARE(getIntegerDefault("defaultSoundVolume", 0), 75);
    QVERIFY(fileText().contains("defaultSoundVolume=30"));
    savePreferences();
    QVERIFY(fileText().contains("defaultSoundVolume=75"));
}

// The file holds key=value lines, so the rows use what such a format could split, trim or take as
// syntax: commas, quotes, semicolons, a leading @, outer spaces and line ends.
void TestPreferences::textsSurviveRestart_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("base64") << "q+/9AbC=";
    QTest::newRow("commas") << "a, b,c";
    QTest::newRow("quotes and semicolons") << "say \"hi\"; ok";
    QTest::newRow("at sign first") << "@Variant(x)";
    QTest::newRow("surrounding spaces") << "  padded  ";
    QTest::newRow("line ends") << "one\ntwo\r\n";
    QTest::newRow("non-ASCII") << "Grüße, 声";
}

void TestPreferences::textsSurviveRestart()
{
    QFETCH(QString, text);
    setStringDefault("note", text);
    QVERIFY(savePreferences());
    restartFromDisk(*home_);
    QVERIFY(hasUserDefault("note"));
    // The fallback equals none of the rows, so a lost value cannot pass for a stored one.
    QCOMPARE(getStringDefault("note", "fallback"), text);
}

void TestPreferences::typedFunctions()
{
    // For a missing key the typed getters return the default they are given; getUserDefault takes
    // none and returns empty text.
    QCOMPARE(getIntegerDefault("absent", 9), 9);
    QCOMPARE(getBOOLDefault("absent", true), true);
    QCOMPARE(getStringDefault("absent", "fallback"), QString("fallback"));
    QCOMPARE(getUserDefault("absent"), QString(""));
    QCOMPARE(getDataDefault("absent", "raw"), QByteArray("raw"));

    setBOOLDefault("b", false);
    setFloatDefault("f", 0.1f);
    setDoubleDefault("d", 0.1);
    setDataDefault("bytes", QByteArray("b\xc3\xa4"));
    // The lowest int, written as a difference because 2147483648 on its own does not fit an int.
    setIntegerDefault("i", -2147483647 - 1);
    QCOMPARE(getUserDefault("b"), QString("NO"));
    QCOMPARE(getBOOLDefault("b", true), false);
    // This function writes seven decimals where the float item writes eight; the text still reads
    // back as exactly 0.1f.
    QCOMPARE(getUserDefault("f"), QString("0.1000000"));
    QCOMPARE(getFloatDefault("f", 0), 0.1f);
    QCOMPARE(getDoubleDefault("d", 0), 0.1);
    QCOMPARE(getUserDefault("bytes"), QString("bä"));
    QCOMPARE(getIntegerDefault("i", 0), -2147483647 - 1);

    // Bytes that are not valid UTF-8 cannot be stored. The key is removed, so the earlier "bä"
    // does not linger as if it were current.
    setDataDefault("bytes", QByteArray("\xff\xfe")); // no text form
    QVERIFY(!hasUserDefault("bytes"));
    // A null string removes the key, whereas an empty one is stored, as the "empty" row of
    // textsSurviveRestart shows.
    setUserDefault("i", QString());
    QVERIFY(!hasUserDefault("i"));
}

// Leading spaces, a sign and zeros are skipped and the next character decides. In "  -007" that is
// the 7, in "+00y" the y, and both give true; in "0" nothing is left, so it is false. Case does
// not matter for the letters shown.
void TestPreferences::boolReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("value");
    QTest::newRow("YES") << "YES" << true;
    QTest::newRow("NO") << "NO" << false;
    QTest::newRow("true lower") << "true" << true;
    QTest::newRow("spaces sign zeros digit") << "  -007" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("zeros then letter") << "+00y" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("other word") << "on" << false;
}

void TestPreferences::boolReading()
{
    QFETCH(QString, text);
    QFETCH(bool, value);
    QCOMPARE(boolFromText(text), value);
}

void TestPreferences::itemTextForms_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    QTest::newRow("bool") << "flag" << "YES";
    QTest::newRow("string") << "text" << "plain";
    QTest::newRow("integer") << "count" << "-7";
    QTest::newRow("float") << "ratio" << "0.50000000";
    QTest::newRow("double") << "amount" << "2.250000000000000";
    // Red, green, blue and alpha, each with three decimals.
    QTest::newRow("colour") << "colour" << "0.200 0.400 0.600 1.000";
    QTest::newRow("data") << "bytes" << "bätes";
}

// An empty store is seeded with the property's value in the item's text form.
void TestPreferences::itemTextForms()
{
    QFETCH(QString, property);
    QFETCH(QString, text);
    Sample sample;
    const QVariant before = sample.property(property.toUtf8());
    // The item is destroyed at the end of this statement, so the seeding has to happen while it is
    // being made.
    makeItem(property, &sample);
    QCOMPARE(getUserDefault(property), text);
    // Seeding must not alter the property, for instance by reading its own rounded text back.
    QCOMPARE(sample.property(property.toUtf8()), before);
    // No save comes before this: a seeded value is already in the file.
    restartFromDisk(*home_);
    QCOMPARE(getUserDefault(property), text);
}

void TestPreferences::itemReadsStoredText_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("bool") << "flag" << "NO" << QVariant(false);
    // Stored empty text counts as a value and replaces "plain".
    QTest::newRow("string") << "text" << "" << QVariant(QString(""));
    // The property has 64 bits, but the item limits what it reads to the 32-bit range, so the
    // largest int comes out.
    QTest::newRow("integer beyond 32 bits") << "count" << "99999999999" << QVariant(qint64(2147483647));
    QTest::newRow("float") << "ratio" << "1.25e1" << QVariant(12.5f);
    // Unreadable text gives 0.0, not the 2.25 the property started with.
    QTest::newRow("double, no number") << "amount" << "n/a" << QVariant(0.0);
    QTest::newRow("colour") << "colour" << "1 0 0.5 0.25" << QVariant(QColor::fromRgbF(1, 0, 0.5f, 0.25f));
    // A colour needs more than two components. Unlike a number, an unreadable colour leaves the
    // property as it was.
    QTest::newRow("colour, unreadable") << "colour" << "1 0" << QVariant(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1.0f));
    QTest::newRow("data") << "bytes" << "x" << QVariant(QByteArray("x"));
}

void TestPreferences::itemReadsStoredText()
{
    QFETCH(QString, property);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    // Stored before the item is made, so that the item reads it instead of seeding.
    setUserDefault(property, text);
    Sample sample;
    makeItem(property, &sample);
    QCOMPARE(sample.property(property.toUtf8()), value);
    // Reading leaves the text alone: "1.25e1" is not rewritten in the item's own form.
    QCOMPARE(getUserDefault(property), text);
}

void TestPreferences::keptItemWritesChanges()
{
    KeepingManager manager;
    KeptSample sample(&manager);
    QCOMPARE(manager.items.size(), size_t(1));
    QCOMPARE(getUserDefault("count"), QString("3"));

    // The property's change signal reaches the item kept by the manager, which updates both the
    // store and the file without a call to savePreferences.
    sample.setProperty("count", 12);
    QCOMPARE(getUserDefault("count"), QString("12"));
    QVERIFY(fileText().contains("count=12"));
    QCOMPARE(manager.items.front()->dumpPreference(), QString("count - 12"));

    // Without a manager the item is gone at once and later changes stay in memory.
    VocalynePreferenceData preferences;
    preferences.setProperty("editorFontSize", 28);
    QCOMPARE(getUserDefault("editorFontSize"), QString("21"));
}

QTEST_GUILESS_MAIN(TestPreferences)
#include "test_preferences.moc"
