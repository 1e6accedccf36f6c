/*
 * Gives a boolean property one of two words in the store but reads more leniently through
 * boolFromText, so "true", "y" or "1" also count as true.
 */
#include "framework/preferences/PreferenceBOOLItem.h"

#include "framework/preferences/PreferenceStore.h"

PreferenceBOOLItem::PreferenceBOOLItem(QObject* target, const QString& keyPath)
    : PreferenceItem(target, keyPath)
{
    synchronize();
}

QString PreferenceBOOLItem::textFromValue(const QVariant& value) const
{
    return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
}

QVariant PreferenceBOOLItem::valueFromText(const QString& text) const
{
    return boolFromText(text);
}
