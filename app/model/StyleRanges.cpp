/*
 * Keeps the style marks in the text storage and the model's table of active items in agreement.
 * Control runs both ways: marks are read back as merged stretches or into the table, and the table
 * can be written out again as marks. A refresh rebuilds the table from the marks first and
 * rewrites the marks only when the audit returns true.
 */
#include "app/model/StyleRanges.h"

#include "app/model/ActiveStyleItem.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "framework/data/Range.h"

#include <climits>

namespace StyleRanges {

std::vector<TextRange> applyStyle(TextStorage& storage, const QString& styleId, TextRange range)
{
    storage.beginEditing();
    storage.removeAudioStyle(range);
    std::vector<TextRange> marked = storage.setAudioStyle(range, styleId);
    storage.endEditing();
    return marked;
}

void removeAudioAttributes(TextStorage& storage, TextRange range)
{
    storage.removeAudioStyle(range);
}

std::vector<std::pair<QString, TextRange>> appliedStretches(const TextStorage& storage)
{
    return appliedStretches(storage, {0, storage.length()});
}

std::vector<std::pair<QString, TextRange>> appliedStretches(const TextStorage& storage, TextRange range)
{
    // Runs of one style id, whatever else changes inside them.
    std::vector<std::pair<QString, TextRange>> marks;
    storage.enumerateRuns(range, [&](const TextRun& run) {
        if (run.audioStyle.isNull())
            return true;
        // Two runs join only when they touch: style A at 0 with length 5 and at 5 with length 3
        // gives one stretch of length 8. An unmarked character at 5 would leave the next run at 6,
        // which starts a new stretch.
        if (!marks.empty() && marks.back().first == run.audioStyle && marks.back().second.end() == run.range.location)
            marks.back().second.length += run.range.length;
        else
            marks.emplace_back(run.audioStyle, run.range);
        return true;
    });
    return marks;
}

void syncActiveStylesFromStorage(VocalyneData& data)
{
    data.readActiveStylesFromMarks();
}

void applyAllActiveStyles(VocalyneData& data)
{
    TextStorage* storage = data.getTextStorage();
    if (!storage)
        return;
    storage->beginEditing();
    // Where entries overlap, the later one wins, because applyStyle clears its range before
    // marking it.
    for (const auto& [key, item] : data.activeStyleItems().entries()) {
        const std::shared_ptr<StyleItem> style = data.findStyleItem(item->styleItemId());
        if (!style)
            continue; // a removed style has nothing to give the text
        const Range range = stringToRange(key);
        // Capping both numbers at 1073741823 keeps location plus length within an int, at most
        // 2147483646.
        applyStyle(*storage, style->ID(),
                   {int(std::min<quint64>(range.location, INT_MAX / 2)), int(std::min<quint64>(range.length, INT_MAX / 2))});
    }
    storage->endEditing();
}

void deleteActiveStyleItem(VocalyneData& data, ActiveStyleItem* item)
{
    if (!item)
        return;
    // The table entry goes last because the item's range is needed for both removals.
    if (TextStorage* storage = data.getTextStorage()) {
        storage->beginEditing();
        storage->removeAudioStyle(item->range());
        storage->endEditing();
    }
    data.removeActiveStyle(item->range()); // may destroy the item
}

void selectActiveStyle(VocalyneData& data, ActiveStyleItem* item, bool state)
{
    if (!item)
        return;
    if (state) {
        for (const auto& entry : data.activeStyleItems().entries())
            entry.second->selectUpdate(false);
    }
    item->selectUpdate(state);
}

static bool isWhiteSpace(QChar c)
{
    return c.isSpace() || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

bool normalizeAllActiveStyleBoundaries(VocalyneData& data)
{
    TextStorage* storage = data.getTextStorage();
    std::vector<std::shared_ptr<ActiveStyleItem>> items = data.getSortedActiveStyleList();
    if (!storage || items.empty())
        return false;
    const QString text = storage->string();
    bool changed = false;
    for (const auto& item : items) {
        TextRange range = item->range();
        const TextRange before = range;
        // The length grows as the location falls, so the end stays put. In "one two three",
        // location 5 with length 1 becomes 4 with 2 here, and the loop below extends it to 3,
        // covering "two".
        while (range.location > 0 && range.location <= text.size() && !isWhiteSpace(text.at(range.location - 1))) {
            --range.location;
            ++range.length;
        }
        while (range.end() < text.size() && !isWhiteSpace(text.at(range.end())))
            ++range.length;
        if (!(range == before)) {
            item->setRange(range);
            changed = true;
        }
    }
    // The table's keys are range strings, so it is given the whole list once the items have moved.
    if (changed)
        data.updateActiveStyleList(items);
    return changed;
}

void refresh(VocalyneData& data)
{
    syncActiveStylesFromStorage(data);
    if (data.auditActiveStyles())
        applyAllActiveStyles(data);
}

} // namespace StyleRanges
