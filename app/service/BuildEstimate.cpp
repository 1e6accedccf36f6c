/*
 * Estimates the bill of a build without calling the service. The constructor walks the requests
 * once, counts characters and calls for each pass, and asks the cache separately for the sound and
 * the marks of a request. Prices come from an INI file, and the money totals stay zero unless the
 * currency and both prices are known.
 */
#include "app/service/BuildEstimate.h"

#include "app/service/AWSPolly.h"
#include "app/service/CredentialKeys.h"
#include "app/service/PollyThread.h"
#include "app/service/SpeechCache.h"
#include "app/speech/RequestCheck.h"
#include "app/speech/VoiceTable.h"

#include <QFileInfo>
#include <QSettings>
#include <cmath>

namespace {

// Gives -1 for a price that is missing, not a number, negative or infinite, which keeps
// isComplete() false. Zero is a valid price.
double price(const QSettings& settings, const QString& key)
{
    bool ok = false;
    const double value = settings.value(key).toString().toDouble(&ok);
    return ok && value >= 0 && std::isfinite(value) ? value : -1;
}

// Removes the noise of summing floating-point amounts: 0.0000164 becomes 0.000016.
double roundToMillionths(double value)
{
    return std::round(value * 1e6) / 1e6;
}

} // namespace

BuildEstimate::Prices BuildEstimate::Prices::fromConfiguration(const QString& path)
{
    const QString file = path.isEmpty() ? applicationConfigurationPath() : path;
    Prices prices;
    // An unreadable file is no error: the prices keep their defaults and isComplete() is false.
    if (file.isEmpty() || !QFileInfo(file).isReadable())
        return prices;
    const QSettings settings(file, QSettings::IniFormat);
    prices.currency = settings.value(QStringLiteral("pricing/currency")).toString().trimmed();
    prices.standard = price(settings, QStringLiteral("pricing/standard"));
    prices.neural = price(settings, QStringLiteral("pricing/neural"));
    return prices;
}

double BuildEstimate::Prices::perMillion(int engine) const
{
    // Any engine code other than EngineNeural is charged at the standard price.
    return engine == PollyCode::EngineNeural ? neural : standard;
}

BuildEstimate::BuildEstimate(const std::vector<RequestData>& requests, const Prices& prices, const SpeechCache* cache)
    : m_prices(prices)
{
    m_requests.reserve(requests.size());
    double cost = 0;
    double uncached = 0;
    for (const RequestData& data : requests) {
        Request request;
        request.engine = data.engine;
        request.voiceId = data.voiceId;
        // A breath's recording stands in for the service in both passes: no call, nothing billed.
        request.audioBilled = !data.breathAudio;
        request.billedCharacters = request.audioBilled ? RequestCheck::billedCharacters(data.text) : 0;
        const qint64 characters = request.billedCharacters;
        // One call for the sound and one for the marks, so a request's characters are billed
        // twice.
        const int calls = request.audioBilled ? 2 : 0;

        bool audioCached = true;
        bool marksCached = true;
        if (request.audioBilled) {
            ++m_audio.requests;
            m_audio.billedCharacters += characters;
            // Each output format makes its own request and is looked up on its own, so the sound
            // can be cached while the marks are not. A null cache gives false.
            audioCached = cache && cache->contains(PollyThread::makeRequest(data, PollyOutputFormat::Pcm), data.pronunciations);
            ++m_speechMarks.requests;
            m_speechMarks.billedCharacters += characters;
            marksCached = cache && cache->contains(PollyThread::makeRequest(data, PollyOutputFormat::Json), data.pronunciations);
        }
        request.cached = request.audioBilled && audioCached && marksCached;
        const int cachedCalls = request.audioBilled ? (audioCached ? 1 : 0) + (marksCached ? 1 : 0) : 0;
        m_cached.requests += cachedCalls;
        m_cached.billedCharacters += cachedCalls * characters;

        (data.engine == PollyCode::EngineNeural ? m_neural : m_standard) += calls * characters;
        // With 1000 characters at 16 per million, each call costs 0.016. If only the sound is
        // cached, this request adds 0.032 to cost and 0.016 to uncached.
        const double each = characters * prices.perMillion(data.engine) / 1e6;
        cost += calls * each;
        uncached += (calls - cachedCalls) * each;
        m_requests.push_back(request);
    }
    // With a price missing, the sums above were built from -1 and mean nothing, so they are not
    // kept.
    if (prices.isComplete()) {
        m_cost = roundToMillionths(cost);
        m_uncachedCost = roundToMillionths(uncached);
    }
}
