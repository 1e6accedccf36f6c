#pragma once

#include "framework/data/Range.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <memory>
#include <optional>

// Reads keyed archives in the XML property-list form, as the platform archiver writes them
// and as KeyedArchiver does: keys in any order (the last of equal keys wins), with or without
// XML declaration and DOCTYPE, comments, entities and character references, and the raw
// control characters and carriage returns the platform writes unescaped.
//
// Only plain values are decoded (strings, integers, reals, booleans); nothing is ever made
// from a class named in the data. A value whose UID points outside "$objects" reads as
// absent. A key written escaped ("$$name") is read under its own name ("$name"); the
// platform's un-keyed values keep their names ("$0", "$1", ...).
class KeyedUnarchiver {
public:
    ~KeyedUnarchiver();

    // nullptr when the bytes are not a keyed archive.
    static std::unique_ptr<KeyedUnarchiver> createKeyedUnarchiver(const QByteArray& utf8);
    static std::unique_ptr<KeyedUnarchiver> createKeyedUnarchiver(const QString& text);

    bool containsValueForKey(const QString& key) const;

    // Only a string object; a null QString when absent, nil or of another kind.
    QString decodeString(const QString& key) const;
    // An integer (a boolean counts as 0 or 1); 0 when absent or of another kind.
    qint64 decodeEnum(const QString& key) const { return decodeInt64(key); }
    qint64 decodeInt64(const QString& key) const;
    // A real or an integer; 0 when absent, of another kind or not finite (NaN, infinity).
    double decodeDouble(const QString& key) const;
    // A number a float cannot hold counts as absent.
    float decodeFloat(const QString& key) const;
    // A boolean, or a number that is not zero; false when absent.
    bool decodeBool(const QString& key) const;
    // stringToColor of the string under the key; nullopt when it is absent or malformed.
    std::optional<QColor> decodeColor(const QString& key) const;
    // stringToRange of the string under the key; {0, 0} when absent.
    Range decodeRange(const QString& key) const;

    struct Archive;

private:
    explicit KeyedUnarchiver(std::unique_ptr<Archive> archive);
    std::unique_ptr<Archive> m_archive;
};
