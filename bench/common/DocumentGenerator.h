#pragma once

// Builds large documents for the benchmarks: text of a given size in lines of words, user
// styles, inline markers of every kind and applied styles spread evenly over the text.
// Header-only so that any benchmark folder can include it.

#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"

#include <QString>
#include <algorithm>
#include <memory>

namespace bench {

struct DocumentShape {
    int textUnits = 1 << 20;  // characters of text, markers not counted
    int appliedStyles = 2000; // styled stretches, one between each pair of markers
    int markers = 2000;       // pauses, custom pauses, breaths and voice changes in turn
    int userStyles = 20;
    int lineLength = 90; // characters before a line break; 0: the text is one paragraph
};

// Fills an empty document of the controller.
inline void generateDocument(VocalyneController& controller, const DocumentShape& shape)
{
    VocalyneData& data = *controller.data();
    TextStorage& text = *controller.textStorage();
    for (int i = 0; i < shape.userStyles; ++i) {
        auto style = std::make_shared<StyleItem>(false, quint64(i + 1));
        style->setVolume(1 + i % 5);
        style->setRate(1 + (i / 5) % 5);
        style->setWhisper(i % 3 == 0 ? 1 : 0);
        style->setDuration(i % 4 == 0 ? QStringLiteral("2.5") : QStringLiteral(""));
        style->setStyleColor(QColor::fromHsvF(float(i) / float(shape.userStyles), 0.6f, 0.9f));
        style->updateNameColorForContrast();
        data.userStyles().push_back(style);
    }

    static const char* words[] = {"the", "quiet", "narrator", "reads", "a", "long", "script", "aloud,",
                                  "slowly", "and", "with", "care."};
    QString plain;
    plain.reserve(shape.textUnits + 64);
    int word = 0;
    int lineLength = 0;
    while (plain.size() < shape.textUnits) {
        const QLatin1String w(words[word++ % 12]);
        plain += w;
        lineLength += int(w.size()) + 1;
        if (shape.lineLength > 0 && lineLength > shape.lineLength) {
            plain += QLatin1Char('\n');
            lineLength = 0;
        } else {
            plain += QLatin1Char(' ');
        }
    }
    plain.truncate(shape.textUnits);

    text.beginEditing();
    text.insertText(0, plain);
    // Markers go in from the end so the positions computed on the plain text stay right.
    const int pieces = std::max(shape.markers, shape.appliedStyles);
    const int step = std::max(1, shape.textUnits / std::max(1, pieces));
    for (int i = pieces - 1; i >= 0; --i) {
        const int start = i * step;
        if (i < shape.appliedStyles) {
            const auto& style = data.userStyles()[size_t(i) % data.userStyles().size()];
            text.setAudioStyle({start + step / 5, std::max(1, step / 2)}, style->ID());
        }
        if (i < shape.markers) {
            auto marker = std::make_shared<InlineAttachment>(i % 3, &controller);
            if (i % 6 == 3)
                marker->setPauseValue(0), marker->setCustomPauseValue(1.25f);
            marker->setBreathDuration(i % 5);
            marker->setVoiceStyle(i % 2 ? data.userStyles()[size_t(i) % data.userStyles().size()]->ID() : QString());
            text.insertAttachment(start, marker);
        }
    }
    text.endEditing();
    controller.updateEditor();
}

} // namespace bench
