// Assembly of one hour of sound: 1,000 PCM blocks (115.2 MB) and 40,000 speech marks, against
// the floor of copying the PCM once and reading the marks once.
//
// `bench-assembly --once` builds the input and assembles it once, for a peak-memory reading
// with /usr/bin/time -v; `bench-assembly --input-only` builds the input alone, for the
// baseline.

#include "app/audio/AudioData.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstring>
#include <cstdio>

namespace {

constexpr int blockCount = 1000;
constexpr int marksPerBlock = 40;
constexpr qsizetype blockBytes = 115'200; // 3.6 s at 16,000 samples a second, 16 bits

struct Input {
    QList<QByteArray> audio;
    QStringList markers;
    QStringList texts;
    qsizetype pcmBytes = 0;
};

QByteArray makeBlock(int index)
{
    QByteArray block(blockBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < blockBytes; ++i)
        block[i] = static_cast<char>((i * 31 + index) & 0xFF);
    return block;
}

// Marks as the service writes them: a build marker first, then word marks with byte offsets.
QString makeMarks(int index, QString& text)
{
    QString marks = QStringLiteral(R"({"time":0,"type":"ssml","start":0,"end":0,"value":"3F2504E0-4F89-11D3-9A0C-0305E82C3301"})")
        + QLatin1Char('\n');
    for (int m = 1; m < marksPerBlock; ++m) {
        const QString word = QStringLiteral("word%1x%2").arg(index).arg(m);
        const int start = static_cast<int>(text.size());
        text += word + QLatin1Char(' ');
        marks += QStringLiteral(R"({"time":%1,"type":"word","start":%2,"end":%3,"value":"%4"})")
                     .arg(m * 90).arg(start).arg(start + word.size()).arg(word)
            + QLatin1Char('\n');
    }
    return marks;
}

const Input& input()
{
    static Input made;
    if (made.audio.isEmpty()) {
        for (int i = 0; i < blockCount; ++i) {
            QString text;
            made.audio.append(makeBlock(i));
            made.markers.append(makeMarks(i, text));
            made.texts.append(text);
            made.pcmBytes += blockBytes;
        }
    }
    return made;
}

void BM_Assembly(benchmark::State& state)
{
    const Input& in = input();
    for (auto _ : state) {
        AudioData data(in.audio, in.markers, in.texts);
        if (data.timingList().size() != blockCount * (marksPerBlock - 1))
            state.SkipWithError("wrong number of timing items");
        benchmark::DoNotOptimize(data.audio().constData());
    }
    state.SetBytesProcessed(state.iterations() * in.pcmBytes);
}

// One memcpy of all the PCM into memory that is already mapped.
void BM_CopyPcmOnceWarm(benchmark::State& state)
{
    const Input& in = input();
    QByteArray target(in.pcmBytes, '\0');
    for (auto _ : state) {
        char* to = target.data();
        for (const QByteArray& block : in.audio) {
            std::memcpy(to, block.constData(), static_cast<size_t>(block.size()));
            to += block.size();
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * in.pcmBytes);
}

// The same into a fresh allocation, as the assembly must do.
void BM_CopyPcmOnceFresh(benchmark::State& state)
{
    const Input& in = input();
    for (auto _ : state) {
        QByteArray target(in.pcmBytes, Qt::Uninitialized);
        char* to = target.data();
        for (const QByteArray& block : in.audio) {
            std::memcpy(to, block.constData(), static_cast<size_t>(block.size()));
            to += block.size();
        }
        benchmark::DoNotOptimize(target.constData());
    }
    state.SetBytesProcessed(state.iterations() * in.pcmBytes);
}

// Reading every request's marks once with the speech-mark reader.
void BM_ReadMarksOnce(benchmark::State& state)
{
    const Input& in = input();
    for (auto _ : state) {
        qsizetype items = 0;
        for (const QString& marks : in.markers)
            items += AudioData::changeMarkers(marks, 0.0, 0, QString()).size();
        benchmark::DoNotOptimize(items);
    }
}

BENCHMARK(BM_Assembly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CopyPcmOnceWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CopyPcmOnceFresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadMarksOnce)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--once")) || args.contains(QStringLiteral("--input-only"))) {
        const Input& in = input();
        std::printf("PCM: %lld bytes, %lld requests\n", static_cast<long long>(in.pcmBytes),
                    static_cast<long long>(in.audio.size()));
        if (args.contains(QStringLiteral("--once"))) {
            AudioData data(in.audio, in.markers, in.texts);
            std::printf("Assembled: %lld bytes of WAV, %lld timing items\n",
                        static_cast<long long>(data.audio().size()),
                        static_cast<long long>(data.timingList().size()));
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
