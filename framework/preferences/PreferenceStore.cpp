#include "framework/preferences/PreferenceStore.h"

#include "framework/data/Numbers.h"
#include "platform/Diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// What the owner, the group and others may do; the "User" flags repeat the owner's for us.
constexpr QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

std::unique_ptr<QSettings>& openStore()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}

// The file is made before QSettings first writes it: its atomic save keeps the permissions
// of the file it replaces, so the preferences are never readable by others, not even briefly.
void createPrivateFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

QSettings& store()
{
    std::unique_ptr<QSettings>& settings = openStore();
    if (!settings) {
        const QString path = preferenceFilePath();
        createPrivateFile(path);
        settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *settings;
}

// QSettings keeps the first error it meets for good: after one failed write it would report
// every later write as failed too. Before the next write, such a store is replaced by a fresh
// one that holds the same values, still waiting to be written. (Made at the moment of the
// failure, the fresh one would inherit the failure: the file cannot be reached then either.)
void renewStoreAfterFailure()
{
    std::unique_ptr<QSettings>& settings = openStore();
    const QString path = settings->fileName();
    QList<std::pair<QString, QVariant>> values;
    const QStringList keys = settings->allKeys();
    for (const QString& key : keys)
        values.append({key, settings->value(key)});
    settings.reset();
    settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    for (const QString& key : settings->allKeys())
        if (!keys.contains(key))
            settings->remove(key);
    for (const auto& [key, value] : values)
        settings->setValue(key, value);
}

} // namespace

QString preferenceFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString organisation = QCoreApplication::organizationName();
    if (!organisation.isEmpty())
        folder += QLatin1Char('/') + organisation;
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty())
        application = QStringLiteral("Vocalyne");
    return folder + QLatin1Char('/') + application + QStringLiteral(".conf");
}

void closePreferenceStore()
{
    if (openStore()) {
        savePreferences();
        openStore().reset();
    }
}

bool hasUserDefault(const QString& key)
{
    return store().contains(key);
}

QString getUserDefault(const QString& key)
{
    return getUserDefaultWithDefault(key, QString(""));
}

QString getUserDefaultWithDefault(const QString& key, const QString& fallback)
{
    const QVariant value = store().value(key);
    if (!value.isValid())
        return fallback;
    // An unquoted text with commas, typed into the file by hand, comes back as a list.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

void setUserDefault(const QString& key, const QString& value)
{
    if (value.isNull())
        store().remove(key);
    else
        store().setValue(key, value);
}

bool savePreferences()
{
    if (store().status() != QSettings::NoError)
        renewStoreAfterFailure();
    QSettings& settings = store();
    settings.sync();
    QFile file(settings.fileName());
    if (file.exists() && (file.permissions() & modeBits) != ownerOnly)
        file.setPermissions(ownerOnly);
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcVocalyne, "The preferences could not be written to %s", qUtf8Printable(settings.fileName()));
        return false;
    }
    return true;
}

void removeAllPreferences()
{
    QSettings& settings = store();
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        settings.remove(key);
}

bool boolFromText(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
        || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

bool getBOOLDefault(const QString& key, bool fallback)
{
    return hasUserDefault(key) ? boolFromText(getUserDefault(key)) : fallback;
}

void setBOOLDefault(const QString& key, bool value)
{
    setUserDefault(key, value ? QStringLiteral("YES") : QStringLiteral("NO"));
}

qint32 getIntegerDefault(const QString& key, qint32 fallback)
{
    return hasUserDefault(key) ? strToInt(getUserDefault(key)) : fallback;
}

void setIntegerDefault(const QString& key, qint32 value)
{
    setUserDefault(key, intToStr(value));
}

float getFloatDefault(const QString& key, float fallback)
{
    return hasUserDefault(key) ? float(strToDouble(getUserDefault(key))) : fallback;
}

void setFloatDefault(const QString& key, float value)
{
    setUserDefault(key, doubleToStr(7, double(value)));
}

double getDoubleDefault(const QString& key, double fallback)
{
    return hasUserDefault(key) ? strToDouble(getUserDefault(key)) : fallback;
}

void setDoubleDefault(const QString& key, double value)
{
    // The shortest text that reads back to the same double.
    setUserDefault(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

QString getStringDefault(const QString& key, const QString& fallback)
{
    return getUserDefaultWithDefault(key, fallback);
}

void setStringDefault(const QString& key, const QString& value)
{
    // A null QString is still a string here; removing a key is setUserDefault's business.
    setUserDefault(key, value.isNull() ? QString("") : value);
}

QByteArray getDataDefault(const QString& key, const QByteArray& fallback)
{
    return hasUserDefault(key) ? strToData(getUserDefault(key)) : fallback;
}

void setDataDefault(const QString& key, const QByteArray& value)
{
    setUserDefault(key, dataToStr(value));
}
