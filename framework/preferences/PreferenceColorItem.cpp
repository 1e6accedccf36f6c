/*
 * Converts a colour property with colorToString and stringToColor; a text that does not parse
 * becomes an invalid QVariant, on which synchronize() leaves the property alone.
 */
#include "framework/preferences/PreferenceColorItem.h"

#include "framework/data/Colors.h"

#include <QColor>

PreferenceColorItem::PreferenceColorItem(QObject* target, const QString& keyPath)
    : PreferenceItem(target, keyPath)
{
    synchronize();
}

QString PreferenceColorItem::textFromValue(const QVariant& value) const
{
    return colorToString(value.value<QColor>());
}

QVariant PreferenceColorItem::valueFromText(const QString& text) const
{
    const std::optional<QColor> color = stringToColor(text);
    return color ? QVariant::fromValue(*color) : QVariant();
}
