#pragma once

#include "app/service/AWSDataTransferProtocol.h"
#include "app/service/SpeechCache.h"
#include "app/service/SynthesisSettings.h"
#include "app/service/sdk/PollyError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class AWSPolly;
class CredentialsProvider;
class RequestList;

// A document's way to the service: runs the audio pass and the speech-mark pass of a build
// at the same time on two clients, joins what they deliver into one AudioData and hands it
// to the target. Main thread only.
class AWSPollyProxy : public QObject, public AWSDataTransferProtocol {
    Q_OBJECT
public:
    static constexpr PollyOutputFormat audioDataType = PollyOutputFormat::Pcm;
    static constexpr PollyOutputFormat markerDataType = PollyOutputFormat::Json;

    // `target` implements AWSPollyProxyProtocol and is held weakly.
    AWSPollyProxy(QObject* target, const QString& accessKeyId, const QString& secretAccessKey,
                  QObject* parent = nullptr);
    // Both passes sign with what the one provider gives, in the region of the named AWS
    // profile when there is one.
    AWSPollyProxy(QObject* target, std::shared_ptr<CredentialsProvider> credentials, const QString& profile,
                  QObject* parent = nullptr);
    ~AWSPollyProxy() override;

    // Starts a build: both passes over the same list, each with the settings' calls in
    // flight, both under one rate limit of the build. Deliveries of any earlier build that
    // arrive later are dropped.
    void synthesizeSpeech(std::shared_ptr<const RequestList> requestList);
    void stopRequest();
    // The cache both passes of the builds started from now on use, and how; none: no cache.
    void setSpeechCache(std::shared_ptr<SpeechCache> cache, SpeechCache::Mode mode);

    void awsDataComplete(const QList<QByteArray>& data, PollyOutputFormat dataType, const QStringList& texts,
                         quint64 build) override;
    void clearData();

    AWSPolly* pollyAudio() const { return m_pollyAudio.get(); }
    AWSPolly* pollyMarkers() const { return m_pollyMarkers.get(); }
    const QStringList& texts() const { return m_texts; }
    // The reason the current build failed: the service's answer when one pass had one,
    // else the first failure reported (a stop, a network failure); none when nothing failed.
    std::optional<PollyError> failure() const;
    quint64 currentBuild() const { return m_build; }

    // What the next builds use: the given settings, or with none (the default) the
    // preferences as they are when a build starts.
    void setSynthesisSettings(std::optional<SynthesisSettings> settings) { m_settings = settings; }
    SynthesisSettings synthesisSettings() const;

private:
    QPointer<QObject> m_target;
    std::unique_ptr<AWSPolly> m_pollyAudio;
    std::unique_ptr<AWSPolly> m_pollyMarkers;
    std::optional<QList<QByteArray>> m_audio;
    std::optional<QStringList> m_markers;
    QStringList m_texts;
    quint64 m_build = 0;
    std::optional<SynthesisSettings> m_settings;
};
