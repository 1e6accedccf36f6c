/*
 * Converts colours to and from a text of four numbers and measures how far apart two colours are.
 * Writing and reading use the same order of red, green, blue and alpha, and the distance leaves
 * alpha out.
 */
#include "framework/data/Colors.h"

#include "framework/data/Numbers.h"

#include <QRegularExpression>
#include <cmath>

QString colorToString(const QColor& color)
{
    if (!color.isValid())
        return QString();
    const QColor rgb = color.toRgb();
    return QStringLiteral("%1 %2 %3 %4")
        .arg(doubleToStr(3, rgb.redF()), doubleToStr(3, rgb.greenF()),
             doubleToStr(3, rgb.blueF()), doubleToStr(3, rgb.alphaF()));
}

std::optional<QColor> stringToColor(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    // The leading white space belongs to each match, so the next number is sought right where the
    // last one ended.
    static const QRegularExpression number(
        QStringLiteral("\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    double components[4];
    qsizetype offset = 0;
    for (double& component : components) {
        // Anchoring at the offset makes a stray character before a number fail the read; otherwise
        // the search would jump over it. Text after the fourth number is not looked at.
        const auto match = number.match(text, offset, QRegularExpression::NormalMatch,
                                        QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch())
            return std::nullopt;
        component = std::clamp(strToDouble(match.captured(0)), 0.0, 1.0);
        offset = match.capturedEnd(0);
    }
    return QColor::fromRgbF(float(components[0]), float(components[1]), float(components[2]),
                            float(components[3]));
}

double colorDistance(const QColor& color, const QColor& other)
{
    const QColor a = color.toRgb();
    const QColor b = other.toRgb();
    const double r1 = a.redF() * 255.0;
    const double r2 = b.redF() * 255.0;
    // The cast drops the fraction, so channel differences below 1/255 count as none.
    const qint64 dr = qint64(r1 - r2);
    const qint64 dg = qint64((a.greenF() - b.greenF()) * 255.0);
    const qint64 db = qint64((a.blueF() - b.blueF()) * 255.0);
    const qint64 mean = qint64((r1 + r2) * 0.5);
    const qint64 sum = ((dr * dr * (mean + 512)) >> 8) + 4 * dg * dg
        + ((db * db * (mean + 767)) >> 8);
    return std::sqrt(double(sum));
}
