#pragma once

#include "app/service/SpeechCache.h"
#include "app/service/sdk/PollyError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class AudioData;
class BreathTable;
class RequestList;
class VocalyneController;

// One build of a document's sound without a window: a fresh build identifier, the request
// list from the document's current text and data, both passes through the document's
// service proxy, and the acceptance of what comes back (the words located in the text).
// The window and the command-line tool drive their builds through it. Main thread only.
class SoundBuild : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Succeeded, Failed, Stopped };

    explicit SoundBuild(VocalyneController* controller, QObject* parent = nullptr);
    ~SoundBuild() override;

    // Starts a build and returns its requests. buildId replaces the fresh identifier (for
    // reproducible output); breaths replaces the shared breath recordings.
    std::shared_ptr<const RequestList> start(const std::optional<QString>& buildId = std::nullopt,
                                             const BreathTable* breaths = nullptr);
    // The cache the next builds use and how: Build uses it, Force Build refreshes it. None
    // (the default): every request goes to the service.
    void setSpeechCache(std::shared_ptr<SpeechCache> cache, SpeechCache::Mode mode);
    // Stops waiting: the running calls fail, and what still comes back is not accepted.
    void stop();
    // Runs the event loop until the build has ended; false when it is still running after
    // timeoutMs (negative: no limit).
    bool waitForFinished(int timeoutMs = -1);

    State state() const { return m_state; }
    // The accepted sound with its words located; null unless the build succeeded.
    std::shared_ptr<AudioData> audioData() const;
    // Why the build failed, as the service or the transport reported it.
    const std::optional<PollyError>& failure() const { return m_failure; }
    // "CODE: message" of the failure, or a general reason when none was reported.
    QString failureReason() const;
    int requestCount() const { return m_requestCount; }

signals:
    // Requests done by both passes together, out of twice requestCount(). Read from the
    // passes' counters on the main thread every 100 ms.
    void progress(int done, int total);
    void finished(bool succeeded);

private:
    void audioSynthesisComplete();
    void reportProgress();
    void finish(State state);

    QPointer<VocalyneController> m_controller;
    std::shared_ptr<const RequestList> m_requestList;
    std::shared_ptr<SpeechCache> m_cache;
    SpeechCache::Mode m_cacheMode = SpeechCache::Mode::Bypass;
    std::optional<PollyError> m_failure;
    State m_state = State::Idle;
    int m_requestCount = 0;
    int m_lastProgress = -1;
    QTimer m_progressTimer;
};
