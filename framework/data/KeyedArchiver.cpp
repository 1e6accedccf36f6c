#include "framework/data/KeyedArchiver.h"

KeyedArchiver::KeyedArchiver()
{
    m_objects.append(QStringLiteral("$null"));
}

std::unique_ptr<KeyedArchiver> KeyedArchiver::createKeyedArchiver()
{
    return std::make_unique<KeyedArchiver>();
}

void KeyedArchiver::encodeString(const QString& value, const QString& key) {}
void KeyedArchiver::encodeNullObject(const QString& key) {}
void KeyedArchiver::encodeInt64(qint64 value, const QString& key) {}
void KeyedArchiver::encodeDouble(double value, const QString& key) {}
void KeyedArchiver::encodeBool(bool value, const QString& key) {}
void KeyedArchiver::encodeColor(const QColor& value, const QString& key) {}
void KeyedArchiver::encodeRange(const Range& value, const QString& key) {}
void KeyedArchiver::store(const QString& key, const Entry& entry) {}
QByteArray KeyedArchiver::encodedData() const { return {}; }
