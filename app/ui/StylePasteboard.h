#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class StyleItem;

// The pasteboard form of user styles, type "vocalyne.audio.style": UTF-8 text with one line
// per style, lines separated by a carriage return, each line the Base64 of the keyed archive
// the style writes of itself.
class StylePasteboard {
public:
    static inline const QString type = QStringLiteral("vocalyne.audio.style");

    struct Decoded {
        std::vector<std::shared_ptr<StyleItem>> styles; // in line order, each with a new identifier
        int failedLines = 0;                            // lines that were not a style's archive
    };

    static QByteArray encodeAudioStyleSelection(const std::vector<std::shared_ptr<StyleItem>>& styles);
    // Every line that decodes gives a style with a fresh identifier, so a pasted style never
    // collides with the one it was copied from; the others are counted and skipped.
    static Decoded decodeAudioStyleData(const QByteArray& data);
};
