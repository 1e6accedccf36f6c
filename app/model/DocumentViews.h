#pragma once

#include "platform/TextAttachment.h"

#include <memory>

class InlineAttachment;
class QObject;

// The drawing of one document's model objects, which belongs to the interface layer: the style
// bars that show an applied style and the cells that draw markers. The document's window
// implements it and the model reaches it through DocumentHost::documentViews(), so every
// document draws through its own window and one without a window draws nothing.
class DocumentViews {
public:
    virtual ~DocumentViews() = default;

    // A style bar is owned by its applied-style item (ActiveStyleItem::addStyleView); these
    // act on one bar of this document.
    virtual void addStyleBarToView(QObject* bar, QObject* view) = 0;
    virtual void updateStyleBar(QObject* bar) = 0;
    // Takes the bar off the screen and disposes of it.
    virtual void removeStyleBar(QObject* bar) = 0;

    // The cell that draws the marker, asked for whenever the marker chooses its image
    // (InlineAttachment::createImage). Markers made while the document had no window have no
    // cell until they choose again.
    virtual std::unique_ptr<TextAttachmentCell> makeAttachmentCell(InlineAttachment& attachment) = 0;
};
