#pragma once

#include "tools/polly-local/ServiceError.h"

#include <QJsonObject>
#include <QList>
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
    // latencyMs, throttleRate (requests a second), fail [{request, count, status, code,
    // message}], reset [{request, count, afterBytes}], slow [{request, count, chunkBytes,
    // delayMs}]; a rule may also be given alone instead of in a list.
    bool configure(const QJsonObject& plan, QString& error);
    // The plan as it was set, as compact JSON.
    std::string planJson() const;

    // Counts one arriving request and decides its faults.
    FaultDecision admit();
    // `fields`: those of a signed request's JSON body, kept as the last one's (not the body
    // itself); empty for others. Every admitted request ends with exactly one call of this.
    void recordOutcome(bool succeeded, qint64 characters, const QJsonObject& fields);
    // {"requests", "succeeded", "failed", "characters", "lastRequest", "inFlight",
    // "maxInFlight"} as compact JSON.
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
        bool applies(qint64 number) const { return request == 0 || (number >= request && number < request + count); }
    };
    static bool readRules(const QJsonValue& value, const char* kind, QList<Rule>& rules, QString& error);

    mutable std::mutex m_lock;
    std::string m_plan = "{}";
    int m_latencyMs = 0;
    double m_throttleRate = 0;
    QList<Rule> m_fail;
    QList<Rule> m_reset;
    QList<Rule> m_slow;
    std::deque<std::chrono::steady_clock::time_point> m_recent;
    qint64 m_arrived = 0;
    qint64 m_succeeded = 0;
    qint64 m_failed = 0;
    qint64 m_characters = 0;
    qint64 m_inFlight = 0;    // admitted and not yet answered; not restarted with the plan
    qint64 m_maxInFlight = 0; // the most at once since the plan was set
    QJsonObject m_lastRequest;
};
