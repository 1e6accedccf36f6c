#pragma once

#include "tools/polly-local/SpeechScript.h"
#include "tools/polly-local/VoiceCatalogue.h"

#include <QByteArray>
#include <QString>

// What each engine speaks of the SSML the service knows, element by element and value by
// value, as the service's rules table has it: a value outside the vocabulary, or an element,
// attribute or value the engine does not take, and the speaking styles of <amazon:domain>
// on voices that lack them, are refused.
class EngineFeatures {
public:
    // Why the engine cannot speak the script with the voice; null when it can.
    static QString refusal(const SpeechScript& script, const QByteArray& engine, const ServiceVoice& voice);
};
