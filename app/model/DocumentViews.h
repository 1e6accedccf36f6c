#pragma once

#include "platform/TextAttachment.h"

#include <memory>

class InlineAttachment;

// The drawing of one document's markers, which belongs to the interface layer. The document's
// window implements it and the model reaches it through DocumentHost::documentViews(), so
// every document draws through its own window and one without a window draws nothing.
class DocumentViews {
public:
    virtual ~DocumentViews() = default;

    // The cell that draws the marker, asked for whenever the marker chooses its image
    // (InlineAttachment::createImage). Markers made while the document had no window have no
    // cell until they choose again.
    virtual std::unique_ptr<TextAttachmentCell> makeAttachmentCell(InlineAttachment& attachment) = 0;
};
