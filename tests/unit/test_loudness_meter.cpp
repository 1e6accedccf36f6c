// The loudness meter cuts the sound for its true peak; every cut must give exactly what
// libebur128 finds over the whole sound in one piece, wherever the peak falls.
#include "app/audio/LoudnessMeter.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <ebur128.h>
#include <numbers>

namespace {

constexpr int rate = 16000;

QByteArray pcmOf(const std::vector<qint16>& samples)
{
    QByteArray pcm(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    qToLittleEndian<qint16>(samples.data(), qsizetype(samples.size()), pcm.data());
    return pcm;
}

// What libebur128 measures when given the whole sound in one call.
std::pair<double, double> wholeSound(const std::vector<qint16>& samples)
{
    ebur128_state* state = ebur128_init(1, rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_short(state, samples.data(), samples.size());
    double loudness = 0;
    double peak = 0;
    ebur128_loudness_global(state, &loudness);
    ebur128_true_peak(state, 0, &peak);
    ebur128_destroy(&state);
    return {loudness, 20 * std::log10(peak)};
}

// Quiet noise with one loud click: the click decides the true peak.
std::vector<qint16> noiseWithClick(size_t length, size_t click)
{
    QRandomGenerator random(7);
    std::vector<qint16> samples(length);
    for (qint16& sample : samples)
        sample = qint16(random.bounded(-2000, 2000));
    if (click < length) {
        samples[click] = 32767;
        if (click + 1 < length)
            samples[click + 1] = -32768; // a swing that overshoots between the samples
    }
    return samples;
}

} // namespace

class TestLoudnessMeter : public QObject {
    Q_OBJECT
private slots:
    void equalsTheWholeSound_data()
    {
        QTest::addColumn<std::vector<qint16>>("samples");
        const size_t length = 10 * rate + 333;
        // Wherever the sound is cut (in halves, thirds, ... by the processors at hand), the
        // click at or beside a cut counts as it would uncut.
        for (size_t parts = 2; parts <= 8; ++parts) {
            const size_t cut = (length + parts - 1) / parts;
            for (const long offset : {-3L, -1L, 0L, 1L, 40L}) {
                const size_t click = size_t(long(cut) + offset);
                QTest::addRow("click at the cut of %zu parts %+ld", parts, offset) << noiseWithClick(length, click);
            }
        }
        QTest::newRow("click at the start") << noiseWithClick(length, 0);
        QTest::newRow("click at the end") << noiseWithClick(length, length - 1);
        QTest::newRow("shorter than the filter") << noiseWithClick(30, 10);
        std::vector<qint16> square(length);
        for (size_t i = 0; i < length; ++i)
            square[i] = (i / 2) % 2 ? -30000 : 30000; // a quarter of the rate: overs between samples
        QTest::newRow("square at a quarter of the rate") << square;
        std::vector<qint16> sine(length);
        for (size_t i = 0; i < length; ++i)
            sine[i] = qint16(20000 * std::sin(2 * std::numbers::pi * 7000 * double(i) / rate));
        QTest::newRow("sine near the top") << sine;
    }
    void equalsTheWholeSound()
    {
        QFETCH(std::vector<qint16>, samples);
        const auto [loudness, truePeak] = wholeSound(samples);
        const std::optional<LoudnessMeter::Measurement> measured = LoudnessMeter::measure(pcmOf(samples), rate);
        QVERIFY(measured);
        QCOMPARE(measured->truePeak.value(), truePeak);
        if (std::isfinite(loudness))
            QCOMPARE(measured->integrated.value(), loudness);
        else
            QVERIFY(!measured->integrated);
    }

    void silenceHasNoLevel_data()
    {
        QTest::addColumn<int>("samples");
        QTest::newRow("empty") << 0;
        QTest::newRow("ten seconds of zeros") << 10 * rate;
    }
    void silenceHasNoLevel()
    {
        QFETCH(int, samples);
        const std::optional<LoudnessMeter::Measurement> measured =
            LoudnessMeter::measure(QByteArray(2 * samples, '\0'), rate);
        QVERIFY(measured);
        QVERIFY(!measured->integrated);
        QVERIFY(!measured->truePeak);
        QCOMPARE(measured->seconds, double(samples) / rate);
    }
};

QTEST_GUILESS_MAIN(TestLoudnessMeter)
#include "test_loudness_meter.moc"
