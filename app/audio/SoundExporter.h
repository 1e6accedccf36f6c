#pragma once

#include "app/audio/LoudnessMeter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class QIODevice;

// Writes a built sound as a file to publish, through libsndfile's encoders: WAV (16-bit PCM),
// FLAC, MP3 (LAME, variable bit rate, with the LAME/Xing header that tells players the
// encoder's delay and padding), Ogg Vorbis and Ogg Opus (with its pre-skip). Optionally
// brought to a loudness target by one gain over the whole sound, and tagged with a title and
// an artist in the format's own tags (ID3v2, Vorbis comments, WAV LIST INFO).
//
// A WAV with no gain and no tags is the sound's own WAV image, byte for byte.
class SoundExporter {
public:
    enum class Format { Wav, Flac, Mp3, Vorbis, Opus };

    static constexpr double defaultQuality = 0.5;
    static constexpr double defaultTruePeakCeiling = -1.0;

    struct Settings {
        // 0 (smallest file) to 1 (best sound), on each encoder's own scale: FLAC compression
        // level, LAME VBR quality, Vorbis quality, Opus bit rate.
        double quality = defaultQuality;
        // LUFS; no gain without one.
        std::optional<double> loudnessTarget;
        // dBTP: the gain is lowered so that the true peak stays at or below it.
        double truePeakCeiling = defaultTruePeakCeiling;
        QString title;  // none when empty
        QString artist; // none when empty
    };

    struct Result {
        QString error; // why the file could not be written; null when it was
        // With a loudness target: the sound as measured before the gain, and the gain (dB).
        std::optional<LoudnessMeter::Measurement> measured;
        double gain = 0;

        bool succeeded() const { return error.isNull(); }
    };

    // By the file name's extension (.wav, .flac, .mp3, .ogg, .opus, any case); none for others.
    static std::optional<Format> formatForPath(const QString& path);
    static QString extension(Format format);
    // "MP3", "Ogg Opus" and the like.
    static QString formatName(Format format);
    static QList<Format> formats();
    // The extensions as a usage text shows them: "wav|flac|mp3|ogg|opus".
    static QString extensionsText();

    // The title a file gets when none is given: the document's name, except for WAV, which
    // stays the untagged image it has always been.
    static QString defaultTitle(Format format, const QString& documentName);

    // Encodes the sound straight into a device that can seek (a QSaveFile opened to write
    // does), the gain applied block by block on the way, so that neither a second sound nor
    // the encoded file is held in memory. wave: the sound's WAV image (16 kHz mono 16-bit,
    // AudioData's form). With a loudness target, `measured` is the sound's own measurement
    // (AudioData::loudness()); without one the sound is not written at all rather than at
    // its own level. On failure the device holds a part of a file, which the caller drops.
    static Result write(QIODevice& device, const QByteArray& wave, Format format, const Settings& settings,
                        const std::optional<LoudnessMeter::Measurement>& measured);

    // "Loudness -16.0 LUFS (target -16.0 LUFS, 0.0 LU off), true peak -3.2 dBTP" for a
    // normalised result; a null string for any other.
    static QString loudnessReport(const Result& result, const Settings& settings);
    // "Loudness -18.2 LUFS, true peak -3.1 dBTP" (or "silent").
    static QString measurementText(const LoudnessMeter::Measurement& measured);
};
