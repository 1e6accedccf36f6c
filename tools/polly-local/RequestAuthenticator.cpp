/*
 * Decides whether a signed request is let in, answering with an unset ServiceError or with the
 * refusal to send. The checks go from the Authorization header through key, date, service and
 * signature to the session token, and the first to fail ends them, so their order decides which
 * error a request with several faults gets. The token check relies on the signature having been
 * verified before it. Keys come from a registry that is shared and only read here, and a check
 * changes no state of its own.
 */
#include "tools/polly-local/RequestAuthenticator.h"

#include <openssl/crypto.h>

namespace {

ServiceError denied(int status, const char* code, const QString& message, const QString& detail = {})
{
    return ServiceError{status, code, message, detail};
}

// "yyyyMMddTHHmmssZ", read as UTC from the start. Read as local time first, it would go
// through the C library's time-zone state, which every server thread shares, and a time in
// a daylight-saving gap of the local zone would not exist.
QDateTime parseAmzDate(const QByteArray& text)
{
    // The length is tested first, because at() must not go past the end. The date then fills
    // positions 0 to 7, `T` stands at 8, the time at 9 to 14 and `Z` at 15.
    if (text.size() != 16 || text.at(8) != 'T' || text.at(15) != 'Z')
        return QDateTime();
    const QDate date = QDate::fromString(QString::fromLatin1(text.left(8)), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(QString::fromLatin1(text.mid(9, 6)), QStringLiteral("HHmmss"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

// Shares the caller's registry and does not copy it, so a key added there later is found by the
// next check.
RequestAuthenticator::RequestAuthenticator(std::shared_ptr<const KeyRegistry> keys)
    : m_keys(std::move(keys))
{
}

RequestAuthenticator::RequestAuthenticator(QByteArray accessKeyId, QByteArray secretAccessKey, QByteArray sessionToken)
{
    auto keys = std::make_shared<KeyRegistry>();
    // The invalid QDateTime as expiration means that this key does not expire; see checkToken().
    keys->add({std::move(accessKeyId), std::move(secretAccessKey), std::move(sessionToken), QDateTime()});
    m_keys = std::move(keys);
}

// Only reads the header and proves nothing: check() must have passed before the id is relied on. A
// missing, repeated or unreadable header gives an empty id.
QByteArray RequestAuthenticator::accessKeyIdOf(const SigV4Request& request)
{
    const QList<QByteArray> authorization = request.headerValues("Authorization");
    const std::optional<SigV4Authorization> auth =
        authorization.size() == 1 ? SigV4Signer::parseAuthorization(authorization.first()) : std::nullopt;
    return auth ? auth->accessKeyId : QByteArray();
}

ServiceError RequestAuthenticator::checkToken(const SigV4Request& request, const SigV4Authorization& auth,
                                              const KeyRegistry::Key& key, const QDateTime& now) const
{
    const QList<QByteArray> tokens = request.headerValues("X-Amz-Security-Token");
    // A token that is not among the signed headers is not covered by the signature, so it is
    // refused even when its value is right.
    const bool signedToken = auth.signedHeaders.contains("x-amz-security-token");
    const ServiceError invalid =
        denied(403, "UnrecognizedClientException", QStringLiteral("The security token included in the request is invalid."),
               QStringLiteral("session token missing, unsigned or wrong"));
    // A key without a session token takes no token at all: a request that sends one is refused.
    if (key.sessionToken.isEmpty())
        return tokens.isEmpty() ? ServiceError() : invalid;
    // The order matters: the count is tested before first(), and the sizes before the comparison,
    // which reads the key's length from both sides. CRYPTO_memcmp takes the same time wherever the
    // bytes differ.
    if (tokens.size() != 1 || !signedToken || tokens.first().size() != key.sessionToken.size()
        || CRYPTO_memcmp(tokens.first().constData(), key.sessionToken.constData(), size_t(key.sessionToken.size())) != 0)
        return invalid;
    // Looked at only once the token has matched, so a wrong token is reported as invalid, not as
    // expired. At the very second of expiration the key no longer works.
    if (key.expiration.isValid() && now >= key.expiration)
        return denied(403, "ExpiredTokenException", QStringLiteral("The security token included in the request is expired"),
                      QStringLiteral("temporary key expired"));
    return ServiceError();
}

ServiceError RequestAuthenticator::check(const SigV4Request& request, const QDateTime& now,
                                         const QByteArray& service) const
{
    const QList<QByteArray> authorization = request.headerValues("Authorization");
    if (authorization.isEmpty())
        return denied(403, "MissingAuthenticationTokenException", QStringLiteral("Missing Authentication Token"));
    const std::optional<SigV4Authorization> auth = SigV4Signer::parseAuthorization(authorization.first());
    if (authorization.size() != 1 || !auth)
        return denied(400, "IncompleteSignatureException",
                      QStringLiteral("Authorization header requires 'Credential', 'Signature' and 'SignedHeaders' "
                                     "parameters"));
    const std::optional<KeyRegistry::Key> key = m_keys->find(auth->accessKeyId);
    if (!key)
        return denied(403, "UnrecognizedClientException",
                      QStringLiteral("The security token included in the request is invalid."),
                      QStringLiteral("unknown access key id"));
    const QList<QByteArray> dates = request.headerValues("X-Amz-Date");
    // No date header, or more than one, is treated like an unreadable one.
    const QDateTime signedAt = dates.size() == 1 ? parseAmzDate(dates.first().trimmed()) : QDateTime();
    if (!signedAt.isValid())
        return denied(400, "IncompleteSignatureException",
                      QStringLiteral("Authorization header requires existence of a valid 'X-Amz-Date' header."));
    const QByteArray shown = SigV4Signer::amzDate(signedAt);
    // A time exactly at the edge of the window still passes, on this side and on the later one
    // below. The `15 min.` in both messages is fixed text, so it has to be changed together with
    // allowedSkewSeconds.
    if (signedAt < now.addSecs(-allowedSkewSeconds))
        return denied(403, "InvalidSignatureException",
                      QStringLiteral("Signature expired: %1 is now earlier than %2 (%3 - 15 min.)")
                          .arg(QString::fromLatin1(shown),
                               QString::fromLatin1(SigV4Signer::amzDate(now.addSecs(-allowedSkewSeconds))),
                               QString::fromLatin1(SigV4Signer::amzDate(now))));
    if (signedAt > now.addSecs(allowedSkewSeconds))
        return denied(403, "InvalidSignatureException",
                      QStringLiteral("Signature not yet current: %1 is still later than %2 (%3 + 15 min.)")
                          .arg(QString::fromLatin1(shown),
                               QString::fromLatin1(SigV4Signer::amzDate(now.addSecs(allowedSkewSeconds))),
                               QString::fromLatin1(SigV4Signer::amzDate(now))));
    // Compared before the signature, so a key scoped to another service gets this message instead
    // of a plain mismatch.
    if (auth->service != service)
        return denied(403, "InvalidSignatureException",
                      QStringLiteral("Credential should be scoped to correct service: '%1'.").arg(QString::fromLatin1(service)));
    // Any region is accepted: the client picks one and this service answers for all.
    const SigV4Signer signer(auth->region, service);
    if (!signer.verify(request, key->accessKeyId, key->secretAccessKey))
        return denied(403, "InvalidSignatureException",
                      QStringLiteral("The request signature we calculated does not match the signature you provided. "
                                     "Check your AWS Secret Access Key and signing method. Consult the service "
                                     "documentation for details."),
                      QStringLiteral("signature mismatch"));
    // Comes last because the token counts only as part of what was signed: verify() has confirmed
    // the signed headers, and checkToken() requires the token to be one of them.
    return checkToken(request, *auth, *key, now);
}
