/*
 * Writes a speech request as JSON text, appending member after member to one byte array. Codes are
 * turned into names first, and a code without a name leaves its member out. Values pass through
 * jsonString(), which keeps the body pure ASCII, while member names are written as they are and so
 * must need no escaping.
 */
#include "app/service/sdk/SynthesizeSpeechRequest.h"

#include "app/service/sdk/PollyTypes.h"

QByteArray SynthesizeSpeechRequest::jsonString(const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append('"');
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        switch (u) {
        // These continue the loop over the text, not just the switch, so a short escape never
        // reaches the general case below.
        case '"': out.append("\\\""); continue;
        case '\\': out.append("\\\\"); continue;
        case '\b': out.append("\\b"); continue;
        case '\f': out.append("\\f"); continue;
        case '\n': out.append("\\n"); continue;
        case '\r': out.append("\\r"); continue;
        case '\t': out.append("\\t"); continue;
        default: break;
        }
        if (u >= 0x20 && u < 0x7f) {
            out.append(char(u));
        } else {
            // UTF-16 units one by one, so characters beyond the BMP become surrogate pairs.
            out.append("\\u").append(hex[(u >> 12) & 0xF]).append(hex[(u >> 8) & 0xF])
                .append(hex[(u >> 4) & 0xF]).append(hex[u & 0xF]);
        }
    }
    out.append('"');
    return out;
}

QByteArray SynthesizeSpeechRequest::toJson() const
{
    QByteArray body = "{";
    auto field = [&](const char* name, const QByteArray& json) {
        // The body starts as "{", so a size of 1 means no member has been written yet and no comma
        // is due.
        if (body.size() > 1)
            body.append(',');
        body.append('"').append(name).append("\":").append(json);
    };
    auto nameField = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            field(name, jsonString(value));
    };
    nameField("Engine", pollyEngineName(engine));
    nameField("LanguageCode", pollyLanguageCodeName(languageCode));
    QByteArray lexicons;
    for (const QString& name : lexiconNames)
        lexicons.append(lexicons.isEmpty() ? "" : ",").append(jsonString(name));
    if (!lexicons.isEmpty())
        field("LexiconNames", '[' + lexicons + ']');
    nameField("OutputFormat", pollyOutputFormatName(outputFormat));
    nameField("SampleRate", sampleRate);
    QByteArray marks;
    for (int type : speechMarkTypes) {
        const QString name = pollySpeechMarkTypeName(type);
        // Types without a name are skipped one by one; if none has a name, the whole list is left
        // out.
        if (!name.isEmpty())
            marks.append(marks.isEmpty() ? "" : ",").append(jsonString(name));
    }
    if (!marks.isEmpty())
        field("SpeechMarkTypes", '[' + marks + ']');
    // Tests for null, not empty: an empty but non-null text is still sent, as "Text":"".
    if (!text.isNull())
        field("Text", jsonString(text));
    nameField("TextType", pollyTextTypeName(textType));
    nameField("VoiceId", pollyVoiceIdName(voiceId));
    body.append('}');
    return body;
}
