#pragma once

#include "platform/TextAttachment.h"

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <memory>

class DocumentHost;
class KeyedArchiver;
class KeyedUnarchiver;

// Kinds of inline markers, as stored (a 32-bit code; other values may come from files).
enum AttachmentType : qint32 {
    AttachmentTypePause = 0,
    AttachmentTypeBreath = 1,
    AttachmentTypeVoiceChange = 2,
};

// An inline marker: a pause, a breath or a voice change, one attachment character of the text.
class InlineAttachment : public TextAttachment {
public:
    // A new marker with the defaults; the voice is the document's current voice.
    InlineAttachment(qint32 type, DocumentHost* controller);
    // Reads a marker from its archive; no reader gives a marker decoded from nothing (all 0).
    static std::shared_ptr<InlineAttachment> decode(const KeyedUnarchiver* coder,
                                                    DocumentHost* controller);
    // A new marker with the same kind and values.
    std::shared_ptr<InlineAttachment> clone() const;

    void encodeWithCoder(KeyedArchiver& coder) const;

    // What a file keeps of a marker: a plain value that can be encoded on any thread.
    struct Values {
        qint32 attachmentType = 0;
        qint32 pauseValue = 0;
        float customPauseValue = 0;
        qint32 breathDuration = 0;
        qint32 breathVolume = 0;
        qint32 voiceId = 0;
        QString voiceStyle;
    };
    Values values() const;
    static void encodeValues(const Values& values, KeyedArchiver& coder);

    // The one-line description shown for the marker.
    QString getPopoverDisplayText() const;

    qint32 attachmentType() const { return attachmentType_; }
    qint32 pauseValue() const { return pauseValue_; }
    void setPauseValue(qint32 value) { pauseValue_ = value; }
    float customPauseValue() const { return customPauseValue_; }
    void setCustomPauseValue(float value) { customPauseValue_ = value; }
    qint32 breathDuration() const { return breathDuration_; }
    void setBreathDuration(qint32 value) { breathDuration_ = value; }
    qint32 breathVolume() const { return breathVolume_; }
    void setBreathVolume(qint32 value) { breathVolume_ = value; }
    qint32 voiceId() const { return voiceId_; }
    void setVoiceId(qint32 value) { voiceId_ = value; }
    const QString& voiceStyle() const { return voiceStyle_; }
    void setVoiceStyle(const QString& value) { voiceStyle_ = value; }
    DocumentHost* controller() const;
    void setController(DocumentHost* controller);

    // The icon of the kind ("PauseIcon", "BreathIcon", "VoiceIcon"; null for other kinds).
    const QString& imageName() const { return imageName_; }
    // Chooses the icon and, when the document has views, has them make the cell.
    void createImage();
    // New bounds size (the editor's marker size changed); a voice change composes its badge
    // again, which sets the bounds to the badge's size.
    void updateSize(double width, double height);

private:
    InlineAttachment() = default;

    qint32 attachmentType_ = 0;
    qint32 pauseValue_ = 0;
    float customPauseValue_ = 0;
    qint32 breathDuration_ = 0;
    qint32 breathVolume_ = 0;
    qint32 voiceId_ = 0;
    QString voiceStyle_;
    QPointer<DocumentHost> controller_;
    QString imageName_;
};

Q_DECLARE_METATYPE(std::shared_ptr<InlineAttachment>)
