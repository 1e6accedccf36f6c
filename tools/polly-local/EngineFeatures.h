#pragma once

#include "tools/polly-local/SpeechScript.h"
#include "tools/polly-local/VoiceCatalogue.h"

#include <QByteArray>
#include <QString>

// What each engine speaks of the SSML the service knows. The neural engine refuses
// emphasis, pitch, maximum duration, the whispered, soft and vocal-tract effects and
// automatic breaths; the speaking styles of <amazon:domain> exist only for the neural forms
// of the voices that have them.
class EngineFeatures {
public:
    // Why the engine cannot speak the script with the voice; null when it can.
    static QString refusal(const SpeechScript& script, const QByteArray& engine, const ServiceVoice& voice);
};
