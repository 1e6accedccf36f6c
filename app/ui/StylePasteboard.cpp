/*
 * Converts styles to clipboard bytes and back. Each style gets an archiver of its own, so a line
 * can be decoded without its neighbours and a damaged one costs only its own style.
 */
#include "app/ui/StylePasteboard.h"

#include "app/model/StyleItem.h"
#include "framework/data/Base64.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"
#include "framework/data/Numbers.h"
#include "framework/data/StringUtilities.h"

#include <QStringList>

QByteArray StylePasteboard::encodeAudioStyleSelection(const std::vector<std::shared_ptr<StyleItem>>& styles)
{
    QStringList lines;
    for (const auto& style : styles) {
        const auto archiver = KeyedArchiver::createKeyedArchiver();
        style->encodeWithCoder(*archiver);
        lines.append(encodeBase64WithData(archiver->encodedData()));
    }
    return strToData(lines.join(QLatin1Char('\r')).trimmed());
}

StylePasteboard::Decoded StylePasteboard::decodeAudioStyleData(const QByteArray& data)
{
    Decoded decoded;
    const QString text = dataToStr(data);
    // Data that gives no text at all counts as one failed line, so the caller can tell it from an
    // empty result.
    if (text.isNull()) {
        decoded.failedLines = 1;
        return decoded;
    }
    for (const QString& line : splitIntoLines(text.trimmed())) {
        // Each step runs only if the one before succeeded, and a failure in Base64, archive or
        // style ends as a null style. Three lines with a bad middle one give two styles and
        // failedLines 1.
        const std::optional<QByteArray> bytes = decodeBase64ToData(line.trimmed());
        const auto archive = bytes ? KeyedUnarchiver::createKeyedUnarchiver(*bytes) : nullptr;
        std::shared_ptr<StyleItem> style = archive ? StyleItem::decode(archive.get()) : nullptr;
        if (!style) {
            ++decoded.failedLines;
            continue;
        }
        style->createNewId();
        decoded.styles.push_back(std::move(style));
    }
    return decoded;
}
