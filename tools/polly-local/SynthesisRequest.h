#pragma once

#include "tools/polly-local/ServiceError.h"
#include "tools/polly-local/SpeechScript.h"
#include "tools/polly-local/VoiceCatalogue.h"

#include <QByteArray>
#include <QList>
#include <optional>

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
    SpeechScript script;

    bool wantsMarks() const { return outputFormat == "json"; }

    // The request, or nullopt with `error` set to the answer the service gives.
    static std::optional<SynthesisRequest> parse(const QByteArray& body, ServiceError& error);

    static constexpr qsizetype maxBilledCharacters = 3000;
    static constexpr qsizetype maxTotalCharacters = 6000;
};
