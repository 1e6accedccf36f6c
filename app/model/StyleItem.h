#pragma once

#include "app/model/DataItemBase.h"

#include <QColor>
#include <QMetaType>
#include <memory>

// One named set of speech attributes: the document style or a user style.
class StyleItem : public DataItemBase {
public:
    // A new style: a new identifier, the default values, named by its number.
    StyleItem(bool isDocumentStyle, quint64 nameNumber);
    // A user style read from an archive; no reader gives a style decoded
    // from nothing (no identifier, no name, all codes 0, default colours).
    static std::shared_ptr<StyleItem> decode(const KeyedUnarchiver* coder);
    std::shared_ptr<StyleItem> clone() const; // same identifier and values

    void setDefaultValues(quint64 nameNumber);
    // Black name text on light style colours, white on dark ones.
    void updateNameColorForContrast();

    void encodeWithCoder(KeyedArchiver& coder) const;
    void saveUndoData(UndoRecord& record) const;
    void loadUndoData(const UndoRecord& record);

    // The style colour a new style gets (the application colour "DefaultStyleColor").
    static QColor defaultStyleColor();
    // Every archived attribute equal (identifier included; isDocumentStyle not).
    bool sameValues(const StyleItem& other) const;

    bool isDocumentStyle() const { return isDocumentStyle_; }
    void setIsDocumentStyle(bool value) { isDocumentStyle_ = value; }
    const QString& styleName() const { return styleName_; }
    void setStyleName(const QString& value) { styleName_ = value; }
    const QColor& styleColor() const { return styleColor_; }
    void setStyleColor(const QColor& value) { styleColor_ = value; }
    const QColor& nameColor() const { return nameColor_; }
    void setNameColor(const QColor& value) { nameColor_ = value; }
    qint32 language() const { return language_; }
    void setLanguage(qint32 value) { language_ = value; }
    qint32 volume() const { return volume_; }
    void setVolume(qint32 value) { volume_ = value; }
    qint32 rate() const { return rate_; }
    void setRate(qint32 value) { rate_ = value; }
    qint32 compression() const { return compression_; }
    void setCompression(qint32 value) { compression_ = value; }
    qint32 linePause() const { return linePause_; }
    void setLinePause(qint32 value) { linePause_ = value; }
    qint32 emphasis() const { return emphasis_; }
    void setEmphasis(qint32 value) { emphasis_ = value; }
    qint32 pitch() const { return pitch_; }
    void setPitch(qint32 value) { pitch_ = value; }
    const QString& duration() const { return duration_; }
    void setDuration(const QString& value) { duration_ = value; }
    qint64 timbre() const { return timbre_; }
    void setTimbre(qint64 value) { timbre_ = value; }
    qint32 autoBreath() const { return autoBreath_; }
    void setAutoBreath(qint32 value) { autoBreath_ = value; }
    qint32 speakSoftly() const { return speakSoftly_; }
    void setSpeakSoftly(qint32 value) { speakSoftly_ = value; }
    qint32 whisper() const { return whisper_; }
    void setWhisper(qint32 value) { whisper_ = value; }
    qint32 voiceStyle() const { return voiceStyle_; }
    void setVoiceStyle(qint32 value) { voiceStyle_ = value; }

private:
    StyleItem(); // decoded: no identifier until one is read

    bool isDocumentStyle_ = false;
    QString styleName_;
    QColor styleColor_;
    QColor nameColor_;
    qint32 language_ = 0;
    qint32 volume_ = 0;
    qint32 rate_ = 0;
    qint32 compression_ = 0;
    qint32 linePause_ = 0;
    qint32 emphasis_ = 0;
    qint32 pitch_ = 0;
    QString duration_;
    qint64 timbre_ = 0;
    qint32 autoBreath_ = 0;
    qint32 speakSoftly_ = 0;
    qint32 whisper_ = 0;
    qint32 voiceStyle_ = 0;
};

Q_DECLARE_METATYPE(std::shared_ptr<StyleItem>)
