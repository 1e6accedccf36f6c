#include "app/service/InstallationKey.h"

#include "framework/data/Environment.h"
#include "framework/data/Numbers.h"
#include "platform/Diagnostics.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtDebug>

namespace {

constexpr qsizetype keyLength = 30;
constexpr qsizetype keyFileLength = 3000;

// One value for the whole process; empty until the start-up step has run.
std::optional<QString>& heldKey()
{
    static std::optional<QString> key;
    return key;
}

} // namespace

const QString& fillerAlphabet()
{
    static const QString alphabet = QStringLiteral("!#$%&()*+-./:<=>?@[]^_{|}~"
                                                   "abcdefghijklmnopqrstuvwxyz"
                                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                   "0123456789");
    return alphabet;
}

QChar randomFillerCharacter()
{
    return fillerAlphabet().at(randomValueBetween(0, qint32(fillerAlphabet().size()) - 1));
}

QChar keyCharacterAt(const QString& text, qsizetype index)
{
    return index >= 0 && index < text.size() ? text.at(index) : randomFillerCharacter();
}

QString installationKeyFilePath()
{
    const QString folder = applicationContainerDirectory(QStringLiteral("data"));
    return folder.isNull() ? QString() : QDir(folder).filePath(QStringLiteral("data.dkw"));
}

std::optional<QString> readInstallationKey()
{
    const QString path = installationKeyFilePath();
    if (path.isNull())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = dataToStr(file.readAll());
    if (text.isNull() || text.size() < keyLength)
        return std::nullopt;
    return text.left(keyLength);
}

void createInstallationKeyFile()
{
    const QString path = installationKeyFilePath();
    if (path.isNull()) {
        qCWarning(lcVocalyne, "No folder for the installation key can be made; stored credentials will not be valid");
        heldKey() = QString("");
        return;
    }
    QString content;
    content.reserve(keyFileLength);
    for (qsizetype i = 0; i < keyFileLength; ++i)
        content += randomFillerCharacter();
    heldKey() = content.left(keyLength);

    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(content.toUtf8()) == keyFileLength && file.commit();
    if (!written)
        qCWarning(lcVocalyne, "The installation key file %s could not be written", qUtf8Printable(path));
}

void startInstallationKey()
{
    if (const std::optional<QString> key = readInstallationKey())
        heldKey() = *key;
    else
        createInstallationKeyFile();
}

QString installationKey()
{
    if (!heldKey())
        startInstallationKey();
    return *heldKey();
}
