#pragma once

#include "platform/TextAttachment.h"
#include "platform/TextStorage.h"

#include <QByteArray>
#include <QObject>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class ActiveStyleItem;
class InlineAttachment;
class StyleItem;
class VocalyneData;

// What the model needs of the document it belongs to: the document data and the text, the
// operations on them, and one-step undo. The per-document controller implements it, with or
// without a window; a window listens to its signals and tells it the editor's selection and
// marker size. Model objects hold their document weakly (QPointer), hence a QObject.
class DocumentHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DocumentHost() override;

    virtual VocalyneData* data() const = 0;
    virtual TextStorage* textStorage() const = 0;

    // Runs `edits` as one undo step named `name` that brings back the document as it was
    // before them and redoes it as it is after. Nothing is recorded while the document has no
    // undo registrar (a document being read).
    virtual void recordSnapshotStep(const QString& name, const std::function<void()>& edits) = 0;

    // --- the applied styles: the marks in the text, and the table read from them ---

    // Gives the range the style alone; the runs that received the mark.
    virtual std::vector<TextRange> applyStyle(const StyleItem& style, TextRange range) = 0;
    virtual void deleteActiveStyleItem(ActiveStyleItem* item) = 0;
    virtual void selectActiveStyle(ActiveStyleItem* item, bool state) = 0;
    // Applies every item of the applied-style table again, in table order.
    virtual void applyAllActiveStyles() = 0;
    // A style's name or colour changed: whatever shows the applied styles shows them again.
    virtual void updateAllActiveStyles() = 0;

    // --- what the editor shows ---

    // Reads the applied-style table from the marks again, merges and re-applies
    // (editorRefreshed then has the editor show the result).
    virtual void updateEditor() = 0;
    // The editor's selection, as the editor last told; with no editor, the range last given.
    virtual TextRange selectedRange() const = 0;
    // The frame a marker takes in the text, as the editor last told; empty with no editor.
    virtual QRectF attachmentBounds() const = 0;
    // Pasted contents may bring styles along: whatever lists the styles shows them again.
    virtual void reloadUserStyles() = 0;
    // The sound no longer matches the document.
    virtual void audioDirty() = 0;
    // Shows the style as the selected one wherever the styles are listed.
    virtual void showStyleSelection(const StyleItem* style) = 0;
    // The cell that draws the marker, from the editor that shows the document; nullptr with
    // none (a marker asks whenever it chooses its image).
    virtual std::unique_ptr<TextAttachmentCell> makeAttachmentCell(InlineAttachment& marker) = 0;

signals:
    // The model was brought in line with the text (updateEditor).
    void editorRefreshed();
    // The user styles changed as a list (added, removed, reordered, pasted).
    void userStylesChanged();
    // The style to show as the selected one.
    void styleShown(const StyleItem* style);
    // The applied styles look different (a style renamed or recoloured, an item selected);
    // their text and places are unchanged.
    void appliedStylesRestyled();
};
