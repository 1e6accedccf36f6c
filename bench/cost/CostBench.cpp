// What a build would cost and whether the service would take it, on the 1 MB script (the
// check and estimate alone, and with the request list made first); and a rebuild of a
// 100-request script against polly-local, every answer in the speech cache against none.

#include "bench/common/DocumentGenerator.h"
#include "bench/common/PollyLocalBenchmarkMain.h"

#include "app/service/AWSPolly.h"
#include "app/service/BuildEstimate.h"
#include "app/service/PollyThread.h"
#include "app/service/SpeechCache.h"
#include "app/shell/SoundBuild.h"
#include "app/speech/RequestCheck.h"
#include "app/speech/RequestList.h"
#include "tests/integration/PollyLocalProcess.h"
#include "tests/unit/SpeechScript.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

PollyLocalProcess* polly = nullptr;
QTemporaryDir* scratch = nullptr;
// Made on first use, let go before the application object.
std::unique_ptr<VocalyneController> controller;
std::unique_ptr<Script> script;

VocalyneController& megabyteScript()
{
    if (!controller) {
        controller = std::make_unique<VocalyneController>();
        bench::generateDocument(*controller, bench::DocumentShape{});
        controller->data()->createNewMarkerId();
    }
    return *controller;
}

void checkAndEstimate(benchmark::State& state, const RequestList& list, const SpeechCache& cache,
                      const BuildEstimate::Prices& prices)
{
    const std::vector<RequestProblem> problems = RequestCheck::check(list.requests());
    const BuildEstimate estimate(list.requests(), prices, &cache);
    benchmark::DoNotOptimize(problems.size());
    benchmark::DoNotOptimize(estimate.cost());
    state.counters["requests"] = double(list.requests().size());
    state.counters["problems"] = double(problems.size());
}

// The check and the estimate of a request list already made (the window keeps one).
void BM_CheckAndEstimate1MB(benchmark::State& state)
{
    VocalyneController& controller = megabyteScript();
    const RequestList list(controller.textStorage()->string(), controller.data());
    SpeechCache cache(scratch->filePath("estimate-cache"));
    const BuildEstimate::Prices prices{QStringLiteral("USD"), 4.0, 16.0};
    for (auto _ : state)
        checkAndEstimate(state, list, cache, prices);
}
BENCHMARK(BM_CheckAndEstimate1MB)->Unit(benchmark::kMillisecond);

// Each half alone.
void BM_Check1MB(benchmark::State& state)
{
    VocalyneController& controller = megabyteScript();
    const RequestList list(controller.textStorage()->string(), controller.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(RequestCheck::check(list.requests()).size());
}
BENCHMARK(BM_Check1MB)->Unit(benchmark::kMillisecond);

void BM_Estimate1MB(benchmark::State& state)
{
    VocalyneController& controller = megabyteScript();
    const RequestList list(controller.textStorage()->string(), controller.data());
    SpeechCache cache(scratch->filePath("estimate-cache"));
    const BuildEstimate::Prices prices{QStringLiteral("USD"), 4.0, 16.0};
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildEstimate(list.requests(), prices, state.range(0) ? &cache : nullptr).cost());
}
BENCHMARK(BM_Estimate1MB)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same from the script's text, as `vocalyne-cli check` and `estimate` do it.
void BM_RequestsCheckAndEstimate1MB(benchmark::State& state)
{
    VocalyneController& controller = megabyteScript();
    SpeechCache cache(scratch->filePath("estimate-cache"));
    const BuildEstimate::Prices prices{QStringLiteral("USD"), 4.0, 16.0};
    const QString text = controller.textStorage()->string();
    for (auto _ : state) {
        const RequestList list(text, controller.data());
        checkAndEstimate(state, list, cache, prices);
    }
}
BENCHMARK(BM_RequestsCheckAndEstimate1MB)->Unit(benchmark::kMillisecond);

// 50 sentences each followed by a pause of its own length: 100 requests, 200 service calls.
Script& hundredRequests()
{
    if (!script) {
        script = std::make_unique<Script>(27);
        for (int i = 0; i < 50; ++i) {
            script->text(QStringLiteral("Sentence %1 is spoken here, slowly and with care.").arg(i));
            InlineAttachment& pause = *script->marker(AttachmentTypePause);
            pause.setPauseValue(0);
            pause.setCustomPauseValue(0.25f + 0.01f * float(i));
        }
        script->controller.updateEditor();
        script->controller.setFallbackCredentials(StoredCredentials{QString::fromLatin1(polly->accessKeyId()),
                                                                    QString::fromLatin1(polly->secretAccessKey())});
        script->controller.installAWSProxy();
    }
    return *script;
}

// state.range(0): 1 with every answer in the cache, 0 without the cache.
void BM_Rebuild100Requests(benchmark::State& state)
{
    Script& script = hundredRequests();
    const bool cached = state.range(0) == 1;
    auto cache = std::make_shared<SpeechCache>(scratch->filePath("rebuild-cache"));
    SoundBuild build(&script.controller);
    build.setSpeechCache(cache, SpeechCache::Mode::Use);
    build.start();
    build.waitForFinished(); // fills the cache
    build.setSpeechCache(cache, cached ? SpeechCache::Mode::Use : SpeechCache::Mode::Bypass);
    polly->setFaults({});
    for (auto _ : state) {
        build.start();
        build.waitForFinished();
        if (build.state() != SoundBuild::State::Succeeded)
            state.SkipWithError("the build failed");
    }
    state.counters["service_calls"] =
        benchmark::Counter(polly->stats().value("requests").toDouble(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Rebuild100Requests)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    scratch = &dir;
    return bench::runBenchmarksWithPollyLocal(argc, argv, polly, [] {
        script.reset();
        controller.reset();
    });
}
