/*
 * Maps numeric codes to the names the service expects, one table per enumeration. Every lookup
 * goes through nameAt, which treats the code as an index. A name's position is therefore its code,
 * and slot 0 is a null placeholder for "not set".
 */
#include "app/service/sdk/PollyTypes.h"

#include <iterator>

namespace {

// N comes from the table itself, so the upper bound follows when a name is appended. With the
// three engine slots, 2 gives "neural" and 3 gives a null string.
template <std::size_t N>
QString nameAt(const char* const (&names)[N], int code)
{
    return code > 0 && std::size_t(code) < N ? QString::fromLatin1(names[code]) : QString();
}

} // namespace

QString pollyEngineName(int code)
{
    static const char* const names[] = {nullptr, "standard", "neural"};
    return nameAt(names, code);
}

QString pollyOutputFormatName(PollyOutputFormat format)
{
    static const char* const names[] = {nullptr, "json", "mp3", "ogg_vorbis", "pcm"};
    return nameAt(names, int(format));
}

QString pollySpeechMarkTypeName(int code)
{
    static const char* const names[] = {nullptr, "sentence", "ssml", "viseme", "word"};
    return nameAt(names, code);
}

QString pollyTextTypeName(int code)
{
    static const char* const names[] = {nullptr, "ssml", "text"};
    return nameAt(names, code);
}

QString pollyLanguageCodeName(int code)
{
    // Not sorted: "hi-IN" is 19, after "ja-JP" at 18, and "en-NZ" is 30. Sorting or inserting
    // would change what stored codes mean; new names go at the end.
    static const char* const names[] = {
        nullptr, "arb", "cmn-CN", "cy-GB", "da-DK", "de-DE", "en-AU", "en-GB", "en-GB-WLS", "en-IN", "en-US",
        "es-ES", "es-MX", "es-US", "fr-CA", "fr-FR", "is-IS", "it-IT", "ja-JP", "hi-IN", "ko-KR",
        "nb-NO", "nl-NL", "pl-PL", "pt-BR", "pt-PT", "ro-RO", "ru-RU", "sv-SE", "tr-TR", "en-NZ",
        "en-ZA"};
    return nameAt(names, code);
}

QString pollyVoiceIdName(int code)
{
    // Each full row ends on a multiple of ten, so "Conchita" is 11 and "Vitoria" 61.
    static const char* const names[] = {
        nullptr, "Aditi", "Amy", "Astrid", "Bianca", "Brian", "Camila", "Carla", "Carmen", "Celine", "Chantal",
        "Conchita", "Cristiano", "Dora", "Emma", "Enrique", "Ewa", "Filiz", "Gabrielle", "Geraint", "Giorgio",
        "Gwyneth", "Hans", "Ines", "Ivy", "Jacek", "Jan", "Joanna", "Joey", "Justin", "Karl",
        "Kendra", "Kevin", "Kimberly", "Lea", "Liv", "Lotte", "Lucia", "Lupe", "Mads", "Maja",
        "Marlene", "Mathieu", "Matthew", "Maxim", "Mia", "Miguel", "Mizuki", "Naja", "Nicole", "Olivia",
        "Penelope", "Raveena", "Ricardo", "Ruben", "Russell", "Salli", "Seoyeon", "Takumi", "Tatyana", "Vicki",
        "Vitoria", "Zeina", "Zhiyu", "Aria", "Ayanda"};
    return nameAt(names, code);
}
