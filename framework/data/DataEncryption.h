#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// DES in CBC mode with PKCS#7 padding and an all-zero initialisation vector. The 8-byte key
// is the key string's UTF-8 bytes (at most 8) followed by zero bytes. Stored credentials
// depend on exactly this form, so it cannot change.

// The encrypted bytes (1 to 8 bytes longer than the input), or nothing when the cipher fails.
std::optional<QByteArray> encWithKey(const QByteArray& data, const QString& key);
// The decrypted bytes, or nothing when the cipher fails: a length that is not a multiple of 8,
// or padding that does not check out (a wrong key, damaged bytes).
std::optional<QByteArray> decWithKey(const QByteArray& data, const QString& key);
