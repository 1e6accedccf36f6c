/*
 * Runs each build as two passes over one request list, one client for the sound and one for the
 * speech marks, and joins the two results. synthesizeSpeech gives both clients the same build
 * number, rate limiter and lexicon upload. The halves come back through awsDataComplete in either
 * order and wait in m_audio and m_markers until both are there; then one AudioData goes to the
 * target. m_build ties a delivery to its build.
 */
#include "app/service/AWSPollyProxy.h"

#include "app/audio/AudioData.h"
#include "app/service/AWSPolly.h"
#include "app/service/AWSPollyProxyProtocol.h"
#include "app/service/LexiconUpload.h"
#include "app/service/RequestRateLimiter.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/speech/LexiconParts.h"
#include "app/speech/RequestList.h"
#include "framework/data/Numbers.h"

AWSPollyProxy::AWSPollyProxy(QObject* target, const QString& accessKeyId, const QString& secretAccessKey,
                             QObject* parent)
    : QObject(parent), m_target(target)
{
    clearData();
    m_pollyAudio = std::make_unique<AWSPolly>(accessKeyId, secretAccessKey, this);
    m_pollyMarkers = std::make_unique<AWSPolly>(accessKeyId, secretAccessKey, this);
}

AWSPollyProxy::AWSPollyProxy(QObject* target, std::shared_ptr<CredentialsProvider> credentials,
                             const QString& profile, QObject* parent)
    : QObject(parent), m_target(target)
{
    clearData();
    // The audio client gets a copy of the pointer and the marker client the moved one. Moving it
    // here already would leave the marker client with a null provider.
    m_pollyAudio = std::make_unique<AWSPolly>(credentials, profile, this);
    m_pollyMarkers = std::make_unique<AWSPolly>(std::move(credentials), profile, this);
}

AWSPollyProxy::~AWSPollyProxy() = default;

void AWSPollyProxy::synthesizeSpeech(std::shared_ptr<const RequestList> requestList)
{
    // Drops a half left by a build that never completed, which would otherwise be joined with the
    // first half of this one.
    clearData();
    ++m_build;
    const SynthesisSettings settings = synthesisSettings();
    auto rateLimiter = std::make_shared<RequestRateLimiter>(settings);
    const std::shared_ptr<const LexiconParts> parts = requestList->lexiconParts();
    // Without lexicons both passes get a null upload. Otherwise they share one LexiconUpload
    // object.
    const auto lexicons = parts && !parts->isEmpty() ? std::make_shared<LexiconUpload>(parts) : nullptr;
    m_pollyAudio->synthesizeSpeech(requestList, audioDataType, m_build, settings.parallelRequests, rateLimiter,
                                   lexicons);
    m_pollyMarkers->synthesizeSpeech(requestList, markerDataType, m_build, settings.parallelRequests, rateLimiter,
                                     lexicons);
}

SynthesisSettings AWSPollyProxy::synthesisSettings() const
{
    // Settings given by the caller are clamped here. Without them the preferences are read on each
    // call, so a changed preference counts from the next build.
    if (m_settings)
        return m_settings->clamped();
    return SynthesisSettings::fromPreferences(*VocalynePreferenceData::shared());
}

void AWSPollyProxy::setSpeechCache(std::shared_ptr<SpeechCache> cache, SpeechCache::Mode mode)
{
    m_pollyAudio->setSpeechCache(cache, mode);
    m_pollyMarkers->setSpeechCache(std::move(cache), mode);
}

void AWSPollyProxy::stopRequest()
{
    m_pollyAudio->stopRequest();
    m_pollyMarkers->stopRequest();
}

std::optional<PollyError> AWSPollyProxy::failure() const
{
    const std::optional<PollyError>& audio = m_pollyAudio->failure();
    const std::optional<PollyError>& markers = m_pollyMarkers->failure();
    // Only a service error in the marker pass can outrank an audio failure. If the audio pass was
    // stopped and the marker pass has a service error, the marker error is returned; if both have
    // service errors, the audio one is.
    if (markers && markers->kind == PollyError::Kind::Service && !(audio && audio->kind == PollyError::Kind::Service))
        return markers;
    return audio ? audio : markers;
}

// Leaves m_texts and m_build alone, so texts() still answers after the halves have been joined and
// released.
void AWSPollyProxy::clearData()
{
    m_audio.reset();
    m_markers.reset();
}

void AWSPollyProxy::awsDataComplete(const QList<QByteArray>& data, PollyOutputFormat dataType, const QStringList& texts,
                                    quint64 build)
{
    // A stopped build's pass can end after the next build has started; its half must not
    // be joined with the new build's other half.
    if (build != m_build)
        return;
    if (dataType == markerDataType) {
        QStringList markers;
        markers.reserve(data.size());
        for (const QByteArray& block : data)
            markers.append(dataToStr(block));
        m_markers = markers;
    } else {
        m_audio = data;
    }
    m_texts = texts;
    // The test is whether a half was delivered, not whether it holds anything: an empty list
    // counts, so a build without sound still reaches the target.
    if (!m_audio || !m_markers)
        return;

    auto audioData = std::make_shared<AudioData>(m_audio, m_markers, m_texts);
    // Must come after AudioData has taken the halves and before the target is called. Cleared
    // later, it could discard what a build started from inside awsAudioData had already delivered.
    clearData();
    // m_target turns null when the target is destroyed; the cast then gives null too and the
    // result is dropped.
    if (auto* target = dynamic_cast<AWSPollyProxyProtocol*>(m_target.data()))
        target->awsAudioData(std::move(audioData));
}
