/*
 * A set of independent helpers for the application's version and data folder, random integers,
 * folder listings and UUIDs. They share no state, and those that touch the file system report
 * failure through a null string or nullopt.
 */
#include "framework/data/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUuid>

QString versionNumber(bool withBuild)
{
    const QString version = QCoreApplication::applicationVersion();
    // The static version call works without an application object, but reading the property needs
    // one.
    if (withBuild && QCoreApplication::instance()) {
        const QString build = QCoreApplication::instance()->property("buildVersion").toString();
        if (!build.isEmpty())
            return QStringLiteral("%1 build %2").arg(version, build);
    }
    return version;
}

QString applicationContainerDirectory(const QString& subFolder)
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty())
        return QString();
    if (!subFolder.isEmpty())
        path = QDir(path).filePath(subFolder);
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(path))
        return QString();
    return QDir::cleanPath(path);
}

qint32 randomValueBetween(qint32 low, qint32 high)
{
    if (high <= low)
        return low;
    // Widened before subtracting, as the full qint32 range spans 2^32 values, more than 32 bits
    // can hold.
    const quint64 span = quint64(qint64(high) - qint64(low)) + 1;
    // Rejection sampling keeps every value equally likely whatever the span.
    const quint64 limit = std::numeric_limits<quint64>::max()
        - std::numeric_limits<quint64>::max() % span;
    quint64 draw;
    do {
        // For a span of 10 the maximum leaves remainder 5, so the limit is a multiple of 10 and
        // draws from there up are repeated.
        draw = QRandomGenerator::system()->generate64();
    } while (draw >= limit);
    return qint32(qint64(low) + qint64(draw % span));
}

std::optional<QStringList> getFolderUrls(const QString& folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return std::nullopt;
    const QDir dir(info.canonicalFilePath());
    // The System flag also lists broken links, which the exists() test below drops; hidden entries
    // stay out because the Hidden flag is not given.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    for (const QFileInfo& entry : entries) {
        if (entry.exists())
            paths.append(entry.absoluteFilePath());
    }
    return paths;
}

QString createUuidString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
