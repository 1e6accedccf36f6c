#include "app/audio/SoundExporter.h"

#include "app/audio/AudioData.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sndfile.h>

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

// libsndfile writes through these into any Qt device that can seek. A device that takes
// fewer bytes than it is given (a full disk, a file size limit) is remembered, since not every
// encoder reports a short write as an error of its own.
struct Sink {
    QIODevice* device;
    bool shortWrite = false;
};

QIODevice* device(void* userData)
{
    return static_cast<Sink*>(userData)->device;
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
    Sink* sink = static_cast<Sink*>(userData);
    const qint64 written = sink->device->write(static_cast<const char*>(data), count);
    sink->shortWrite = sink->shortWrite || written != count;
    return std::max<qint64>(0, written);
}

sf_count_t deviceTell(void* userData)
{
    return device(userData)->pos();
}

SF_VIRTUAL_IO deviceIo{deviceLength, deviceSeek, deviceRead, deviceWrite, deviceTell};

// Why a device took fewer bytes than it was given.
QString shortWriteReason(const QIODevice& device)
{
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    // A short write (a full disk, a file size limit) sets no error of the file's own.
    return file && file->error() != QFileDevice::NoError ? file->errorString()
                                                         : QStringLiteral("not every byte could be written");
}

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

constexpr size_t blockSamples = 65536;
using Block = std::array<short, blockSamples>;

// The block filled from 16-bit little-endian samples, each times the factor, rounded half away
// from zero and held within 16 bits. A whole block of a fixed length from memory the block
// does not share, in single precision (exact enough for 16-bit samples), so that the compiler
// does many samples at once; a factor up to 2^15 keeps every product within an int.
[[gnu::always_inline]] inline void gainLoop(const char* __restrict from, Block& to, float factor)
{
    for (size_t i = 0; i < blockSamples; ++i) {
        const float scaled = float(qFromLittleEndian<qint16>(from + 2 * i)) * factor;
        const int rounded = int(scaled + std::copysign(0.5f, scaled));
        to[i] = short(std::clamp(rounded, -32768, 32767));
    }
}

void copyWithGainPlain(const char* __restrict from, Block& to, float factor)
{
    gainLoop(from, to, factor);
}

#if defined(__x86_64__)
// The same loop twice as wide where the processor can (chosen at run time: an ifunc would
// run before ThreadSanitizer is ready).
[[gnu::target("avx2")]] void copyWithGainAvx2(const char* __restrict from, Block& to, float factor)
{
    gainLoop(from, to, factor);
}

void copyWithGain(const char* from, Block& to, float factor)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    (avx2 ? copyWithGainAvx2 : copyWithGainPlain)(from, to, factor);
}
#else
void copyWithGain(const char* from, Block& to, float factor)
{
    copyWithGainPlain(from, to, factor);
}
#endif

// The samples in blocks, each scaled by the gain on its way, so that nothing the size of
// the sound is allocated beside it.
bool writeSamples(SNDFILE* file, const QByteArray& pcm, double gain)
{
    const float factor = float(std::min(std::pow(10.0, gain / 20.0), 32768.0));
    auto block = std::make_unique<Block>();
    const qsizetype samples = pcm.size() / 2;
    for (qsizetype first = 0; first < samples; first += qsizetype(blockSamples)) {
        const qsizetype count = std::min(qsizetype(blockSamples), samples - first);
        const char* from = pcm.constData() + 2 * first;
        if (gain == 0) {
            qFromLittleEndian<qint16>(from, count, block->data());
        } else if (count == qsizetype(blockSamples)) {
            copyWithGain(from, *block, factor);
        } else {
            // The last, shorter block goes through a whole one; its end is of no use.
            QByteArray last(2 * qsizetype(blockSamples), '\0');
            std::memcpy(last.data(), from, size_t(2 * count));
            copyWithGain(last.constData(), *block, factor);
        }
        if (sf_write_short(file, block->data(), count) != count)
            return false;
    }
    return true;
}

// The samples through libsndfile's encoder for the format; the reason on failure, else null.
QString encodeSamples(QIODevice& device, const QByteArray& pcm, SoundExporter::Format format,
                      const SoundExporter::Settings& settings, double gain)
{
    SF_INFO sfInfo{};
    sfInfo.samplerate = AudioData::sampleRate;
    sfInfo.channels = 1;
    sfInfo.format = info(format).sndfileFormat;
    Sink sink{&device};
    SNDFILE* file = sf_open_virtual(&deviceIo, SFM_WRITE, &sfInfo, &sink);
    if (!file)
        return QString::fromUtf8(sf_strerror(nullptr));
    configure(file, format, settings);
    const bool written = writeSamples(file, pcm, gain);
    const QString encoderError = written ? QString() : QString::fromUtf8(sf_strerror(file));
    // Closing flushes the encoder and writes what needs the whole sound (FLAC's stream info,
    // the LAME header, the last Ogg pages).
    const bool closed = sf_close(file) == 0;
    if (sink.shortWrite)
        return shortWriteReason(device);
    if (!written)
        return encoderError;
    return closed ? QString() : QStringLiteral("the encoder could not finish the file");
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

SoundExporter::Result SoundExporter::write(QIODevice& device, const QByteArray& wave, Format format,
                                           const Settings& settings,
                                           const std::optional<LoudnessMeter::Measurement>& measured)
{
    Result result;
    if (settings.loudnessTarget) {
        result.measured = measured;
        if (!measured) {
            result.error = QStringLiteral("the loudness could not be measured");
            return result;
        }
        result.gain = LoudnessMeter::normalizationGain(*measured, *settings.loudnessTarget, settings.truePeakCeiling);
    }
    if (format == Format::Wav && result.gain == 0 && settings.title.isEmpty() && settings.artist.isEmpty()) {
        if (device.write(wave) != wave.size())
            result.error = shortWriteReason(device);
        return result;
    }
    result.error = encodeSamples(device, AudioData::samplesOf(wave), format, settings, result.gain);
    return result;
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
