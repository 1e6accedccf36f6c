#pragma once

#include <QAudio>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

class QAudioSink;
class QBuffer;

// Plays an in-memory WAV image of 16-bit mono PCM at 16,000 samples a second through the
// default audio output. Without an audio device playing does nothing and says so once in
// the log.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    // nullptr when the image is not a WAV image of that format.
    static std::unique_ptr<AudioPlayer> create(const QByteArray& wave);
    ~AudioPlayer() override;

    // Seconds of sound.
    double duration() const;
    // Play position in seconds.
    double currentTime() const;
    void setCurrentTime(double seconds);
    float volume() const { return m_volume; }
    // Clamped to 0.0..1.0; applied at once, also while playing.
    void setVolume(float volume);

    // Plays from the current time. Returns false when no output could be opened.
    bool play();
    void stop();
    bool isPlaying() const;

signals:
    // Playing reached the end of the sound by itself.
    void finished(bool successfully);

private:
    void sinkStateChanged(QAudio::State state);
    void checkDrained();
    void releaseSink();

    AudioPlayer(const QByteArray& wave, qsizetype dataOffset, qsizetype dataSize);

    QByteArray m_wave;
    qsizetype m_dataOffset = 0;
    qsizetype m_dataSize = 0;
    qsizetype m_startByte = 0;
    float m_volume = 1.0f;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
    QTimer m_drainTimer;
    QElapsedTimer m_drainStarted;
};
