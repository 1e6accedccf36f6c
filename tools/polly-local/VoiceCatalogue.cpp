/*
 * Holds the fixed tables of voices and language tags that requests are checked against. Each table
 * is built on first use and kept for the rest of the program, so the pointers find() returns stay
 * valid. SynthesisRequest::parse takes its allowed voice names from voices() and then looks the
 * name up through find(), so a new row is picked up by both. The language tags are a separate list
 * that has to be kept in step by hand.
 */
#include "tools/polly-local/VoiceCatalogue.h"

namespace {

// The values are bits, so Both is 1 | 2 = 3 and a single test per engine is enough.
enum Engines { Standard = 1, Neural = 2, Both = 3 };

// Bits as well, so a voice with both styles passes News | Conversational.
enum Domains { News = 1, Conversational = 2 };

// Builds one table row. The defaults describe a voice with one language and no special styles; an
// empty extra language is what ServiceVoice::speaks() takes as having none.
ServiceVoice voice(const char* id, const char* language, bool female, int engines, const char* extra = "",
                   int domains = 0)
{
    ServiceVoice v;
    v.id = id;
    v.language = language;
    v.extraLanguage = extra;
    v.female = female;
    // Both & Standard is 3 & 1 = 1, which becomes true; for a neural-only voice 2 & 1 = 0 gives
    // false.
    v.standard = engines & Standard;
    v.neural = engines & Neural;
    v.newscaster = domains & News;
    v.conversational = domains & Conversational;
    return v;
}

// Short names for the female argument, so that the rows below read as a table.
constexpr bool F = true;
constexpr bool M = false;

} // namespace

// Neural voices also keep their standard form, except the few the real service offers
// only as neural (Kevin, Olivia, Gabrielle, Aria, Ayanda).
const QList<ServiceVoice>& VoiceCatalogue::voices()
{
    // The order of the rows is also the order in which a validation error lists the allowed
    // voices. Lookup does not depend on it.
    static const QList<ServiceVoice> list = {
        voice("Aditi", "en-IN", F, Standard, "hi-IN"),
        voice("Amy", "en-GB", F, Both, "", News),
        voice("Astrid", "sv-SE", F, Standard),
        voice("Bianca", "it-IT", F, Both),
        voice("Brian", "en-GB", M, Both),
        voice("Camila", "pt-BR", F, Both),
        voice("Carla", "it-IT", F, Standard),
        voice("Carmen", "ro-RO", F, Standard),
        voice("Celine", "fr-FR", F, Standard),
        voice("Chantal", "fr-CA", F, Standard),
        voice("Conchita", "es-ES", F, Standard),
        voice("Cristiano", "pt-PT", M, Standard),
        voice("Dora", "is-IS", F, Standard),
        voice("Emma", "en-GB", F, Both),
        voice("Enrique", "es-ES", M, Standard),
        voice("Ewa", "pl-PL", F, Standard),
        voice("Filiz", "tr-TR", F, Standard),
        voice("Gabrielle", "fr-CA", F, Neural),
        voice("Geraint", "en-GB-WLS", M, Standard),
        voice("Giorgio", "it-IT", M, Standard),
        voice("Gwyneth", "cy-GB", F, Standard),
        voice("Hans", "de-DE", M, Standard),
        voice("Ines", "pt-PT", F, Standard),
        voice("Ivy", "en-US", F, Both),
        voice("Jacek", "pl-PL", M, Standard),
        voice("Jan", "pl-PL", M, Standard),
        voice("Joanna", "en-US", F, Both, "", News | Conversational),
        voice("Joey", "en-US", M, Both),
        voice("Justin", "en-US", M, Both),
        voice("Karl", "is-IS", M, Standard),
        voice("Kendra", "en-US", F, Both),
        voice("Kevin", "en-US", M, Neural),
        voice("Kimberly", "en-US", F, Both),
        voice("Lea", "fr-FR", F, Both),
        voice("Liv", "nb-NO", F, Standard),
        voice("Lotte", "nl-NL", F, Standard),
        voice("Lucia", "es-ES", F, Both),
        voice("Lupe", "es-US", F, Both, "", News),
        voice("Mads", "da-DK", M, Standard),
        voice("Maja", "pl-PL", F, Standard),
        voice("Marlene", "de-DE", F, Standard),
        voice("Mathieu", "fr-FR", M, Standard),
        voice("Matthew", "en-US", M, Both, "", News | Conversational),
        voice("Maxim", "ru-RU", M, Standard),
        voice("Mia", "es-MX", F, Standard),
        voice("Miguel", "es-US", M, Standard),
        voice("Mizuki", "ja-JP", F, Standard),
        voice("Naja", "da-DK", F, Standard),
        voice("Nicole", "en-AU", F, Standard),
        voice("Olivia", "en-AU", F, Neural),
        voice("Penelope", "es-US", F, Standard),
        voice("Raveena", "en-IN", F, Standard),
        voice("Ricardo", "pt-BR", M, Standard),
        voice("Ruben", "nl-NL", M, Standard),
        voice("Russell", "en-AU", M, Standard),
        voice("Salli", "en-US", F, Both),
        voice("Seoyeon", "ko-KR", F, Both),
        voice("Takumi", "ja-JP", M, Both),
        voice("Tatyana", "ru-RU", F, Standard),
        voice("Vicki", "de-DE", F, Both),
        voice("Vitoria", "pt-BR", F, Standard),
        voice("Zeina", "arb", F, Standard),
        voice("Zhiyu", "cmn-CN", F, Standard),
        voice("Aria", "en-NZ", F, Neural),
        voice("Ayanda", "en-ZA", F, Neural),
    };
    return list;
}

// The match is exact, case included, and an unknown name gives null. The first match wins, so a
// second row with the same id would not be found. The pointer leads into the static table; callers
// must not delete it.
const ServiceVoice* VoiceCatalogue::find(const QByteArray& id)
{
    for (const ServiceVoice& v : voices()) {
        if (v.id == id)
            return &v;
    }
    return nullptr;
}

const QList<QByteArray>& VoiceCatalogue::languages()
{
    // Not derived from the voices: a new voice's language, and its extra one, must be added here
    // too, or parse() refuses that LanguageCode before it looks at the voice. "hi-IN" is here for
    // Aditi's second language.
    static const QList<QByteArray> list = {
        "arb", "cmn-CN", "cy-GB", "da-DK", "de-DE", "en-AU", "en-GB", "en-GB-WLS", "en-IN", "en-US",
        "es-ES", "es-MX", "es-US", "fr-CA", "fr-FR", "is-IS", "it-IT", "ja-JP", "hi-IN", "ko-KR",
        "nb-NO", "nl-NL", "pl-PL", "pt-BR", "pt-PT", "ro-RO", "ru-RU", "sv-SE", "tr-TR", "en-NZ", "en-ZA",
    };
    return list;
}
