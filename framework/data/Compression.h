#pragma once

#include <QByteArray>
#include <optional>

// zlib streams (RFC 1950) of byte buffers. Both abort the process through qFatal only when
// zlib cannot set itself up, which happens only when memory has run out.

// A zlib stream at zlib's default level. Empty input gives empty output (no stream at all).
QByteArray zlibCompressed(const QByteArray& bytes);

// The bytes the stream holds; nullopt for empty input and for a damaged or cut stream.
// Bytes after the end of the stream are ignored. Never loops without end.
std::optional<QByteArray> zlibDecompressed(const QByteArray& bytes);
