#pragma once

#include "framework/data/Range.h"

#include <QList>
#include <algorithm>
#include <vector>

// Moves the elements at `indexes` (any iterable of integers, in any order; duplicates and
// indexes outside the list are ignored) to `destination`, an index into the list as it was
// before the move (the list's length is allowed). The moved elements keep their relative
// order. Returns the range they occupy afterwards.
// A B C D E, {1, 3} to 0 -> B D A C E and {0, 2}; {0} to 5 -> B C D E A and {4, 1}.
template <typename T, typename Indexes>
Range moveRows(QList<T>& list, const Indexes& indexes, qsizetype destination)
{
    std::vector<qsizetype> rows;
    for (auto index : indexes) {
        if (index >= 0 && qsizetype(index) < list.size())
            rows.push_back(qsizetype(index));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    destination = std::clamp<qsizetype>(destination, 0, list.size());

    QList<T> moved;
    QList<T> kept;
    moved.reserve(qsizetype(rows.size()));
    kept.reserve(list.size() - qsizetype(rows.size()));
    qsizetype target = destination;
    auto next = rows.begin();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (next != rows.end() && *next == i) {
            moved.append(std::move(list[i]));
            ++next;
            if (i < destination)
                --target;
        } else {
            kept.append(std::move(list[i]));
        }
    }
    for (qsizetype i = 0; i < moved.size(); ++i)
        kept.insert(target + i, std::move(moved[i]));
    list = std::move(kept);
    return Range{quint64(target), quint64(moved.size())};
}
