#pragma once

#include "app/model/EditorOperations.h"
#include "platform/TextStorage.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class ActiveStyleItem;
class StyleItem;
class VocalyneData;

// What the model needs of the document it belongs to: the document data and the text, the
// editor's operations (carried out by the window when there is one) and one-step undo. The
// per-document controller implements it, with or without a window. Model objects hold their
// document weakly (QPointer), hence a QObject.
class DocumentHost : public QObject, public EditorOperations {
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

signals:
    // The applied styles look different (a style renamed or recoloured, an item selected);
    // their text and places are unchanged.
    void appliedStylesRestyled();
};
