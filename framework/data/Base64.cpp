#include "framework/data/Base64.h"

#include "framework/data/Numbers.h"

#include <array>
#include <type_traits>

namespace {

enum : qint8 { Invalid = -1, Skip = -2, Pad = -3 };

constexpr std::array<qint8, 256> makeTable()
{
    std::array<qint8, 256> table{};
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
    QByteArray out(length * 3 / 4 + 3, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    qsizetype i = 0; // sextets accepted
    qsizetype j = 0; // bytes completed
    for (qsizetype k = 0; k < length; ++k) {
        const auto c = static_cast<std::make_unsigned_t<Char>>(chars[k]);
        if (c > 0x7F)
            return std::nullopt;
        const qint8 v = decodeTable[c];
        if (v == Invalid)
            return std::nullopt;
        if (v == Skip)
            continue;
        if (v == Pad) {
            // After a lone sextet only a second "=" may follow: "Y=" and "Y===" are refused.
            if (i % 4 == 1 && (k + 1 >= length || chars[k + 1] != Char('=')))
                return std::nullopt;
            continue;
        }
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
