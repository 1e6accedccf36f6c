#include "platform/DurableFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool flushToDisk(int descriptor)
{
    int result;
    do
        result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Some file systems cannot flush a folder (EINVAL); the file itself is in place by then, so
// that is no failure of the write.
void flushFolder(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    flushToDisk(descriptor);
    ::close(descriptor);
}

} // namespace

bool writeFileDurably(const QString& path, const QByteArray& bytes, QString* error,
                      std::optional<QFileDevice::Permissions> permissions)
{
    // Unbuffered, so a short write shows in the count instead of a cut file being moved into
    // place.
    QSaveFile file(path);
    QString why;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()) {
        why = file.error() == QFileDevice::NoError ? QStringLiteral("not every byte could be written") : file.errorString();
    } else if (permissions && !file.setPermissions(*permissions)) {
        why = file.errorString();
    } else if (!flushToDisk(file.handle())) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!file.commit()) {
        why = file.errorString();
    }
    if (!why.isEmpty()) {
        // Never committed, the temporary file goes with `file`.
        if (error)
            *error = why;
        return false;
    }
    flushFolder(path);
    return true;
}
