// Export of one hour of speech in each format, brought to -16 LUFS, against the floor of
// libsndfile writing the same samples to a file in the same format with no loudness step,
// each format's export and floor one after the other in the same run.
//
// The loudness and true peak belong to the built sound: they are measured once per build,
// off the main thread, and every export of that sound uses them. So an export is the gain,
// the encoder and the atomic write (a QSaveFile: written beside the target, synced, moved
// into place), against libsndfile alone writing to a plain file; and the measurement of the
// hour is timed on its own. CPU time is the whole process's (the true peak is measured on
// several threads). The table at the end sets each export beside its floor.
//
// The speech is a few minutes spoken by espeak-ng, resampled by sox to 16 kHz and repeated to
// an hour (115.2 MB; `--minutes N` for another length). `bench-export --once FORMAT` exports it
// once in that format (wav, flac, mp3, ogg, opus), `--once FORMAT --floor` writes its floor,
// `--once measure` measures it, each printing its peak memory beyond the sound.

#include "app/audio/AudioData.h"
#include "app/audio/LoudnessMeter.h"
#include "app/audio/SoundExporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <sndfile.h>

namespace {

int minutes = 60;

const char* const script =
    "Welcome to the export test. A writer reads a script aloud, sentence by sentence, with pauses "
    "between the paragraphs, questions, numbers like 1,024 and 3.5, and the odd exclamation! "
    "Podcast hosts, web pages and video editors each want the sound in a form of their own. "
    "Some want it small, some want every sample, and all of them want it at a steady loudness. "
    "The quick brown fox jumps over the lazy dog, again and again, until the hour is full.";

// `minutes` of espeak-ng speech as 16 kHz mono 16-bit PCM.
QByteArray speech()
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
    const qsizetype bytes = qsizetype(AudioData::sampleRate) * 2 * 60 * minutes;
    QByteArray sound;
    sound.reserve(bytes);
    while (sound.size() < bytes)
        sound.append(spoken.left(bytes - sound.size()));
    return sound;
}

const QByteArray& wave()
{
    static const QByteArray made = AudioData::convertPcmToWave(speech());
    return made;
}

// The built sound's own measurement, as the export finds it.
const std::optional<LoudnessMeter::Measurement>& measured()
{
    static const std::optional<LoudnessMeter::Measurement> made =
        LoudnessMeter::measure(AudioData::samplesOf(wave()), AudioData::sampleRate);
    return made;
}

SoundExporter::Settings settings(bool normalise)
{
    SoundExporter::Settings settings;
    if (normalise)
        settings.loudnessTarget = -16;
    return settings;
}

// The export as the program makes it: gain, encoder and the atomic write.
bool exportTo(const QString& path, SoundExporter::Format format, QString* error, bool normalise = true)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    *error = SoundExporter::write(file, wave(), format, settings(normalise), measured()).error;
    if (error->isNull() && !file.commit())
        *error = file.errorString();
    return error->isNull();
}

int sndfileFormat(SoundExporter::Format format)
{
    switch (format) {
    case SoundExporter::Format::Wav:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SoundExporter::Format::Flac:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundExporter::Format::Mp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case SoundExporter::Format::Vorbis:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundExporter::Format::Opus:
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    }
    return 0;
}

// The floor: libsndfile writing the same samples to a file in the same format at the same
// quality, with no loudness step.
bool floorTo(const QString& path, SoundExporter::Format format)
{
    SF_INFO info{};
    info.samplerate = AudioData::sampleRate;
    info.channels = 1;
    info.format = sndfileFormat(format);
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    if (format == SoundExporter::Format::Mp3) {
        int mode = SF_BITRATE_MODE_VARIABLE;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    }
    double level = 1.0 - SoundExporter::defaultQuality;
    if (format != SoundExporter::Format::Wav)
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    const auto* samples = reinterpret_cast<const short*>(wave().constData() + AudioData::waveHeaderSize);
    const sf_count_t count = (wave().size() - AudioData::waveHeaderSize) / 2;
    // In blocks, as the exporter writes: the Vorbis encoder fails on an hour in one call.
    constexpr sf_count_t block = 1 << 16;
    bool written = true;
    for (sf_count_t at = 0; written && at < count; at += block) {
        const sf_count_t n = std::min(block, count - at);
        written = sf_write_short(file, samples + at, n) == n;
    }
    return sf_close(file) == 0 && written;
}

void BM_Measure(benchmark::State& state)
{
    for (auto _ : state) {
        const auto measurement = LoudnessMeter::measure(AudioData::samplesOf(wave()), AudioData::sampleRate);
        if (!measurement)
            state.SkipWithError("the loudness could not be measured");
    }
}

void BM_Export(benchmark::State& state, SoundExporter::Format format, bool normalise)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out." + SoundExporter::extension(format));
    if (!measured()) {
        state.SkipWithError("the loudness could not be measured");
        return;
    }
    for (auto _ : state) {
        QString error;
        if (!exportTo(path, format, &error, normalise))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_Floor(benchmark::State& state, SoundExporter::Format format)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("floor." + SoundExporter::extension(format));
    for (auto _ : state) {
        if (!floorTo(path, format))
            state.SkipWithError("libsndfile failed");
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

void registerBenchmarks()
{
    const auto once = [](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
    };
    once(benchmark::RegisterBenchmark("Measure", BM_Measure));
    // The sound's own WAV image, written atomically: what the WAV export costs beyond the
    // floor without the gain.
    once(benchmark::RegisterBenchmark("Unnormalised/WAV", BM_Export, SoundExporter::Format::Wav, false));
    for (SoundExporter::Format format : SoundExporter::formats()) {
        const std::string name = SoundExporter::formatName(format).toStdString();
        once(benchmark::RegisterBenchmark(("Export/" + name).c_str(), BM_Export, format, true));
        once(benchmark::RegisterBenchmark(("Floor/" + name).c_str(), BM_Floor, format));
    }
}

// The console's report, and at the end each export beside its floor: the best of the
// repetitions (--benchmark_repetitions) of each, in CPU and in wall time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            Times& times = m_best[run.run_name.function_name];
            times.cpu = std::min(times.cpu, run.GetAdjustedCPUTime() / 1000);
            times.wall = std::min(times.wall, run.GetAdjustedRealTime() / 1000);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nSeconds, best of the repetitions; load average before the run %s\n", m_load.c_str());
        if (const auto measure = m_best.find("Measure"); measure != m_best.end())
            std::printf("Loudness and true peak of the sound, once per build: %.3f CPU, %.3f wall\n",
                        measure->second.cpu, measure->second.wall);
        if (const auto image = m_best.find("Unnormalised/WAV"); image != m_best.end())
            std::printf("The WAV image without a gain, written atomically: %.3f CPU, %.3f wall\n", image->second.cpu,
                        image->second.wall);
        std::printf("%-11s %8s %8s %6s %8s %8s %6s\n", "Format", "CPU", "floor", "ratio", "wall", "floor", "ratio");
        for (SoundExporter::Format format : SoundExporter::formats()) {
            const std::string name = SoundExporter::formatName(format).toStdString();
            const auto ours = m_best.find("Export/" + name);
            const auto floor = m_best.find("Floor/" + name);
            if (ours == m_best.end() || floor == m_best.end())
                continue;
            const Times& a = ours->second;
            const Times& b = floor->second;
            std::printf("%-11s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f\n", name.c_str(), a.cpu, b.cpu, a.cpu / b.cpu, a.wall,
                        b.wall, a.wall / b.wall);
        }
    }

    void setLoad(std::string load) { m_load = std::move(load); }

private:
    struct Times {
        double cpu = HUGE_VAL;
        double wall = HUGE_VAL;
    };
    std::map<std::string, Times> m_best;
    std::string m_load;
};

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

// One export, floor or measurement in a fresh process, for its peak memory beyond the sound.
int once(const QString& what, bool floor)
{
    std::printf("Sound: %lld bytes\n", static_cast<long long>(wave().size()));
    const bool measuring = what == QLatin1String("measure");
    const std::optional<SoundExporter::Format> format = SoundExporter::formatForPath(QStringLiteral("x.") + what);
    if (!measuring && !format)
        return 1;
    if (!measuring)
        measured(); // the sound's own, made before
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("once.") + what);
    const qint64 before = residentAfterResettingPeak();
    QString error;
    const bool done = measuring ? LoudnessMeter::measure(AudioData::samplesOf(wave()), AudioData::sampleRate).has_value()
                      : floor   ? floorTo(path, *format)
                                : exportTo(path, *format, &error);
    const qint64 peak = statusBytes("VmHWM:") - before;
    if (!done) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s%s: peak memory beyond the sound %.1f MB", qPrintable(what), floor ? " floor" : "", double(peak) / 1e6);
    if (!measuring)
        std::printf("; file %.1f MB", double(QFileInfo(path).size()) / 1e6);
    std::printf("\n");
    return 0;
}

std::string loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').mid(0, 3).join(' ').toStdString() : "unknown";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--minutes")); at >= 0)
        minutes = std::max(1, args.value(at + 1).toInt());
    if (const qsizetype at = args.indexOf(QStringLiteral("--once")); at >= 0)
        return once(args.value(at + 1), args.contains(QStringLiteral("--floor")));
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    wave();
    RatioReporter reporter;
    reporter.setLoad(loadAverage());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
