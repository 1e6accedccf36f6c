/*
 * Turns bytes into Base64 text and back. Encoding is left to QByteArray, with strings first taken
 * as UTF-8. Both decoders share one template that runs over 16-bit text or single bytes, maps each
 * character through a table built at compile time and packs the resulting sextets into an output
 * buffer. Plain stretches go four characters at a time, while white space and padding are handled
 * one by one. The string decoder runs the text decoder and then reads the bytes as text.
 */
#include "framework/data/Base64.h"

#include "framework/data/Numbers.h"

#include <array>
#include <type_traits>

namespace {

// All three markers are negative, so one sign test tells them from the sextets 0 to 63.
enum : qint8 { Invalid = -1, Skip = -2, Pad = -3 };

constexpr std::array<qint8, 256> makeTable()
{
    std::array<qint8, 256> table{};
    // Value-initialisation leaves zeros, and 0 is the sextet of "A", so each entry must be set to
    // Invalid first.
    for (auto& entry : table)
        entry = Invalid;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = qint8(i);
    for (unsigned char c : {'\t', '\n', '\f', '\r', ' '})
        table[c] = Skip;
    table['='] = Pad;
    return table;
}

constexpr std::array<qint8, 256> decodeTable = makeTable();

// One pass over the text whatever its code unit: document files hand over bytes, the
// pasteboard and older callers text.
template<typename Char>
std::optional<QByteArray> decodeBase64Units(const Char* chars, qsizetype length)
{
    const qint8* const table = decodeTable.data(); // unchecked lookups: every index is a byte
    // The three spare bytes leave room for the unfinished byte at bytes[j], which the
    // single-character path writes ahead of the completed ones.
    QByteArray out(length * 3 / 4 + 3, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    qsizetype i = 0; // sextets accepted
    qsizetype j = 0; // bytes completed
    for (qsizetype k = 0; k < length; ++k) {
        // Whole quartets of plain alphabet characters, the bulk of any text, go four at a time.
        while (i % 4 == 0 && length - k >= 4) {
            const auto c0 = static_cast<std::make_unsigned_t<Char>>(chars[k]);
            const auto c1 = static_cast<std::make_unsigned_t<Char>>(chars[k + 1]);
            const auto c2 = static_cast<std::make_unsigned_t<Char>>(chars[k + 2]);
            const auto c3 = static_cast<std::make_unsigned_t<Char>>(chars[k + 3]);
            // The OR exceeds 0x7F as soon as one of the four does. This must come before the
            // lookups, as a 16-bit unit could index past the 256 entries.
            if ((c0 | c1 | c2 | c3) > 0x7F)
                break;
            const qint8 v0 = table[c0], v1 = table[c1], v2 = table[c2], v3 = table[c3];
            // A negative marker keeps its sign bit through the OR, so one test sends the quartet
            // to the single-character path below.
            if ((v0 | v1 | v2 | v3) < 0)
                break;
            // "YWJj" has the sextets 24, 22, 9 and 35: 96 | 1 is 97, 96 | 2 is 98 and 64 | 35 is
            // 99, which is "abc".
            bytes[j] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
            bytes[j + 1] = static_cast<unsigned char>(((v1 & 0x0F) << 4) | (v2 >> 2));
            bytes[j + 2] = static_cast<unsigned char>(((v2 & 0x03) << 6) | v3);
            j += 3;
            i += 4;
            k += 4;
        }
        if (k >= length)
            break;
        const auto c = static_cast<std::make_unsigned_t<Char>>(chars[k]);
        if (c > 0x7F)
            return std::nullopt;
        const qint8 v = table[c];
        if (v == Invalid)
            return std::nullopt;
        // Leaving i alone keeps the place within the quartet, so white space may split one.
        if (v == Skip)
            continue;
        if (v == Pad) {
            // After a lone sextet only a second "=" may follow: "Y=" and "Y===" are refused.
            if (i % 4 == 1 && (k + 1 >= length || chars[k + 1] != Char('=')))
                return std::nullopt;
            continue;
        }
        // Cases 0 to 2 assign the high bits of a new byte; cases 1 to 3 OR in the low bits that
        // complete the byte before.
        switch (i % 4) {
        case 0:
            bytes[j] = static_cast<unsigned char>(v << 2);
            break;
        case 1:
            bytes[j++] |= static_cast<unsigned char>(v >> 4);
            bytes[j] = static_cast<unsigned char>((v & 0x0F) << 4);
            break;
        case 2:
            bytes[j++] |= static_cast<unsigned char>(v >> 2);
            bytes[j] = static_cast<unsigned char>((v & 0x03) << 6);
            break;
        case 3:
            bytes[j++] |= static_cast<unsigned char>(v);
            break;
        }
        ++i;
    }
    if (length > 0 && chars[length - 1] == Char('=') && i % 4 == 1)
        return std::nullopt;
    // Bits of an unfinished byte are dropped: "YQ" completes 97 and leaves a zero remainder at
    // bytes[1], so one byte remains.
    out.truncate(j);
    return out;
}

} // namespace

QString encodeBase64WithData(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    return QString::fromLatin1(bytes.toBase64());
}

QString encodeBase64WithString(const QString& text)
{
    return encodeBase64WithData(text.toUtf8());
}


std::optional<QByteArray> decodeBase64ToData(const QString& text)
{
    // Null is refused here, while an empty text goes on and gives an empty array.
    if (text.isNull())
        return std::nullopt;
    return decodeBase64Units(reinterpret_cast<const char16_t*>(text.constData()), text.size());
}

std::optional<QByteArray> decodeBase64Bytes(QByteArrayView text)
{
    return decodeBase64Units(text.data(), text.size());
}

QString decodeBase64ToString(const QString& text)
{
    const auto bytes = decodeBase64ToData(text);
    if (!bytes)
        return QString();
    return dataToStr(*bytes);
}
