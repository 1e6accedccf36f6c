// The request list of a build: cutting large documents into voice segments and SSML texts.
// The 4 MB document shows how the time grows with the text; the run without any cut point
// shows that cutting stays linear in the number of tokens.

#include "bench/common/DocumentGenerator.h"
#include "bench/common/GuiBenchmarkMain.h"

#include "app/speech/RequestList.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <map>

namespace {

VocalyneController& documentOf(int megabytes)
{
    static std::map<int, std::unique_ptr<VocalyneController>> made;
    std::unique_ptr<VocalyneController>& controller = made[megabytes];
    if (!controller) {
        controller = std::make_unique<VocalyneController>();
        bench::DocumentShape shape;
        shape.textUnits = megabytes << 20;
        bench::generateDocument(*controller, shape);
        controller->data()->createNewMarkerId();
    }
    return *controller;
}

// One segment of typed tags and words with no line break, period or "@@@" anywhere.
VocalyneController& uncuttableOf(int megabytes)
{
    static std::map<int, std::unique_ptr<VocalyneController>> made;
    std::unique_ptr<VocalyneController>& controller = made[megabytes];
    if (!controller) {
        controller = std::make_unique<VocalyneController>();
        const QString piece = QStringLiteral("word <break time=\"1ms\"/>");
        QString text;
        text.reserve((megabytes << 20) + piece.size());
        while (text.size() < (megabytes << 20))
            text += piece;
        controller->textStorage()->insertText(0, text);
        controller->data()->createNewMarkerId();
    }
    return *controller;
}

void runRequestList(benchmark::State& state, VocalyneController& controller)
{
    const QString text = controller.textStorage()->string();
    size_t requests = 0;
    for (auto _ : state) {
        RequestList list(text, controller.data());
        requests = list.requests().size();
        benchmark::DoNotOptimize(requests);
    }
    state.counters["requests"] = double(requests);
    state.counters["text_units"] = double(text.size());
}

void BM_RequestList(benchmark::State& state)
{
    runRequestList(state, documentOf(int(state.range(0))));
}

void BM_RequestListWithoutCutPoints(benchmark::State& state)
{
    runRequestList(state, uncuttableOf(int(state.range(0))));
}

} // namespace

BENCHMARK(BM_RequestList)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestListWithoutCutPoints)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}
