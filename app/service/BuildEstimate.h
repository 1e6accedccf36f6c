#pragma once

#include "app/speech/RequestData.h"

#include <QString>
#include <vector>

class SpeechCache;

// What a build of a request list would bill. The service bills the characters it speaks,
// in both passes: the audio pass for every request without a breath recording, the
// speech-mark pass for every request. Prices per million characters per engine come from
// the application's configuration file ([pricing]). The pronunciation lexicons a build puts
// into the account first cost nothing (PutLexicon is not billed by the character).
class BuildEstimate {
public:
    struct Prices {
        QString currency;
        double standard = -1; // per million characters; negative when not configured
        double neural = -1;

        // The [pricing] group of the configuration file (by default the application's).
        static Prices fromConfiguration(const QString& path = QString());
        bool isComplete() const { return !currency.isEmpty() && standard >= 0 && neural >= 0; }
        double perMillion(int engine) const;
    };

    struct Request {
        int engine = 0;
        int voiceId = 0;
        qint64 billedCharacters = 0;
        bool audioBilled = true; // false for a breath whose recording stands in: no call in either pass
        bool cached = false;     // the request makes calls, and the cache has every answer
    };

    struct Totals {
        qint64 requests = 0; // service calls
        qint64 billedCharacters = 0;
    };

    // `cache` may be null: nothing counts as cached.
    BuildEstimate(const std::vector<RequestData>& requests, const Prices& prices, const SpeechCache* cache);

    const std::vector<Request>& requests() const { return m_requests; }
    const Totals& audio() const { return m_audio; }
    const Totals& speechMarks() const { return m_speechMarks; }
    const Totals& cached() const { return m_cached; }
    qint64 standardCharacters() const { return m_standard; }
    qint64 neuralCharacters() const { return m_neural; }
    // What the whole build costs, and what of it the cache does not already hold; rounded to
    // millionths of the currency. Zero when the prices are not complete.
    double cost() const { return m_cost; }
    double uncachedCost() const { return m_uncachedCost; }
    const Prices& prices() const { return m_prices; }

private:
    Prices m_prices;
    std::vector<Request> m_requests;
    Totals m_audio;
    Totals m_speechMarks;
    Totals m_cached;
    qint64 m_standard = 0;
    qint64 m_neural = 0;
    double m_cost = 0;
    double m_uncachedCost = 0;
};
