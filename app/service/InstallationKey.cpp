/*
 * Binds the process to one random key, taken from the start of a file on disk or drawn anew.
 * installationKey() runs the start-up step on first use; that step reads the file, draws a new key
 * when the file is missing or damaged, and otherwise records why it cannot be read. Later calls
 * return the held key without going back to the disk.
 */
#include "app/service/InstallationKey.h"

#include "framework/data/Environment.h"
#include "framework/data/Numbers.h"
#include "platform/Diagnostics.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtDebug>
#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr qsizetype keyLength = 30;
constexpr qsizetype keyFileLength = 3000;

// One value for the whole process; empty until the start-up step has run.
std::optional<QString>& heldKey()
{
    // The optional tells "start-up has not run" from "the key is empty": an empty key is still
    // held, so a failed start-up is not repeated at each call.
    static std::optional<QString> key;
    return key;
}

// Why the key file that exists cannot be used now; null when it can.
QString& keyFileProblem()
{
    static QString problem;
    return problem;
}

enum class KeyFile { Read, Absent, Unreadable, Damaged };

// Reads the key from the file; a file that is there but cannot be read (not even for a
// moment) is told apart from one that is missing, since only a missing key may be replaced.
KeyFile readKeyFile(const QString& path, QString* key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        struct stat status {};
        // lstat does not follow links, so a link whose target is gone counts as Unreadable and is
        // not replaced. So does a failure other than ENOENT, such as a folder that may not be
        // searched.
        return ::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT ? KeyFile::Absent
                                                                                             : KeyFile::Unreadable;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return KeyFile::Unreadable;
    const QString text = dataToStr(bytes);
    // A file cut down to 30 or more characters still gives the same key, since nothing after them
    // is used.
    if (text.isNull() || text.size() < keyLength)
        return KeyFile::Damaged;
    *key = text.left(keyLength);
    return KeyFile::Read;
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
    // For a text of 3 characters, index 2 gives the last one, while 3 or -1 gives filler.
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
    QString key;
    if (path.isNull() || readKeyFile(path, &key) != KeyFile::Read)
        return std::nullopt;
    return key;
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
    // Access is narrowed to the owner before any content goes in. The length check compares bytes
    // with characters, which agree because the alphabet is ASCII. When a step before commit()
    // fails, the file already at the path stays as it was.
    const bool written = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(content.toUtf8()) == keyFileLength && file.commit();
    if (!written)
        qCWarning(lcVocalyne, "The installation key file %s could not be written", qUtf8Printable(path));
}

void startInstallationKey()
{
    keyFileProblem().clear();
    const QString path = installationKeyFilePath();
    QString key;
    switch (path.isNull() ? KeyFile::Absent : readKeyFile(path, &key)) {
    case KeyFile::Read:
        heldKey() = key;
        break;
    case KeyFile::Unreadable:
        // The stored credentials are bound to that key: they stay, unusable until it reads again.
        keyFileProblem() = QStringLiteral("the installation key file %1 cannot be read").arg(path);
        qCWarning(lcVocalyne, "The installation key file %s cannot be read; stored credentials are not valid",
                  qUtf8Printable(path));
        heldKey() = QString("");
        break;
    // Absent and Damaged come here, and so does a null path, which createInstallationKeyFile()
    // answers with an empty key.
    default:
        createInstallationKeyFile();
    }
}

QString installationKeyProblem()
{
    // Called for its effect: the problem text is known only once start-up has run.
    installationKey();
    return keyFileProblem();
}

QString installationKey()
{
    if (!heldKey())
        startInstallationKey();
    return *heldKey();
}
