/*
 * Answers from one constant table whether an element, its attributes and their values would be
 * taken by a given engine and voice. refusal() finds the element's own row first, then for each
 * attribute the rows with that element and attribute, and asks admits() which of them fits the
 * value. admits() hands word lists to isWord() and measured values to numberWithUnit(), which
 * leaves the bare number to plainNumber(). Nothing here changes after start-up, so calls need no
 * order, and a new spelling of a value in an existing form takes only another row.
 */
#include "app/speech/ssml/SsmlRules.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace {

using Form = SsmlRules::Form;
using Style = SsmlRules::VoiceStyle;
// Short names for the engines column of the table. The values are bits: B is 3, which is S (1) and
// N (2) together, and takes() relies on that.
constexpr SsmlRules::Engines S = SsmlRules::StandardOnly;
constexpr SsmlRules::Engines N = SsmlRules::NeuralOnly;
constexpr SsmlRules::Engines B = SsmlRules::BothEngines;

// Pages of the service's developer guide, by title.
const char kTags[] = "Supported SSML tags";
const char kBreak[] = "Adding a pause";
const char kEmphasis[] = "Emphasizing words";
const char kLang[] = "Specifying another language for specific words";
const char kLanguages[] = "Languages supported by Amazon Polly";
const char kMark[] = "Placing a custom tag in your text";
const char kPhoneme[] = "Using phonetic pronunciation";
const char kProsody[] = "Controlling volume, speaking rate, and pitch";
const char kMaxDuration[] = "Setting a maximum duration for synthesized speech";
const char kSayAs[] = "Controlling how special types of words are spoken";
const char kSub[] = "Pronouncing acronyms and abbreviations";
const char kW[] = "Improving pronunciation by specifying parts of speech";
const char kBreath[] = "Adding the sound of breathing";
const char kNews[] = "Newscaster speaking style";
// Kept from the voices' catalogue; the current "Supported SSML tags" page lists only news.
const char kConversational[] = "Conversational speaking style";
const char kDrc[] = "Adding dynamic range compression";
const char kSoft[] = "Speaking softly";
const char kTimbre[] = "Controlling timbre";
const char kWhisper[] = "Whispering";

// Element rows say which engines take the element; value rows say which values the service
// reads and which engines take them. The table names only the standard and neural engines,
// the two this program speaks with.
const SsmlRules::Rule kRules[] = {
    // element               attribute               form               values                  engines
    {"speak", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kTags},
    {"p", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kTags},
    {"s", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kTags},
    {"break", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kBreak},
    {"break", "strength", Form::Words, "none|x-weak|weak|medium|strong|x-strong", B, 0, 0, Style::None, kBreak},
    {"break", "time", Form::Duration, nullptr, B, 0, 10000, Style::None, kBreak},
    {"emphasis", nullptr, Form::Element, nullptr, S, 0, 0, Style::None, kEmphasis},
    {"emphasis", "level", Form::Words, "strong|moderate|reduced", S, 0, 0, Style::None, kEmphasis},
    {"lang", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kLang},
    {"lang", "xml:lang", Form::Words,
     "arb|ar-AE|ca-ES|cmn-CN|cs-CZ|cy-GB|da-DK|de-AT|de-CH|de-DE|en-AU|en-GB|en-GB-WLS|en-IE|en-IN|en-NZ|en-SG|"
     "en-US|en-ZA|es-ES|es-MX|es-US|fi-FI|fr-BE|fr-CA|fr-FR|hi-IN|is-IS|it-IT|ja-JP|ko-KR|nb-NO|nl-BE|nl-NL|pl-PL|"
     "pt-BR|pt-PT|ro-RO|ru-RU|sv-SE|tr-TR|yue-CN",
     B, 0, 0, Style::None, kLanguages},
    {"mark", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kMark},
    {"mark", "name", Form::Text, nullptr, B, 0, 0, Style::None, kMark},
    {"phoneme", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kPhoneme},
    {"phoneme", "alphabet", Form::Words, "ipa|x-sampa", B, 0, 0, Style::None, kPhoneme},
    {"phoneme", "ph", Form::Text, nullptr, B, 0, 0, Style::None, kPhoneme},
    {"prosody", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kProsody},
    {"prosody", "volume", Form::Words, "default|silent|x-soft|soft|medium|loud|x-loud", B, 0, 0, Style::None, kProsody},
    {"prosody", "volume", Form::Decibels, nullptr, B, 0, 0, Style::None, kProsody},
    {"prosody", "rate", Form::Words, "x-slow|slow|medium|fast|x-fast", B, 0, 0, Style::None, kProsody},
    {"prosody", "rate", Form::Percent, nullptr, B, 20, 0, Style::None, kProsody},
    {"prosody", "pitch", Form::Words, "default|x-low|low|medium|high|x-high", S, 0, 0, Style::None, kProsody},
    {"prosody", "pitch", Form::SignedPercent, nullptr, S, 0, 0, Style::None, kProsody},
    {"prosody", "amazon:max-duration", Form::Duration, nullptr, S, 0, 0, Style::None, kMaxDuration},
    {"say-as", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kSayAs},
    {"say-as", "interpret-as", Form::Words,
     "characters|spell-out|cardinal|number|ordinal|digits|fraction|unit|date|time|address|expletive|telephone", B, 0,
     0, Style::None, kSayAs},
    {"sub", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kSub},
    {"sub", "alias", Form::Text, nullptr, B, 0, 0, Style::None, kSub},
    {"w", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kW},
    {"w", "role", Form::Words, "amazon:VB|amazon:VBD|amazon:DT|amazon:IN|amazon:JJ|amazon:NN|amazon:SENSE_1", B, 0,
     0, Style::None, kW},
    {"amazon:breath", nullptr, Form::Element, nullptr, S, 0, 0, Style::None, kBreath},
    {"amazon:breath", "duration", Form::Words, "default|x-short|short|medium|long|x-long", S, 0, 0, Style::None, kBreath},
    {"amazon:breath", "volume", Form::Words, "default|x-soft|soft|medium|loud|x-loud", S, 0, 0, Style::None, kBreath},
    {"amazon:auto-breaths", nullptr, Form::Element, nullptr, S, 0, 0, Style::None, kBreath},
    {"amazon:auto-breaths", "volume", Form::Words, "default|x-soft|soft|medium|loud|x-loud", S, 0, 0, Style::None,
     kBreath},
    {"amazon:auto-breaths", "frequency", Form::Words, "default|x-low|low|medium|high|x-high", S, 0, 0, Style::None,
     kBreath},
    {"amazon:auto-breaths", "duration", Form::Words, "default|x-short|short|medium|long|x-long", S, 0, 0, Style::None,
     kBreath},
    {"amazon:domain", nullptr, Form::Element, nullptr, N, 0, 0, Style::None, kNews},
    {"amazon:domain", "name", Form::Words, "news", N, 0, 0, Style::Newscaster, kNews},
    {"amazon:domain", "name", Form::Words, "conversational", N, 0, 0, Style::Conversational, kConversational},
    {"amazon:effect", nullptr, Form::Element, nullptr, B, 0, 0, Style::None, kTags},
    {"amazon:effect", "name", Form::Words, "drc", B, 0, 0, Style::None, kDrc},
    {"amazon:effect", "name", Form::Words, "whispered", S, 0, 0, Style::None, kWhisper},
    {"amazon:effect", "phonation", Form::Words, "soft", S, 0, 0, Style::None, kSoft},
    {"amazon:effect", "vocal-tract-length", Form::TractLength, nullptr, S, 0, 0, Style::None, kTimbre},
};

// Tests the engine's bit: 3 & 2 is 2, so a row for both engines takes the neural one, while 1 & 2
// is 0. An engine code of 0 or 4 shares no bit with any row and is refused everywhere.
bool takes(SsmlRules::Engines engines, int engine)
{
    return (int(engines) & engine) != 0;
}

// "12", "1.5": a number written without sign or exponent.
std::optional<double> plainNumber(QStringView text)
{
    static const QRegularExpression number(QStringLiteral("^(?:\\d+(?:\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The C locale keeps the point as decimal separator whatever the user's system is set to.
    const double value = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// The number before `unit`, with its sign where `sign` asks for one (required or optional).
enum class Sign { None, Required, Optional };
// Gives the signed value, or nothing when the unit, the sign or the number is not as asked. "-6dB"
// loses its unit, then its sign, and returns -1 * 6 = -6. The unit must match in letter case and
// follow the number directly: "6db" and "6 dB" are both refused.
std::optional<double> numberWithUnit(QStringView value, QLatin1String unit, Sign sign)
{
    if (!value.endsWith(unit))
        return std::nullopt;
    QStringView number = value.chopped(unit.size());
    double factor = 1;
    const bool signed_ = number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1Char('-'));
    if ((sign == Sign::Required && !signed_) || (sign == Sign::None && signed_))
        return std::nullopt;
    if (signed_) {
        factor = number.startsWith(QLatin1Char('-')) ? -1 : 1;
        // One sign is taken off and no more, so in "+-5%" the second one reaches plainNumber and
        // is refused there.
        number = number.mid(1);
    }
    const std::optional<double> magnitude = plainNumber(number);
    return magnitude ? std::optional<double>(factor * *magnitude) : std::nullopt;
}

// Compares the value with each whole word between the bars, in exact letter case, so "x" does not
// pass for "x-weak".
bool isWord(const char* words, QStringView value)
{
    const QLatin1String list(words);
    for (qsizetype from = 0; from <= list.size();) {
        qsizetype end = list.indexOf(QLatin1Char('|'), from);
        if (end < 0)
            end = list.size();
        if (value == list.sliced(from, end - from))
            return true;
        // After the last word this goes one past the size and ends the loop. In "ipa|x-sampa", 11
        // characters long, the words start at 0 and 4, and then 12 stops it.
        from = end + 1;
    }
    return false;
}

QString quoted(QStringView attribute, QStringView value, QStringView element)
{
    // Passing all three to one arg() call fills the places in a single pass, so a "%3" inside the
    // value stays as the user wrote it. Chained calls would replace it.
    return QStringLiteral("%1=\"%2\" in <%3>").arg(attribute, value, element);
}

} // namespace

std::span<const SsmlRules::Rule> SsmlRules::table()
{
    // The view stays valid for the life of the program, since the table has static storage.
    return kRules;
}

bool SsmlRules::isElement(QStringView name)
{
    // Only rows without an attribute stand for an element. Names are compared in exact letter
    // case, so "Break" is not an element.
    return std::any_of(std::begin(kRules), std::end(kRules),
                       [name](const Rule& rule) { return !rule.attribute && name == QLatin1String(rule.element); });
}

// Judges the spelling and range of the value only. Whether the engine or the voice can use it is
// left to refusal(), which reads the same row's engines and style.
bool SsmlRules::admits(const Rule& rule, QStringView value)
{
    switch (rule.form) {
    // An element row has no value to compare with, so it never admits one.
    case Form::Element: return false;
    case Form::Words: return isWord(rule.values, value);
    case Form::Text: return true;
    case Form::Percent: {
        const std::optional<double> percent = numberWithUnit(value, QLatin1String("%"), Sign::None);
        // The limit itself is allowed: with the 20 of the prosody rate row, "20%" passes and
        // "19.9%" does not.
        return percent && *percent >= rule.low;
    }
    case Form::SignedPercent: return numberWithUnit(value, QLatin1String("%"), Sign::Required).has_value();
    case Form::TractLength: return numberWithUnit(value, QLatin1String("%"), Sign::Optional).has_value();
    case Form::Decibels: return numberWithUnit(value, QLatin1String("dB"), Sign::Required).has_value();
    case Form::Duration: {
        // Both units end up in milliseconds, the unit of the row's limit. "500ms" is read at once;
        // "10s" fails the first attempt, becomes 10 * 1000 = 10000 in the second and just meets
        // the limit of the break time row, while "10.5s" exceeds it.
        std::optional<double> ms = numberWithUnit(value, QLatin1String("ms"), Sign::None);
        if (!ms) {
            ms = numberWithUnit(value, QLatin1String("s"), Sign::None);
            if (ms)
                *ms *= 1000;
        }
        // A limit of 0 means there is none, as in the amazon:max-duration row.
        return ms && (rule.high <= 0 || *ms <= rule.high);
    }
    }
    return false;
}

// Stops at the first reason found, in a fixed order: unknown element, element not for this engine,
// then the attributes in the order given. For each attribute a badly written value comes before a
// wrong engine, and that before a style the voice lacks.
SsmlRules::Refusal SsmlRules::refusal(int engine, const Voice& voice, QStringView element,
                                      const Attributes& attributes)
{
    const Rule* elementRule = nullptr;
    for (const Rule& rule : kRules) {
        if (!rule.attribute && element == QLatin1String(rule.element))
            elementRule = &rule;
    }
    if (!elementRule)
        return {Refusal::UnknownElement, QStringLiteral("<%1>").arg(element)};
    if (!takes(elementRule->engines, engine))
        return {Refusal::Engine, QStringLiteral("<%1>").arg(element)};
    for (const auto& [name, value] : attributes) {
        const Rule* first = nullptr;
        const Rule* match = nullptr;
        bool sameEngines = true;
        // One attribute may have several rows, because its values come in different forms or
        // belong to different engines. The rate of prosody has one row for words and one for
        // percentages, and the first row that admits the value counts. The loop still runs to the
        // end so that sameEngines covers all of them.
        for (const Rule& rule : kRules) {
            if (!rule.attribute || element != QLatin1String(rule.element) || name != QLatin1String(rule.attribute))
                continue;
            if (!first)
                first = &rule;
            sameEngines = sameEngines && rule.engines == first->engines;
            if (!match && admits(rule, value))
                match = &rule;
        }
        // An attribute the table does not name for this element is passed over and refuses
        // nothing.
        if (!first)
            continue;
        if (!match)
            return {Refusal::Value, quoted(name, value, element)};
        // The text names only what is to blame. Both pitch rows are for the standard engine, so a
        // neural voice gets "<prosody pitch>". The name rows of amazon:effect differ, "drc" being
        // for both engines and "whispered" for one, so there the value is shown as well.
        if (!takes(match->engines, engine))
            return {Refusal::Engine, sameEngines ? QStringLiteral("<%1 %2>").arg(element, name)
                                                 : QStringLiteral("<%1 %2=\"%3\">").arg(element, name, value)};
        // True when the matching row needs a style that the voice does not have: name="news" with
        // a voice whose newscaster flag is false is refused with "news" as the text.
        const bool styled = (match->style == VoiceStyle::Newscaster && !voice.newscaster)
            || (match->style == VoiceStyle::Conversational && !voice.conversational);
        if (styled)
            return {Refusal::Style, value};
    }
    // The default kind is None, which makes the result false when tested as a bool.
    return {};
}
