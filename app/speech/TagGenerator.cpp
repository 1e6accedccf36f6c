/*
 * Turns a style's values into SSML: for most of them VoiceTable gives the token for a numeric
 * code, and the text is wrapped in one element that carries it. A code without a token, or a
 * switch that is off, returns the text unchanged, so calls can be chained without tests, the last
 * one making the outermost element. Pause and breath markers have no text to wrap and become SSML
 * of their own.
 */
#include "app/speech/TagGenerator.h"

#include "app/model/ActiveStyleItem.h"
#include "app/model/InlineAttachment.h"
#include "app/speech/VoiceTable.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

QString wrap(const QString& open, const QString& text, const QString& close)
{
    return open + text + close;
}

// The text is joined on by wrap and not passed through arg, so a percent sign in it cannot be
// taken for a placeholder.
QString wrapWithToken(const QString& text, const QString& token, const char* element, const char* attribute)
{
    if (token.isEmpty())
        return text;
    return wrap(QStringLiteral("<%1 %2=\"%3\">").arg(QLatin1String(element), QLatin1String(attribute), token), text,
                QStringLiteral("</%1>").arg(QLatin1String(element)));
}

// A code that the lookup rejects counts as off, whatever state holds.
bool isOn(int code)
{
    bool state = false;
    return VoiceTable::lookupGenericOnOff(code, state) && state;
}

} // namespace

QString TagGenerator::addLanguageTags(const QString& text, int language)
{
    if (language == 0)
        return text;
    return wrapWithToken(text, VoiceTable::shared().lookupLanguageCode(language), "lang", "xml:lang");
}

// Volume, rate and pitch each make their own prosody element, so a text with all three sits in
// three nested elements.
QString TagGenerator::addVolumeTags(const QString& text, int volume)
{
    return wrapWithToken(text, VoiceTable::lookupVolumeCode(volume), "prosody", "volume");
}

QString TagGenerator::addRateTags(const QString& text, int rate)
{
    return wrapWithToken(text, VoiceTable::lookupRateCode(rate), "prosody", "rate");
}

QString TagGenerator::addCompressionTags(const QString& text, int compression)
{
    if (!isOn(compression))
        return text;
    return wrap(QStringLiteral("<amazon:effect name=\"drc\">"), text, QStringLiteral("</amazon:effect>"));
}

QString TagGenerator::addEmphasisTags(const QString& text, int emphasis)
{
    return wrapWithToken(text, VoiceTable::lookupEmphasisCode(emphasis), "emphasis", "level");
}

QString TagGenerator::addPitchTags(const QString& text, int pitch)
{
    return wrapWithToken(text, VoiceTable::lookupPitchCode(pitch), "prosody", "pitch");
}

// The C locale makes the point the decimal sign whatever the user's settings, so "1,5" reads as 1.
// An exponent counts only when it has digits: "2e3" is 2000 but "2e" is 2. A number the conversion
// refuses gives 0.
double TagGenerator::leadingDouble(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const double value = QLocale::c().toDouble(match.captured(0).trimmed(), &ok);
    return ok ? value : 0;
}

QString TagGenerator::addDurationTags(const QString& text, const QString& duration)
{
    if (duration.isEmpty())
        return text; // most styles set no maximum duration
    const double seconds = leadingDouble(duration);
    // Zero, negative numbers, NaN and infinity set no limit; the negated comparison is what
    // catches NaN. A duration of "2.5s" passes and is written as 2.50s.
    if (!(seconds > 0) || !qIsFinite(seconds))
        return text;
    return wrap(QString::asprintf("<prosody amazon:max-duration=\"%.2fs\">", seconds), text,
                QStringLiteral("</prosody>"));
}

QString TagGenerator::addTimbreTags(const QString& text, qint64 timbre)
{
    if (timbre == 0)
        return text;
    const qint32 percent = qint32(timbre);
    // A minus comes with the number itself, but a plus has to be added: 15 becomes +15% and -10
    // becomes -10%.
    const QString sign = percent > 0 ? QStringLiteral("+") : QString();
    return wrap(QStringLiteral("<amazon:effect vocal-tract-length=\"%1%2%\">").arg(sign).arg(percent), text,
                QStringLiteral("</amazon:effect>"));
}

QString TagGenerator::addSpeakSoftlyTags(const QString& text, int speakSoftly)
{
    if (!isOn(speakSoftly))
        return text;
    return wrap(QStringLiteral("<amazon:effect phonation=\"soft\">"), text, QStringLiteral("</amazon:effect>"));
}

QString TagGenerator::addWhisperTags(const QString& text, int whisper)
{
    if (!isOn(whisper))
        return text;
    return wrap(QStringLiteral("<amazon:effect name=\"whispered\">"), text, QStringLiteral("</amazon:effect>"));
}

QString TagGenerator::addVoiceStyleTags(const QString& text, int voiceStyle)
{
    return wrapWithToken(text, VoiceTable::lookupVoiceStyleCode(voiceStyle), "amazon:domain", "name");
}

// Duration before volume is the order that RequestList::isBreathSSML matches. When either token is
// empty its attribute is left out, that pattern no longer fits, and the breath gets no key and so
// no recording.
QString TagGenerator::createBreathTag(int breathDuration, int breathVolume)
{
    // A value the table does not know is left to the service's default.
    auto attribute = [](const char* name, const QString& token) {
        return token.isEmpty() ? QString() : QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), token);
    };
    return QStringLiteral("<mark name=\"breath\"/><amazon:breath%1%2/>")
        .arg(attribute("duration", VoiceTable::lookupBreathDurationCode(breathDuration)),
             attribute("volume", VoiceTable::lookupBreathVolumeCode(breathVolume)));
}

QString TagGenerator::createPauseTag(const InlineAttachment& attachment)
{
    return VoiceTable::lookupPauseCode(attachment.pauseValue(), attachment.customPauseValue());
}

QString TagGenerator::createBreathTag(const InlineAttachment& attachment)
{
    return createBreathTag(attachment.breathDuration(), attachment.breathVolume());
}

// A fragment without an attachment gives an empty string too, so ordinary text passed here adds
// nothing.
QString TagGenerator::addAttachmentTags(const ActiveStyleItem& item)
{
    const InlineAttachment* attachment = item.attachment().get();
    if (!attachment)
        return QString();
    switch (attachment->attachmentType()) {
    case AttachmentTypePause: return createPauseTag(*attachment);
    case AttachmentTypeBreath: return createBreathTag(*attachment);
    default: return QString();
    }
}
