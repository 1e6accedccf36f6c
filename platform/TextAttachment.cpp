/*
 * Numbers attachments from one atomic counter, so constructors on several threads still get
 * distinct serials.
 */
#include "platform/TextAttachment.h"

#include <atomic>

static std::atomic<quint64> nextSerial{1};

TextAttachmentCell::~TextAttachmentCell() = default;

TextAttachment::TextAttachment()
    : serial_(nextSerial.fetch_add(1, std::memory_order_relaxed))
{
}

TextAttachment::~TextAttachment() = default;
