/*
 * Keeps the values of one speech style and moves them through three forms: the keyed archive of
 * files and pasted text, the undo record, and a plain clone. A new style starts from
 * setDefaultValues, while a decoded one starts without an identifier and is filled from the
 * archive. Each form lists the fields by hand, so a new field has to be added to the defaults, to
 * both sides of the archive and of the undo record, and to sameValues.
 */
#include "app/model/StyleItem.h"

#include "framework/data/Colors.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"
#include "framework/data/Numbers.h"

namespace {
// These two keys serve both the archive and the undo record; the other undo keys have names of
// their own.
const QString kStyleName = QStringLiteral("style_name");
const QString kStyleColor = QStringLiteral("style_color");

QColor white()
{
    return QColor::fromRgbF(1, 1, 1, 1);
}
} // namespace

// The flag is set apart from the defaults, so setDefaultValues can run again without changing
// which kind of style this is.
StyleItem::StyleItem(bool isDocumentStyle, quint64 nameNumber)
{
    setDefaultValues(nameNumber);
    isDocumentStyle_ = isDocumentStyle;
}

// Starts without an identifier, for decode, which then calls initWithCoder on the empty style.
StyleItem::StyleItem()
    : DataItemBase(NoIdentifier{})
{
}

QColor StyleItem::defaultStyleColor()
{
    // The application colour "DefaultStyleColor": a calm blue that white names read well on.
    return QColor::fromRgbF(0.259f, 0.522f, 0.957f, 1.0f);
}

void StyleItem::setDefaultValues(quint64 nameNumber)
{
    // A number of 3 gives "Untitled 3". Choosing a number that is not yet taken is up to the
    // caller.
    styleName_ = QStringLiteral("Untitled %1").arg(nameNumber);
    styleColor_ = defaultStyleColor();
    nameColor_ = white();
    language_ = volume_ = rate_ = compression_ = linePause_ = emphasis_ = pitch_ = 0;
    duration_ = QStringLiteral("");
    timbre_ = 0;
    autoBreath_ = speakSoftly_ = whisper_ = voiceStyle_ = 0;
}

// Never returns null: without a coder the result is a style with the default colours.
// isDocumentStyle_ is not among the keys read here, so a caller that needs the flag must see to
// it.
std::shared_ptr<StyleItem> StyleItem::decode(const KeyedUnarchiver* coder)
{
    std::shared_ptr<StyleItem> style(new StyleItem());
    style->initWithCoder(coder);
    // Set before the coder is tested, so that a style decoded from nothing has usable colours too.
    style->styleColor_ = defaultStyleColor();
    style->nameColor_ = white();
    if (!coder)
        return style;
    const KeyedUnarchiver& c = *coder;
    style->styleName_ = c.decodeString(kStyleName);
    // A missing or malformed colour must not make the style unusable: it falls back to the
    // colours a new style has.
    style->styleColor_ = c.decodeColor(kStyleColor).value_or(defaultStyleColor());
    style->nameColor_ = c.decodeColor(QStringLiteral("name_color")).value_or(white());
    style->language_ = qint32(c.decodeEnum(QStringLiteral("language")));
    style->volume_ = qint32(c.decodeEnum(QStringLiteral("volume")));
    style->rate_ = qint32(c.decodeEnum(QStringLiteral("rate")));
    style->compression_ = qint32(c.decodeEnum(QStringLiteral("compression")));
    style->linePause_ = qint32(c.decodeEnum(QStringLiteral("line_pause")));
    style->emphasis_ = qint32(c.decodeEnum(QStringLiteral("emphasis")));
    style->pitch_ = qint32(c.decodeEnum(QStringLiteral("pitch")));
    style->duration_ = c.decodeString(QStringLiteral("duration"));
    // Read as 64 bits, unlike the codes around it, which are narrowed to 32.
    style->timbre_ = c.decodeInt64(QStringLiteral("timbre"));
    style->autoBreath_ = qint32(c.decodeEnum(QStringLiteral("auto_breath")));
    style->speakSoftly_ = qint32(c.decodeEnum(QStringLiteral("speak_softly")));
    style->whisper_ = qint32(c.decodeEnum(QStringLiteral("whisper")));
    style->voiceStyle_ = qint32(c.decodeEnum(QStringLiteral("voice_style")));
    return style;
}

// DocumentSnapshot looks up its clones by the identifiers in the text's marks, so a copy has to
// keep the identifier of its source.
std::shared_ptr<StyleItem> StyleItem::clone() const
{
    return std::make_shared<StyleItem>(*this);
}

// The keys must stay in step with decode, or a saved value is lost on the next load.
// EditorContents adds "cutAndPasteText" to the same archive for a styled piece, so no field here
// may take that key.
void StyleItem::encodeWithCoder(KeyedArchiver& coder) const
{
    DataItemBase::encodeWithCoder(coder);
    coder.encodeString(styleName_, kStyleName);
    coder.encodeColor(styleColor_, kStyleColor);
    coder.encodeColor(nameColor_, QStringLiteral("name_color"));
    coder.encodeEnum(language_, QStringLiteral("language"));
    coder.encodeEnum(volume_, QStringLiteral("volume"));
    coder.encodeEnum(rate_, QStringLiteral("rate"));
    coder.encodeEnum(compression_, QStringLiteral("compression"));
    coder.encodeEnum(linePause_, QStringLiteral("line_pause"));
    coder.encodeEnum(emphasis_, QStringLiteral("emphasis"));
    coder.encodeEnum(pitch_, QStringLiteral("pitch"));
    coder.encodeString(duration_, QStringLiteral("duration"));
    coder.encodeInt64(timbre_, QStringLiteral("timbre"));
    coder.encodeEnum(autoBreath_, QStringLiteral("auto_breath"));
    coder.encodeEnum(speakSoftly_, QStringLiteral("speak_softly"));
    coder.encodeEnum(whisper_, QStringLiteral("whisper"));
    coder.encodeEnum(voiceStyle_, QStringLiteral("voice_style"));
}

void StyleItem::updateNameColorForContrast()
{
    const double distance = colorDistance(white(), styleColor_);
    // Picks black names for styles near white and white names for the rest. A white style has
    // distance 0 and gets black; a distance of exactly 200 still does. It reads styleColor_, so it
    // has to run after that colour changes.
    nameColor_ = distance <= 200 ? QColor::fromRgbF(0, 0, 0, 1) : white();
}

// Base values go in first, then the fields of this class. loadUndoData reads the same keys, so a
// key renamed here must be renamed there.
void StyleItem::saveUndoData(UndoRecord& record) const
{
    DataItemBase::saveUndoData(record);
    record.insert(kStyleName, styleName_);
    record.insert(kStyleColor, styleColor_);
    // The undo record keeps numbers as decimal text, written and read locale-free.
    auto put = [&](const char* key, qint64 value) {
        record.insert(QLatin1String(key), intToStr(qint32(value)));
    };
    put("style_language", language_);
    put("style_volume", volume_);
    put("style_rate", rate_);
    put("style_compression", compression_);
    put("style_linePause", linePause_);
    put("style_emphasis", emphasis_);
    put("style_pitch", pitch_);
    record.insert(QStringLiteral("style_duration"), duration_);
    put("style_timbre", timbre_);
    put("style_autoBreath", autoBreath_);
    put("style_speakSoftly", speakSoftly_);
    put("style_whisper", whisper_);
    put("style_voiceStyle", voiceStyle_);
}

// Expects a record filled by saveUndoData. A missing key gives an invalid QVariant, which leaves
// an empty name or duration or an invalid colour, as no defaults are put in here.
void StyleItem::loadUndoData(const UndoRecord& record)
{
    DataItemBase::loadUndoData(record);
    auto get = [&](const char* key) { return strToInt(record.value(QLatin1String(key)).toString()); };
    styleName_ = record.value(kStyleName).toString();
    styleColor_ = record.value(kStyleColor).value<QColor>();
    language_ = get("style_language");
    volume_ = get("style_volume");
    rate_ = get("style_rate");
    compression_ = get("style_compression");
    linePause_ = get("style_linePause");
    emphasis_ = get("style_emphasis");
    pitch_ = get("style_pitch");
    duration_ = record.value(QStringLiteral("style_duration")).toString();
    timbre_ = get("style_timbre");
    autoBreath_ = get("style_autoBreath");
    speakSoftly_ = get("style_speakSoftly");
    whisper_ = get("style_whisper");
    voiceStyle_ = get("style_voiceStyle");
}

// Compares the identifier as well as the values, so two styles with equal settings but different
// identifiers are not the same. isDocumentStyle_ is left out.
bool StyleItem::sameValues(const StyleItem& o) const
{
    // Colours are compared in their written form. QColor's own comparison also looks at how a
    // colour is specified, RGB or HSV for instance, which does not matter here.
    return ID() == o.ID() && styleName_ == o.styleName_ && colorToString(styleColor_) == colorToString(o.styleColor_)
        && colorToString(nameColor_) == colorToString(o.nameColor_) && language_ == o.language_
        && volume_ == o.volume_ && rate_ == o.rate_ && compression_ == o.compression_
        && linePause_ == o.linePause_ && emphasis_ == o.emphasis_ && pitch_ == o.pitch_
        && duration_ == o.duration_ && timbre_ == o.timbre_ && autoBreath_ == o.autoBreath_
        && speakSoftly_ == o.speakSoftly_ && whisper_ == o.whisper_ && voiceStyle_ == o.voiceStyle_;
}
