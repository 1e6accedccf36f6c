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
        QByteArray bytes; // the file; null when it could not be encoded
        QString error;    // why not
        // With a loudness target: the sound as measured before the gain, and the gain (dB).
        std::optional<LoudnessMeter::Measurement> measured;
        double gain = 0;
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

    // wave: the sound's WAV image (16 kHz mono 16-bit, AudioData's form).
    static Result encode(const QByteArray& wave, Format format, const Settings& settings);

    // Writes pcm (16-bit little-endian mono at AudioData::sampleRate) to a device that can
    // seek, each sample multiplied by `gain` dB. False, with the reason in *error, on failure.
    static bool write(QIODevice& device, const QByteArray& pcm, Format format, const Settings& settings,
                      double gain, QString* error);

    // "Loudness -16.0 LUFS (target -16.0 LUFS, 0.0 LU off), true peak -3.2 dBTP" for a
    // normalised result; a null string for any other.
    static QString loudnessReport(const Result& result, const Settings& settings);
    // "Loudness -18.2 LUFS, true peak -3.1 dBTP" (or "silent").
    static QString measurementText(const LoudnessMeter::Measurement& measured);
};
