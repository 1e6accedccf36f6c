#include "app/service/PollyThread.h"

#include "app/service/AWSPolly.h"
#include "app/service/sdk/PollyClient.h"
#include "app/service/sdk/PollyTypes.h"
#include "app/speech/RequestList.h"

#include <QCoreApplication>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::mutex runningMutex;
std::condition_variable runningChanged;
int runningPasses = 0;

} // namespace

PollyThread::PollyThread(AWSPolly* polly, std::shared_ptr<PollyClient> client)
    : m_polly(polly), m_client(std::move(client))
{
}

PollyThread::~PollyThread() = default;

void PollyThread::runThreadWithRequest(std::shared_ptr<const RequestList> requestList, qint32 dataType,
                                       quint64 build)
{
    m_requestList = std::move(requestList);
    m_dataType = dataType;
    m_build = build;
    {
        std::lock_guard lock(runningMutex);
        ++runningPasses;
    }
    std::thread([self = shared_from_this()]() mutable {
        self->main();
        self.reset(); // the client may go with it; count the pass as ended only after that
        {
            std::lock_guard lock(runningMutex);
            --runningPasses;
        }
        runningChanged.notify_all();
    }).detach();
}

SynthesizeSpeechRequest PollyThread::setupRequest(const RequestData& request) const
{
    SynthesizeSpeechRequest sdkRequest;
    sdkRequest.engine = request.engine;
    sdkRequest.languageCode = request.languageCode;
    sdkRequest.sampleRate = QStringLiteral("16000");
    sdkRequest.voiceId = request.voiceId;
    sdkRequest.textType = int(PollyTextType::Ssml);
    sdkRequest.text = request.text;
    sdkRequest.outputFormat = m_dataType;
    if (m_dataType == int(PollyOutputFormat::Json))
        sdkRequest.speechMarkTypes = {int(PollySpeechMarkType::Word), int(PollySpeechMarkType::Ssml)};
    return sdkRequest;
}

std::optional<QList<QByteArray>> PollyThread::synthesis()
{
    QList<QByteArray> result;
    if (!m_requestList || !m_client)
        return result;
    for (const RequestData& request : m_requestList->requests()) {
        if (!request.breathAudio.isNull() && m_dataType == int(PollyOutputFormat::Pcm)) {
            result.append(request.breathAudio);
            m_textList.append(request.text);
            m_completed.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        SynthesizeSpeechOutcome outcome = m_client->synthesizeSpeech(setupRequest(request));
        if (!outcome.isSuccess()) {
            m_failure = outcome.error;
            return std::nullopt;
        }
        result.append(std::move(outcome.result->audioStream));
        m_textList.append(request.text);
        m_completed.fetch_add(1, std::memory_order_relaxed);
    }
    return result;
}

void PollyThread::main()
{
    const QList<QByteArray> result = synthesis().value_or(QList<QByteArray>());
    m_requestList.reset();

    const QPointer<AWSPolly> polly = m_polly;
    const qint32 dataType = m_dataType;
    const quint64 build = m_build;
    const QStringList texts = m_textList;
    const std::optional<PollyError> failure = m_failure;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [polly, result, dataType, texts, build, failure] {
                if (!polly)
                    return;
                polly->setFailure(build, failure);
                polly->awsDataComplete(result, dataType, texts, build);
            },
            Qt::QueuedConnection);
    }
}

bool PollyThread::waitForAll(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(runningMutex);
    return runningChanged.wait_for(lock, timeout, [] { return runningPasses == 0; });
}
