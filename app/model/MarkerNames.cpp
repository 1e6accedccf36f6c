/*
 * Turns stored marker codes into display names. Codes may come from files, so one out of range
 * gets a fallback name instead of reading past a table.
 */
#include "app/model/MarkerNames.h"

namespace {
// The parameter accepts only arrays of exactly five names, which keeps indexes 0 to 4 in bounds.
QString nameOf(int code, const char* const (&names)[5])
{
    return QLatin1String(code >= 0 && code <= 4 ? names[code] : names[0]);
}
} // namespace

QString pauseTypeName(int pauseValue)
{
    if (pauseValue >= 1 && pauseValue <= 10)
        return QStringLiteral("%1s Pause").arg(pauseValue);
    return QStringLiteral("Custom");
}

QString breathDurationName(int code)
{
    static const char* const names[5] = {"Extra Short", "Short", "Medium", "Long", "Extra Long"};
    return nameOf(code, names);
}

QString breathVolumeName(int code)
{
    static const char* const names[5] = {"Extra Soft", "Soft", "Medium", "Loud", "Extra Loud"};
    return nameOf(code, names);
}
