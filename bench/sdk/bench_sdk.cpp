// The Polly client's own costs against polly-local on loopback: signing, a whole
// SynthesizeSpeech call, and how long a call takes to end once processing is switched off.
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/PollyClient.h"
#include "app/service/sdk/PollyTypes.h"
#include "app/service/sdk/SigV4Signer.h"
#include "tests/integration/PollyLocalProcess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <future>
#include <thread>

namespace {

// Borrowed from main, which sets it only after the service has started and before any benchmark
// runs; makeClient and the benchmarks dereference it unchecked.
PollyLocalProcess* polly = nullptr;

SynthesizeSpeechRequest pcmRequest()
{
    SynthesizeSpeechRequest request;
    request.engine = int(PollyEngine::Neural);
    request.languageCode = 10;
    request.voiceId = 27;
    request.outputFormat = PollyOutputFormat::Pcm;
    request.textType = int(PollyTextType::Ssml);
    request.sampleRate = "16000";
    request.text = "<speak>Hello world</speak>";
    return request;
}

// The timeout has to exceed any latency set on the service, or the call ends by timing out. The
// default of 3000 ms suits undelayed calls; BM_DisableEndsCall holds answers for 10000 ms and so
// passes 30000.
std::unique_ptr<PollyClient> makeClient(int requestTimeoutMs = 3000)
{
    ClientConfiguration config;
    config.region = "us-east-1";
    config.endpoint = polly->endpoint();
    config.requestTimeoutMs = requestTimeoutMs;
    return std::make_unique<PollyClient>(
        std::make_shared<const AwsCredentials>(polly->accessKeyId(), polly->secretAccessKey()), config);
}

void BM_SignRequest(benchmark::State& state)
{
    const SigV4Signer signer("us-east-1", "polly");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        // Building the request and its JSON body sits inside the loop, so the reported time covers
        // both as well as the signing. The clock is read once, outside it.
        SigV4Request request;
        request.method = "POST";
        request.path = "/v1/speech";
        request.headers = {{"Content-Type", "application/json"}, {"Host", "polly.us-east-1.amazonaws.com"}};
        request.body = pcmRequest().toJson();
        signer.sign(request, "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", now, {"content-type", "host"});
        benchmark::DoNotOptimize(request);
    }
}
BENCHMARK(BM_SignRequest);

void BM_SynthesizeSpeech(benchmark::State& state)
{
    // Faults are held by the shared service, not by a client, so each benchmark sets the ones it
    // needs before its loop.
    polly->setFaults({});
    auto client = makeClient();
    for (auto _ : state) {
        const SynthesizeSpeechOutcome outcome = client->synthesizeSpeech(pcmRequest());
        if (!outcome.isSuccess())
            state.SkipWithError("the call failed");
    }
}
BENCHMARK(BM_SynthesizeSpeech)->Unit(benchmark::kMillisecond);

// From disableRequestProcessing() to the blocked call returning; the service holds the
// answer back for 10 s, so the call is mid-transfer when switched off.
void BM_DisableEndsCall(benchmark::State& state)
{
    polly->setFaults(QJsonObject{{"latencyMs", 10000}});
    for (auto _ : state) {
        // A fresh client for each iteration, because the previous one has had its processing
        // switched off.
        auto client = makeClient(30000);
        auto running = std::async(std::launch::async, [&] { return client->synthesizeSpeech(pcmRequest()); });
        // Gives the other thread time to get its call under way; the clock starts after this wait,
        // so the 50 ms are not counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto start = std::chrono::steady_clock::now();
        client->disableRequestProcessing();
        // The lambda holds the client by reference, so the call must have returned before the
        // client is destroyed at the end of the iteration.
        running.wait();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    polly->setFaults({});
}
// The count is fixed because only the manual time counts towards the library's minimum run time:
// quick endings would call for very many iterations, each sleeping 50 ms. Twenty sleep for about 1
// s in all.
BENCHMARK(BM_DisableEndsCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A value already in the environment wins. The fallback, this program's own directory, needs
    // the application object to exist first.
    if (qEnvironmentVariableIsEmpty("VOCALYNE_BIN_DIR"))
        qputenv("VOCALYNE_BIN_DIR", QFileInfo(QCoreApplication::applicationFilePath()).absolutePath().toLocal8Bit());
    PollyLocalProcess local;
    if (!local.start()) {
        fprintf(stderr, "%s\n", qPrintable(local.errorText()));
        return 1;
    }
    polly = &local;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
