#include "app/audio/LoudnessMeter.h"

#include <QFile>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <ebur128.h>
#include <future>
#include <memory>
#include <sndfile.h>
#include <span>
#include <vector>

namespace {

// Samples go in blocks, so that nothing the size of the sound is allocated beside it.
constexpr qsizetype blockSamples = 65536;

struct StateDeleter {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using State = std::unique_ptr<ebur128_state, StateDeleter>;

struct FileDeleter {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

State makeState(int channels, int sampleRate, int mode = EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK)
{
    return State(ebur128_init(unsigned(channels), unsigned(sampleRate), mode));
}

// The true peak of a stretch of samples, as the meter finds it over the whole sound: the
// stretch goes in after the samples before it that the interpolator still reads, and with
// the samples after it that its last outputs wait for.
std::optional<double> stretchTruePeak(std::span<const short> samples, size_t first, size_t last, int sampleRate)
{
    constexpr size_t reach = 64; // beyond the oversampling filter's length in samples
    const State state = makeState(1, sampleRate, EBUR128_MODE_TRUE_PEAK);
    const size_t primer = first > reach ? first - reach : 0;
    const size_t end = std::min(samples.size(), last + reach);
    if (!state || (first > primer && ebur128_add_frames_short(state.get(), samples.data() + primer, first - primer))
        || ebur128_add_frames_short(state.get(), samples.data() + first, end - first))
        return std::nullopt;
    double truePeak = 0;
    double samplePeak = 0;
    if (ebur128_prev_true_peak(state.get(), 0, &truePeak) || ebur128_prev_sample_peak(state.get(), 0, &samplePeak))
        return std::nullopt;
    return std::max(truePeak, samplePeak);
}

// The true peak of the whole sound, equal to the meter's over all of it: the sound is cut in
// as many stretches as there are processors, oversampled at the same time.
std::optional<double> truePeakLevel(std::span<const short> samples, int sampleRate)
{
    const size_t parts = size_t(std::clamp(QThread::idealThreadCount(), 1, 8));
    const size_t length = std::max<size_t>(1, (samples.size() + parts - 1) / parts);
    std::vector<std::future<std::optional<double>>> stretches;
    for (size_t first = 0; first < samples.size(); first += length)
        stretches.push_back(std::async(std::launch::async, stretchTruePeak, samples, first,
                                       std::min(samples.size(), first + length), sampleRate));
    double highest = 0;
    for (std::future<std::optional<double>>& stretch : stretches) {
        const std::optional<double> peak = stretch.get();
        if (!peak)
            return std::nullopt;
        highest = std::max(highest, *peak);
    }
    return highest;
}

std::optional<double> finiteOrNone(double value)
{
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

std::optional<LoudnessMeter::Measurement> result(ebur128_state* state, double seconds)
{
    double loudness = 0;
    if (ebur128_loudness_global(state, &loudness) != EBUR128_SUCCESS)
        return std::nullopt;
    double highest = 0;
    for (unsigned channel = 0; channel < state->channels; ++channel) {
        double peak = 0;
        if (ebur128_true_peak(state, channel, &peak) != EBUR128_SUCCESS)
            return std::nullopt;
        highest = std::max(highest, peak);
    }
    return LoudnessMeter::Measurement{finiteOrNone(loudness), finiteOrNone(20 * std::log10(highest)), seconds};
}

} // namespace

// The samples are read where they lie (copied only on a big-endian machine).
std::optional<LoudnessMeter::Measurement> LoudnessMeter::measure(const QByteArray& pcm, int sampleRate)
{
    const State state = makeState(1, sampleRate, EBUR128_MODE_I);
    if (!state)
        return std::nullopt;
    std::vector<short> converted;
    std::span<const short> samples(reinterpret_cast<const short*>(pcm.constData()), size_t(pcm.size() / 2));
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
        converted.resize(samples.size());
        qFromLittleEndian<qint16>(pcm.constData(), qsizetype(samples.size()), converted.data());
        samples = converted;
    }
    // The true peak on other threads while the loudness is measured on this one.
    std::future<std::optional<double>> truePeak = std::async(std::launch::async, truePeakLevel, samples, sampleRate);
    double loudness = 0;
    const bool measured = ebur128_add_frames_short(state.get(), samples.data(), samples.size()) == EBUR128_SUCCESS
        && ebur128_loudness_global(state.get(), &loudness) == EBUR128_SUCCESS;
    const std::optional<double> peak = truePeak.get();
    if (!measured || !peak)
        return std::nullopt;
    return Measurement{finiteOrNone(loudness), finiteOrNone(20 * std::log10(*peak)), double(samples.size()) / sampleRate};
}

std::optional<LoudnessMeter::Measurement> LoudnessMeter::measureFile(const QString& path, QString* error)
{
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, FileDeleter> file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file) {
        *error = QString::fromUtf8(sf_strerror(nullptr));
        return std::nullopt;
    }
    const State state = makeState(info.channels, info.samplerate);
    if (!state) {
        *error = QStringLiteral("no loudness meter for %1 channels at %2 Hz").arg(info.channels).arg(info.samplerate);
        return std::nullopt;
    }
    const sf_count_t blockFrames = std::max<sf_count_t>(1, blockSamples / info.channels);
    std::vector<float> block(size_t(blockFrames * info.channels));
    sf_count_t frames = 0;
    while (const sf_count_t read = sf_readf_float(file.get(), block.data(), blockFrames)) {
        ebur128_add_frames_float(state.get(), block.data(), size_t(read));
        frames += read;
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        *error = QString::fromUtf8(sf_strerror(file.get()));
        return std::nullopt;
    }
    std::optional<Measurement> measured = result(state.get(), double(frames) / info.samplerate);
    if (!measured)
        *error = QStringLiteral("the loudness could not be measured");
    return measured;
}

double LoudnessMeter::normalizationGain(const Measurement& measured, double target, double ceiling)
{
    if (!measured.integrated)
        return 0;
    const double gain = target - *measured.integrated;
    return measured.truePeak ? std::min(gain, ceiling - *measured.truePeak) : gain;
}
