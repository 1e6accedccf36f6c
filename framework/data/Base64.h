#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Base64 with the standard alphabet of RFC 4648.

// "=" padded, no line breaks. Empty input gives a null QString, not an empty one.
QString encodeBase64WithData(const QByteArray& bytes);

// encodeBase64WithData of the text's UTF-8 bytes (an empty text also gives null).
QString encodeBase64WithString(const QString& text);

// The decoded bytes; nullopt for a null text, a non-ASCII character, any character outside
// the alphabet, "=" and the white space tab, LF, FF, CR and space, and for misplaced padding
// after a lone sextet ("Y===", "Y="). Padding is optional and white space may stand anywhere:
// "YQ", "YQ==" and "Y Q=\n=" all give "a".
std::optional<QByteArray> decodeBase64ToData(const QString& text);
// The same over ASCII bytes (a null view decodes as empty).
std::optional<QByteArray> decodeBase64Bytes(QByteArrayView text);

// decodeBase64ToData read as UTF-8; a null QString when decoding fails or the bytes are not
// valid UTF-8.
QString decodeBase64ToString(const QString& text);
