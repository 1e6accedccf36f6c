#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// The application's version: QCoreApplication::applicationVersion(); with `withBuild` and a
// non-empty dynamic property "buildVersion" on the application object, "<version> build
// <build>".
QString versionNumber(bool withBuild);

// The application's own data folder (the XDG data location of the application), with
// `subFolder` appended when it is not empty; created with any missing parents. A null QString
// when it cannot be created.
QString applicationContainerDirectory(const QString& subFolder = QString());

// A uniformly distributed integer from low to high, both included, from the system's
// cryptographic random source. When high is below low the answer is low.
qint32 randomValueBetween(qint32 low, qint32 high);

// The absolute paths of the folder's direct entries, hidden entries and entries that cannot
// be reached (broken links) skipped, sorted by file name without regard to case. A link to a
// folder is followed first. nullopt when the path is not a folder.
std::optional<QStringList> getFolderUrls(const QString& folder);

// A new random (version 4) UUID as upper-case text in groups 8-4-4-4-12, 36 characters.
QString createUuidString();
