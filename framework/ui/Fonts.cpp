#include "framework/ui/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>

namespace {

// The family fontconfig falls back to for a name it has nothing for.
QString lastResortFamily()
{
    return QFontInfo(QFont(QStringLiteral("No Such Family 8c1f6a"))).family();
}

bool lookUpFamily(const QString& family)
{
    if (QFontDatabase::hasFamily(family))
        return true;
    const QString resolved = QFontInfo(QFont(family)).family();
    return QFontDatabase::hasFamily(resolved) && resolved != lastResortFamily();
}

} // namespace

bool hasFontFamily(const QString& family)
{
    if (family.isEmpty())
        return false;
    // Asked for every voice in the menu; the answer for a name does not change while running.
    static QMutex mutex;
    static QHash<QString, bool> known;
    QMutexLocker lock(&mutex);
    const auto found = known.constFind(family);
    if (found != known.constEnd())
        return *found;
    const bool present = lookUpFamily(family);
    known.insert(family, present);
    return present;
}

std::optional<QFont> getFont(const QString& family, bool bold, bool italic, double pointSize)
{
    if (pointSize <= 0 || !hasFontFamily(family))
        return std::nullopt;
    QFont font(family);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setPointSizeF(pointSize);
    return font;
}

QTextCharFormat createStringAttributes(const QString& family, const QColor& color, bool bold, bool italic,
                                       double pointSize)
{
    QTextCharFormat format;
    if (const std::optional<QFont> font = getFont(family, bold, italic, pointSize))
        format.setFont(*font);
    if (color.isValid())
        format.setForeground(color);
    return format;
}

float stringWidth(const QString& text, const QString& fontName, double pointSize)
{
    if (pointSize <= 0 || !hasFontFamily(fontName))
        return 0;
    // Measured at a large pixel size, where hinting and pixel rounding no longer matter,
    // then scaled down.
    constexpr int referenceSize = 1000;
    QFont font(fontName);
    font.setPixelSize(referenceSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return float(QFontMetricsF(font).horizontalAdvance(text) * pointSize / referenceSize);
}
