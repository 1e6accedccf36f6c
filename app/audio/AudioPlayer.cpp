#include "app/audio/AudioPlayer.h"

#include <QAudioSink>
#include <QBuffer>

std::unique_ptr<AudioPlayer> AudioPlayer::create(const QByteArray&) { return nullptr; }

AudioPlayer::AudioPlayer(const QByteArray& wave, qsizetype dataOffset, qsizetype dataSize)
    : m_wave(wave), m_dataOffset(dataOffset), m_dataSize(dataSize)
{
}

AudioPlayer::~AudioPlayer() = default;

double AudioPlayer::duration() const { return 0; }
double AudioPlayer::currentTime() const { return 0; }
void AudioPlayer::setCurrentTime(double) {}
void AudioPlayer::setVolume(float) {}
bool AudioPlayer::play() { return false; }
void AudioPlayer::stop() {}
bool AudioPlayer::isPlaying() const { return false; }
