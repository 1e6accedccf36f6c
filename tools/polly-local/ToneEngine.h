#pragma once

#include "tools/polly-local/SpeechEngine.h"

#include <QString>
#include <QStringList>

// Deterministic stand-in for speech, so tests can predict every byte and every mark time.
// At sample rate R each word is wordToneMs of a sine at the word's own pitch (toneHz) with
// amplitude toneAmplitude (sample n of the word: lround(A * sin(2π * f * n / R))) followed
// by wordGapMs of silence; a break is its length of silence, a breath its length of
// silence; marks and words take the time of the sample where they begin,
// floor(sample * 1000 / R) milliseconds. Styles, voices and languages change nothing.
// Words of different text mostly sound different, so sounds put together in the wrong
// order do not pass for the right one.
class ToneEngine : public SpeechEngine {
public:
    static constexpr int wordToneMs = 200;
    static constexpr int wordGapMs = 50;
    static constexpr double toneAmplitude = 8000.0;
    static constexpr int lowestToneHz = 300;
    static constexpr int toneStepHz = 20;
    static constexpr int toneSteps = 24;

    // lowestToneHz + toneStepHz * (h mod toneSteps), h the 32-bit FNV-1a hash of the
    // word's UTF-8 bytes (as decoded: entities resolved, no surrounding punctuation).
    static int toneHz(const QString& word);

    // What is sounded for a word node: the word; the words of a lexicon's alias; or a
    // lexicon's phoneme string as one word.
    static QStringList spokenWords(const ScriptNode& word);

    Rendering render(const SpeechScript& script, const ServiceVoice& voice, int sampleRate) override;
};
