#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Loudness of a sound as EBU R128 measures it (libebur128): the gated integrated loudness of
// the whole sound and its true peak (oversampled, so peaks between samples count too).
class LoudnessMeter {
public:
    struct Measurement {
        // LUFS; std::nullopt when the sound is silent or too short to pass the gate.
        std::optional<double> integrated;
        // dBTP, the highest of all channels; std::nullopt when every sample is zero.
        std::optional<double> truePeak;
        double seconds = 0;
    };

    // pcm: signed 16-bit little-endian mono samples at sampleRate.
    static std::optional<Measurement> measure(const QByteArray& pcm, int sampleRate);
    // A sound file of any format libsndfile reads; std::nullopt, with the reason in *error,
    // when it cannot be read.
    static std::optional<Measurement> measureFile(const QString& path, QString* error);

    // The one gain (dB) that brings the measured loudness to `target` LUFS, lowered where the
    // true peak would rise above `ceiling` dBTP. A sound with no measured loudness keeps its level.
    static double normalizationGain(const Measurement& measured, double target, double ceiling);
};
