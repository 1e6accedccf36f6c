/*
 * Makes sure the account holds a build's lexicons before speech is requested with them. ensure()
 * lets its first caller run upload() and hands the one outcome to all callers; upload() lists what
 * the account has and puts the rest. synthesize() then relies on the flag that upload() sets with
 * each successful put, to decide whether a missing lexicon is worth waiting for.
 */
#include "app/service/LexiconUpload.h"

#include "app/service/sdk/CancellationToken.h"
#include "app/speech/LexiconParts.h"

#include <QSet>
#include <thread>

namespace {

PollyError stopped()
{
    // The same kind, code and message that PollyThread gives a stopped pass, so both look alike to
    // the caller.
    PollyError error;
    error.kind = PollyError::Kind::Aborted;
    error.code = QStringLiteral("RequestProcessingDisabled");
    error.message = QStringLiteral("Request processing disabled");
    return error;
}

} // namespace

LexiconUpload::LexiconUpload(std::shared_ptr<const LexiconParts> parts)
    : m_parts(std::move(parts))
{
}

bool LexiconUpload::isRefusal(const QString& code)
{
    static const QSet<QString> refusals = {
        "InvalidLexiconException",         "LexiconSizeExceededException",    "MaxLexiconsNumberExceededException",
        "UnsupportedPlsAlphabetException", "UnsupportedPlsLanguageException", "MaxLexemeLengthExceededException",
        "LexiconNotSendable"};
    return refusals.contains(code);
}

AttemptHooks LexiconUpload::patientHooks(int& extraTries)
{
    AttemptHooks hooks;
    // Calls 1 to 10 answer true and the 11th false. The counter is captured by reference, so it
    // must outlive the hooks.
    hooks.retryThrottled = [&extraTries] { return ++extraTries <= throttledRetries; };
    return hooks;
}

std::optional<PollyError> LexiconUpload::ensure(PollyClient& client, CancellationToken* cancellation)
{
    std::unique_lock lock(m_mutex);
    if (m_state == State::Waiting) {
        m_state = State::Running;
        // Released for the network calls, so that a second pass can get in, wait and still notice
        // its own stop.
        lock.unlock();
        std::optional<PollyError> outcome = upload(client, cancellation);
        lock.lock();
        // A failure is kept like a success: later callers get it back and nothing is uploaded
        // again.
        m_outcome = std::move(outcome);
        m_state = State::Done;
        m_done.notify_all();
        return m_outcome;
    }
    // The other pass uploads; a stop reaches both passes, so this one looks at its token now and then.
    while (!m_done.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_state == State::Done; })) {
        if (cancellation && cancellation->isCancelled())
            return stopped();
    }
    return m_outcome;
}

std::optional<PollyError> LexiconUpload::upload(PollyClient& client, CancellationToken* cancellation)
{
    if (!m_parts->isSendable()) {
        PollyError error;
        error.kind = PollyError::Kind::Configuration;
        error.code = QStringLiteral("LexiconNotSendable");
        error.message = m_parts->problems().join(QLatin1Char(' '));
        return error;
    }
    // One counter for the whole upload: listing and putting share the 10 extra tries.
    int extraTries = 0;
    const AttemptHooks hooks = patientHooks(extraTries);

    QSet<QString> missing;
    for (const QString& name : m_parts->names())
        missing.insert(name);
    QString nextToken;
    do {
        const auto page = client.listLexicons(nextToken, cancellation, hooks);
        if (!page.isSuccess())
            return page.error;
        for (const LexiconDescription& lexicon : page.result->lexicons)
            missing.remove(lexicon.name);
        // Paging ends early once no part is missing, as further pages could not change what is
        // put.
        nextToken = page.result->nextToken;
    } while (!nextToken.isEmpty() && !missing.isEmpty());

    const QList<LexiconParts::Part>& parts = m_parts->parts();
    for (int i = 0; i < parts.size(); ++i) {
        if (!missing.contains(parts[i].name))
            continue;
        const auto put = client.putLexicon(parts[i].name, QString::fromUtf8(parts[i].pls), cancellation, hooks);
        if (put.isSuccess()) {
            m_put = true;
            continue;
        }
        // The first failure ends the upload; parts already put stay in the account. A refusal
        // keeps its code, and the part's index lets the message name the entry.
        PollyError error = *put.error;
        if (isRefusal(error.code))
            error.message = m_parts->refusalText(i, error.code, error.message);
        return error;
    }
    return std::nullopt;
}

SynthesizeSpeechOutcome LexiconUpload::synthesize(PollyClient& client, const SynthesizeSpeechRequest& request,
                                                  CancellationToken* cancellation, const AttemptHooks& hooks) const
{
    SynthesizeSpeechOutcome outcome = client.synthesizeSpeech(request, cancellation, hooks);
    // At most 11 calls: the first and one after each of 10 pauses. If this upload put nothing, a
    // missing lexicon is reported at once.
    for (int waited = 0; waited < settleSeconds && m_put && !outcome.isSuccess()
         && outcome.error->code == QLatin1String("LexiconNotFoundException");
         ++waited) {
        const std::chrono::seconds pause(1);
        // Without a token a plain sleep will do; with one, a stop cuts the pause short and the
        // last outcome is returned.
        if (!cancellation)
            std::this_thread::sleep_for(pause);
        else if (cancellation->waitFor(pause))
            break;
        outcome = client.synthesizeSpeech(request, cancellation, hooks);
    }
    return outcome;
}
