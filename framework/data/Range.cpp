/*
 * Writes a range as text and reads it back leniently, by picking out runs of digits.
 */
#include "framework/data/Range.h"

#include <limits>

QString rangeToString(const Range& range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

Range stringToRange(const QString& text)
{
    quint64 numbers[2] = {0, 0};
    qsizetype i = 0;
    for (quint64& number : numbers) {
        while (i < text.size() && !(text.at(i) >= u'0' && text.at(i) <= u'9'))
            ++i;
        for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
            const quint64 digit = text.at(i).unicode() - u'0';
            // Testing before multiplying prevents wrap-around; once the largest value is reached,
            // the test holds for each further digit, so the value stays there.
            if (number > (std::numeric_limits<quint64>::max() - digit) / 10)
                number = std::numeric_limits<quint64>::max();
            else
                number = number * 10 + digit;
        }
    }
    return Range{numbers[0], numbers[1]};
}
