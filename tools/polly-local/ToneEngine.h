#pragma once

#include "tools/polly-local/SpeechEngine.h"

// Deterministic stand-in for speech, so tests can predict every byte and every mark time.
// At sample rate R each word is wordToneMs of a sine at toneHz with amplitude toneAmplitude
// (sample n of the word: lround(A * sin(2π * f * n / R))) followed by wordGapMs of silence;
// a break is its length of silence, a breath its length of silence; marks and words take
// the time of the sample where they begin, floor(sample * 1000 / R) milliseconds. Styles,
// voices and languages change nothing.
class ToneEngine : public SpeechEngine {
public:
    static constexpr int wordToneMs = 200;
    static constexpr int wordGapMs = 50;
    static constexpr double toneHz = 440.0;
    static constexpr double toneAmplitude = 8000.0;

    Rendering render(const SpeechScript& script, const ServiceVoice& voice, int sampleRate) override;
};
