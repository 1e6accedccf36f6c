#pragma once

#include <QString>
#include <QtGlobal>

// A stretch of text or rows: where it starts and how many units it covers. Text positions
// are UTF-16 code units.
struct Range {
    quint64 location = 0;
    quint64 length = 0;

    quint64 end() const { return location + length; }
    bool contains(quint64 position) const { return position >= location && position < end(); }
    friend bool operator==(const Range&, const Range&) = default;
};

// The text form of a range: "{12, 5}".
QString rangeToString(const Range& range);

// The first two runs of decimal digits in the text, as location and length; anything else in
// between is skipped, so "{12, 5}" and "12 5" both read as {12, 5}. Missing numbers read as 0;
// a number too large for 64 bits reads as the largest value.
Range stringToRange(const QString& text);
