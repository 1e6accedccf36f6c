#pragma once

#include "tools/polly-local/PlsLexicon.h"
#include "tools/polly-local/ServiceError.h"
#include "tools/polly-local/SpeechScript.h"
#include "tools/polly-local/VoiceCatalogue.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

// The account's lexicons of the names given, in that order, or nullopt with the error for
// the first name it lacks.
using LexiconResolver = std::function<std::optional<QList<PlsLexicon>>(const QStringList&, ServiceError&)>;

// A SynthesizeSpeech request body, read and checked the way the service checks it.
struct SynthesisRequest {
    QByteArray engine = "standard";
    QByteArray languageCode;   // empty when not given
    QByteArray outputFormat;   // "pcm" or "json" once accepted
    int sampleRate = 16000;
    QList<QByteArray> speechMarkTypes;
    QByteArray text;           // UTF-8, exactly as submitted after JSON decoding
    bool ssml = false;
    const ServiceVoice* voice = nullptr;
    QStringList lexiconNames;
    SpeechScript script; // with the lexicons of the voice's language applied

    // The language spoken: LanguageCode when given, else the voice's.
    QByteArray spokenLanguage() const { return languageCode.isEmpty() ? voice->language : languageCode; }

    bool wantsMarks() const { return outputFormat == "json"; }

    // The request, or nullopt with `error` set to the answer the service gives. Without a
    // resolver no lexicon exists.
    static std::optional<SynthesisRequest> parse(const QByteArray& body, ServiceError& error,
                                                 const LexiconResolver& lexicons = {});

    static constexpr qsizetype maxBilledCharacters = 3000;
    static constexpr qsizetype maxTotalCharacters = 6000;
};
