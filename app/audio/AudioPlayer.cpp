/*
 * Plays a WAV image by letting a Qt audio sink pull samples from a read-only buffer laid over it.
 * Each play builds a new buffer and sink, and stopping, reaching the end or failing to open tears
 * both down through releaseSink. Between runs only m_startByte remembers the position: stop moves
 * it on by the time played, and the natural end sets it back to 0. That end is noticed by
 * sinkStateChanged and confirmed by checkDrained on a timer, so the player's thread needs a
 * running event loop.
 */
#include "app/audio/AudioPlayer.h"

#include "platform/Diagnostics.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>
#include <QDebug>
#include <algorithm>

namespace {

constexpr int sampleRate = 16000;
constexpr int bytesPerSample = 2;
constexpr qsizetype headerSize = 44;
// How often the end of the sound is checked for while the output plays out its buffer, and
// how long that may take at most.
constexpr int drainPollMilliseconds = 20;
constexpr qint64 drainLimitMilliseconds = 3000;

// Reads without a bounds check; isPlayableWave tests the image's size before its first read.
quint16 read16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 read32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Accepts only the fixed 44-byte layout with "data" at offset 36, so a WAV file with another chunk
// before its samples is refused. The declared data length may be smaller than what follows the
// header, but not larger.
bool isPlayableWave(const QByteArray& wave)
{
    return wave.size() >= headerSize && wave.startsWith("RIFF") && wave.mid(8, 8) == "WAVEfmt "
        && read16(wave, 20) == 1 && read16(wave, 22) == 1 && read32(wave, 24) == sampleRate
        && read16(wave, 34) == 16 && wave.mid(36, 4) == "data"
        && read32(wave, 40) <= static_cast<quint64>(wave.size() - headerSize);
}

QAudioFormat pcmFormat()
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

void reportNoOutput()
{
    // Shared by all players in the process, so the warning appears once and not once per sound.
    static bool reported = false;
    if (!reported)
        qCWarning(lcVocalyne) << "No audio output device: the sound cannot be played";
    reported = true;
}

} // namespace

std::unique_ptr<AudioPlayer> AudioPlayer::create(const QByteArray& wave)
{
    if (!isPlayableWave(wave))
        return nullptr;
    // The constructor is private, which rules out make_unique. The data length comes from the
    // header, so bytes behind the declared samples are not played.
    return std::unique_ptr<AudioPlayer>(new AudioPlayer(wave, headerSize, read32(wave, 40)));
}

// Holding the image here keeps its bytes alive for the buffer that play lays over them.
AudioPlayer::AudioPlayer(const QByteArray& wave, qsizetype dataOffset, qsizetype dataSize)
    : m_wave(wave), m_dataOffset(dataOffset), m_dataSize(dataSize)
{
    m_drainTimer.setInterval(drainPollMilliseconds);
    connect(&m_drainTimer, &QTimer::timeout, this, &AudioPlayer::checkDrained);
}

AudioPlayer::~AudioPlayer()
{
    stop();
}

double AudioPlayer::duration() const
{
    return static_cast<double>(m_dataSize / bytesPerSample) / sampleRate;
}

double AudioPlayer::currentTime() const
{
    // The sink counts from its own start, so its played time is added to the byte where this run
    // began. The sum is capped at the end of the data.
    qsizetype position = m_startByte;
    if (m_sink)
        position += pcmFormat().bytesForDuration(m_sink->processedUSecs());
    return static_cast<double>(std::min(position, m_dataSize) / bytesPerSample) / sampleRate;
}

void AudioPlayer::setCurrentTime(double seconds)
{
    // Goes through a whole sample number so that the byte position stays even: 1.5 s is sample
    // 24,000, byte 48,000. An odd byte would pair the halves of different samples.
    const qsizetype sample = static_cast<qsizetype>(std::clamp(seconds, 0.0, duration()) * sampleRate);
    m_startByte = sample * bytesPerSample;
    if (isPlaying()) {
        stop();
        play();
    }
}

void AudioPlayer::setVolume(float volume)
{
    // Kept even without a sink, because play gives it to the next one.
    m_volume = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f; // also catches NaN
    if (m_sink)
        m_sink->setVolume(m_volume);
}

bool AudioPlayer::play()
{
    if (isPlaying())
        return true;
    // Asked for at each start, so a changed default output is used from the next play on.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        reportNoOutput();
        return false;
    }

    // Reads the sound in place: the buffer refers to the image without copying it.
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->setData(QByteArray::fromRawData(m_wave.constData() + m_dataOffset, m_dataSize));
    m_buffer->open(QIODevice::ReadOnly);
    m_buffer->seek(std::min(m_startByte, m_dataSize));

    m_sink = std::make_unique<QAudioSink>(device, pcmFormat());
    m_sink->setVolume(m_volume);
    // Connected before start, so that no state change of the new sink is missed.
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &AudioPlayer::sinkStateChanged);
    m_sink->start(m_buffer.get());
    if (m_sink->error() != QAudio::NoError) {
        qCWarning(lcVocalyne) << "The audio output could not be opened:" << m_sink->error();
        releaseSink();
        return false;
    }
    return true;
}

void AudioPlayer::stop()
{
    // The played time has to be read before releaseSink destroys the sink. A run begun at byte
    // 32,000 and stopped after 0.5 s leaves 48,000, where the next play resumes.
    if (m_sink)
        m_startByte = std::min(m_startByte + pcmFormat().bytesForDuration(m_sink->processedUSecs()), m_dataSize);
    releaseSink();
}

bool AudioPlayer::isPlaying() const
{
    // An idle sink still counts as playing, which covers the time in which the last samples drain.
    return m_sink && m_sink->state() != QAudio::StoppedState;
}

void AudioPlayer::sinkStateChanged(QAudio::State state)
{
    // The sink goes idle once it has taken the last byte, while its buffer still plays; the
    // sound has ended when the played time covers all of it.
    if (state != QAudio::IdleState || !m_buffer || !m_buffer->atEnd() || m_drainTimer.isActive())
        return;
    // The time limit runs from here. A further idle signal returns above while the timer is active
    // and so cannot restart it.
    m_drainStarted.start();
    m_drainTimer.start();
    checkDrained();
}

void AudioPlayer::checkDrained()
{
    if (!m_sink)
        return;
    // Only the part from the start byte on counts, as the sink's time began there: 96,000 bytes
    // started at 32,000 leave 64,000, or 2,000,000 microseconds.
    const qint64 toPlay = pcmFormat().durationForBytes(m_dataSize - m_startByte);
    if (m_sink->processedUSecs() < toPlay && m_drainStarted.elapsed() < drainLimitMilliseconds)
        return;
    releaseSink();
    // Rewinds before the signal goes out, so a receiver that calls play at once starts from the
    // beginning.
    m_startByte = 0;
    emit finished(true);
}

void AudioPlayer::releaseSink()
{
    m_drainTimer.stop();
    if (m_sink) {
        // Disconnected first, because stop changes the sink's state and would call back into
        // sinkStateChanged during the teardown. The sink is then destroyed before the buffer it
        // reads from.
        m_sink->disconnect(this);
        m_sink->stop();
    }
    m_sink.reset();
    m_buffer.reset();
}
