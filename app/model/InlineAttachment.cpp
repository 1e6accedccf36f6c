/*
 * Holds the settings of one pause, breath or voice-change marker and moves them between the
 * object, its archive and its display text. A marker is made new, decoded or cloned, and each of
 * these paths fills the fields first and ends in createImage, which picks the icon from the kind
 * and asks the document for a drawing cell. Encoding goes through a plain Values copy, so the same
 * writer serves live markers and document snapshots.
 */
#include "app/model/InlineAttachment.h"

#include "app/model/DocumentHost.h"
#include "app/model/MarkerNames.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"
#include "framework/data/Numbers.h"

namespace {
// The voice a document starts with, for markers made outside any document.
constexpr qint32 kFallbackVoice = 5;
} // namespace

// A new marker is a one-second pause or a breath of medium length and volume, by the names in
// MarkerNames. createImage runs last because it reads the kind and the controller.
InlineAttachment::InlineAttachment(qint32 type, DocumentHost* controller)
    : attachmentType_(type), pauseValue_(1), customPauseValue_(0), breathDuration_(2), breathVolume_(2),
      voiceId_(controller && controller->data() ? controller->data()->voice() : kFallbackVoice),
      voiceStyle_(QStringLiteral("")), controller_(controller)
{
    createImage();
}

std::shared_ptr<InlineAttachment> InlineAttachment::decode(const KeyedUnarchiver* coder,
                                                           DocumentHost* controller)
{
    // Uses new because the default constructor is private and make_shared could not reach it.
    std::shared_ptr<InlineAttachment> attachment(new InlineAttachment());
    attachment->controller_ = controller;
    // With no coder every value stays 0, which makes the marker a pause.
    if (coder) {
        const KeyedUnarchiver& c = *coder;
        attachment->attachmentType_ = qint32(c.decodeEnum(QStringLiteral("attachment_type")));
        attachment->pauseValue_ = qint32(c.decodeEnum(QStringLiteral("pause_value")));
        // Older files may hold whole seconds as an integer; decodeFloat reads both.
        attachment->customPauseValue_ = c.decodeFloat(QStringLiteral("custom_pause_value"));
        attachment->breathDuration_ = qint32(c.decodeEnum(QStringLiteral("breath_duration")));
        attachment->breathVolume_ = qint32(c.decodeEnum(QStringLiteral("breath_volume")));
        attachment->voiceId_ = qint32(c.decodeEnum(QStringLiteral("voice_type")));
        attachment->voiceStyle_ = c.decodeString(QStringLiteral("voice_style"));
    }
    attachment->createImage();
    return attachment;
}

std::shared_ptr<InlineAttachment> InlineAttachment::clone() const
{
    std::shared_ptr<InlineAttachment> copy(new InlineAttachment());
    copy->attachmentType_ = attachmentType_;
    copy->pauseValue_ = pauseValue_;
    copy->customPauseValue_ = customPauseValue_;
    copy->breathDuration_ = breathDuration_;
    copy->breathVolume_ = breathVolume_;
    copy->voiceId_ = voiceId_;
    copy->voiceStyle_ = voiceStyle_;
    copy->controller_ = controller_;
    // Set before createImage, since composing a voice-change badge sets the bounds to its own
    // size. The cell is not copied: the clone asks for one of its own.
    copy->setBounds(bounds());
    copy->createImage();
    return copy;
}

void InlineAttachment::encodeWithCoder(KeyedArchiver& coder) const
{
    encodeValues(values(), coder);
}

// The result holds no pointer to the marker or its document, so it stays valid after either is
// gone.
InlineAttachment::Values InlineAttachment::values() const
{
    return {attachmentType_, pauseValue_, customPauseValue_, breathDuration_, breathVolume_, voiceId_, voiceStyle_};
}

void InlineAttachment::encodeValues(const Values& values, KeyedArchiver& coder)
{
    // These keys must match those in decode. The voice number is stored as "voice_type", so the
    // key does not follow the field's name.
    coder.encodeEnum(values.attachmentType, QStringLiteral("attachment_type"));
    coder.encodeEnum(values.pauseValue, QStringLiteral("pause_value"));
    coder.encodeFloat(values.customPauseValue, QStringLiteral("custom_pause_value"));
    coder.encodeEnum(values.breathDuration, QStringLiteral("breath_duration"));
    coder.encodeEnum(values.breathVolume, QStringLiteral("breath_volume"));
    coder.encodeEnum(values.voiceId, QStringLiteral("voice_type"));
    coder.encodeString(values.voiceStyle, QStringLiteral("voice_style"));
}

QString InlineAttachment::getPopoverDisplayText() const
{
    switch (attachmentType_) {
    case AttachmentTypeVoiceChange: {
        // A style that no longer exists reads like no style: the build ignores it too.
        std::shared_ptr<StyleItem> style;
        if (!voiceStyle_.isEmpty() && controller_ && controller_->data())
            style = controller_->data()->findStyleItem(voiceStyle_);
        return QStringLiteral("S = %1").arg(style ? style->styleName() : QStringLiteral("Not Set"));
    }
    case AttachmentTypeBreath:
        return QStringLiteral("D = %1, V = %2").arg(breathDurationName(breathDuration_), breathVolumeName(breathVolume_));
    case AttachmentTypePause:
        // Code 0 means the length is in customPauseValue_. Other codes go by name: 3 reads "3s
        // Pause" and 11 reads "Custom".
        if (pauseValue_ == 0)
            return QStringLiteral("%1s Pause").arg(doubleToStr(2, double(customPauseValue_)));
        return pauseTypeName(pauseValue_);
    default:
        return QStringLiteral("Unknown");
    }
}

DocumentHost* InlineAttachment::controller() const
{
    // The QPointer turns null when the document is destroyed, so callers must expect nullptr.
    return controller_;
}

// Leaves the present cell in place; the new document's cell comes with the next createImage.
void InlineAttachment::setController(DocumentHost* controller)
{
    controller_ = controller;
}

void InlineAttachment::createImage()
{
    // The icon name is set before the cell is asked for, so the document can read it from the
    // marker. An unknown kind gets a null name.
    switch (attachmentType_) {
    case AttachmentTypePause: imageName_ = QStringLiteral("PauseIcon"); break;
    case AttachmentTypeBreath: imageName_ = QStringLiteral("BreathIcon"); break;
    case AttachmentTypeVoiceChange: imageName_ = QStringLiteral("VoiceIcon"); break;
    default: imageName_ = QString(); break;
    }
    // With no document, or one that returns no cell, the marker keeps the cell it had.
    if (controller_)
        if (std::unique_ptr<TextAttachmentCell> cell = controller_->makeAttachmentCell(*this))
            setAttachmentCell(std::move(cell));
}

void InlineAttachment::updateSize(double width, double height)
{
    // The top left corner stays where it was; only the size changes.
    setBounds(QRectF(bounds().topLeft(), QSizeF(width, height)));
    if (attachmentType_ == AttachmentTypeVoiceChange)
        createImage();
}
