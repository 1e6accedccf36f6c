#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QUrl>
#include <optional>

// One HTTP request as the signature sees it. The client fills it before sending; a
// server fills it from what it received and recomputes the signature to check it.
struct SigV4Request {
    QByteArray method;  // "GET", "POST"
    QByteArray path;    // the decoded path, e.g. "/v1/speech"; encoded once when signed
    QByteArray query;   // the query string without '?', encoded or not; empty when none
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order; names in any case
    QByteArray body;

    // The values of every header of that name (case-insensitive), in arrival order.
    QList<QByteArray> headerValues(const QByteArray& name) const;
    void setHeader(const QByteArray& name, const QByteArray& value); // replaces all of that name
};

// The parts of an "AWS4-HMAC-SHA256 Credential=…, SignedHeaders=…, Signature=…" header.
struct SigV4Authorization {
    QByteArray accessKeyId;
    QByteArray date;    // yyyyMMdd of the scope
    QByteArray region;
    QByteArray service;
    QList<QByteArray> signedHeaders; // lower-case, as listed
    QByteArray signature;            // lower-case hex
};

// AWS Signature Version 4 with HMAC-SHA256, header form. The same code signs our
// requests and verifies received ones, so the two cannot drift apart.
class SigV4Signer {
public:
    SigV4Signer(QByteArray region, QByteArray service);

    const QByteArray& region() const { return m_region; }
    const QByteArray& service() const { return m_service; }

    // Adds X-Amz-Date (and X-Amz-Security-Token when a token is given) and Authorization.
    // Signs every header named in signedHeaders that the request carries; with none named,
    // signs all the request's headers.
    void sign(SigV4Request& request, const QByteArray& accessKeyId, const QByteArray& secretAccessKey,
              const QDateTime& now, const QList<QByteArray>& signedHeaders = {},
              const QByteArray& sessionToken = {}) const;

    // The Authorization header value for a request whose X-Amz-Date is amzDate.
    QByteArray authorization(const SigV4Request& request, const QList<QByteArray>& signedHeaders,
                             const QByteArray& amzDate, const QByteArray& accessKeyId,
                             const QByteArray& secretAccessKey) const;

    // Lower-case hex signature over the request with the given headers signed.
    QByteArray signature(const SigV4Request& request, const QList<QByteArray>& signedHeaders,
                         const QByteArray& amzDate, const QByteArray& secretAccessKey) const;

    // Checks a received request against its Authorization header: the key ID must match,
    // the scope must be this signer's region and service and the X-Amz-Date's day, and the
    // signature must be the one the secret gives. Compared in constant time.
    bool verify(const SigV4Request& request, const QByteArray& accessKeyId,
                const QByteArray& secretAccessKey) const;

    // The building blocks, public so tests and servers can compare each step.
    static QByteArray canonicalRequest(const SigV4Request& request, const QList<QByteArray>& signedHeaders);
    static QByteArray stringToSign(const QByteArray& amzDate, const QByteArray& scope,
                                   const QByteArray& canonicalRequest);
    static QByteArray signingKey(const QByteArray& secretAccessKey, const QByteArray& date,
                                 const QByteArray& region, const QByteArray& service);
    QByteArray scope(const QByteArray& amzDate) const;

    static QByteArray canonicalUri(const QByteArray& decodedPath);
    static QByteArray canonicalQuery(const QByteArray& query);
    static QByteArray canonicalHeaderValue(const QByteArray& value);
    static QByteArray uriEncode(const QByteArray& bytes, bool keepSlash);
    static QByteArray amzDate(const QDateTime& time); // yyyyMMddTHHmmssZ in UTC
    // The Host header for a URL: "host" or "host:port" when the port is not the scheme's
    // own; IPv6 hosts in brackets.
    static QByteArray hostHeader(const QUrl& url);
    static std::optional<SigV4Authorization> parseAuthorization(const QByteArray& header);

private:
    QByteArray m_region;
    QByteArray m_service;
};
