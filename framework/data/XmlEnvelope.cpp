/*
 * Packs and unpacks documents as Base64 over zlib over UTF-8 XML, and writes and reads XML of a
 * single attribute-only element straight in bytes. Reading tries a strict one-pass scanner first;
 * where that gives no answer, the bytes are checked as UTF-8 and go through the tree parser, so
 * the scanner must accept only input on which both would agree. The writer repeats the tree
 * writer's declaration and escapes, and the scanner demands that same declaration at the start.
 */
#include "framework/data/XmlEnvelope.h"

#include "framework/data/Base64.h"
#include "framework/data/Compression.h"
#include "framework/data/Numbers.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace {

const QByteArray kDeclaration = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

// The characters an attribute value cannot carry raw (readers normalise tab and line ends).
constexpr bool needsEscape(char c)
{
    return c == '&' || c == '<' || c == '>' || c == '"' || c == '\t' || c == '\n' || c == '\r';
}

// Copies runs of plain bytes in one append and replaces only what lies between them: a<b goes out
// as "a", "&lt;" and "b". Bytes of multi-byte UTF-8 characters are all above 0x7F, so none is
// mistaken for markup.
void appendEscapedAttribute(QByteArray& out, const QByteArray& value)
{
    const char* p = value.constData();
    const char* end = p + value.size();
    while (p < end) {
        const char* plain = p;
        while (p < end && !needsEscape(*p))
            ++p;
        out.append(plain, p - plain);
        if (p == end)
            break;
        // The switch has no default, so its cases must match needsEscape: a character listed there
        // alone would be consumed here and vanish from the output.
        switch (*p++) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        }
    }
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Takes no colon and no byte above ASCII, so prefixed names and names in other scripts go to the
// full reader.
bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Skips white space and comments whose text is printable ASCII or white space. False where
// something else is met that only the full reader may judge (a comment holding "--" or other
// characters, for one); `p` then stops there.
bool skipPlainMisc(const char*& p, const char* end)
{
    for (;;) {
        while (p < end && isXmlSpace(*p))
            ++p;
        if (!QByteArrayView(p, end - p).startsWith("<!--"))
            return true;
        const char* c = p + 4;
        // The first '-' ends the scan, so "<!-- a-b -->", though well-formed, also returns false
        // and is left to the full reader.
        while (c < end && *c != '-' && ((*c >= 0x20 && *c <= 0x7E) || isXmlSpace(*c)))
            ++c;
        if (end - c < 3 || c[0] != '-' || c[1] != '-' || c[2] != '>')
            return false;
        p = c + 3;
    }
}

// The plain form of what this program writes: the declaration, one empty element, values of
// printable ASCII without references, and plain comments around it. Anything else
// (references, namespaces, content, other encodings) is left to the full reader, so both
// paths accept and refuse the same documents.
std::optional<XmlAttributeElement> readPlainSingleElement(const QByteArray& utf8)
{
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    if (!utf8.startsWith(kDeclaration))
        return std::nullopt;
    p += kDeclaration.size();
    if (!skipPlainMisc(p, end))
        return std::nullopt;
    auto readName = [&]() -> QByteArray {
        const char* start = p;
        if (p == end || !isNameStart(*p))
            return {};
        while (p < end && isNameChar(*p))
            ++p;
        return QByteArray(start, p - start);
    };
    if (p == end || *p++ != '<')
        return std::nullopt;
    XmlAttributeElement element;
    element.name = readName();
    if (element.name.isEmpty())
        return std::nullopt;
    for (;;) {
        const char* beforeSpace = p;
        while (p < end && isXmlSpace(*p))
            ++p;
        if (p == end)
            return std::nullopt;
        if (*p == '/')
            break;
        // An attribute needs white space before it: a="1"b="2" stops here.
        if (p == beforeSpace)
            return std::nullopt;
        QByteArray name = readName();
        if (name.isEmpty() || name.startsWith("xml") || p == end || *p++ != '=' || p == end || *p++ != '"')
            return std::nullopt;
        const char* close = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
        if (!close)
            return std::nullopt;
        // Raw tabs and line ends are refused since the full reader would turn them into spaces,
        // which a plain copy of the bytes would not.
        for (const char* c = p; c < close; ++c) {
            const auto u = static_cast<unsigned char>(*c);
            if (u < 0x20 || u > 0x7E || u == '&' || u == '<')
                return std::nullopt;
        }
        for (const auto& attribute : element.attributes)
            if (attribute.first == name)
                return std::nullopt;
        element.attributes.emplace_back(std::move(name), QByteArray(p, close - p));
        p = close + 1;
    }
    if (end - p < 2 || p[1] != '>')
        return std::nullopt;
    p += 2;
    // skipPlainMisc also returns true at text or a second element, so only reaching the end shows
    // that nothing else follows.
    if (!skipPlainMisc(p, end) || p != end)
        return std::nullopt;
    return element;
}

// Checked a block at a time, so no decoded copy of the whole text is made.
bool isUtf8(const QByteArray& bytes)
{
    constexpr qsizetype block = 1 << 20;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder carries a character split between two blocks over to the next call, and decodes
    // only when its result is converted to a QString. 2.5 MiB take three rounds: 1, 1 and 0.5 MiB.
    for (qsizetype at = 0; at < bytes.size() && !decoder.hasError(); at += block)
        (void)QString(decoder.decode(QByteArrayView(bytes).sliced(at, std::min(block, bytes.size() - at))));
    (void)QString(decoder.decode(QByteArrayView()));
    return !decoder.hasError();
}

} // namespace

XmlElement createEmptyXMLDocument()
{
    return XmlElement(QStringLiteral("root"));
}

void addXMLAttribute(XmlElement& element, const QString& name, const QString& value)
{
    element.addAttribute(name, value);
}

QString getXMLAttribute(const XmlElement* element, const QString& name)
{
    if (!element)
        return QStringLiteral("");
    const QString value = element->attribute(name);
    return value.isNull() ? QStringLiteral("") : value;
}

std::optional<XmlElement> createXmlWithData(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    return XmlElement::parse(text.toUtf8());
}

QString encodeXMLData(const QByteArray& bytes)
{
    return encodeBase64WithData(zlibCompressed(bytes));
}

std::optional<QByteArray> decodeXMLData(const QString& text, qsizetype limit, ZlibFailure* failure)
{
    const auto compressed = decodeBase64ToData(text);
    if (!compressed) {
        if (failure)
            *failure = ZlibFailure::Damaged;
        return std::nullopt;
    }
    return zlibDecompressed(*compressed, limit, failure);
}

QByteArray singleElementXmlData(const XmlAttributeElement& element)
{
    // Three bytes go to "<" and "/>", and four per attribute to the space, the equals sign and two
    // quotes: <root a="1"/> needs 4 + 3 + 1 + 1 + 4 = 13 after the declaration.
    qsizetype size = kDeclaration.size() + element.name.size() + 3;
    for (const auto& [name, value] : element.attributes)
        size += name.size() + value.size() + 4;
    QByteArray out;
    // A sixteenth extra leaves room for escapes; with more of them the array grows by itself.
    out.reserve(size + size / 16);
    out += kDeclaration;
    out += '<';
    out += element.name;
    for (const auto& [name, value] : element.attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        appendEscapedAttribute(out, value);
        out += '"';
    }
    out += "/>";
    return out;
}

std::optional<XmlAttributeElement> readSingleElementXml(const QByteArray& utf8)
{
    // No result here means undecided, not malformed.
    if (auto plain = readPlainSingleElement(utf8))
        return plain;
    // The parser follows the encoding a document declares, so bytes in another encoding could
    // parse; this check refuses them where they are not valid UTF-8.
    if (!isUtf8(utf8))
        return std::nullopt;
    const std::optional<XmlElement> root = XmlElement::parse(utf8);
    if (!root)
        return std::nullopt;
    XmlAttributeElement element;
    element.name = root->name().toUtf8();
    for (const auto& [name, value] : root->attributes())
        element.attributes.emplace_back(name.toUtf8(), value.toUtf8());
    return element;
}

QByteArray encodeXMLBytes(const QByteArray& bytes)
{
    return zlibCompressed(bytes).toBase64();
}

std::optional<QByteArray> decodeXMLBytes(const QByteArray& bytes, qsizetype limit, ZlibFailure* failure)
{
    // Once the bytes decode as Base64, a failure to decompress is final and the text reading is
    // not tried.
    if (auto compressed = decodeBase64Bytes(bytes))
        return zlibDecompressed(*compressed, limit, failure);
    // Not plain ASCII: the text reading decides (it skips a byte order mark, for one).
    const QString text = dataToStr(bytes);
    if (text.isNull()) {
        if (failure)
            *failure = ZlibFailure::Damaged;
        return std::nullopt;
    }
    return decodeXMLData(text, limit, failure);
}
