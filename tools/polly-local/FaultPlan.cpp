/*
 * Turns a JSON plan into fault rules and applies them to requests by arrival number, while keeping
 * the counts that tests read back. configure() checks a plan and swaps it in; after that, each
 * speech request passes through admit() and later recordOutcome(), which together keep the
 * in-flight count right. Lexicon calls go through admitLexiconCall() alone and are numbered
 * separately for each operation. One mutex guards the rules, the numbering and the counts, so a
 * decision is made against a single plan.
 */
#include "tools/polly-local/FaultPlan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {

// Gives string literals, so the pointer stays valid for the caller to wrap without copying.
const char* defaultCode(int status)
{
    return status >= 500 ? "ServiceFailureException" : "ValidationException";
}

} // namespace

// Reads one kind of rule into `rules`. An absent or null value is a valid empty list, and a lone
// object is treated as a list of one. On failure `rules` may hold the entries read before the bad
// one, so the caller must not use it.
bool FaultPlan::readRules(const QJsonValue& value, const char* kind, QList<Rule>& rules, QString& error)
{
    rules.clear();
    if (value.isUndefined() || value.isNull())
        return true;
    QJsonArray list;
    if (value.isArray())
        list = value.toArray();
    else if (value.isObject())
        list.append(value);
    else {
        error = QStringLiteral("%1: expected a rule or a list of rules").arg(QLatin1String(kind));
        return false;
    }
    for (const QJsonValue& item : list) {
        if (!item.isObject()) {
            error = QStringLiteral("%1: every rule is an object").arg(QLatin1String(kind));
            return false;
        }
        const QJsonObject o = item.toObject();
        Rule rule;
        rule.request = o.value("request").toInteger(0);
        rule.count = o.value("count").toInteger(1);
        rule.status = o.value("status").toInt(500);
        // The status has to be read first because the default code follows from it: a rule with
        // only status 404 gets ValidationException, and one without a status gets 500 and
        // ServiceFailureException.
        rule.code = o.value("code").toString(QLatin1String(defaultCode(rule.status))).toUtf8();
        rule.message = o.value("message").toString(QStringLiteral("Injected failure"));
        rule.text = o.value("text").toString();
        rule.operation = o.value("operation").toString(QStringLiteral("SynthesizeSpeech")).toUtf8();
        static const QList<QByteArray> operations = {"SynthesizeSpeech", "PutLexicon", "GetLexicon", "ListLexicons",
                                                     "DeleteLexicon"};
        if (!operations.contains(rule.operation)) {
            error = QStringLiteral("%1: unknown operation").arg(QLatin1String(kind));
            return false;
        }
        rule.afterBytes = o.value("afterBytes").toInteger(0);
        rule.chunkBytes = o.value("chunkBytes").toInt(1024);
        rule.delayMs = o.value("delayMs").toInt(100);
        // Checked once the defaults are filled in, so omitted fields pass. Request 0 is allowed
        // because it stands for every request.
        if (rule.request < 0 || rule.count < 1 || rule.status < 100 || rule.status > 599 || rule.afterBytes < 0
            || rule.chunkBytes < 1 || rule.delayMs < 0) {
            error = QStringLiteral("%1: a value is out of range").arg(QLatin1String(kind));
            return false;
        }
        rules.append(rule);
    }
    return true;
}

// Everything is read and checked into locals before the lock is taken, so a rejected plan leaves
// the current plan, numbering and counts as they were.
bool FaultPlan::configure(const QJsonObject& plan, QString& error)
{
    QList<Rule> fail;
    QList<Rule> reset;
    QList<Rule> slow;
    if (!readRules(plan.value("fail"), "fail", fail, error) || !readRules(plan.value("reset"), "reset", reset, error)
        || !readRules(plan.value("slow"), "slow", slow, error))
        return false;
    const int latency = plan.value("latencyMs").toInt(0);
    const double rate = plan.value("throttleRate").toDouble(0);
    if (latency < 0 || rate < 0) {
        error = QStringLiteral("latencyMs and throttleRate cannot be negative");
        return false;
    }
    const int maxLexicons = plan.value("maxLexicons").toInt(100);
    if (maxLexicons < 0 || maxLexicons > 100) {
        error = QStringLiteral("maxLexicons lies between 0 and the service's 100");
        return false;
    }
    const int lexiconDelay = plan.value("lexiconDelayMs").toInt(0);
    if (lexiconDelay < 0) {
        error = QStringLiteral("lexiconDelayMs cannot be negative");
        return false;
    }
    std::string text = QJsonDocument(plan).toJson(QJsonDocument::Compact).toStdString();
    std::lock_guard guard(m_lock);
    m_plan = std::move(text);
    m_latencyMs = latency;
    m_throttleRate = rate;
    m_maxLexicons = maxLexicons;
    m_lexiconDelayMs = lexiconDelay;
    m_fail = fail;
    m_reset = reset;
    m_slow = slow;
    m_recent.clear();
    m_arrived = m_succeeded = m_failed = m_characters = 0;
    m_lexiconCalls.clear();
    // Requests admitted under the previous plan will still report their outcome, so m_inFlight is
    // kept and the new maximum starts from it. With 3 still open, maxInFlight starts at 3, not 0.
    m_maxInFlight = m_inFlight;
    m_lastRequest = QJsonObject();
    return true;
}

int FaultPlan::maxLexicons() const
{
    std::lock_guard guard(m_lock);
    return m_maxLexicons;
}

int FaultPlan::lexiconDelayMs() const
{
    std::lock_guard guard(m_lock);
    return m_lexiconDelayMs;
}

std::string FaultPlan::planJson() const
{
    // The returned string is copied before the guard is released, so a configure() on another
    // thread cannot change it halfway.
    std::lock_guard guard(m_lock);
    return m_plan;
}

// Failure, reset and slow sending are decided independently, the first matching rule of each kind
// winning, so one decision can carry all three. The request is counted as in flight even when it
// is to fail, which is why a refused request needs its recordOutcome() too.
FaultDecision FaultPlan::admit(const QString& text)
{
    std::lock_guard guard(m_lock);
    FaultDecision d;
    d.requestNumber = ++m_arrived;
    m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
    d.latencyMs = m_latencyMs;
    for (const Rule& r : m_fail) {
        if (r.operation == "SynthesizeSpeech" && r.applies(d.requestNumber, text)) {
            d.failure = ServiceError{r.status, r.code, r.message, QStringLiteral("injected")};
            break;
        }
    }
    if (m_throttleRate > 0) {
        // More than `rate` requests within the last second are refused, as the service
        // refuses a burst above its quota.
        const auto now = std::chrono::steady_clock::now();
        while (!m_recent.empty() && now - m_recent.front() >= std::chrono::seconds(1))
            m_recent.pop_front();
        // The arrival is recorded before the test and stays recorded when refused, so refused
        // requests also use up the rate. At a rate of 2, the third request within a second is
        // refused. A failure from a rule takes precedence over throttling, but its request still
        // counts in the window.
        m_recent.push_back(now);
        if (double(m_recent.size()) > m_throttleRate && !d.failure.isSet())
            d.failure = ServiceError{400, "ThrottlingException", QStringLiteral("Rate exceeded"), QStringLiteral("throttled")};
    }
    for (const Rule& r : m_reset) {
        if (r.applies(d.requestNumber)) {
            d.resetAfterBytes = r.afterBytes;
            break;
        }
    }
    for (const Rule& r : m_slow) {
        if (r.applies(d.requestNumber)) {
            d.slowChunkBytes = r.chunkBytes;
            d.slowDelayMs = r.delayMs;
            break;
        }
    }
    return d;
}

ServiceError FaultPlan::admitLexiconCall(const QByteArray& operation)
{
    std::lock_guard guard(m_lock);
    // The first call of an operation creates its count at 0 and so gets number 1. The in-flight
    // count is left alone, so no recordOutcome() belongs to this call.
    const qint64 number = ++m_lexiconCalls[operation];
    for (const Rule& r : m_fail) {
        if (r.operation == operation && r.applies(number))
            return ServiceError{r.status, r.code, r.message, QStringLiteral("injected")};
    }
    return ServiceError();
}

void FaultPlan::recordOutcome(bool succeeded, qint64 characters, const QJsonObject& fields)
{
    std::lock_guard guard(m_lock);
    --m_inFlight;
    if (succeeded) {
        ++m_succeeded;
        m_characters += characters;
    } else {
        ++m_failed;
    }
    // Empty fields keep the previous request's, so lastRequest can be older than the latest
    // outcome.
    if (!fields.isEmpty())
        m_lastRequest = fields;
}

std::string FaultPlan::statsJson() const
{
    std::lock_guard guard(m_lock);
    QJsonObject lexiconCalls;
    // Lists just the operations called since the plan was set, as configure() clears the map.
    for (auto it = m_lexiconCalls.cbegin(); it != m_lexiconCalls.cend(); ++it)
        lexiconCalls.insert(QString::fromLatin1(it.key()), it.value());
    const QJsonObject stats{{"requests", m_arrived},
                            {"lexiconCalls", lexiconCalls},
                            {"succeeded", m_succeeded},
                            {"failed", m_failed},
                            {"characters", m_characters},
                            {"inFlight", m_inFlight},
                            {"maxInFlight", m_maxInFlight},
                            {"lastRequest", m_lastRequest}};
    return QJsonDocument(stats).toJson(QJsonDocument::Compact).toStdString();
}
