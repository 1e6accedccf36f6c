#include "tools/polly-local/AudioSignal.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

int16_t clampSample(double v)
{
    return int16_t(std::clamp<long>(std::lround(v), -32768, 32767));
}

// A fixed-seed generator so the same request gives the same audio.
class Noise {
public:
    double next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(m_state >> 11) / double(1ULL << 53) * 2.0 - 1.0;
    }

private:
    uint64_t m_state = 0x2545F4914F6CDD1DULL;
};

} // namespace

std::vector<int16_t> resample(const std::vector<int16_t>& input, int fromRate, int toRate)
{
    if (fromRate == toRate || input.empty())
        return input;
    const double step = double(fromRate) / double(toRate);
    // Cut a little below the lower Nyquist frequency, in cycles per input sample.
    const double cutoff = 0.45 * std::min(1.0, double(toRate) / double(fromRate));
    const int half = 24;
    const size_t count = size_t(double(input.size()) / step);
    std::vector<int16_t> output(count);
    for (size_t m = 0; m < count; ++m) {
        const double t = double(m) * step;
        const long center = long(std::floor(t));
        double sum = 0.0;
        for (long k = center - half + 1; k <= center + half; ++k) {
            if (k < 0 || k >= long(input.size()))
                continue;
            const double x = t - double(k);
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * x / half);
            const double arg = 2.0 * cutoff * x;
            const double sinc = arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            sum += double(input[size_t(k)]) * 2.0 * cutoff * sinc * window;
        }
        output[m] = clampSample(sum);
    }
    return output;
}

void whisper(std::vector<int16_t>& samples, size_t from, size_t to, int rate)
{
    to = std::min(to, samples.size());
    Noise noise;
    const double follow = 1.0 - std::exp(-1.0 / (0.005 * rate)); // about 5 ms
    double envelope = 0.0;
    double previous = 0.0;
    for (size_t i = from; i < to; ++i) {
        envelope += (std::abs(double(samples[i])) - envelope) * follow;
        const double hiss = noise.next();
        // Tilt the noise towards the high end, where whispers live.
        const double value = (hiss - 0.6 * previous) * envelope * 1.4;
        previous = hiss;
        samples[i] = clampSample(value);
    }
}

void soften(std::vector<int16_t>& samples, size_t from, size_t to)
{
    to = std::min(to, samples.size());
    double smooth = 0.0;
    for (size_t i = from; i < to; ++i) {
        smooth += (double(samples[i]) - smooth) * 0.45;
        samples[i] = clampSample(smooth * 0.6);
    }
}

void breathNoise(std::vector<int16_t>& samples, size_t from, size_t to, double level)
{
    if (to > samples.size())
        samples.resize(to, 0);
    Noise noise;
    double smooth = 0.0;
    const double length = double(to - from);
    for (size_t i = from; i < to; ++i) {
        smooth += (noise.next() - smooth) * 0.3;
        const double rise = std::sin(std::numbers::pi * double(i - from) / length);
        samples[i] = clampSample(smooth * rise * level * 32767.0 * 2.0);
    }
}

QByteArray toLittleEndianPcm(const std::vector<int16_t>& samples)
{
    QByteArray pcm(qsizetype(samples.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(samples[i], pcm.data() + 2 * i);
    return pcm;
}
