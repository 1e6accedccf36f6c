/*
 * Keeps each account's lexicons in memory and answers the operations that store, fetch, list and
 * delete them, with a rate limit per account. Failures travel back as a ServiceError inside the
 * answer, or through resolve()'s `error`. put() parses a lexicon before storing it, so resolve()
 * can hand out parsed lexicons for speech without reading them again. One mutex guards both the
 * accounts and the quotas.
 */
#include "tools/polly-local/LexiconStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

namespace {

ServiceError notFound(const QString& name)
{
    return ServiceError{404, "LexiconNotFoundException",
                        QStringLiteral("Lexicon not found: %1").arg(name), QString()};
}

// The name's pattern, checked as the service's validation layer checks a URI member.
bool validName(const QString& name, ServiceError& error)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z]{1,20}$"));
    if (pattern.match(name).hasMatch())
        return true;
    error = ServiceError{400, "ValidationException",
                         QStringLiteral("1 validation error detected: Value '%1' at 'name' failed to satisfy "
                                        "constraint: Member must satisfy regular expression pattern: "
                                        "[0-9A-Za-z]{1,20}")
                             .arg(name),
                         QString()};
    return false;
}

} // namespace

// A token bucket: time since the last call earns tokens up to `burst`, and a call costs one. If
// callsPerSecond were 2, half a second would earn one token. A refused call keeps its fraction of
// a token, so frequent retries do not lose the time already waited.
bool LexiconStore::admit(const QByteArray& account)
{
    std::lock_guard lock(m_mutex);
    Quota& quota = m_quotas[account];
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - quota.refilled).count();
    quota.tokens = std::min(burst, quota.tokens + seconds * callsPerSecond);
    quota.refilled = now;
    if (quota.tokens < 1)
        return false;
    quota.tokens -= 1;
    return true;
}

// LastModified is given in seconds with the milliseconds as a fraction, so 1500 ms becomes 1.5.
QJsonObject LexiconStore::attributes(const QString& name, const Stored& stored)
{
    return QJsonObject{{"Alphabet", stored.lexicon.alphabet},
                       {"LanguageCode", stored.lexicon.language},
                       {"LastModified", double(stored.lastModified.toMSecsSinceEpoch()) / 1000.0},
                       {"LexemesCount", stored.lexicon.lexemes.size()},
                       {"LexiconArn", QStringLiteral("arn:aws:polly:us-east-1:123456789012:lexicon/%1").arg(name)},
                       {"Size", stored.lexicon.size}};
}

// Checks run from the name through the JSON and its Content to the lexicon itself, and the first
// failure is the one answered. All of that happens before the lock is taken, so parsing a large
// lexicon does not hold up other calls.
LexiconStore::Answer LexiconStore::put(const QByteArray& account, const QString& name, const QByteArray& body,
                                       int maxLexicons, int delayMs)
{
    Answer answer;
    if (!validName(name, answer.error))
        return answer;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        answer.error = ServiceError{400, "SerializationException",
                                    QStringLiteral("Unable to parse the request body as JSON"), QString()};
        return answer;
    }
    const QJsonValue content = document.object().value("Content");
    if (!content.isString()) {
        answer.error = ServiceError{400, "ValidationException",
                                    QStringLiteral("1 validation error detected: Value null at 'content' failed to "
                                                   "satisfy constraint: Member must not be null"),
                                    QString()};
        return answer;
    }
    std::optional<PlsLexicon> lexicon = PlsLexicon::parse(content.toString(), answer.error);
    if (!lexicon)
        return answer;
    std::lock_guard lock(m_mutex);
    QMap<QString, Stored>& lexicons = m_accounts[account];
    // Replacing a lexicon does not raise the number held, so it is allowed at the limit: with 100
    // of 100 stored, an existing name can be put again but a new one is refused.
    if (!lexicons.contains(name) && lexicons.size() >= maxLexicons) {
        answer.error = ServiceError{400, "MaxLexiconsNumberExceededException",
                                    QStringLiteral("The maximum number of lexicons (%1) would be exceeded")
                                        .arg(maxLexicons),
                                    QString()};
        return answer;
    }
    // The original text is kept beside the parsed form because get() returns it. The moment of use
    // is on the steady clock, so changes to the system time cannot shift the delay. A replacement
    // starts the delay again, and resolve() does not fall back to the old lexicon meanwhile.
    lexicons.insert(name, Stored{content.toString(), std::move(*lexicon), QDateTime::currentDateTimeUtc(),
                                 std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs)});
    return answer;
}

LexiconStore::Answer LexiconStore::get(const QByteArray& account, const QString& name) const
{
    Answer answer;
    if (!validName(name, answer.error))
        return answer;
    std::lock_guard lock(m_mutex);
    // value() gives an empty map for an unknown account, where operator[] would add one and is not
    // possible in a const method. The delay from put() is not consulted here, so a new lexicon can
    // be fetched before it can be spoken with.
    const QMap<QString, Stored> lexicons = m_accounts.value(account);
    const auto it = lexicons.constFind(name);
    if (it == lexicons.cend()) {
        answer.error = notFound(name);
        return answer;
    }
    answer.body = QJsonObject{{"Lexicon", QJsonObject{{"Content", it->content}, {"Name", name}}},
                              {"LexiconAttributes", attributes(name, *it)}};
    return answer;
}

LexiconStore::Answer LexiconStore::list(const QByteArray& account, const QString& nextToken) const
{
    Answer answer;
    // A malformed token is reported as an invalid token, so the name error that validName() writes
    // is dropped.
    ServiceError ignored;
    if (!nextToken.isEmpty() && !validName(nextToken, ignored)) {
        answer.error = ServiceError{400, "InvalidNextTokenException",
                                    QStringLiteral("The NextToken is invalid"), QString()};
        return answer;
    }
    std::lock_guard lock(m_mutex);
    const QMap<QString, Stored> lexicons = m_accounts.value(account);
    QJsonArray page;
    // An empty token sorts before every name and so starts at the first. If the lexicon a token
    // names has been deleted since, the page starts at the next name instead of failing. With a
    // page size of 2 and names a, b and c, the first page holds a and b with token c.
    auto it = lexicons.lowerBound(nextToken);
    for (; it != lexicons.cend() && page.size() < pageSize; ++it)
        page.append(QJsonObject{{"Attributes", attributes(it.key(), *it)}, {"Name", it.key()}});
    answer.body.insert("Lexicons", page);
    // The token is the name the next page starts with.
    if (it != lexicons.cend())
        answer.body.insert("NextToken", it.key());
    return answer;
}

LexiconStore::Answer LexiconStore::remove(const QByteArray& account, const QString& name)
{
    Answer answer;
    if (!validName(name, answer.error))
        return answer;
    std::lock_guard lock(m_mutex);
    if (m_accounts[account].remove(name) == 0)
        answer.error = notFound(name);
    return answer;
}

// All or nothing: one name that is unknown or not yet usable fails the whole request. The result
// follows the order of `names`, which decides precedence in LexiconMatcher. No names gives an
// empty list, which is different from the nullopt of a failure.
std::optional<QList<PlsLexicon>> LexiconStore::resolve(const QByteArray& account, const QStringList& names,
                                                       ServiceError& error) const
{
    std::lock_guard lock(m_mutex);
    const QMap<QString, Stored> lexicons = m_accounts.value(account);
    QList<PlsLexicon> found;
    const auto now = std::chrono::steady_clock::now();
    for (const QString& name : names) {
        const auto it = lexicons.constFind(name);
        if (it == lexicons.cend() || it->usable > now) {
            error = notFound(name);
            return std::nullopt;
        }
        // Copied, so the result stays valid after the lock is released, even if the lexicon is
        // then replaced or deleted.
        found.append(it->lexicon);
    }
    return found;
}
