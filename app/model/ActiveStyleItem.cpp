/*
 * Implements the items that tie a range of the text to a user style, a blank stretch or an inline
 * marker. Factories and decode build an item around a weakly held document; the covered text is
 * read through that document, and styles are looked up in it by id. Selecting, deleting and
 * relocating are handed to the document, which may destroy the item while doing so. Without a
 * document, lookups give null and these operations do nothing.
 */
#include "app/model/ActiveStyleItem.h"

#include "app/model/DocumentHost.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"
#include "framework/data/Range.h"
#include "framework/data/XmlEnvelope.h"

#include <limits>

namespace {
int clampedPosition(quint64 value)
{
    // Half the int maximum, 1073741823, is the cap for location and length alike, so their sum, at
    // most 2147483646, still fits an int.
    return int(std::min<quint64>(value, quint64(std::numeric_limits<int>::max() / 2)));
}
} // namespace

QString styleHashOf(TextRange range)
{
    // Negative values become 0 before the unsigned conversion, which would otherwise wrap them to
    // huge numbers; {-1, 5} gives the same key as {0, 5}.
    return rangeToString(Range{quint64(std::max(range.location, 0)), quint64(std::max(range.length, 0))});
}

ActiveStyleItem::ActiveStyleItem(const StyleItem& style, TextRange range, DocumentHost* controller)
    : activeStyleType_(ActiveStyleTypeStyle), styleItemId_(style.ID()), controller_(controller), range_(range)
{
    fragmentText_ = textOf(range);
}

std::shared_ptr<ActiveStyleItem> ActiveStyleItem::blank(TextRange range, DocumentHost* controller)
{
    std::shared_ptr<ActiveStyleItem> item(new ActiveStyleItem());
    item->activeStyleType_ = ActiveStyleTypeBlank;
    item->controller_ = controller;
    item->range_ = range;
    // textOf reads through controller_, so the controller has to be set before this.
    item->fragmentText_ = item->textOf(range);
    return item;
}

std::shared_ptr<ActiveStyleItem> ActiveStyleItem::attachmentItem(TextRange range,
                                                                 std::shared_ptr<InlineAttachment> attachment,
                                                                 DocumentHost* controller)
{
    std::shared_ptr<ActiveStyleItem> item(new ActiveStyleItem());
    item->activeStyleType_ = ActiveStyleTypeAttachment;
    item->controller_ = controller;
    item->attachment_ = std::move(attachment);
    item->range_ = range;
    item->fragmentText_ = item->textOf(range);
    return item;
}

static std::shared_ptr<ActiveStyleItem> markerItem(const ActiveStyleItem& source, qint32 type,
                                                   DocumentHost* controller)
{
    // Range and attachment come from the source, but the covered text is read anew through the
    // given controller. The type is set afterwards because attachmentItem always starts with the
    // general marker type.
    auto item = ActiveStyleItem::attachmentItem(source.range(), source.attachment(), controller);
    item->setActiveStyleType(type);
    return item;
}

std::shared_ptr<ActiveStyleItem> ActiveStyleItem::breath(const ActiveStyleItem& source, DocumentHost* controller)
{
    return markerItem(source, ActiveStyleTypeBreath, controller);
}

std::shared_ptr<ActiveStyleItem> ActiveStyleItem::pause(const ActiveStyleItem& source, DocumentHost* controller)
{
    return markerItem(source, ActiveStyleTypePause, controller);
}

std::shared_ptr<ActiveStyleItem> ActiveStyleItem::decode(const KeyedUnarchiver* coder, DocumentHost* controller)
{
    // The covered text is not archived and not read here, so fragmentText stays null until it is
    // set or extendRange reads it.
    std::shared_ptr<ActiveStyleItem> item(new ActiveStyleItem());
    item->controller_ = controller;
    if (!coder)
        return item;
    item->styleItemId_ = coder->decodeString(QStringLiteral("style_item_id"));
    const Range range = coder->decodeRange(QStringLiteral("range"));
    item->range_ = {clampedPosition(range.location), clampedPosition(range.length)};
    item->activeStyleType_ = qint32(coder->decodeEnum(QStringLiteral("active_style_type")));
    const QString attachment = coder->decodeString(QStringLiteral("attachment"));
    if (!attachment.isNull()) {
        std::unique_ptr<KeyedUnarchiver> inner;
        // The limit bounds the unpacked size. If the text cannot be unpacked, inner stays null and
        // the marker is decoded from no reader.
        if (const auto bytes = decodeXMLData(attachment, VocalyneData::maxUnpackedMarkerSize))
            inner = KeyedUnarchiver::createKeyedUnarchiver(*bytes);
        item->attachment_ = InlineAttachment::decode(inner.get(), controller);
    }
    return item;
}

ActiveStyleItem::~ActiveStyleItem() = default;

std::shared_ptr<ActiveStyleItem> ActiveStyleItem::copy() const
{
    std::shared_ptr<ActiveStyleItem> item(new ActiveStyleItem());
    item->styleItemId_ = styleItemId_;
    item->range_ = range_;
    item->selected_ = selected_;
    item->controller_ = controller_;
    item->activeStyleType_ = activeStyleType_;
    item->attachment_ = attachment_;
    item->fragmentText_ = fragmentText_;
    return item;
}

void ActiveStyleItem::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeString(styleItemId_, QStringLiteral("style_item_id"));
    coder.encodeRange(Range{quint64(range_.location), quint64(range_.length)}, QStringLiteral("range"));
    coder.encodeEnum(activeStyleType_, QStringLiteral("active_style_type"));
    // Only marker types write this key; decode takes its absence to mean there is no attachment.
    if (isAttachment() && attachment_) {
        KeyedArchiver inner;
        attachment_->encodeWithCoder(inner);
        coder.encodeString(encodeXMLData(inner.encodedData()), QStringLiteral("attachment"));
    }
}

DocumentHost* ActiveStyleItem::controller() const
{
    return controller_;
}

void ActiveStyleItem::setController(DocumentHost* value)
{
    controller_ = value;
}

bool ActiveStyleItem::isAttachment() const
{
    return activeStyleType_ == ActiveStyleTypeBreath || activeStyleType_ == ActiveStyleTypePause
        || activeStyleType_ == ActiveStyleTypeAttachment;
}

bool ActiveStyleItem::isBreath() const
{
    // The attachment's own type decides, so an item of the general marker type counts as a breath
    // too when its attachment is one.
    return isAttachment() && attachment_ && attachment_->attachmentType() == AttachmentTypeBreath;
}

bool ActiveStyleItem::isPause() const
{
    return isAttachment() && attachment_ && attachment_->attachmentType() == AttachmentTypePause;
}

bool ActiveStyleItem::isVoiceChange() const
{
    return activeStyleType_ == ActiveStyleTypeAttachment && attachment_
        && attachment_->attachmentType() == AttachmentTypeVoiceChange;
}

QString ActiveStyleItem::getStyleHash() const
{
    return styleHashOf(range_);
}

std::shared_ptr<StyleItem> ActiveStyleItem::getStyleItem()
{
    // Comparing ids makes the cache follow setStyleItemId without being cleared. A failed lookup
    // is not remembered and is tried again on the next call.
    if (styleItemCache_ && styleItemCache_->ID() == styleItemId_)
        return styleItemCache_;
    styleItemCache_ = controller_ && controller_->data() ? controller_->data()->lookupStyle(styleItemId_) : nullptr;
    return styleItemCache_;
}

bool ActiveStyleItem::isAdjacent(const ActiveStyleItem& other) const
{
    // True only when the other item starts exactly where this one ends: {12, 5} is adjacent to
    // {17, 3}, but not the other way round. The 64-bit sum cannot overflow.
    return qint64(range_.location) + range_.length == other.range_.location;
}

void ActiveStyleItem::extendRange(TextRange range)
{
    // Extending {12, 5} by {17, 3} gives {12, 8}. The location passed in is ignored, so the caller
    // must make sure the ranges touch; the style hash changes with the length.
    range_.length += range.length;
    fragmentText_ = textOf(range_);
}

QString ActiveStyleItem::textOf(TextRange range) const
{
    const TextStorage* storage = controller_ ? controller_->textStorage() : nullptr;
    return storage ? storage->substring(range) : QString();
}

void ActiveStyleItem::select(int state)
{
    if (controller_)
        controller_->selectActiveStyle(this, state != 0);
}

void ActiveStyleItem::selectUpdate(bool value)
{
    // Returning early on an unchanged value spares listeners a needless signal.
    if (value == selected_)
        return;
    selected_ = value;
    if (controller_)
        emit controller_->appliedStylesRestyled();
}

void ActiveStyleItem::deleteActiveStyleItem()
{
    if (controller_)
        controller_->deleteActiveStyleItem(this);
}

bool ActiveStyleItem::relocateStyleToSelection(bool testOnly)
{
    if (!controller_)
        return false;
    const TextRange selection = controller_->selectedRange();
    const bool hasSelection = selection.length > 0;
    // A test only reports whether there is a selection to move to and changes nothing.
    if (!hasSelection || testOnly)
        return hasSelection;
    QPointer<DocumentHost> controller = controller_;
    // Deleting may destroy this item (the table held it): keep what is needed first.
    const std::shared_ptr<StyleItem> style = getStyleItem();
    // One undo step covers all three edits. The old item goes first, then the style is applied,
    // and updateEditor comes last because it rebuilds the table from the marks. After the deletion
    // only the locals may be used. If the style was not found, the item is still removed.
    controller->recordSnapshotStep(QStringLiteral("Relocate Active Style"), [&] {
        controller->deleteActiveStyleItem(this);
        if (style)
            controller->applyStyle(*style, selection);
        controller->updateEditor();
    });
    return true;
}
