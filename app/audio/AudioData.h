#pragma once

#include "app/audio/LoudnessMeter.h"
#include "app/audio/TimingItem.h"
#include "app/model/DataItemBase.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

class AudioPlayer;

// The sound of one completed build: the audio blocks of all requests joined into one
// WAV image, the speech marks of all requests on one time line, and a player over it.
// Made once per build and never changed afterwards, except for the word positions
// (filled once by convertTimingItemsIndexes) and the availability flag.
//
// All sound is raw signed 16-bit little-endian mono PCM at 16,000 samples a second.
class AudioData : public DataItemBase {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int waveHeaderSize = 44;

    // audio: one PCM block per request; markers: one text of JSON lines per request;
    // texts: the request texts (they do not affect the result). std::nullopt stands for
    // a pass that delivered nothing at all; it and an empty list both leave the sound
    // unavailable, with no WAV image, timing list or player.
    AudioData(const std::optional<QList<QByteArray>>& audio,
              const std::optional<QStringList>& markers,
              const QStringList& texts);
    ~AudioData() override;
    AudioData(const AudioData&) = delete;
    AudioData& operator=(const AudioData&) = delete;

    // True while a sound and its timing list exist and still match the document.
    bool audioAvailable() const { return m_audioAvailable; }
    // Marks the sound as no longer matching the document; the sound stays playable.
    void audioDirty() { m_audioAvailable = false; }

    // The whole sound as a WAV file image; empty when there is no sound.
    const QByteArray& audio() const { return m_audio; }
    const QList<TimingItem>& timingList() const { return m_timingList; }
    // nullptr when there is no sound.
    AudioPlayer* player() const { return m_player.get(); }
    // The loudness and true peak of the whole sound, measured once per sound on the thread
    // pool (an hour takes seconds): the first call starts it, every call answers the same
    // future, and waiting on it before it has started runs it on the waiting thread. Holds
    // std::nullopt when there is no sound or it could not be measured.
    QFuture<std::optional<LoudnessMeter::Measurement>> loudness() const;

    // --- speech marks ---

    // The timing items of one request's marks, shifted by startTime (milliseconds).
    // textStart and text are accepted for the caller's convenience and not used.
    static QList<TimingItem> changeMarkers(const QString& markerText, double startTime,
                                           qsizetype textStart, const QString& text);
    // A plain reader for one flat JSON object per line; keys and values are kept as they
    // stand once braces and quotes are removed.
    static QHash<QString, QString> parseLine(const QString& line);

    // Finds every item's word in the editor text, in order, each after the last one found.
    void convertTimingItemsIndexes(const QString& editorText);
    // Where playback from the caret starts, in milliseconds: 0 for the beginning, -1 when
    // no start was found.
    double findFirstTimeIndex(const QString& editorText, qsizetype caret) const;
    // findFirstTimeIndex in seconds; negative when no start was found.
    double findPlayStart(const QString& editorText, qsizetype caret) const;

    // "Duration HH:MM:S.SS" for the document window; the player's duration, 0 without one.
    QString getDisplayDuration() const;
    static QString displayDurationText(double seconds);
    // Every item's dump, each followed by a carriage return.
    QString dumpTimingList() const;

    // --- WAV image ---

    static QByteArray convertPcmToWave(const QByteArray& pcm);
    // The samples of a WAV image in AudioData's form, behind its header: not copied, so
    // valid while `wave` is.
    static QByteArray samplesOf(const QByteArray& wave);
    static void appendStringToWAVE(QByteArray& wave, const QString& tag);
    static void append32NumberToWAVE(QByteArray& wave, quint32 number);
    static void append16NumberToWAVE(QByteArray& wave, quint16 number);
    // Seconds of sound in a PCM block: whole 16-bit samples over the sample rate.
    static double soundDuration(const QByteArray& pcm);

    // --- playback ---

    // Plays from the word at the caret at volume percent (clamped to 0..100). Returns
    // false when no start position was found; the caller then beeps and nothing plays.
    // A second call while playing restarts from the caret.
    bool playText(const QString& editorText, qsizetype caret, float volume);
    void stopPlayback();
    // volume: 0.0 to 1.0, applied at once, also while playing.
    void changeVolume(float volume);

private:
    void constructData(const QList<QByteArray>& audio, const QStringList& markers,
                       const QStringList& texts);

    bool m_audioAvailable = false;
    QByteArray m_audio;
    QList<TimingItem> m_timingList;
    std::unique_ptr<AudioPlayer> m_player;
    mutable std::once_flag m_loudnessStarted;
    mutable QFuture<std::optional<LoudnessMeter::Measurement>> m_loudness;
};
