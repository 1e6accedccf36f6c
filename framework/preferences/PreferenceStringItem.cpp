/*
 * Converts a string property to its stored text and back unchanged, calling synchronize() as soon
 * as the base item is constructed.
 */
#include "framework/preferences/PreferenceStringItem.h"

PreferenceStringItem::PreferenceStringItem(QObject* target, const QString& keyPath)
    : PreferenceItem(target, keyPath)
{
    synchronize();
}

QString PreferenceStringItem::textFromValue(const QVariant& value) const
{
    return value.toString();
}

QVariant PreferenceStringItem::valueFromText(const QString& text) const
{
    return text;
}
