#include "framework/data/KeyedUnarchiver.h"

struct KeyedUnarchiver::Archive {};

KeyedUnarchiver::KeyedUnarchiver(std::unique_ptr<Archive> archive)
    : m_archive(std::move(archive))
{
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::createKeyedUnarchiver(const QByteArray& utf8)
{
    return nullptr;
}

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::createKeyedUnarchiver(const QString& text)
{
    return createKeyedUnarchiver(text.toUtf8());
}

bool KeyedUnarchiver::containsValueForKey(const QString& key) const { return false; }
QString KeyedUnarchiver::decodeString(const QString& key) const { return QString(); }
qint64 KeyedUnarchiver::decodeInt64(const QString& key) const { return 0; }
double KeyedUnarchiver::decodeDouble(const QString& key) const { return 0; }
bool KeyedUnarchiver::decodeBool(const QString& key) const { return false; }
std::optional<QColor> KeyedUnarchiver::decodeColor(const QString& key) const { return std::nullopt; }
Range KeyedUnarchiver::decodeRange(const QString& key) const { return {}; }
