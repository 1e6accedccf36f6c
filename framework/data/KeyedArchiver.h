#pragma once

#include "framework/data/Range.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <map>
#include <memory>

// Writes a keyed archive in the XML property-list form of the platform archiver
// (NSKeyedArchiver, secure coding off), byte for byte as it lays it out: values go straight
// into "$top", strings as objects of "$objects" referenced by UID, numbers and booleans
// inline, keys sorted by code point, "$"-keys escaped with one more "$".
//
// Encoding a key a second time replaces its value (an object written before stays in
// "$objects", as with the platform archiver).
class KeyedArchiver {
public:
    KeyedArchiver();
    static std::unique_ptr<KeyedArchiver> createKeyedArchiver();

    // A null QString writes nothing; an empty one is stored as its own empty string object.
    void encodeString(const QString& value, const QString& key);
    // A nil object reference (UID 0), as the platform writes a nil object.
    void encodeNullObject(const QString& key);
    void encodeEnum(qint64 value, const QString& key) { encodeInt64(value, key); }
    void encodeInt64(qint64 value, const QString& key);
    // Reals are written as %.17g of the value widened to double, zero as "0.0".
    void encodeDouble(double value, const QString& key);
    void encodeFloat(float value, const QString& key) { encodeDouble(double(value), key); }
    void encodeBool(bool value, const QString& key);
    // colorToString of the colour as a string; an invalid colour writes nothing.
    void encodeColor(const QColor& value, const QString& key);
    // rangeToString of the range as a string ("{12, 5}").
    void encodeRange(const Range& value, const QString& key);

    // The finished archive: UTF-8 XML property list. Encoding may go on afterwards.
    QByteArray encodedData() const;
    QString encodedText() const { return QString::fromUtf8(encodedData()); }

private:
    struct Entry {
        enum class Kind { Uid, Integer, Real, Boolean } kind;
        qint64 integer = 0;
        double real = 0;
    };
    void store(const QString& key, const Entry& entry);

    QList<QString> m_objects;
    std::map<QByteArray, Entry> m_top; // file key as UTF-8: byte order is code-point order
};
