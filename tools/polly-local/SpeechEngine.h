#pragma once

#include "tools/polly-local/SpeechScript.h"
#include "tools/polly-local/VoiceCatalogue.h"

#include <QByteArray>
#include <QList>

// What an engine made of a script: the audio, and for every node of the script the
// moment in milliseconds its audio begins (-1 for nodes that have no moment of their own).
struct Rendering {
    QByteArray pcm; // signed 16-bit little-endian mono at the requested rate
    QList<qint64> nodeTimes;
};

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // Called from several server threads at once.
    virtual Rendering render(const SpeechScript& script, const ServiceVoice& voice, int sampleRate) = 0;
};
