/*
 * Reads the recorded breath sounds from disk into a hash and hands them out by key. The default
 * constructor has resourceFolder find the resources and loads the breath folder inside them, while
 * the other constructor is given the folder of recordings itself. The shared table is built on the
 * first call of shared(), so the environment variable must be set before then to have an effect.
 */
#include "app/speech/BreathTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
const QString kBreathFolder = QStringLiteral("bv");

bool hasBreathFolder(const QString& folder)
{
    return !folder.isEmpty() && QDir(folder).exists(kBreathFolder);
}
} // namespace

BreathTable::BreathTable()
{
    const QString resources = resourceFolder();
    if (!resources.isNull())
        loadBreaths(QDir(resources).filePath(kBreathFolder));
}

BreathTable::BreathTable(const QString& folder)
{
    loadBreaths(folder);
}

const BreathTable& BreathTable::shared()
{
    static const BreathTable table;
    return table;
}

QString BreathTable::resourceFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("VOCALYNE_RESOURCE_DIR");
    // A variable that is set but names a folder without recordings does not end the search; the
    // next places are tried.
    if (hasBreathFolder(fromEnvironment))
        return fromEnvironment;
    // applicationDirPath needs an application object, so this place is skipped when there is none.
    if (QCoreApplication::instance()) {
        const QString besideProgram =
            QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/vocalyne"));
        if (hasBreathFolder(besideProgram))
            return QDir::cleanPath(besideProgram);
    }
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("vocalyne"),
                                                     QStandardPaths::LocateDirectory);
    if (hasBreathFolder(installed))
        return installed;
    return QString();
}

std::optional<QByteArray> BreathTable::breath(const QString& key) const
{
    // value() gives an empty array for an unknown key, so a missing recording and an empty file
    // end up alike.
    const QByteArray recording = m_breathLookup.value(key);
    return recording.isEmpty() ? std::nullopt : std::optional(recording);
}

void BreathTable::loadBreaths(const QString& folder)
{
    // Hidden files are skipped; a missing folder leaves the table empty.
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        QFile file(info.filePath());
        // The whole file name is the key, extension included: "f22" is found only in a file named
        // exactly that. A file that cannot be opened is left out.
        if (file.open(QIODevice::ReadOnly))
            m_breathLookup.insert(info.fileName(), file.readAll());
    }
}
