#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

// Replaces a file so that it is either the old one or the whole new one, even after a crash or
// a power cut: the bytes go to a temporary file in the same folder, which is flushed to the
// disk before it is renamed over the old file, and the folder is flushed after the rename so
// that the new name lasts too. A short write (a full disk) or a failed flush leaves the old
// file untouched and the reason in `error`, as "not every byte could be written" or the
// system's message.
bool writeFileDurably(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                      std::optional<QFileDevice::Permissions> permissions = std::nullopt);
