/*
 * Cuts SSML text into tokens that together cover every character, without ever reporting an error.
 * next() looks at the character under the cursor, lets the reader for that kind of markup try, and
 * moves the cursor by the length found; when the reader declines, the same characters come back as
 * text. The readers leave the cursor alone and fill only the token, so next() can drop a failed
 * attempt by resetting the token. Names and attribute values are views into the caller's text,
 * which must outlive them, and values stay raw until decoded() replaces their references.
 */
#include "app/speech/ssml/SsmlLexer.h"

#include <algorithm>

namespace {

// Only the four characters XML counts as white space. QChar::isSpace would also pass a no-break
// space, which cannot separate attributes.
bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// ASCII digits only, so that subtracting '0' gives the value; QChar::isDigit also accepts the
// digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Takes both letter cases and returns -1 for anything else, which is how referenceLength finds the
// end of the digits.
int hexDigit(QChar c)
{
    if (isDigit(c))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Where the name without a colon that starts at `at` ends; `at` itself when none starts there.
qsizetype localNameEnd(QStringView text, qsizetype at)
{
    qsizetype i = at;
    if (i >= text.size() || !(isAsciiLetter(text[i]) || text[i] == QLatin1Char('_')))
        return at;
    while (i < text.size()
           && (isAsciiLetter(text[i]) || isDigit(text[i]) || text[i] == QLatin1Char('_') || text[i] == QLatin1Char('.')
               || text[i] == QLatin1Char('-')))
        ++i;
    return i;
}

// Where the name that starts at `at` ends, one prefix and a colon allowed ("xml:lang");
// `at` itself when none starts there. XML readers refuse a colon anywhere else in a name.
qsizetype nameEnd(QStringView text, qsizetype at)
{
    const qsizetype end = localNameEnd(text, at);
    if (end == at || end >= text.size() || text[end] != QLatin1Char(':'))
        return end;
    // In "xml:lang" the prefix ends at 3 and the whole name at 8. In "a:" nothing follows the
    // colon, so the name ends before it and readTag then refuses the tag at the colon.
    const qsizetype local = localNameEnd(text, end + 1);
    return local == end + 1 ? end : local;
}

// The character a reference of the given length at `at` stands for.
char32_t referenceValue(QStringView reference)
{
    // Relies on referenceLength having accepted the reference: the digits are not checked again
    // here, and a -1 from hexDigit would spoil the sum.
    static const std::pair<QLatin1String, char32_t> named[] = {{QLatin1String("&amp;"), U'&'},
                                                               {QLatin1String("&lt;"), U'<'},
                                                               {QLatin1String("&gt;"), U'>'},
                                                               {QLatin1String("&quot;"), U'"'},
                                                               {QLatin1String("&apos;"), U'\''}};
    for (const auto& [name, value] : named) {
        if (reference == name)
            return value;
    }
    const bool hex = reference.size() > 2 && reference[2] == QLatin1Char('x');
    char32_t value = 0;
    // Drops "&#" or "&#x" in front and the ";" behind: "&#xE9;" leaves "E9", which gives 14 * 16 +
    // 9 = 233.
    for (const QChar c : reference.sliced(hex ? 3 : 2).chopped(1))
        value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(hexDigit(c)), 0x110000);
    return value;
}

} // namespace

// Leaves out the control characters below 0x20 other than tab, line feed and carriage return, the
// surrogates D800 to DFFF, and FFFE and FFFF.
bool SsmlLexer::isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

qsizetype SsmlLexer::referenceLength(QStringView text, qsizetype at)
{
    const qsizetype size = text.size();
    qsizetype i = at + 1;
    if (i < size && text[i] == QLatin1Char('#')) {
        ++i;
        const bool hex = i < size && text[i] == QLatin1Char('x');
        if (hex)
            ++i;
        const qsizetype digitsFrom = i;
        char32_t value = 0;
        while (i < size) {
            const int digit = hex ? hexDigit(text[i]) : isDigit(text[i]) ? text[i].unicode() - '0' : -1;
            if (digit < 0)
                break;
            // Past the last code point the value only has to stay out of range.
            value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(digit), 0x110000);
            ++i;
        }
        // Refuses "&#;" for having no digit, a reference without its ";", and values such as
        // "&#0;" or "&#xD800;". The clamped 0x110000 fails isXmlChar as well, so a long row of
        // digits can neither wrap round nor pass.
        if (i == digitsFrom || i >= size || text[i] != QLatin1Char(';') || !isXmlChar(value))
            return 0;
        return i + 1 - at;
    }
    static const QLatin1String predefined[] = {QLatin1String("amp;"), QLatin1String("lt;"), QLatin1String("gt;"),
                                               QLatin1String("quot;"), QLatin1String("apos;")};
    for (const QLatin1String& name : predefined) {
        // mid() stops at the end of the text, so a truncated "&am" simply compares unequal. The
        // added 1 counts the "&": "amp;" gives 5.
        if (text.mid(i, name.size()) == name)
            return name.size() + 1;
    }
    return 0;
}

QString SsmlLexer::decoded(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    // A single pass, so what a reference yields is not read again: "&amp;lt;" becomes "&lt;" and
    // not "<". An "&" that starts no reference is copied as it stands.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const qsizetype length = raw[i] == QLatin1Char('&') ? referenceLength(raw, i) : 0;
        if (length == 0) {
            out += raw[i];
            continue;
        }
        const char32_t value = referenceValue(raw.mid(i, length));
        out += QString::fromUcs4(&value, 1);
        // The loop's own increment steps over the last character of the reference.
        i += length - 1;
    }
    return out;
}

bool SsmlLexer::next(SsmlToken& token)
{
    const qsizetype size = m_text.size();
    if (m_at >= size)
        return false;
    token = SsmlToken();
    token.at = m_at;
    const QChar c = m_text[m_at];
    if (c == QLatin1Char('<')) {
        // Text that opens with "<!--" goes to readComment alone. A malformed comment must not
        // reach readOther, which would accept it up to its first ">".
        if (m_text.mid(m_at, 4) == QLatin1String("<!--") ? readComment(token)
            : m_text.mid(m_at, 2) == QLatin1String("<?") || m_text.mid(m_at, 2) == QLatin1String("<!")
                ? readOther(token)
                : readTag(token)) {
            m_at += token.length;
            return true;
        }
    } else if (c == QLatin1Char('&')) {
        if (const qsizetype length = referenceLength(m_text, m_at)) {
            token.kind = SsmlToken::Reference;
            token.length = length;
            m_at += length;
            return true;
        }
    }
    // Text runs to the next character that may start markup; one that did not is text too.
    token = SsmlToken();
    token.kind = SsmlToken::Text;
    token.at = m_at;
    // Starting one past the cursor takes in a "<" or "&" that was declined, so every call moves
    // on. "R&D" gives "R" and then "&D", two text tokens in a row.
    qsizetype end = m_at + 1;
    while (end < size && m_text[end] != QLatin1Char('<') && m_text[end] != QLatin1Char('&'))
        ++end;
    token.length = end - m_at;
    m_at = end;
    return true;
}

bool SsmlLexer::readComment(SsmlToken& token)
{
    // XML forbids "--" inside a comment and a "-" just before its end.
    const qsizetype close = m_text.indexOf(QLatin1String("--"), m_at + 4);
    // The first "--" has to be the end. In "<!--a-->" it is found at 5 and the length is 5 + 3 =
    // 8; in "<!--a--b-->" a "b" follows it and the comment is refused.
    if (close < 0 || close + 2 >= m_text.size() || m_text[close + 2] != QLatin1Char('>'))
        return false;
    token.kind = SsmlToken::Comment;
    token.length = close + 3 - m_at;
    return true;
}

bool SsmlLexer::readOther(SsmlToken& token)
{
    const bool instruction = m_text[m_at + 1] == QLatin1Char('?');
    // Searching from behind the two opening characters keeps the "?" of "<?>" from serving as part
    // of its own end.
    const qsizetype close = instruction ? m_text.indexOf(QLatin1String("?>"), m_at + 2)
                                        : m_text.indexOf(QLatin1Char('>'), m_at + 2);
    if (close < 0)
        return false;
    token.kind = SsmlToken::Other;
    token.length = close + (instruction ? 2 : 1) - m_at;
    return true;
}

// Walks the tag with one index and returns false at the first thing it cannot read, possibly
// leaving the token half filled. In <break time="1s"/> the name ends at 6, the value covers 13 and
// 14, and the length comes to 18.
bool SsmlLexer::readTag(SsmlToken& token)
{
    const QStringView text = m_text;
    const qsizetype size = text.size();
    qsizetype i = m_at + 1;
    const bool closing = i < size && text[i] == QLatin1Char('/');
    if (closing)
        ++i;
    const qsizetype nameFrom = i;
    i = nameEnd(text, i);
    if (i == nameFrom)
        return false;
    token.name = text.mid(nameFrom, i - nameFrom);
    auto skipSpace = [&]() {
        const qsizetype from = i;
        while (i < size && isXmlSpace(text[i]))
            ++i;
        return i > from;
    };
    // Returns true so that it can be chained behind the last check of a return statement.
    auto finish = [&](SsmlToken::Kind kind, qsizetype end) {
        token.kind = kind;
        token.length = end - m_at;
        return true;
    };
    // An end tag may have white space before its ">" but no attributes.
    if (closing) {
        skipSpace();
        return i < size && text[i] == QLatin1Char('>') && finish(SsmlToken::EndTag, i + 1);
    }
    for (;;) {
        // Remembered for the attribute check below: white space is required before an attribute
        // but optional before ">" and "/>".
        const bool spaced = skipSpace();
        if (i >= size)
            return false;
        if (text[i] == QLatin1Char('>'))
            return finish(SsmlToken::StartTag, i + 1);
        if (text[i] == QLatin1Char('/'))
            return i + 1 < size && text[i + 1] == QLatin1Char('>') && finish(SsmlToken::EmptyTag, i + 2);
        const qsizetype attributeFrom = i;
        i = nameEnd(text, i);
        const QStringView attribute = text.mid(attributeFrom, i - attributeFrom);
        const bool repeated = std::any_of(token.attributes.cbegin(), token.attributes.cend(),
                                          [attribute](const auto& seen) { return seen.first == attribute; });
        // An empty name means the character here cannot start one, such as a stray "=" or a second
        // colon. a="1"b="2" fails for want of a space between the two.
        if (!spaced || attribute.isEmpty() || repeated)
            return false;
        skipSpace();
        if (i >= size || text[i] != QLatin1Char('='))
            return false;
        ++i;
        skipSpace();
        if (i >= size || (text[i] != QLatin1Char('"') && text[i] != QLatin1Char('\'')))
            return false;
        // Looks for the same quote that opened the value, so the other kind may stand inside it.
        const qsizetype close = text.indexOf(text[i], i + 1);
        if (close < 0 || text.mid(i + 1, close - i - 1).contains(QLatin1Char('<')))
            return false;
        token.attributes.append({attribute, text.mid(i + 1, close - i - 1)});
        i = close + 1;
    }
}
