#pragma once

#include "platform/TextStorage.h"

#include <QRectF>
#include <vector>

class ActiveStyleItem;
class DocumentViews;
class StyleItem;

// What the per-document controller hands on to the document's window. The window controller
// implements it; with no window the controller does the model's part itself, so loading,
// saving, builds and the command-line tool run without one.
class DocumentWindow {
public:
    virtual ~DocumentWindow() = default;
    // Rebuilds the applied-style table from the text's marks, merges and re-applies, redraws.
    virtual void updateEditor() = 0;
    virtual std::vector<TextRange> applyStyle(const StyleItem& style, TextRange range) = 0;
    virtual void deleteActiveStyleItem(ActiveStyleItem* item) = 0;
    virtual void selectActiveStyle(ActiveStyleItem* item, bool state) = 0;
    virtual TextRange selectedRange() const = 0;
    virtual QRectF attachmentBounds() const = 0;
    virtual void reloadUserStyles() = 0;
    // The window's drawing of the document's style bars and marker cells.
    virtual DocumentViews* documentViews() = 0;
};
