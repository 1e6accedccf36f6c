// Plays real sound into a PulseAudio null sink and records the sink's monitor, so what is
// checked is what left the program. `make test` runs the tests with such a server of their own
// (scripts/with-test-audio); without one the test fails, or skips with VOCALYNE_ALLOW_SKIP=1.

#include "app/audio/AudioData.h"
#include "app/audio/AudioPlayer.h"
#include "tests/common/AudioServer.h"
#include "tests/common/MissingTool.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>
#include <cmath>
#include <vector>

namespace {

constexpr int rate = 16000;
const QString& sinkName = testSinkName;

// Noise kept well below the Nyquist frequency (two one-pole low passes, about 1 kHz), so
// that the server's resampling on the way to the sink and back, which also shifts it by a
// fraction of a sample, leaves it recognisable.
std::vector<float> lowPassNoise(int samples, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<float> signal(samples);
    float first = 0.0f;
    float second = 0.0f;
    for (int i = 0; i < samples; ++i) {
        first = 0.7f * first + 0.3f * static_cast<float>(random.bounded(2.0) - 1.0);
        second = 0.7f * second + 0.3f * first;
        signal[i] = second;
    }
    float peak = 0.0f;
    for (float s : signal)
        peak = std::max(peak, std::abs(s));
    for (float& s : signal)
        s *= 20000.0f / peak;
    return signal;
}

QByteArray toPcm(const std::vector<float>& signal)
{
    QByteArray pcm;
    pcm.reserve(static_cast<qsizetype>(signal.size()) * 2);
    for (float s : signal) {
        const qint16 sample = static_cast<qint16>(std::lround(s));
        pcm.append(static_cast<char>(sample & 0xFF)).append(static_cast<char>((sample >> 8) & 0xFF));
    }
    return pcm;
}

std::vector<float> fromPcm(const QByteArray& pcm)
{
    std::vector<float> signal(pcm.size() / 2);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<qint16>(static_cast<quint8>(pcm[2 * i]) | (static_cast<quint8>(pcm[2 * i + 1]) << 8));
    return signal;
}

double dot(const float* a, const float* b, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double>(a[i]) * b[i];
    return sum;
}

struct Match {
    size_t at = 0;
    double correlation = -1.0;
};

double correlationAt(const std::vector<float>& recording, size_t at, const float* pattern, size_t n)
{
    const double energy = dot(recording.data() + at, recording.data() + at, n) * dot(pattern, pattern, n);
    return energy > 0.0 ? dot(recording.data() + at, pattern, n) / std::sqrt(energy) : 0.0;
}

// The best fit of the pattern at offsets from..to of the recording.
Match bestMatch(const std::vector<float>& recording, const float* pattern, size_t n, size_t from, size_t to)
{
    Match best;
    for (size_t at = from; at <= to && at + n <= recording.size(); ++at) {
        const double c = correlationAt(recording, at, pattern, n);
        if (c > best.correlation)
            best = {at, c};
    }
    return best;
}

// Every place where the pattern fits with a normalised correlation above the threshold.
std::vector<Match> findAll(const std::vector<float>& recording, const std::vector<float>& pattern,
                           double threshold)
{
    std::vector<Match> matches;
    const size_t n = pattern.size();
    for (size_t at = 0; at + n <= recording.size(); ++at) {
        const double c = correlationAt(recording, at, pattern.data(), n);
        if (c < threshold)
            continue;
        if (!matches.empty() && at - matches.back().at < n) {
            if (c > matches.back().correlation)
                matches.back() = {at, c};
        } else {
            matches.push_back({at, c});
        }
    }
    return matches;
}

double rms(const float* signal, size_t n)
{
    return n ? std::sqrt(dot(signal, signal, n) / static_cast<double>(n)) : 0.0;
}

constexpr size_t chunk = rate / 10;

// The monitor of a sink misses the first few milliseconds of a stream that starts while the
// sink runs (the server rewrites what it had already mixed, and a monitor only sees the
// first version), so a sound is recognised by what follows its first 50 ms.
constexpr size_t onsetSkip = rate / 20;

std::vector<float> onset(const std::vector<float>& sound)
{
    return std::vector<float>(sound.begin() + onsetSkip, sound.begin() + onsetSkip + chunk);
}

// Follows the sound through the recording from sample `from` on, found at `at`, one chunk
// at a time, so that a dropout on a busy machine shifts what follows but fails nothing.
// Returns the ratio of recorded to original level, or a negative value when a chunk is
// missing.
double followSound(const std::vector<float>& recording, size_t at, const std::vector<float>& sound, size_t from)
{
    double recordedEnergy = 0.0;
    double soundEnergy = 0.0;
    for (size_t offset = from; offset + chunk <= sound.size(); offset += chunk) {
        const float* piece = sound.data() + offset;
        const size_t from = at > 20 ? at - 20 : 0;
        Match match = bestMatch(recording, piece, chunk, from, at + 20);
        if (match.correlation < 0.9)
            match = bestMatch(recording, piece, chunk, from, at + rate);
        if (match.correlation < 0.9) {
            qWarning("chunk at %zu of the sound not found (best %.3f at %zu)", offset, match.correlation, match.at);
            return -1.0;
        }
        recordedEnergy += dot(recording.data() + match.at, recording.data() + match.at, chunk);
        soundEnergy += dot(piece, piece, chunk);
        at = match.at + chunk;
    }
    return std::sqrt(recordedEnergy / soundEnergy);
}

// Records the null sink's monitor as 16 kHz mono 16-bit until stopped.
class MonitorRecording {
public:
    // Returns once the monitor delivers, so nothing played afterwards is missed.
    bool start()
    {
        m_process.start(QStandardPaths::findExecutable("parec"),
                        {"-d", sinkName + ".monitor", "--rate=16000", "--channels=1", "--format=s16le",
                         "--latency-msec=20"});
        if (!m_process.waitForStarted(5000))
            return false;
        while (m_process.bytesAvailable() < rate / 5) {
            if (!m_process.waitForReadyRead(5000))
                return false;
        }
        return true;
    }

    // What the monitor has delivered so far.
    std::vector<float> soFar()
    {
        m_process.waitForReadyRead(50);
        m_pcm += m_process.readAllStandardOutput();
        return fromPcm(m_pcm);
    }

    std::vector<float> stop()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
        m_pcm += m_process.readAllStandardOutput();
        return fromPcm(m_pcm);
    }

private:
    QProcess m_process;
    QByteArray m_pcm;
};

} // namespace

class TestAudioPlayback : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void playsFromCaretAtVolume();
    void secondPlayRestartsFromCaret();

private:
    // Two requests of 1.5 s each: "alpha" speaks the first, "beta" the second.
    void makeSound();

    std::vector<float> m_first;
    std::vector<float> m_second;
    std::unique_ptr<AudioData> m_sound;
    const QString m_text = QStringLiteral("alpha beta");
    static constexpr int caretInBeta = 7;
};

void TestAudioPlayback::initTestCase()
{
    const QString problem = audioServerProblem();
    if (!problem.isEmpty())
        VOCALYNE_MISSING_TOOL(problem);
    makeSound();
}

void TestAudioPlayback::makeSound()
{
    m_first = lowPassNoise(rate * 3 / 2, 1);
    m_second = lowPassNoise(rate * 3 / 2, 2);
    m_sound = std::make_unique<AudioData>(
        QList<QByteArray>{toPcm(m_first), toPcm(m_second)},
        QStringList{R"({"time":0,"type":"word","value":"alpha"})", R"({"time":0,"type":"word","value":"beta"})"},
        QStringList{"alpha", "beta"});
    QVERIFY(m_sound->audioAvailable());
    QVERIFY(m_sound->player());
    m_sound->convertTimingItemsIndexes(m_text);
    QCOMPARE(m_sound->findPlayStart(m_text, caretInBeta), 1.5);
}

void TestAudioPlayback::playsFromCaretAtVolume()
{
    AudioPlayer* player = m_sound->player();
    QSignalSpy finished(player, &AudioPlayer::finished);
    MonitorRecording recording;
    QVERIFY(recording.start());

    QVERIFY(m_sound->playText(m_text, caretInBeta, 50));
    QVERIFY(player->isPlaying());
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(!player->isPlaying());
    QTest::qWait(300);
    const std::vector<float> recorded = recording.stop();

    // Where the second request's sound begins in the recording.
    const std::vector<Match> starts = findAll(recorded, onset(m_second), 0.9);
    QCOMPARE(starts.size(), size_t(1));
    QVERIFY(starts.front().at >= onsetSkip);
    const size_t at = starts.front().at - onsetSkip;

    // Nothing of the first request was played before it.
    const size_t before = std::min<size_t>(at, rate / 5);
    QVERIFY2(rms(recorded.data() + at - before, before) < 0.01 * rms(m_second.data(), m_second.size()),
             "sound before the start position was played");

    // All of the second request follows, at half its level.
    const double level = followSound(recorded, at + onsetSkip, m_second, onsetSkip);
    QVERIFY2(std::abs(level - 0.5) < 0.03, qPrintable(QString::number(level)));
}

void TestAudioPlayback::secondPlayRestartsFromCaret()
{
    AudioPlayer* player = m_sound->player();
    QSignalSpy finished(player, &AudioPlayer::finished);
    MonitorRecording recording;
    QVERIFY(recording.start());

    QVERIFY(m_sound->playText(m_text, caretInBeta, 100));
    // The restart comes once the beginning has been heard (a loaded machine may take a while
    // to start the stream) and a little more of the sound after it.
    QVERIFY(QTest::qWaitFor([&] { return !findAll(recording.soFar(), onset(m_second), 0.9).empty(); }, 10000));
    QTest::qWait(300);
    QVERIFY(player->isPlaying());
    QVERIFY(m_sound->playText(m_text, caretInBeta, 100));
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.size(), 1);
    QTest::qWait(300);
    const std::vector<float> recorded = recording.stop();

    // The second request's beginning is heard twice, the second time after the restart.
    const std::vector<Match> starts = findAll(recorded, onset(m_second), 0.9);
    QCOMPARE(starts.size(), size_t(2));
    QVERIFY(starts[1].at - starts[0].at > static_cast<size_t>(rate / 5));
}

QTEST_GUILESS_MAIN(TestAudioPlayback)
#include "test_AudioPlayback.moc"
