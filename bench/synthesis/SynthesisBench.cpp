// A build against polly-local answering after 50 ms: a 100-request script sent one call at a
// time per pass and with four calls in flight per pass, measured in the same run (the
// ratio is parallel over sequential), and the time from Stop to the moment every call in
// flight has ended.
#include "app/audio/AudioData.h"
#include "bench/common/PollyLocalBenchmarkMain.h"
#include "app/service/AWSPolly.h"
#include "app/service/AWSPollyProxy.h"
#include "app/service/AWSPollyProxyProtocol.h"
#include "app/service/PollyThread.h"
#include "app/speech/RequestList.h"
#include "tests/integration/PollyLocalProcess.h"
#include "tests/unit/SpeechScript.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

PollyLocalProcess* polly = nullptr;

class Target : public QObject, public AWSPollyProxyProtocol {
public:
    void awsAudioData(std::shared_ptr<AudioData> audioData) override { delivered.push_back(std::move(audioData)); }
    std::vector<std::shared_ptr<AudioData>> delivered;
};

// 100 sentences, two standard voices in turn: one request each. Standard voices, so the
// default quota (80 calls a second, bursts of 100) is the one that applies.
std::shared_ptr<const RequestList> hundredRequests(Script& script)
{
    for (int i = 0; i < 100; ++i) {
        if (i > 0)
            script.voice(i % 2 ? 20 : 7); // Giorgio, Carla
        script.text(QStringLiteral("Sentence number %1 has words of its own.").arg(i + 1));
    }
    script.controller.updateEditor();
    return std::make_shared<const RequestList>(script.storage().string(), &script.data());
}

std::unique_ptr<AWSPollyProxy> makeProxy(Target& target, int parallelRequests)
{
    auto proxy = std::make_unique<AWSPollyProxy>(&target, QString::fromLatin1(polly->accessKeyId()),
                                                 QString::fromLatin1(polly->secretAccessKey()));
    SynthesisSettings settings; // the default rate limits
    settings.parallelRequests = parallelRequests;
    proxy->setSynthesisSettings(settings);
    return proxy;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Seconds from the start of a build to its sound; negative when it failed.
double buildSeconds(const std::shared_ptr<const RequestList>& list, int parallelRequests)
{
    Target target;
    auto proxy = makeProxy(target, parallelRequests);
    QElapsedTimer timer;
    timer.start();
    proxy->synthesizeSpeech(list);
    if (!waitUntil([&] { return !target.delivered.empty(); }, 120000) || !target.delivered.front()->audioAvailable())
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_SequentialAgainstParallel(benchmark::State& state)
{
    Script script;
    const auto list = hundredRequests(script);
    if (list->requests().size() != 100) {
        state.SkipWithError("the script does not make 100 requests");
        return;
    }
    polly->setFaults(QJsonObject{{"latencyMs", 50}});
    double sequential = 0;
    double parallel = 0;
    for (auto _ : state) {
        const double one = buildSeconds(list, 1);
        const double four = buildSeconds(list, 4);
        if (one < 0 || four < 0) {
            state.SkipWithError("a build failed");
            break;
        }
        sequential += one;
        parallel += four;
        state.SetIterationTime(one + four);
    }
    state.counters["sequential_s"] = benchmark::Counter(sequential, benchmark::Counter::kAvgIterations);
    state.counters["parallel_s"] = benchmark::Counter(parallel, benchmark::Counter::kAvgIterations);
    state.counters["parallel_over_sequential"] = sequential > 0 ? parallel / sequential : 0;
    polly->setFaults({});
}
BENCHMARK(BM_SequentialAgainstParallel)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

// From Stop to the end of every pass, with four calls of each pass held back by the service.
void BM_StopToQuiet(benchmark::State& state)
{
    Script script;
    const auto list = hundredRequests(script);
    polly->setFaults(QJsonObject{{"latencyMs", 2000}});
    for (auto _ : state) {
        Target target;
        auto proxy = makeProxy(target, 4);
        proxy->synthesizeSpeech(list);
        if (!waitUntil([&] { return polly->stats().value("inFlight").toInt() >= 8; }, 10000)) {
            state.SkipWithError("the calls did not all reach the service");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        proxy->stopRequest();
        const bool quiet = PollyThread::waitForAll(std::chrono::seconds(10));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!quiet || !waitUntil([&] { return !target.delivered.empty(); }, 10000)) {
            state.SkipWithError("the passes did not end");
            break;
        }
        // The service's held-back answers go to closed connections; let them drain.
        waitUntil([&] { return polly->stats().value("inFlight").toInt() == 0; }, 10000);
        polly->setFaults(QJsonObject{{"latencyMs", 2000}});
    }
    polly->setFaults({});
}
BENCHMARK(BM_StopToQuiet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarksWithPollyLocal(argc, argv, polly);
}
