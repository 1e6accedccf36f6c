#include "app/audio/SoundExporter.h"

#include "app/audio/AudioData.h"

#include <QBuffer>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sndfile.h>
#include <span>
#include <vector>

namespace {

struct FormatInfo {
    SoundExporter::Format format;
    const char* extension;
    const char* name;
    int sndfileFormat;
};

constexpr FormatInfo formatTable[] = {
    {SoundExporter::Format::Wav, "wav", "WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {SoundExporter::Format::Flac, "flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {SoundExporter::Format::Mp3, "mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    {SoundExporter::Format::Vorbis, "ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {SoundExporter::Format::Opus, "opus", "Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
};

const FormatInfo& info(SoundExporter::Format format)
{
    return *std::find_if(std::begin(formatTable), std::end(formatTable),
                         [format](const FormatInfo& row) { return row.format == format; });
}

// libsndfile reads and writes through these, on any Qt device that can seek.
QIODevice* device(void* userData)
{
    return static_cast<QIODevice*>(userData);
}

sf_count_t deviceLength(void* userData)
{
    return device(userData)->size();
}

sf_count_t deviceSeek(sf_count_t offset, int whence, void* userData)
{
    QIODevice* io = device(userData);
    const qint64 base = whence == SEEK_CUR ? io->pos() : whence == SEEK_END ? io->size() : 0;
    return io->seek(base + offset) ? io->pos() : -1;
}

sf_count_t deviceRead(void* data, sf_count_t count, void* userData)
{
    return std::max<qint64>(0, device(userData)->read(static_cast<char*>(data), count));
}

sf_count_t deviceWrite(const void* data, sf_count_t count, void* userData)
{
    return std::max<qint64>(0, device(userData)->write(static_cast<const char*>(data), count));
}

sf_count_t deviceTell(void* userData)
{
    return device(userData)->pos();
}

SF_VIRTUAL_IO deviceIo{deviceLength, deviceSeek, deviceRead, deviceWrite, deviceTell};

// Encoder settings go in before the first sample: the MP3 encoder writes its ID3 tag and
// fixes its mode at the first write.
void configure(SNDFILE* file, SoundExporter::Format format, const SoundExporter::Settings& settings)
{
    if (!settings.title.isEmpty())
        sf_set_string(file, SF_STR_TITLE, settings.title.toUtf8().constData());
    if (!settings.artist.isEmpty())
        sf_set_string(file, SF_STR_ARTIST, settings.artist.toUtf8().constData());
    if (format == SoundExporter::Format::Wav)
        return;
    if (format == SoundExporter::Format::Mp3) {
        int mode = SF_BITRATE_MODE_VARIABLE;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    }
    // libsndfile's level runs the other way: 0 is the least compressed.
    double level = 1.0 - std::clamp(settings.quality, 0.0, 1.0);
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
}

// The samples in blocks, each scaled by the gain on its way, so that nothing the size of
// the sound is allocated beside it.
bool writeSamples(SNDFILE* file, const QByteArray& pcm, double gain)
{
    const double factor = std::pow(10.0, gain / 20.0);
    constexpr qsizetype blockSamples = 65536;
    std::vector<short> block(blockSamples);
    const qsizetype samples = pcm.size() / 2;
    for (qsizetype first = 0; first < samples; first += blockSamples) {
        const qsizetype count = std::min(blockSamples, samples - first);
        qFromLittleEndian<qint16>(pcm.constData() + 2 * first, count, block.data());
        if (gain != 0) {
            for (short& sample : std::span(block.data(), size_t(count)))
                sample = short(std::clamp(std::lround(sample * factor), -32768L, 32767L));
        }
        if (sf_write_short(file, block.data(), count) != count)
            return false;
    }
    return true;
}

QString decibels(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

std::optional<SoundExporter::Format> SoundExporter::formatForPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const FormatInfo& row : formatTable) {
        if (suffix == QLatin1String(row.extension))
            return row.format;
    }
    return std::nullopt;
}

QString SoundExporter::extension(Format format)
{
    return QString::fromLatin1(info(format).extension);
}

QString SoundExporter::formatName(Format format)
{
    return QString::fromLatin1(info(format).name);
}

QList<SoundExporter::Format> SoundExporter::formats()
{
    QList<Format> all;
    for (const FormatInfo& row : formatTable)
        all << row.format;
    return all;
}

QString SoundExporter::extensionsText()
{
    QStringList names;
    for (const FormatInfo& row : formatTable)
        names << QLatin1String(row.extension);
    return names.join(QLatin1Char('|'));
}

QString SoundExporter::defaultTitle(Format format, const QString& documentName)
{
    return format == Format::Wav ? QString() : documentName;
}

SoundExporter::Result SoundExporter::encode(const QByteArray& wave, Format format, const Settings& settings)
{
    Result result;
    // The samples behind the header, not copied.
    const QByteArray pcm = QByteArray::fromRawData(wave.constData() + AudioData::waveHeaderSize,
                                                   std::max<qsizetype>(0, wave.size() - AudioData::waveHeaderSize));
    if (settings.loudnessTarget) {
        result.measured = LoudnessMeter::measure(pcm, AudioData::sampleRate);
        if (!result.measured) {
            result.error = QStringLiteral("the loudness could not be measured");
            return result;
        }
        result.gain = LoudnessMeter::normalizationGain(*result.measured, *settings.loudnessTarget,
                                                       settings.truePeakCeiling);
    }
    if (format == Format::Wav && result.gain == 0 && settings.title.isEmpty() && settings.artist.isEmpty()) {
        result.bytes = wave;
        return result;
    }
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    if (write(buffer, pcm, format, settings, result.gain, &result.error))
        result.bytes = buffer.buffer();
    return result;
}

bool SoundExporter::write(QIODevice& device, const QByteArray& pcm, Format format, const Settings& settings,
                          double gain, QString* error)
{
    SF_INFO sfInfo{};
    sfInfo.samplerate = AudioData::sampleRate;
    sfInfo.channels = 1;
    sfInfo.format = info(format).sndfileFormat;
    SNDFILE* file = sf_open_virtual(&deviceIo, SFM_WRITE, &sfInfo, &device);
    if (!file) {
        *error = QString::fromUtf8(sf_strerror(nullptr));
        return false;
    }
    configure(file, format, settings);
    const bool written = writeSamples(file, pcm, gain);
    if (!written)
        *error = QString::fromUtf8(sf_strerror(file));
    // Closing flushes the encoder and writes what needs the whole sound (FLAC's stream info,
    // the LAME header, the last Ogg pages).
    if (sf_close(file) != 0 && written) {
        *error = QStringLiteral("the encoder could not finish the file");
        return false;
    }
    return written;
}

QString SoundExporter::loudnessReport(const Result& result, const Settings& settings)
{
    if (!result.measured || !settings.loudnessTarget)
        return {};
    if (!result.measured->integrated)
        return QStringLiteral("Loudness not changed: the sound is too quiet to measure");
    const double landed = *result.measured->integrated + result.gain;
    const double peak = result.measured->truePeak.value_or(-HUGE_VAL) + result.gain;
    return QStringLiteral("Loudness %1 LUFS (target %2 LUFS, %3 LU off), true peak %4 dBTP")
        .arg(decibels(landed), decibels(*settings.loudnessTarget), decibels(std::abs(landed - *settings.loudnessTarget)),
             decibels(peak));
}

QString SoundExporter::measurementText(const LoudnessMeter::Measurement& measured)
{
    if (!measured.integrated || !measured.truePeak)
        return QStringLiteral("Loudness: silent");
    return QStringLiteral("Loudness %1 LUFS, true peak %2 dBTP").arg(decibels(*measured.integrated), decibels(*measured.truePeak));
}
