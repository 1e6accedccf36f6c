/*
 * Turns a JSON body into a checked SynthesisRequest, or into the one ServiceError to answer with.
 * The checks run in stages: JSON shape and field types first, then member constraints, which are
 * gathered and reported together, then rules that stop at the first failure. That order decides
 * which error a request with several faults receives, so moving a check changes answers. The text
 * becomes a script after its total length has passed, and the lexicons are applied to that script
 * last.
 */
#include "tools/polly-local/SynthesisRequest.h"

#include "tools/polly-local/EngineFeatures.h"
#include "tools/polly-local/LexiconMatcher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QList<QByteArray> outputFormats = {"json", "mp3", "ogg_vorbis", "ogg_opus", "pcm", "mulaw", "alaw"};
const QList<QByteArray> engines = {"standard", "neural", "long-form", "generative"};
const QList<QByteArray> textTypes = {"ssml", "text"};
const QList<QByteArray> markTypes = {"sentence", "ssml", "viseme", "word"};

ServiceError error(int status, const char* code, const QString& message, const QString& detail = {})
{
    return ServiceError{status, code, message, detail};
}

QString enumSet(const QList<QByteArray>& values)
{
    QStringList names;
    for (const QByteArray& v : values)
        names << QString::fromUtf8(v);
    return QStringLiteral("[%1]").arg(names.join(QStringLiteral(", ")));
}

QList<QByteArray> voiceIds()
{
    QList<QByteArray> ids;
    for (const ServiceVoice& v : VoiceCatalogue::voices())
        ids << v.id;
    return ids;
}

// Collects constraint violations and words them as the service's validation layer does.
class Violations {
public:
    // The value arrives already worded, so a null stays bare while a submitted string carries
    // quotes. All three places are filled in one pass, which keeps a "%2" inside a submitted value
    // from being taken for a placeholder.
    void add(const QString& value, const char* member, const QString& constraint)
    {
        m_items << QStringLiteral("Value %1 at '%2' failed to satisfy constraint: %3").arg(value, member, constraint);
    }
    void requireEnum(const QJsonValue& value, const char* member, const QList<QByteArray>& allowed, bool required)
    {
        // An absent member and a JSON null count as the same thing, and are a violation only when
        // the member is required.
        if (value.isUndefined() || value.isNull()) {
            if (required)
                add(QStringLiteral("null"), member, QStringLiteral("Member must not be null"));
            return;
        }
        // A value that is not a string reads as empty here, so a number inside a list fails the
        // enum check and is shown as ''.
        if (!allowed.contains(value.toString().toUtf8()))
            add(quoted(value), member, QStringLiteral("Member must satisfy enum value set: %1").arg(enumSet(allowed)));
    }
    static QString quoted(const QJsonValue& value) { return QStringLiteral("'%1'").arg(value.toString()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    QString message() const
    {
        // The joined items go in last because they may hold submitted text with a "%" and digits,
        // which a later arg() would replace. One item gives "1 validation error detected: ...",
        // two give "2 validation errors detected: ...; ...".
        return QStringLiteral("%1 validation error%2 detected: %3")
            .arg(m_items.size())
            .arg(m_items.size() == 1 ? "" : "s")
            .arg(m_items.join(QStringLiteral("; ")));
    }

private:
    QStringList m_items;
};

bool isStringOrAbsent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull() || v.isString();
}

// Counts a surrogate pair once by skipping its high half and counting the low one; a lone
// surrogate counts as one. A letter followed by an emoji outside the basic plane is three UTF-16
// units but two code points.
qsizetype codePoints(const QString& s)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!(s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()))
            ++count;
    }
    return count;
}

} // namespace

std::optional<SynthesisRequest> SynthesisRequest::parse(const QByteArray& body, ServiceError& failure,
                                                        const LexiconResolver& resolveLexicons)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Valid JSON that is not an object, such as a list, is refused here too, since everything
    // below looks members up by name.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        failure = error(400, "SerializationException", QStringLiteral("Unable to parse the request body as JSON"),
                        parseError.errorString());
        return std::nullopt;
    }
    const QJsonObject json = document.object();
    // Wrong types are answered at once, with the first in this order. Without this check a number
    // would be read by toString() below as an empty string and get a misleading error.
    for (const char* field : {"Engine", "LanguageCode", "OutputFormat", "SampleRate", "Text", "TextType", "VoiceId"}) {
        if (!isStringOrAbsent(json.value(QLatin1String(field)))) {
            failure = error(400, "SerializationException",
                            QStringLiteral("Expected a string for %1").arg(QLatin1String(field)));
            return std::nullopt;
        }
    }
    // Only the container is checked here. The elements are judged further down, and an absent or
    // null list becomes an empty array there.
    for (const char* field : {"SpeechMarkTypes", "LexiconNames"}) {
        const QJsonValue v = json.value(QLatin1String(field));
        if (!v.isUndefined() && !v.isNull() && !v.isArray()) {
            failure = error(400, "SerializationException",
                            QStringLiteral("Expected a list for %1").arg(QLatin1String(field)));
            return std::nullopt;
        }
    }

    // From here to the isEmpty() test nothing returns early, so a request with text but neither
    // OutputFormat nor VoiceId hears of both in one answer.
    Violations violations;
    violations.requireEnum(json.value("Engine"), "engine", engines, false);
    violations.requireEnum(json.value("LanguageCode"), "languageCode", VoiceCatalogue::languages(), false);
    violations.requireEnum(json.value("OutputFormat"), "outputFormat", outputFormats, true);
    // Text has no enum to satisfy, just the need to be present; an empty string passes this test.
    if (json.value("Text").isUndefined() || json.value("Text").isNull())
        violations.add(QStringLiteral("null"), "text", QStringLiteral("Member must not be null"));
    violations.requireEnum(json.value("TextType"), "textType", textTypes, false);
    violations.requireEnum(json.value("VoiceId"), "voiceId", voiceIds(), true);
    const QJsonArray marks = json.value("SpeechMarkTypes").toArray();
    if (marks.size() > 4)
        violations.add(QStringLiteral("'%1 items'").arg(marks.size()), "speechMarkTypes",
                       QStringLiteral("Member must have length less than or equal to 4"));
    // A list may be left out, but a null inside it is a violation, hence the required flag. The
    // elements are checked even when the list is too long, so both complaints can appear.
    for (const QJsonValue& m : marks)
        violations.requireEnum(m, "speechMarkTypes", markTypes, true);
    const QJsonArray lexicons = json.value("LexiconNames").toArray();
    if (lexicons.size() > 5)
        violations.add(QStringLiteral("'%1 items'").arg(lexicons.size()), "lexiconNames",
                       QStringLiteral("Member must have length less than or equal to 5"));
    static const QRegularExpression lexiconName(QStringLiteral("^[0-9A-Za-z]{1,20}$"));
    // An element that is not a string reads as empty, which the pattern refuses because it wants
    // at least one character.
    for (const QJsonValue& name : lexicons) {
        if (!lexiconName.match(name.toString()).hasMatch())
            violations.add(Violations::quoted(name), "lexiconNames",
                           QStringLiteral("Member must satisfy constraint: [Member must satisfy regular expression "
                                          "pattern: [0-9A-Za-z]{1,20}]"));
    }
    if (!violations.isEmpty()) {
        failure = error(400, "ValidationException", violations.message());
        return std::nullopt;
    }

    SynthesisRequest request;
    // The result cannot be null: VoiceId has passed the check against voiceIds(), which is built
    // from the same catalogue. The code below dereferences it on that ground, so the enum check
    // has to stay ahead of this.
    request.voice = VoiceCatalogue::find(json.value("VoiceId").toString().toUtf8());
    request.outputFormat = json.value("OutputFormat").toString().toUtf8();
    if (json.contains("Engine"))
        request.engine = json.value("Engine").toString().toUtf8();
    request.languageCode = json.value("LanguageCode").toString().toUtf8();
    // An absent TextType reads as empty and so means plain text.
    request.ssml = json.value("TextType").toString() == QLatin1String("ssml");
    for (const QJsonValue& m : marks)
        request.speechMarkTypes << m.toString().toUtf8();
    const QString text = json.value("Text").toString();
    request.text = text.toUtf8();

    for (const QJsonValue& name : lexicons)
        request.lexiconNames << name.toString();
    QList<PlsLexicon> lexiconsNamed;
    // The resolver is asked only when names were given, so a caller without one can still serve
    // requests that name no lexicon.
    if (!request.lexiconNames.isEmpty()) {
        std::optional<QList<PlsLexicon>> found;
        if (resolveLexicons)
            found = resolveLexicons(request.lexiconNames, failure);
        else
            failure = error(404, "LexiconNotFoundException",
                            QStringLiteral("Lexicon not found: %1").arg(request.lexiconNames.first()));
        // The failure is already filled in, by the resolver or by the branch above.
        if (!found)
            return std::nullopt;
        lexiconsNamed = *found;
    }
    // A known format such as mp3 passes the enum check and is turned away here with its own
    // message. After this the format is pcm or json, which the rules below rely on.
    if (request.outputFormat != "pcm" && request.outputFormat != "json") {
        failure = error(400, "ValidationException",
                        QStringLiteral("Output format %1 is not produced by this local service; use pcm or json")
                            .arg(QString::fromUtf8(request.outputFormat)));
        return std::nullopt;
    }
    if (request.outputFormat == "pcm") {
        // SampleRate is read for pcm alone; with json the default of 16000 stays whatever was
        // sent. The text must match exactly, so "08000" is refused and toInt() below cannot fail.
        const QString rate = json.value("SampleRate").toString(QStringLiteral("16000"));
        if (rate != QLatin1String("8000") && rate != QLatin1String("16000")) {
            failure = error(400, "InvalidSampleRateException",
                            QStringLiteral("Sample rate %1 is not supported for output format pcm").arg(rate));
            return std::nullopt;
        }
        request.sampleRate = rate.toInt();
    }
    if (!request.speechMarkTypes.isEmpty() && !request.wantsMarks()) {
        failure = error(400, "MarksNotSupportedForFormatException",
                        QStringLiteral("Speech marks are only available for output format json"));
        return std::nullopt;
    }
    // Together with the test before it, this makes marks and json imply each other.
    if (request.wantsMarks() && request.speechMarkTypes.isEmpty()) {
        failure = error(400, "ValidationException",
                        QStringLiteral("Output format json needs at least one speech mark type"));
        return std::nullopt;
    }
    if (!request.ssml && request.speechMarkTypes.contains("ssml")) {
        failure = error(400, "SsmlMarksNotSupportedForTextTypeException",
                        QStringLiteral("SSML speech marks are not supported for plain text"));
        return std::nullopt;
    }
    // The last two engines are valid enum values but no voice here speaks with them, so they are
    // refused whatever the voice.
    if ((request.engine == "standard" && !request.voice->standard)
        || (request.engine == "neural" && !request.voice->neural) || request.engine == "long-form"
        || request.engine == "generative") {
        failure = error(400, "EngineNotSupportedException",
                        QStringLiteral("This voice does not support the selected engine: %1")
                            .arg(QString::fromUtf8(request.engine)));
        return std::nullopt;
    }
    if (!request.languageCode.isEmpty() && !request.voice->speaks(request.languageCode)) {
        failure = error(400, "LanguageNotSupportedException",
                        QStringLiteral("This voice does not support the selected language: %1")
                            .arg(QString::fromUtf8(request.languageCode)));
        return std::nullopt;
    }
    const QString lengthMessage = QStringLiteral("Maximum text length has been exceeded");
    // Counts the raw text, SSML tags included, before any of it is parsed. Exactly 6000 characters
    // pass.
    if (codePoints(text) > maxTotalCharacters) {
        failure = error(400, "TextLengthExceededException", lengthMessage,
                        QStringLiteral("%1 characters in all").arg(codePoints(text)));
        return std::nullopt;
    }
    if (request.ssml) {
        QString why;
        if (!SpeechScript::fromSsml(request.text, request.script, why)) {
            failure = error(400, "InvalidSsmlException", QStringLiteral("Invalid SSML request"), why);
            return std::nullopt;
        }
        // Some markup depends on the engine and voice, so this needs the parsed script as well as
        // the engine check above. An empty string means no objection.
        const QString refusal = EngineFeatures::refusal(request.script, request.engine, *request.voice);
        if (!refusal.isEmpty()) {
            failure = error(400, "InvalidSsmlException", refusal);
            return std::nullopt;
        }
    } else {
        request.script = SpeechScript::fromText(request.text);
    }
    // The billed count comes from the script, so it can be tested only once that is built; 3000
    // pass and 3001 do not.
    if (request.script.billedCharacters() > maxBilledCharacters) {
        failure = error(400, "TextLengthExceededException", lengthMessage,
                        QStringLiteral("%1 billed characters").arg(request.script.billedCharacters()));
        return std::nullopt;
    }
    // Applied after the billed count is tested, so what a lexicon substitutes cannot push a
    // request over the limit.
    LexiconMatcher::apply(request.script, lexiconsNamed, request.spokenLanguage());
    return request;
}
