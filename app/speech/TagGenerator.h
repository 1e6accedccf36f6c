#pragma once

#include <QString>

class ActiveStyleItem;
class InlineAttachment;

// Wraps text in one SSML element per attribute, or makes the SSML of one marker. The
// text is inserted as it is: escaping belongs to whoever makes the text.
class TagGenerator {
public:
    static QString addLanguageTags(const QString& text, int language);
    static QString addVolumeTags(const QString& text, int volume);
    static QString addRateTags(const QString& text, int rate);
    static QString addCompressionTags(const QString& text, int compression);
    static QString addEmphasisTags(const QString& text, int emphasis);
    static QString addPitchTags(const QString& text, int pitch);
    static QString addDurationTags(const QString& text, const QString& duration);
    static QString addTimbreTags(const QString& text, qint64 timbre);
    static QString addSpeakSoftlyTags(const QString& text, int speakSoftly);
    static QString addWhisperTags(const QString& text, int whisper);
    static QString addVoiceStyleTags(const QString& text, int voiceStyle);

    // A pause or breath fragment's SSML; empty for any other marker.
    static QString addAttachmentTags(const ActiveStyleItem& item);
    static QString createPauseTag(const InlineAttachment& attachment);
    static QString createBreathTag(const InlineAttachment& attachment);
    static QString createBreathTag(int breathDuration, int breathVolume);

    // The leading decimal number of a text, as a number field reads it: "2.5s" is 2.5,
    // and anything without a leading number is 0.
    static double leadingDouble(const QString& text);
};
