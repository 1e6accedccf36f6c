#pragma once

#include "platform/TextStorage.h"

#include <QByteArray>
#include <QObject>
#include <QRectF>
#include <QString>
#include <vector>

class ActiveStyleItem;
class DocumentViews;
class StyleItem;
class VocalyneData;

// What the model needs of the document it belongs to: the document data and the text, the
// style-range operations that end in the editor, the selection and one-step undo. The
// per-document controller implements it, with or without a window. Model objects hold their
// document weakly (QPointer), hence a QObject.
class DocumentHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DocumentHost() override;

    virtual VocalyneData* data() const = 0;
    virtual TextStorage* textStorage() const = 0;

    // Rebuilds the applied-style table from the text's marks, merges and re-applies, redraws.
    virtual void updateEditor() = 0;
    // Gives the range the style alone; the runs that received the mark.
    virtual std::vector<TextRange> applyStyle(const StyleItem& style, TextRange range) = 0;
    virtual void deleteActiveStyleItem(ActiveStyleItem* item) = 0;
    virtual void selectActiveStyle(ActiveStyleItem* item, bool state) = 0;
    // The editor's selection; with no editor, the range last given to the document.
    virtual TextRange selectedRange() const = 0;
    // The frame a marker takes in the text; empty with no editor.
    virtual QRectF attachmentBounds() const = 0;
    // Pasted contents may bring styles along: whatever lists the styles shows them.
    virtual void reloadUserStyles() = 0;
    // One undo step that brings back the document data `before` and redoes `after`. Nothing
    // is recorded while the document has no undo registrar (a document being read).
    virtual void recordSnapshotUndo(const QByteArray& before, const QByteArray& after, const QString& name) = 0;

    // The drawing of this document's style bars and marker cells; nullptr without a window.
    virtual DocumentViews* documentViews() const = 0;
};
