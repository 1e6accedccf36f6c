/*
 * Keeps a double property as text with a fixed number of decimals, so a very small value such as
 * 1e-16 is stored as zero.
 */
#include "framework/preferences/PreferenceDoubleItem.h"

#include "framework/data/Numbers.h"

PreferenceDoubleItem::PreferenceDoubleItem(QObject* target, const QString& keyPath)
    : PreferenceItem(target, keyPath)
{
    synchronize();
}

QString PreferenceDoubleItem::textFromValue(const QVariant& value) const
{
    return doubleToStr(15, value.toDouble());
}

QVariant PreferenceDoubleItem::valueFromText(const QString& text) const
{
    return QVariant::fromValue(strToDouble(text));
}
