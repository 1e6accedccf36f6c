/*
 * Reads a keyed archive from an XML property list and answers typed lookups by key. A recursive
 * parser first turns the bytes into a tree of values. The factory then checks the archiver name
 * and moves the object list and the top-level entries out of that tree into the Archive, which the
 * decode methods search. They all reach a value through Archive::resolve, which follows an object
 * reference, and then check its type. Broken markup gives no unarchiver at all, while an absent or
 * unsuitable value only makes its own lookup fall back to a default such as zero, false or a null
 * string.
 */
#include "framework/data/KeyedUnarchiver.h"

#include "framework/data/Base64.h"
#include "framework/data/Colors.h"

#include <QHash>
#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// One value of an XML property list.
struct PlistValue {
    // Invalid marks an element that was read to its end but whose content made no sense. It keeps
    // its place in an array, so the indexes of later objects do not shift.
    enum class Type { Invalid, String, Integer, Real, Boolean, Data, Date, Array, Dict, Uid };
    Type type = Type::Invalid;
    QString text;        // String, Date
    qint64 integer = 0;  // Integer, Boolean, Uid
    double real = 0;     // Real
    QByteArray data;     // Data
    std::vector<PlistValue> items;                   // Array
    // keys and values run in parallel and have the same length. Repeated keys are kept here and
    // settled by whoever searches them.
    std::vector<QString> keys;                       // Dict, in file order,
    std::vector<PlistValue> values;                  // one value per key
};

// A small hand-written reader of the XML property-list form. Stock XML readers refuse the raw
// control characters the platform writes inside strings and turn raw CR into LF; here both
// come through untouched.
class PlistParser {
public:
    // Only pointers into the bytes are kept, so the array must outlive the parser.
    explicit PlistParser(const QByteArray& bytes)
        : m_p(bytes.constData()), m_end(bytes.constData() + bytes.size())
    {
    }

    // Accepts one value, either inside a plist element or standing alone, with comments and the
    // like around it. Anything else after it makes the whole document fail.
    std::optional<PlistValue> parseDocument()
    {
        // A UTF-8 byte order mark may come first and would otherwise be refused as text before the
        // first tag.
        if (remaining() >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        if (!skipMisc())
            return std::nullopt;
        std::optional<PlistValue> value;
        Tag tag;
        if (!readTag(tag) || tag.closing)
            return std::nullopt;
        if (tag.name == "plist") {
            if (tag.empty)
                return std::nullopt;
            if (!skipMisc())
                return std::nullopt;
            Tag inner;
            if (!readTag(inner) || inner.closing)
                return std::nullopt;
            value = parseValue(inner);
            if (!value || !skipMisc() || !expectClosing("plist"))
                return std::nullopt;
        } else {
            value = parseValue(tag);
            if (!value)
                return std::nullopt;
        }
        if (!skipMisc() || m_p != m_end)
            return std::nullopt;
        return value;
    }

private:
    // The name points into the bytes being read: a tag costs no allocation.
    struct Tag {
        QByteArrayView name;
        bool closing = false;
        bool empty = false; // <name/>
    };

    // Limits the recursion of parseValue, so that deeply nested input ends in nullopt and does not
    // exhaust the stack.
    static constexpr int MaxDepth = 512;

    qsizetype remaining() const { return m_end - m_p; }
    bool startsWith(const char* text) const
    {
        // The length is compared first so that memcmp does not read past the end.
        const size_t n = std::strlen(text);
        return size_t(remaining()) >= n && std::memcmp(m_p, text, n) == 0;
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }
    // Leaves the position just behind the terminator. When there is none, the position has moved
    // on, which is harmless as the callers then give up.
    bool skipPast(const char* terminator)
    {
        const size_t n = std::strlen(terminator);
        while (size_t(remaining()) >= n) {
            if (std::memcmp(m_p, terminator, n) == 0) {
                m_p += n;
                return true;
            }
            ++m_p;
        }
        return false;
    }

    // White space, comments, processing instructions and the DOCTYPE (with any internal
    // subset in brackets).
    bool skipMisc()
    {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                // Stepping over the opening first keeps "<!-->" from counting as a complete
                // comment, since its two dashes would otherwise serve both ends.
                m_p += 4;
                if (!skipPast("-->"))
                    return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (startsWith("<!DOCTYPE")) {
                // A ">" within the brackets belongs to a declaration of the internal subset, so
                // only one outside them ends the DOCTYPE.
                int brackets = 0;
                for (;; ++m_p) {
                    if (m_p == m_end)
                        return false;
                    if (*m_p == '[')
                        ++brackets;
                    else if (*m_p == ']')
                        --brackets;
                    else if (*m_p == '>' && brackets <= 0)
                        break;
                }
                ++m_p;
            } else {
                // Also reached at the end of the input; the caller's next readTag or end check
                // decides whether that is allowed.
                return true;
            }
        }
    }

    // Reads an opening, closing or self-closing tag and leaves the position right behind its ">".
    // The caller has to skip white space beforehand, as the first byte must be "<".
    bool readTag(Tag& tag)
    {
        if (m_p == m_end || *m_p != '<')
            return false;
        ++m_p;
        tag = Tag{};
        if (m_p < m_end && *m_p == '/') {
            tag.closing = true;
            ++m_p;
        }
        const char* start = m_p;
        while (m_p < m_end && !isSpace(*m_p) && *m_p != '>' && *m_p != '/')
            ++m_p;
        tag.name = QByteArrayView(start, m_p - start);
        if (tag.name.isEmpty())
            return false;
        // Attributes (plist's version) carry nothing we need; quoted values may hold '>'.
        while (m_p < m_end && *m_p != '>') {
            if (*m_p == '"' || *m_p == '\'') {
                const char quote = *m_p++;
                while (m_p < m_end && *m_p != quote)
                    ++m_p;
                if (m_p == m_end)
                    return false;
            } else if (*m_p == '/' && m_p + 1 < m_end && m_p[1] == '>') {
                // The step below passes the "/", and the loop then stops at the ">".
                tag.empty = true;
            }
            ++m_p;
        }
        if (m_p == m_end)
            return false;
        ++m_p;
        // A tag that is both closing and self-closing, "</a/>", is refused.
        return !(tag.closing && tag.empty);
    }

    bool expectClosing(QByteArrayView name)
    {
        Tag tag;
        return readTag(tag) && tag.closing && tag.name == name;
    }

    // Character data up to the closing tag of `name`, with entities, character references,
    // CDATA sections and comments resolved.
    std::optional<QString> readText(QByteArrayView name)
    {
        // Most values are plain characters up to their closing tag: one conversion, no copy.
        const char* plainEnd = m_p;
        // Scans with a separate pointer so that m_p still stands at the start of the text if the
        // slower path has to take over.
        while (plainEnd < m_end && *plainEnd != '<' && *plainEnd != '&')
            ++plainEnd;
        // "<!" may open a comment or a CDATA section, after which the text can go on, so it is
        // left to the loop below.
        if (plainEnd < m_end && *plainEnd == '<' && (m_end - plainEnd < 2 || plainEnd[1] != '!')) {
            const char* start = m_p;
            m_p = plainEnd;
            if (!expectClosing(name))
                return std::nullopt;
            // An element without content gives a null QString here; parseValueBody turns it into
            // an empty one where the difference matters.
            return start == plainEnd ? QString() : QString::fromUtf8(start, plainEnd - start);
        }
        // Pieces are gathered as bytes and converted once at the end, so a UTF-8 character split
        // by a comment or a CDATA border still comes out whole.
        QByteArray out;
        for (;;) {
            if (m_p == m_end)
                return std::nullopt;
            const char c = *m_p;
            if (c == '<') {
                if (startsWith("<!--")) {
                    m_p += 4;
                    if (!skipPast("-->"))
                        return std::nullopt;
                    continue;
                }
                if (startsWith("<![CDATA[")) {
                    m_p += 9;
                    const char* start = m_p;
                    if (!skipPast("]]>"))
                        return std::nullopt;
                    // skipPast stopped behind "]]>", hence the 3 bytes taken off. The content goes
                    // in as it stands, so "&amp;" inside CDATA remains five characters.
                    out.append(start, m_p - 3 - start);
                    continue;
                }
                // Any tag but the expected closing one fails here, so text elements cannot hold
                // child elements.
                if (!expectClosing(name))
                    return std::nullopt;
                return QString::fromUtf8(out);
            }
            if (c == '&') {
                if (!readReference(out))
                    return std::nullopt;
                continue;
            }
            // Plain characters up to the next markup go over at once.
            const char* start = m_p;
            // The current byte is neither "<" nor "&", so at least one byte is taken and the outer
            // loop moves on.
            while (m_p < m_end && *m_p != '<' && *m_p != '&')
                ++m_p;
            out.append(start, m_p - start);
        }
    }

    // Appends the character that the reference at m_p stands for, as UTF-8, and moves behind its
    // semicolon. An unknown name is an error, not literal text.
    bool readReference(QByteArray& out)
    {
        // Looking at 16 bytes at most keeps a stray "&" from scanning the rest of the input; the
        // longest accepted forms, such as "&#x10FFFF;", fit well within that.
        const char* semicolon = static_cast<const char*>(
            std::memchr(m_p, ';', size_t(std::min<qsizetype>(remaining(), 16))));
        if (!semicolon)
            return false;
        const QByteArray name(m_p + 1, semicolon - m_p - 1);
        m_p = semicolon + 1;
        if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "amp") out += '&';
        else if (name == "apos") out += '\'';
        else if (name == "quot") out += '"';
        else if (name.startsWith('#')) {
            bool ok = false;
            // "&#x41;" and "&#65;" both give 65, the letter "A".
            const uint code = name.startsWith("#x") ? name.mid(2).toUInt(&ok, 16)
                                                    : name.mid(1).toUInt(&ok, 10);
            // Zero, values beyond the Unicode range and surrogate halves do not stand for a
            // character.
            if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            const char32_t character = code;
            out += QString::fromUcs4(&character, 1).toUtf8();
        } else {
            return false;
        }
        return true;
    }

    std::optional<PlistValue> parseValue(const Tag& tag)
    {
        // Returning here leaves the depth raised, which does not matter because the callers pass
        // the nullopt up and the parse ends.
        if (++m_depth > MaxDepth)
            return std::nullopt;
        auto value = parseValueBody(tag);
        // Taken back after each value, so the limit counts nesting and not the number of siblings.
        --m_depth;
        return value;
    }

    // Expects the opening tag to have been read already and consumes everything up to and
    // including the matching closing tag. nullopt means broken structure; a scalar with unreadable
    // content comes back as Invalid and parsing goes on.
    std::optional<PlistValue> parseValueBody(const Tag& tag)
    {
        PlistValue value;
        const QByteArrayView name = tag.name;
        if (name == "true" || name == "false") {
            value.type = PlistValue::Type::Boolean;
            value.integer = name == "true";
            // "<true></true>" is taken like "<true/>", but content in between is refused.
            if (!tag.empty && !expectClosing(name))
                return std::nullopt;
            return value;
        }
        if (name == "dict" || name == "array") {
            value.type = name == "dict" ? PlistValue::Type::Dict : PlistValue::Type::Array;
            if (tag.empty)
                return finish(value);
            for (;;) {
                if (!skipMisc())
                    return std::nullopt;
                Tag next;
                if (!readTag(next))
                    return std::nullopt;
                if (next.closing) {
                    if (next.name != name)
                        return std::nullopt;
                    return finish(value);
                }
                if (value.type == PlistValue::Type::Array) {
                    auto item = parseValue(next);
                    if (!item)
                        return std::nullopt;
                    value.items.push_back(std::move(*item));
                    continue;
                }
                // Within a dict, keys and values must alternate, so whatever stands in a key's
                // place has to be a key element.
                if (next.name != "key")
                    return std::nullopt;
                QString key;
                if (!next.empty) {
                    auto text = readText("key");
                    if (!text)
                        return std::nullopt;
                    key = *text;
                }
                if (!skipMisc())
                    return std::nullopt;
                Tag valueTag;
                // A closing tag here means that the last key has no value.
                if (!readTag(valueTag) || valueTag.closing)
                    return std::nullopt;
                auto item = parseValue(valueTag);
                if (!item)
                    return std::nullopt;
                // Both are added only once the value has been read, which keeps the two lists the
                // same length.
                value.keys.push_back(std::move(key));
                value.values.push_back(std::move(*item));
            }
        }
        QString text;
        if (!tag.empty) {
            auto read = readText(name);
            if (!read)
                return std::nullopt;
            text = *read;
        }
        if (name == "string") {
            value.type = PlistValue::Type::String;
            // A null text must become an empty one, because decodeString uses null to say that
            // there is no string.
            value.text = text.isNull() ? QStringLiteral("") : text;
        } else if (name == "integer") {
            parseInteger(text.trimmed(), value);
        } else if (name == "real") {
            parseReal(text.trimmed(), value);
        } else if (name == "data") {
            // The decoder refuses a null text, so an empty data element is passed as "" and gives
            // zero bytes. Text that is not Base64 leaves the value Invalid.
            if (auto bytes = decodeBase64ToData(text.isNull() ? QStringLiteral("") : text)) {
                value.type = PlistValue::Type::Data;
                value.data = *bytes;
            }
        } else if (name == "date") {
            value.type = PlistValue::Type::Date;
            value.text = text.trimmed();
        } else {
            return std::nullopt; // not an element of a property list
        }
        return value;
    }

    // A one-entry dict {CF$UID: n} is an object reference.
    static PlistValue finish(PlistValue& value)
    {
        if (value.type == PlistValue::Type::Dict && value.keys.size() == 1
            && value.keys[0] == QLatin1String("CF$UID")) {
            const PlistValue& number = value.values[0];
            PlistValue uid;
            // The reference is built afresh, so a negative or non-integer number yields an Invalid
            // value and not an ordinary dictionary.
            if (number.type == PlistValue::Type::Integer && number.integer >= 0) {
                uid.type = PlistValue::Type::Uid;
                uid.integer = number.integer;
            }
            return uid; // a damaged reference stays Invalid
        }
        return std::move(value);
    }

    // A malformed number is an absent value rather than a broken archive.
    static void parseInteger(const QString& text, PlistValue& value)
    {
        bool ok = false;
        qint64 number = text.toLongLong(&ok, 10);
        // Values above the signed range get a second try as unsigned: "18446744073709551615" fails
        // the first conversion and ends up as -1.
        if (!ok && !text.startsWith(u'-')) {
            const quint64 big = text.toULongLong(&ok, 10);
            number = qint64(big); // the platform keeps the low 64 bits
        }
        // Hexadecimal is tried only after decimal has failed: "0x1F" stops the decimal readers at
        // the "x" and then gives 31.
        if (!ok && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("-0x"))))
            number = text.toLongLong(&ok, 16);
        if (ok) {
            value.type = PlistValue::Type::Integer;
            value.integer = number;
        }
    }

    static void parseReal(const QString& text, PlistValue& value)
    {
        // Lower case serves only the comparisons with the special words; ordinary numbers are
        // converted from the text as written.
        const QString lower = text.toLower();
        double number = 0;
        bool ok = true;
        if (lower == QLatin1String("nan"))
            number = std::numeric_limits<double>::quiet_NaN();
        else if (lower == QLatin1String("+infinity") || lower == QLatin1String("infinity")
                 || lower == QLatin1String("inf") || lower == QLatin1String("+inf"))
            number = std::numeric_limits<double>::infinity();
        else if (lower == QLatin1String("-infinity") || lower == QLatin1String("-inf"))
            number = -std::numeric_limits<double>::infinity();
        else
            number = text.toDouble(&ok); // C locale, whatever the process locale
        if (ok) {
            value.type = PlistValue::Type::Real;
            value.real = number;
        }
    }

    // The read position runs from the start of the bytes to m_end, which is one past the last byte
    // and must not be dereferenced.
    const char* m_p;
    const char* m_end;
    int m_depth = 0;
};

// Returns a pointer into the dictionary itself so that the caller can move the content out. It
// holds only while the dictionary's value list is left unchanged.
PlistValue* lookup(PlistValue& dict, QLatin1String key)
{
    PlistValue* found = nullptr;
    for (size_t i = 0; i < dict.keys.size(); ++i) {
        if (dict.keys[i] == key)
            found = &dict.values[i]; // the last of equal keys wins
    }
    return found;
}

} // namespace

struct KeyedUnarchiver::Archive {
    // Indexed by UID. Entry 0 stands for nil and is not handed out by resolve.
    std::vector<PlistValue> objects;
    // Keyed by the caller's names, with the extra "$" already removed.
    QHash<QString, PlistValue> top;

    // The value under the key with object references followed; nullptr when absent or nil.
    // `viaReference` tells whether it came from "$objects".
    const PlistValue* resolve(const QString& key, bool* viaReference = nullptr) const
    {
        const auto it = top.constFind(key);
        if (it == top.constEnd())
            return nullptr;
        // Set before the reference is checked, so it is true for a nil reference as well. For an
        // absent key it is not written at all, so callers should initialise it.
        if (viaReference)
            *viaReference = it->type == PlistValue::Type::Uid;
        if (it->type != PlistValue::Type::Uid)
            return &*it;
        if (it->integer <= 0 || quint64(it->integer) >= objects.size())
            return nullptr; // nil, or a reference outside the archive
        // Only one step is followed. An object that is itself a reference comes back with type
        // Uid, which the decode methods treat as unsuitable.
        return &objects[size_t(it->integer)];
    }
};

KeyedUnarchiver::KeyedUnarchiver(std::unique_ptr<Archive> archive)
    : m_archive(std::move(archive))
{
}

// Defined here because destroying the unique_ptr needs the complete Archive type.
KeyedUnarchiver::~KeyedUnarchiver() = default;

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::createKeyedUnarchiver(const QByteArray& utf8)
{
    // The temporary parser points into the caller's bytes only during this statement; the tree it
    // returns holds its own copies.
    auto root = PlistParser(utf8).parseDocument();
    if (!root || root->type != PlistValue::Type::Dict)
        return nullptr;
    const PlistValue* archiver = lookup(*root, QLatin1String("$archiver"));
    // Not const, unlike the archiver entry, because the contents of these two are moved out below.
    PlistValue* objects = lookup(*root, QLatin1String("$objects"));
    PlistValue* top = lookup(*root, QLatin1String("$top"));
    // All three entries must be present with the right type before anything is moved, so a plain
    // property list that is not an archive is turned away here.
    if (!archiver || archiver->type != PlistValue::Type::String
        || archiver->text != QLatin1String("NSKeyedArchiver") || !objects
        || objects->type != PlistValue::Type::Array || !top || top->type != PlistValue::Type::Dict)
        return nullptr;

    auto archive = std::make_unique<Archive>();
    archive->objects = std::move(objects->items);
    for (size_t i = 0; i < top->keys.size(); ++i) {
        const QString& key = top->keys[i];
        PlistValue& value = top->values[i];
        // "$$name" is the caller's "$name"; other "$" keys are the archiver's own.
        const QString name = key.startsWith(QLatin1String("$$")) ? key.mid(1) : key;
        // QHash::emplace replaces the value of a key it already holds, unlike the emplace of
        // std::map; another container would turn the rule around.
        archive->top.emplace(name, std::move(value)); // the last of equal keys wins
    }
    return std::unique_ptr<KeyedUnarchiver>(new KeyedUnarchiver(std::move(archive)));
}

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::createKeyedUnarchiver(const QString& text)
{
    if (text.isNull())
        return nullptr;
    return createKeyedUnarchiver(text.toUtf8());
}

bool KeyedUnarchiver::containsValueForKey(const QString& key) const
{
    // Tells only that the key is present: it is also true for a nil reference or a damaged value,
    // for which the decode methods give their defaults.
    return m_archive->top.contains(key);
}

QString KeyedUnarchiver::decodeString(const QString& key) const
{
    // The platform refuses a string written inline in "$top": only a string object counts.
    bool viaReference = false;
    const PlistValue* value = m_archive->resolve(key, &viaReference);
    if (!value || !viaReference || value->type != PlistValue::Type::String)
        return QString();
    return value->text;
}

qint64 KeyedUnarchiver::decodeInt64(const QString& key) const
{
    const PlistValue* value = m_archive->resolve(key);
    if (!value)
        return 0;
    // A boolean counts as 1 or 0. A real is not truncated but gives 0 like any other type.
    if (value->type == PlistValue::Type::Integer || value->type == PlistValue::Type::Boolean)
        return value->integer;
    return 0;
}

double KeyedUnarchiver::decodeDouble(const QString& key) const
{
    const PlistValue* value = m_archive->resolve(key);
    if (!value)
        return 0;
    // The archive format can hold NaN and infinities, but callers get 0 for them and so can
    // calculate with the result.
    if (value->type == PlistValue::Type::Real)
        return std::isfinite(value->real) ? value->real : 0;
    if (value->type == PlistValue::Type::Integer || value->type == PlistValue::Type::Boolean)
        return double(value->integer);
    return 0;
}

float KeyedUnarchiver::decodeFloat(const QString& key) const
{
    const double value = decodeDouble(key);
    // A double beyond the float range, such as 1e39, gives 0 as well, since converting it would
    // not yield a finite float.
    return std::abs(value) <= double(std::numeric_limits<float>::max()) ? float(value) : 0.0f;
}

bool KeyedUnarchiver::decodeBool(const QString& key) const
{
    const PlistValue* value = m_archive->resolve(key);
    if (!value)
        return false;
    // Reals count here, though decodeInt64 ignores them: 0.5 gives true.
    if (value->type == PlistValue::Type::Real)
        return value->real != 0;
    if (value->type == PlistValue::Type::Integer || value->type == PlistValue::Type::Boolean)
        return value->integer != 0;
    return false;
}

std::optional<QColor> KeyedUnarchiver::decodeColor(const QString& key) const
{
    // A missing or inline string comes back null, which stringToColor answers with nullopt, so
    // absent and malformed colours look the same to the caller.
    return stringToColor(decodeString(key));
}

Range KeyedUnarchiver::decodeRange(const QString& key) const
{
    return stringToRange(decodeString(key));
}
