#pragma once

#include "tools/polly-local/ServiceError.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>

// What to do to one SynthesizeSpeech request besides answering it.
struct FaultDecision {
    qint64 requestNumber = 0;   // 1 for the first request since the plan was set
    int latencyMs = 0;          // wait before answering
    ServiceError failure;       // answer with this error instead (when set)
    qint64 resetAfterBytes = -1; // close the connection after this many body bytes
    int slowChunkBytes = 0;     // send the body in chunks of this size…
    int slowDelayMs = 0;        // …with this pause before each
};

// The faults the service plays for tests, set at start by flags and at run time by the
// control endpoint, and the counts tests read back. Rules name the requests they apply
// to by arrival number (request N and the count-1 after it; request 0 means every one).
// Every server thread uses the one plan. What it keeps and hands out as JSON is plain text,
// copied in and out under its lock: Qt's JSON values share their data between copies, and
// that sharing is counted inside Qt, where the thread checkers cannot follow it.
class FaultPlan {
public:
    // Replaces the plan and restarts the numbering and the counts. Fields:
    // latencyMs, throttleRate (requests a second), maxLexicons (at most 100), lexiconDelayMs, fail [{request, count, status, code,
    // message, text}], reset [{request, count, afterBytes}], slow [{request, count, chunkBytes,
    // delayMs}]; a rule may also be given alone instead of in a list.
    bool configure(const QJsonObject& plan, QString& error);
    // The most lexicons an account may hold: the service's 100, or fewer when the plan's
    // "maxLexicons" says so.
    int maxLexicons() const;
    // How long a lexicon just put stays unknown to SynthesizeSpeech (the service's lexicon
    // operations are eventually consistent): the plan's "lexiconDelayMs", else none.
    int lexiconDelayMs() const;
    // The plan as it was set, as compact JSON.
    std::string planJson() const;

    // Counts one arriving request and decides its faults; `text` is the request's Text.
    FaultDecision admit(const QString& text = QString());
    // Counts one call of a lexicon operation ("PutLexicon", "GetLexicon", "ListLexicons",
    // "DeleteLexicon") and decides its failure: the fail rules that name the operation, with
    // `request` counting that operation's calls alone.
    ServiceError admitLexiconCall(const QByteArray& operation);
    // `fields`: those of a signed request's JSON body, kept as the last one's (not the body
    // itself); empty for others. Every admitted request ends with exactly one call of this.
    void recordOutcome(bool succeeded, qint64 characters, const QJsonObject& fields);
    // {"requests", "succeeded", "failed", "characters", "lastRequest", "inFlight",
    // "maxInFlight", "lexiconCalls": {operation: calls}} as compact JSON.
    std::string statsJson() const;

private:
    struct Rule {
        qint64 request = 0;
        qint64 count = 1;
        int status = 0;
        QByteArray code;
        QString message;
        qint64 afterBytes = 0;
        int chunkBytes = 0;
        int delayMs = 0;
        QString text; // when set, the rule applies only to requests whose Text holds it
        QByteArray operation = "SynthesizeSpeech"; // fail rules may name a lexicon operation
        bool applies(qint64 number, const QString& sent = QString()) const
        {
            return (request == 0 || (number >= request && number < request + count))
                && (text.isEmpty() || sent.contains(text));
        }
    };
    static bool readRules(const QJsonValue& value, const char* kind, QList<Rule>& rules, QString& error);

    mutable std::mutex m_lock;
    std::string m_plan = "{}";
    int m_latencyMs = 0;
    double m_throttleRate = 0;
    int m_maxLexicons = 100;
    int m_lexiconDelayMs = 0;
    QList<Rule> m_fail;
    QList<Rule> m_reset;
    QList<Rule> m_slow;
    std::deque<std::chrono::steady_clock::time_point> m_recent;
    qint64 m_arrived = 0;
    QMap<QByteArray, qint64> m_lexiconCalls;
    qint64 m_succeeded = 0;
    qint64 m_failed = 0;
    qint64 m_characters = 0;
    qint64 m_inFlight = 0;    // admitted and not yet answered; not restarted with the plan
    qint64 m_maxInFlight = 0; // the most at once since the plan was set
    QJsonObject m_lastRequest;
};
