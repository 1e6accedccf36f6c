#include "app/audio/LoudnessMeter.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <ebur128.h>
#include <memory>
#include <sndfile.h>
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

State makeState(int channels, int sampleRate)
{
    return State(ebur128_init(unsigned(channels), unsigned(sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
}

std::optional<double> finite(double value)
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
    return LoudnessMeter::Measurement{finite(loudness), finite(20 * std::log10(highest)), seconds};
}

} // namespace

std::optional<LoudnessMeter::Measurement> LoudnessMeter::measure(const QByteArray& pcm, int sampleRate)
{
    const State state = makeState(1, sampleRate);
    if (!state)
        return std::nullopt;
    std::vector<short> block(blockSamples);
    const qsizetype samples = pcm.size() / 2;
    for (qsizetype first = 0; first < samples; first += blockSamples) {
        const qsizetype count = std::min(blockSamples, samples - first);
        qFromLittleEndian<qint16>(pcm.constData() + 2 * first, count, block.data());
        if (ebur128_add_frames_short(state.get(), block.data(), size_t(count)) != EBUR128_SUCCESS)
            return std::nullopt;
    }
    return result(state.get(), double(samples) / sampleRate);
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
