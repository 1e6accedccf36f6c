#pragma once

#include <QByteArray>
#include <optional>

// zlib streams (RFC 1950) of byte buffers. Both abort the process through qFatal only when
// zlib cannot set itself up, which happens only when memory has run out.

// A zlib stream at zlib's default level. Empty input gives empty output (no stream at all).
QByteArray zlibCompressed(const QByteArray& bytes);

// Why a stream gave no bytes.
enum class ZlibFailure {
    Damaged,  // empty, cut or not a zlib stream
    TooLarge, // the stream unpacks to more than the caller's limit
};

// The bytes the stream holds; nullopt for empty input, for a damaged or cut stream, and for
// a stream that unpacks to more than `limit` bytes (inflating stops there, so outside bytes
// can never make it take more memory than the limit). `failure`, when given, says which.
// Bytes after the end of the stream are ignored. Never loops without end.
std::optional<QByteArray> zlibDecompressed(const QByteArray& bytes, qsizetype limit,
                                           ZlibFailure* failure = nullptr);
