#pragma once

#include "tools/polly-local/SpeechEngine.h"

#include <mutex>

// Real speech from libespeak-ng. espeak takes SSML itself; the service's amazon:
// extensions are turned into what espeak can do (marks around the stretch, then a
// whisper, soft phonation or breath noise worked into the audio) or dropped.
class EspeakEngine : public SpeechEngine {
public:
    // False when the espeak data cannot be loaded.
    bool start();
    Rendering render(const SpeechScript& script, const ServiceVoice& voice, int sampleRate) override;

    static QByteArray espeakLanguage(const QByteArray& serviceLanguage);
    static QByteArray espeakVoiceName(const ServiceVoice& voice);

private:
    std::mutex m_lock; // espeak keeps one global synthesiser
    int m_rate = 0;
};
