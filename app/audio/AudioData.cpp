#include "app/audio/AudioData.h"

#include "app/audio/AudioPlayer.h"

AudioData::AudioData(const std::optional<QList<QByteArray>>& audio,
                     const std::optional<QStringList>& markers, const QStringList& texts)
{
}

AudioData::~AudioData() = default;

QList<TimingItem> AudioData::changeMarkers(const QString&, double, qsizetype, const QString&) { return {}; }
QHash<QString, QString> AudioData::parseLine(const QString&) { return {}; }
void AudioData::convertTimingItemsIndexes(const QString&) {}
double AudioData::findFirstTimeIndex(const QString&, qsizetype) const { return -1; }
double AudioData::findPlayStart(const QString&, qsizetype) const { return -1; }
QString AudioData::getDisplayDuration() const { return {}; }
QString AudioData::dumpTimingList() const { return {}; }
QByteArray AudioData::convertPcmToWave(const QByteArray&) { return {}; }
void AudioData::appendStringToWAVE(QByteArray&, const QString&) {}
void AudioData::append32NumberToWAVE(QByteArray&, quint32) {}
void AudioData::append16NumberToWAVE(QByteArray&, quint16) {}
double AudioData::soundDuration(const QByteArray&) { return 0; }
bool AudioData::playText(const QString&, qsizetype, float) { return false; }
void AudioData::stopPlayback() {}
void AudioData::changeVolume(float) {}
void AudioData::constructData(const QList<QByteArray>&, const QStringList&, const QStringList&) {}
