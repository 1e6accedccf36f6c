#pragma once

#include <memory>

class AudioData;

// The owner of a service proxy (the per-document controller): receives the joined sound
// of every build, with or without sound, on the main thread.
class AWSPollyProxyProtocol {
public:
    virtual ~AWSPollyProxyProtocol() = default;
    virtual void awsAudioData(std::shared_ptr<AudioData> audioData) = 0;
};
