#pragma once

#include "platform/TextStorage.h"

#include <QRectF>
#include <vector>

class DocumentViews;
class StyleItem;

// What the model asks of the editor. A document's window implements it; a document with no
// window does the model's part itself, so loading, saving, builds and the command-line tool
// run without one.
class EditorOperations {
public:
    virtual ~EditorOperations() = default;

    // Rebuilds the applied-style table from the text's marks, merges and re-applies, redraws.
    virtual void updateEditor() = 0;
    // The editor's selection; with no editor, the range last given to the document.
    virtual TextRange selectedRange() const = 0;
    // The frame a marker takes in the text; empty with no editor.
    virtual QRectF attachmentBounds() const = 0;
    // Pasted contents may bring styles along: whatever lists the styles shows them.
    virtual void reloadUserStyles() = 0;
    // The sound no longer matches the document.
    virtual void audioDirty() = 0;
    // Shows the style as the selected one wherever the styles are listed.
    virtual void showStyleSelection(const StyleItem* style) = 0;
    // The drawing of this document's marker cells; nullptr without a window.
    virtual DocumentViews* documentViews() const = 0;
};
