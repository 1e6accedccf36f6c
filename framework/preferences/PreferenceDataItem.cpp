/*
 * Passes a byte-array property through dataToStr and strToData; where dataToStr gives a null text,
 * saving it removes the key instead of storing a value.
 */
#include "framework/preferences/PreferenceDataItem.h"

#include "framework/data/Numbers.h"

PreferenceDataItem::PreferenceDataItem(QObject* target, const QString& keyPath)
    : PreferenceItem(target, keyPath)
{
    synchronize();
}

QString PreferenceDataItem::textFromValue(const QVariant& value) const
{
    return dataToStr(value.toByteArray());
}

QVariant PreferenceDataItem::valueFromText(const QString& text) const
{
    return strToData(text);
}
