/*
 * Collects values under keys and writes them as a keyed archive in XML. Strings go into an object
 * list and are referred to by their index, while numbers and booleans sit directly in a sorted map
 * of entries. Colours and ranges are turned into strings first and take the string path.
 * encodedData() reads the list and the map without changing either, so it can be called between
 * encodings.
 */
#include "framework/data/KeyedArchiver.h"

#include "framework/data/Colors.h"

#include <charconv>
#include <cmath>

namespace {

// The platform escapes only these three; quotes, tabs, CR and other control characters go
// out raw, and readers of its archives expect exactly that.
QByteArray escaped(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    // In UTF-8 these ASCII bytes cannot occur inside a longer character, so searching and
    // replacing byte by byte is sound.
    if (!utf8.contains('&') && !utf8.contains('<') && !utf8.contains('>'))
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 16);
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// %.17g of the value, in the C locale whatever the process locale is.
QByteArray realText(double value)
{
    if (std::isnan(value))
        return "nan";
    // to_chars would write "inf", not the words used here.
    if (std::isinf(value))
        return value > 0 ? "+infinity" : "-infinity";
    // The general format would give a bare "0" or "-0".
    if (value == 0)
        return "0.0"; // also for -0.0
    char buffer[64];
    // Seventeen significant digits are enough to read the same double back: 0.1 becomes
    // 0.10000000000000001. No terminator is written, so the length comes from the returned
    // pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, 17);
    return QByteArray(buffer, result.ptr - buffer);
}

} // namespace

KeyedArchiver::KeyedArchiver()
{
    // Takes index 0, which makes UID 0 the nil reference and gives the first real string index 1.
    m_objects.append(QStringLiteral("$null"));
}

std::unique_ptr<KeyedArchiver> KeyedArchiver::createKeyedArchiver()
{
    return std::make_unique<KeyedArchiver>();
}

void KeyedArchiver::encodeString(const QString& value, const QString& key)
{
    // Nothing is stored, so a value encoded earlier under the same key stays in place.
    if (value.isNull())
        return;
    m_objects.append(value);
    // The index is taken after the append. Objects are not removed or reordered later, as that
    // would shift the UIDs already handed out.
    store(key, Entry{Entry::Kind::Uid, m_objects.size() - 1});
}

void KeyedArchiver::encodeNullObject(const QString& key)
{
    store(key, Entry{Entry::Kind::Uid, 0});
}

void KeyedArchiver::encodeInt64(qint64 value, const QString& key)
{
    store(key, Entry{Entry::Kind::Integer, value});
}

void KeyedArchiver::encodeDouble(double value, const QString& key)
{
    // The 0 fills the unused integer field so that the value lands in the real one.
    store(key, Entry{Entry::Kind::Real, 0, value});
}

void KeyedArchiver::encodeBool(bool value, const QString& key)
{
    store(key, Entry{Entry::Kind::Boolean, value ? 1 : 0});
}

void KeyedArchiver::encodeColor(const QColor& value, const QString& key)
{
    encodeString(colorToString(value), key);
}

void KeyedArchiver::encodeRange(const Range& value, const QString& key)
{
    encodeString(rangeToString(value), key);
}

void KeyedArchiver::store(const QString& key, const Entry& entry)
{
    // The archive's own keys all start with "$"; a caller's key that does too gets one more.
    const QString fileKey = key.startsWith(u'$') ? u'$' + key : key;
    // "$top" is filed as "$$top" and so cannot be taken for one of the archive's own names.
    m_top.insert_or_assign(fileKey.toUtf8(), entry);
}

QByteArray KeyedArchiver::encodedData() const
{
    QByteArray out;
    // Only an estimate to save reallocations; longer content still grows the buffer.
    out.reserve(1024 + 64 * qsizetype(m_top.size()) + 32 * m_objects.size());
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "<dict>\n"
           "\t<key>$archiver</key>\n"
           "\t<string>NSKeyedArchiver</string>\n"
           "\t<key>$objects</key>\n"
           "\t<array>\n";
    // Must follow list order, because a UID is the position in this array.
    for (const QString& object : m_objects) {
        out += "\t\t<string>";
        out += escaped(object);
        out += "</string>\n";
    }
    out += "\t</array>\n"
           "\t<key>$top</key>\n";
    if (m_top.empty()) {
        out += "\t<dict/>\n";
    } else {
        out += "\t<dict>\n";
        // The map's byte order gives the sorted keys, whatever order they were encoded in.
        for (const auto& [key, entry] : m_top) {
            // Keys were stored as UTF-8 text; only the markup characters need escaping.
            out += "\t\t<key>";
            out += escaped(QString::fromUtf8(key));
            out += "</key>\n";
            switch (entry.kind) {
            // An object reference is written as a dictionary with the single key CF$UID.
            case Entry::Kind::Uid:
                out += "\t\t<dict>\n"
                       "\t\t\t<key>CF$UID</key>\n"
                       "\t\t\t<integer>" + QByteArray::number(entry.integer) + "</integer>\n"
                       "\t\t</dict>\n";
                break;
            case Entry::Kind::Integer:
                out += "\t\t<integer>" + QByteArray::number(entry.integer) + "</integer>\n";
                break;
            case Entry::Kind::Real:
                out += "\t\t<real>" + realText(entry.real) + "</real>\n";
                break;
            case Entry::Kind::Boolean:
                out += entry.integer ? "\t\t<true/>\n" : "\t\t<false/>\n";
                break;
            }
        }
        out += "\t</dict>\n";
    }
    out += "\t<key>$version</key>\n"
           "\t<integer>100000</integer>\n"
           "</dict>\n"
           "</plist>\n";
    return out;
}
