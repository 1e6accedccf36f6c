#include "framework/ui/Fonts.h"

#include <QFont>
#include <QFontMetricsF>

float stringWidth(const QString& text, const QString& fontName, double pointSize)
{
    if (fontName.isEmpty() || pointSize <= 0)
        return 0;
    // Measured at a large pixel size, where hinting and pixel rounding no longer matter,
    // then scaled down.
    constexpr int referenceSize = 1000;
    QFont font(fontName);
    font.setPixelSize(referenceSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return float(QFontMetricsF(font).horizontalAdvance(text) * pointSize / referenceSize);
}
