/*
 * Converts between numbers, text and bytes without consulting a locale. The two parsers share
 * skipSpace and isDigit and walk the text with one index: strToInt adds up the digits itself,
 * while strToDouble copies the accepted characters into a char string and leaves the arithmetic to
 * std::from_chars. Neither parser reports failure, so a caller cannot tell unreadable text from a
 * zero; dataToStr does report it, through a null QString.
 */
#include "framework/data/Numbers.h"

#include <QStringDecoder>
#include <charconv>
#include <limits>
#include <string>

namespace {

qsizetype skipSpace(const QString& text, qsizetype i)
{
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

// ASCII only, unlike QChar::isDigit: strToInt subtracts '0' from the code and strToDouble narrows
// it to char, and both would go wrong on digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

QString intToStr(qint32 value)
{
    return QString::number(value);
}

qint32 strToInt(const QString& text)
{
    qsizetype i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    // Accumulate towards the limit of the sign so that INT_MIN itself is reachable.
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min())
                                  : qint64(std::numeric_limits<qint32>::max());
    qint64 magnitude = 0;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        magnitude = magnitude * 10 + (text.at(i).unicode() - u'0');
        // For "2147483648" the last digit passes the limit 2147483647, and the clamp after the
        // loop returns that limit. Saturating at each digit also keeps the product far inside 64
        // bits, however long the text is.
        if (magnitude > limit)
            magnitude = limit + 1; // saturated; keep consuming digits
    }
    magnitude = std::min(magnitude, limit);
    return qint32(negative ? -magnitude : magnitude);
}

double strToDouble(const QString& text)
{
    qsizetype i = skipSpace(text, 0);
    std::string number;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        // from_chars accepts a leading minus but no plus, so a plus is skipped and not copied.
        if (text.at(i) == u'-')
            number += '-';
        ++i;
    }
    qsizetype digits = 0;
    auto takeDigits = [&] {
        for (; i < text.size() && isDigit(text.at(i)); ++i, ++digits)
            number += char(text.at(i).unicode());
    };
    takeDigits();
    if (i < text.size() && text.at(i) == u'.') {
        number += '.';
        ++i;
        takeDigits();
    }
    // Digits on both sides of the point count together: ".5" and "5." are numbers, "-" and "."
    // give 0.
    if (digits == 0)
        return 0;
    // An exponent counts only when digits follow it ("2e" is 2).
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text.at(j) == u'+' || text.at(j) == u'-'))
            exponent += char(text.at(j++).unicode());
        if (j < text.size() && isDigit(text.at(j))) {
            for (; j < text.size() && isDigit(text.at(j)); ++j)
                exponent += char(text.at(j).unicode());
            number += exponent;
        }
    }
    double value = 0;
    const char* first = number.data();
    const char* last = first + number.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone here; strtod's answer is the usual one.
        const bool negative = number.front() == '-';
        const bool tiny = number.find("e-") != std::string::npos;
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -magnitude : magnitude;
    }
    return value;
}

QString doubleToStr(qint64 decimals, double value)
{
    // printf takes a negative precision as none given; the cap keeps absurd counts from
    // asking for gigabytes (1100 decimals already show every digit a double has).
    const int precision = decimals < 0 ? 6 : int(std::min<qint64>(decimals, 1100));
    // The largest double has 309 digits before the point, so 400 extra characters also leave room
    // for the sign and the point.
    std::string buffer(precision + 400, '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QByteArray strToData(const QString& text)
{
    return text.toUtf8();
}

QString dataToStr(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Converting to QString is what runs the lazy decoding, so hasError() must be asked after this
    // line. Stateless makes a sequence cut off at the end an error instead of a state kept for
    // more input.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}
