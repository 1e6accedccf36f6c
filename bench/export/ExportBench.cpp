// Export of one hour of speech in each format, brought to -16 LUFS, against the floor of
// libsndfile writing the same samples in the same format with no loudness step.
//
// The speech is a few minutes spoken by espeak-ng, resampled by sox to 16 kHz and repeated to
// an hour (115.2 MB). `bench-export --once FORMAT` exports it once in that format (wav, flac,
// mp3, ogg, opus) and prints the export's peak memory beyond the sound; `--input-only` only
// makes the sound.

#include "app/audio/AudioData.h"
#include "app/audio/SoundExporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <sndfile.h>

namespace {

constexpr qsizetype hourBytes = qsizetype(AudioData::sampleRate) * 2 * 3600;

const char* const script =
    "Welcome to the export test. A writer reads a script aloud, sentence by sentence, with pauses "
    "between the paragraphs, questions, numbers like 1,024 and 3.5, and the odd exclamation! "
    "Podcast hosts, web pages and video editors each want the sound in a form of their own. "
    "Some want it small, some want every sample, and all of them want it at a steady loudness. "
    "The quick brown fox jumps over the lazy dog, again and again, until the hour is full.";

// An hour of espeak-ng speech as 16 kHz mono 16-bit PCM.
QByteArray speechHour()
{
    QProcess speak;
    QProcess resample;
    speak.setStandardOutputProcess(&resample);
    speak.start(QStringLiteral("espeak-ng"), {"--stdout", QString::fromLatin1(script)});
    resample.start(QStringLiteral("sox"), {"-t", "wav", "-", "-t", "raw", "-r", "16000", "-e", "signed", "-b", "16",
                                           "-c", "1", "-"});
    // sox first: waiting on it reads its output, so it keeps reading what espeak-ng writes.
    resample.waitForFinished(60000);
    speak.waitForFinished(60000);
    const QByteArray spoken = resample.readAllStandardOutput();
    if (spoken.size() < 2 * AudioData::sampleRate) {
        std::fprintf(stderr, "espeak-ng and sox gave no speech\n");
        std::exit(1);
    }
    QByteArray hour;
    hour.reserve(hourBytes);
    while (hour.size() < hourBytes)
        hour.append(spoken.left(hourBytes - hour.size()));
    return hour;
}

const QByteArray& wave()
{
    static const QByteArray made = AudioData::convertPcmToWave(speechHour());
    return made;
}

// The process's resident memory in bytes, from /proc/self/status ("VmRSS" now, "VmHWM" its peak).
qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Starts the peak over from the memory in use now (Linux), and answers that.
qint64 residentAfterResettingPeak()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    return statusBytes("VmRSS:");
}

qint64 peakResident()
{
    return statusBytes("VmHWM:");
}

SoundExporter::Format format(int index)
{
    return SoundExporter::formats().value(index);
}

// What the export does: measure, one gain, encode into memory, and the file.
void BM_Export(benchmark::State& state)
{
    const QByteArray& sound = wave();
    QTemporaryDir dir;
    const SoundExporter::Format chosen = format(int(state.range(0)));
    state.SetLabel(SoundExporter::formatName(chosen).toStdString());
    SoundExporter::Settings settings;
    settings.loudnessTarget = -16;
    for (auto _ : state) {
        const SoundExporter::Result result = SoundExporter::encode(sound, chosen, settings);
        QFile file(dir.filePath("out." + SoundExporter::extension(chosen)));
        if (result.bytes.isNull() || !file.open(QIODevice::WriteOnly) || file.write(result.bytes) != result.bytes.size())
            state.SkipWithError("export failed");
        state.counters["MB"] = double(result.bytes.size()) / 1e6;
    }
}

const int sndfileFormats[] = {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                              SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                              SF_FORMAT_OGG | SF_FORMAT_OPUS};

// The floor: libsndfile writing the same samples to a file in the same format at the same
// quality, with no loudness step.
void BM_SndfileFloor(benchmark::State& state)
{
    const QByteArray& sound = wave();
    QTemporaryDir dir;
    const int index = int(state.range(0));
    state.SetLabel(SoundExporter::formatName(format(index)).toStdString());
    const auto* samples = reinterpret_cast<const short*>(sound.constData() + AudioData::waveHeaderSize);
    const sf_count_t count = (sound.size() - AudioData::waveHeaderSize) / 2;
    for (auto _ : state) {
        SF_INFO info{};
        info.samplerate = AudioData::sampleRate;
        info.channels = 1;
        info.format = sndfileFormats[index];
        const QByteArray path = QFile::encodeName(dir.filePath("floor." + SoundExporter::extension(format(index))));
        SNDFILE* file = sf_open(path.constData(), SFM_WRITE, &info);
        if (!file) {
            state.SkipWithError("libsndfile cannot open the file");
            break;
        }
        if (index == 2) {
            int mode = SF_BITRATE_MODE_VARIABLE;
            sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        }
        double level = 1.0 - SoundExporter::defaultQuality;
        if (index > 0)
            sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        // In blocks, as the exporter writes: the Vorbis encoder fails on an hour in one call.
        constexpr sf_count_t block = 1 << 16;
        bool written = true;
        for (sf_count_t at = 0; written && at < count; at += block) {
            const sf_count_t n = std::min(block, count - at);
            written = sf_write_short(file, samples + at, n) == n;
        }
        if (sf_close(file) != 0 || !written)
            state.SkipWithError("libsndfile failed");
    }
}

BENCHMARK(BM_Export)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SndfileFloor)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype once = args.indexOf(QStringLiteral("--once"));
    if (once >= 0 || args.contains(QStringLiteral("--input-only"))) {
        std::printf("Sound: %lld bytes\n", static_cast<long long>(wave().size()));
        if (once >= 0) {
            const std::optional<SoundExporter::Format> chosen =
                SoundExporter::formatForPath(QStringLiteral("x.") + args.value(once + 1));
            if (!chosen)
                return 1;
            SoundExporter::Settings settings;
            settings.loudnessTarget = -16;
            const qint64 before = residentAfterResettingPeak();
            const SoundExporter::Result result = SoundExporter::encode(wave(), *chosen, settings);
            std::printf("Exported: %lld bytes, %s\n", static_cast<long long>(result.bytes.size()),
                        qPrintable(SoundExporter::loudnessReport(result, settings)));
            std::printf("Peak memory of the export beyond the sound: %.1f MB, of which the encoded file %.1f MB\n",
                        double(peakResident() - before) / 1e6, double(result.bytes.size()) / 1e6);
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
