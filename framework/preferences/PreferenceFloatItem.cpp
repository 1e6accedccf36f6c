/*
 * Widens a float to double for formatting and narrows it again after reading; a value as small as
 * 1e-9 is stored as zero.
 */
#include "framework/preferences/PreferenceFloatItem.h"

#include "framework/data/Numbers.h"

PreferenceFloatItem::PreferenceFloatItem(QObject* target, const QString& keyPath)
    : PreferenceItem(target, keyPath)
{
    synchronize();
}

QString PreferenceFloatItem::textFromValue(const QVariant& value) const
{
    return doubleToStr(8, double(value.toFloat()));
}

QVariant PreferenceFloatItem::valueFromText(const QString& text) const
{
    return QVariant::fromValue(float(strToDouble(text)));
}
