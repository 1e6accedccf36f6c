/*
 * Carries one build from its request list to an accepted sound. start() hands the list to the
 * proxy, a timer polls the progress of both passes, and the controller's audioSynthesisComplete
 * signal brings the result. A result is accepted only while the state is Running and the data
 * still holds a marker ID, which stop() and each delivery clear. Both ways of ending pass through
 * finish(), which emits finished.
 */
#include "app/shell/SoundBuild.h"

#include "app/audio/AudioData.h"
#include "app/model/VocalyneData.h"
#include "app/service/AWSPolly.h"
#include "app/service/AWSPollyProxy.h"
#include "app/service/PollyThread.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/RequestList.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>

namespace {

int completedRequests(AWSPolly* polly, int total)
{
    // The pass's thread is dropped once it has delivered.
    const std::shared_ptr<PollyThread> thread = polly ? polly->pollyThread() : nullptr;
    // A pass without a thread counts as complete, so the total does not drop back when one pass
    // ends first. The local shared pointer keeps the thread object alive while its counter is
    // read.
    return thread ? thread->completedRequests() : total;
}

} // namespace

SoundBuild::SoundBuild(VocalyneController* controller, QObject* parent)
    : QObject(parent), m_controller(controller)
{
    connect(controller, &VocalyneController::audioSynthesisComplete, this, &SoundBuild::audioSynthesisComplete);
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &SoundBuild::reportProgress);
}

SoundBuild::~SoundBuild()
{
    if (m_state == State::Running)
        stop();
}

std::shared_ptr<const RequestList> SoundBuild::start(const std::optional<QString>& buildId, const BreathTable* breaths)
{
    VocalyneController& controller = *m_controller;
    controller.updateEditor();
    // The old sound has to go first: audioSynthesisComplete() judges success by what the
    // controller holds, and a leftover sound would make a failed build look successful.
    controller.setAudioData(nullptr);
    m_failure.reset();
    controller.data()->createNewMarkerId();
    m_requestList = std::make_shared<const RequestList>(controller.textStorage()->string(), controller.data(),
                                                        breaths, buildId);
    m_requestCount = int(m_requestList->requests().size());
    // Lies below any real count, so the first tick reports even 0 requests done.
    m_lastProgress = -1;
    // Set before the requests go out, because a delivery in any other state is dropped.
    m_state = State::Running;
    controller.awsProxy()->setSpeechCache(m_cache, m_cacheMode);
    controller.awsProxy()->synthesizeSpeech(m_requestList);
    m_progressTimer.start();
    return m_requestList;
}

void SoundBuild::setSpeechCache(std::shared_ptr<SpeechCache> cache, SpeechCache::Mode mode)
{
    m_cache = std::move(cache);
    m_cacheMode = mode;
}

void SoundBuild::stop()
{
    if (m_state != State::Running || !m_controller)
        return;
    // The state stays Running until finish(), so clearing the ID first is what turns away a
    // delivery that arrives during stopRequest().
    m_controller->data()->clearMarkerId();
    m_controller->awsProxy()->stopRequest();
    finish(State::Stopped);
}

bool SoundBuild::waitForFinished(int timeoutMs)
{
    // A build that has already ended emits no further signal, and the loop below would wait for it
    // in vain.
    if (m_state != State::Running)
        return true;
    QEventLoop loop;
    connect(this, &SoundBuild::finished, &loop, &QEventLoop::quit);
    QTimer timeout;
    if (timeoutMs >= 0) {
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(timeoutMs);
    }
    loop.exec();
    // Both the signal and the timeout quit the loop, so the state tells which it was. A timeout
    // does not stop the build.
    return m_state != State::Running;
}

std::shared_ptr<AudioData> SoundBuild::audioData() const
{
    return m_state == State::Succeeded && m_controller ? m_controller->audioData() : nullptr;
}

QString SoundBuild::failureReason() const
{
    // stop() records no failure and start() clears the previous one, so a stopped build is
    // recognised by its state.
    if (!m_failure)
        return m_state == State::Stopped ? QStringLiteral("The build was stopped.")
                                         : QStringLiteral("The service delivered no sound.");
    if (m_failure->message.isEmpty())
        return m_failure->code;
    return QStringLiteral("%1: %2").arg(m_failure->code, m_failure->message);
}

void SoundBuild::audioSynthesisComplete()
{
    VocalyneController& controller = *m_controller;
    VocalyneData& data = *controller.data();
    // A build that was stopped still delivers; its results are not ours to accept.
    if (m_state != State::Running || !data.hasMarkerId()) {
        data.clearMarkerId();
        return;
    }
    data.clearMarkerId();
    AWSPollyProxy* proxy = controller.awsProxy();
    // Read before stopRequest(), so it is the failure as it stood on delivery.
    m_failure = proxy->failure();
    proxy->stopRequest();
    const std::shared_ptr<AudioData>& audio = controller.audioData();
    // The sound alone decides: with audio available the build succeeds even if a failure was
    // recorded.
    if (!audio || !audio->audioAvailable()) {
        finish(State::Failed);
        return;
    }
    // Needs the text the requests were made from, so it must run before finish() releases the
    // list.
    audio->convertTimingItemsIndexes(m_requestList->text());
    finish(State::Succeeded);
}

void SoundBuild::reportProgress()
{
    if (!m_controller || m_state != State::Running)
        return;
    AWSPollyProxy* proxy = m_controller->awsProxy();
    // With 5 requests, a finished audio pass and 3 marker requests done give 8 out of 10.
    const int done = completedRequests(proxy->pollyAudio(), m_requestCount)
        + completedRequests(proxy->pollyMarkers(), m_requestCount);
    if (done == m_lastProgress)
        return;
    m_lastProgress = done;
    emit progress(done, 2 * m_requestCount);
}

void SoundBuild::finish(State state)
{
    m_progressTimer.stop();
    m_requestList.reset();
    // Set before the signal, so slots and waitForFinished() see the final state. Callers that
    // still need the requests hold the pointer start() returned.
    m_state = state;
    emit finished(state == State::Succeeded);
}
