/*
 * Finds the two keys that protect the stored credentials and checks their form. credentialKeys()
 * takes them from the environment variable if that is set and otherwise from the configuration
 * file, passing both texts through decodeCredentialKey. Nothing is cached, so each call reads its
 * source again.
 */
#include "app/service/CredentialKeys.h"

#include "framework/data/Base64.h"
#include "platform/Diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QtDebug>

namespace {

void complainOnce(const QString& reason)
{
    // One flag serves all reasons: after the first message, a later failure with a different cause
    // is not logged either.
    static bool said = false;
    if (said)
        return;
    said = true;
    qCWarning(lcVocalyne, "Stored credentials cannot be read or written: %s", qUtf8Printable(reason));
}

std::optional<CredentialKeys> keysFrom(const QString& outerText, const QString& innerText)
{
    const std::optional<QString> outer = decodeCredentialKey(outerText);
    const std::optional<QString> inner = decodeCredentialKey(innerText);
    // The keys are only useful as a pair, so one bad text voids both.
    if (!outer || !inner)
        return std::nullopt;
    return CredentialKeys{*outer, *inner};
}

} // namespace

std::optional<QString> decodeCredentialKey(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() != 12)
        return std::nullopt;
    const QString key = decodeBase64ToString(trimmed);
    // Twelve Base64 characters can hold nine bytes, one more than a DES key takes. A text without
    // padding is therefore refused, while one ending in a single "=" gives eight bytes and passes.
    // The limit counts UTF-8 bytes, not characters.
    if (key.isEmpty() || key.toUtf8().size() > 8)
        return std::nullopt;
    return key;
}

QString applicationConfigurationPath()
{
    // applicationDirPath() needs the application object, so a call made before it exists gets a
    // null path.
    if (!QCoreApplication::instance())
        return QString();
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/../share/vocalyne/vocalyne.conf"));
}

std::optional<CredentialKeys> credentialKeys()
{
    // A variable that is set decides alone, even when it is empty or malformed: the configuration
    // file is not tried after it.
    if (qEnvironmentVariableIsSet("VOCALYNE_CREDENTIAL_KEYS")) {
        const QStringList texts = qEnvironmentVariable("VOCALYNE_CREDENTIAL_KEYS").split(QLatin1Char(','));
        std::optional<CredentialKeys> keys;
        if (texts.size() == 2)
            keys = keysFrom(texts.at(0), texts.at(1));
        if (!keys)
            complainOnce(QStringLiteral("VOCALYNE_CREDENTIAL_KEYS is not two 12-character Base64 keys"));
        return keys;
    }
    const QString path = applicationConfigurationPath();
    if (path.isEmpty() || !QFileInfo(path).isReadable()) {
        complainOnce(QStringLiteral("the configuration file %1 is missing").arg(path));
        return std::nullopt;
    }
    QSettings configuration(path, QSettings::IniFormat);
    const std::optional<CredentialKeys> keys =
        keysFrom(configuration.value(QStringLiteral("credentials/outerKey")).toString(),
                 configuration.value(QStringLiteral("credentials/innerKey")).toString());
    if (!keys)
        complainOnce(QStringLiteral("the configuration file %1 holds no valid credential keys").arg(path));
    return keys;
}
