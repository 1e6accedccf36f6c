/*
 * Extracts the capture groups of a match, asking the iterator for a second match to make sure the
 * first is the only one.
 */
#include "framework/data/RegexUtilities.h"

QStringList getCaptureItemsWithString(const QRegularExpression& expression, const QString& text)
{
    auto matches = expression.globalMatch(text);
    if (!matches.hasNext())
        return {};
    const QRegularExpressionMatch match = matches.next();
    if (matches.hasNext())
        return {};
    QStringList items;
    // Group 0 is the whole match, so counting starts at 1.
    for (int group = 1; group <= expression.captureCount(); ++group) {
        QString item = match.captured(group);
        items.append(item.isNull() ? QStringLiteral("") : item);
    }
    return items;
}
