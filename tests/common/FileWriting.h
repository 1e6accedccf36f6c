#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// Writes `bytes` to `name` in the folder; the file's path, or an empty string when it could
// not be written whole.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}
