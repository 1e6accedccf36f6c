/*
 * Keeps an integer property as 32-bit decimal text.
 */
#include "framework/preferences/PreferenceIntegerItem.h"

#include "framework/data/Numbers.h"

#include <algorithm>
#include <limits>

PreferenceIntegerItem::PreferenceIntegerItem(QObject* target, const QString& keyPath)
    : PreferenceItem(target, keyPath)
{
    synchronize();
}

QString PreferenceIntegerItem::textFromValue(const QVariant& value) const
{
    // Read as 64 bits and clamped before narrowing, so 3000000000 is stored as 2147483647 and does
    // not wrap round to -1294967296.
    const qint64 wide = value.toLongLong();
    return intToStr(qint32(std::clamp<qint64>(wide, std::numeric_limits<qint32>::min(),
                                              std::numeric_limits<qint32>::max())));
}

QVariant PreferenceIntegerItem::valueFromText(const QString& text) const
{
    return QVariant::fromValue(strToInt(text));
}
