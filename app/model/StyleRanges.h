#pragma once

#include "platform/TextStorage.h"

#include <QString>
#include <vector>

class ActiveStyleItem;
class VocalyneData;

// The style-range operations on the text and the applied-style table. The window controller
// forwards to these and adds the drawing; without a window they are the whole operation.
namespace StyleRanges {

// Gives the range the style alone: other style marks in it go, every attachment-free
// stretch becomes one run carrying only the style, attachment characters stay unmarked.
// Returns the runs that received the mark.
std::vector<TextRange> applyStyle(TextStorage& storage, const QString& styleId, TextRange range);
void removeAudioAttributes(TextStorage& storage, TextRange range);

// The stretches of the text (or of the range of it, cut to the range) that carry one style
// mark each, in text order: adjacent runs of one style are one stretch, whatever else changes
// inside them.
std::vector<std::pair<QString, TextRange>> appliedStretches(const TextStorage& storage);
std::vector<std::pair<QString, TextRange>> appliedStretches(const TextStorage& storage, TextRange range);
// Rebuilds the table from the text's style marks; runs naming no style of the document get
// no item.
void syncActiveStylesFromStorage(VocalyneData& data);
// Applies every item of the table again, in table order, in one editing batch.
void applyAllActiveStyles(VocalyneData& data);
void deleteActiveStyleItem(VocalyneData& data, ActiveStyleItem* item);
void selectActiveStyle(VocalyneData& data, ActiveStyleItem* item, bool state);
// Moves each item's boundaries outward to the nearest white space; true when any changed.
bool normalizeAllActiveStyleBoundaries(VocalyneData& data);

// The model's part of refreshing the editor: rebuild from the marks, merge adjacent items
// of one style and, when that merged any, apply all again.
void refresh(VocalyneData& data);

} // namespace StyleRanges
