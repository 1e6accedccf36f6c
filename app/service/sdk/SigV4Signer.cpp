/*
 * Builds and checks AWS Signature Version 4 headers. A request is reduced to a canonical text; the
 * hash of that text goes with the time and the scope into a string to sign, which is then run
 * through HMAC with a key derived from the secret, day, region and service. sign() and verify()
 * both reach signature(), so a change to a canonical step alters both sides together and shows up
 * only against another implementation. sign() must set its date and token headers before it
 * collects the names to sign.
 */
#include "app/service/sdk/SigV4Signer.h"

#include <QCryptographicHash>
#include <QTimeZone>
#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

const QByteArray kAlgorithm = "AWS4-HMAC-SHA256";

// Keys and results are raw bytes that may contain zeros, so sizes are passed along. The stack
// buffer is cleansed because the result is often the key of the next step.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
         reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), out, &length);
    QByteArray result(reinterpret_cast<const char*>(out), int(length));
    OPENSSL_cleanse(out, sizeof out);
    return result;
}

// Overwrites bytes that held key material before the buffer is released.
void wipe(QByteArray& bytes)
{
    // The array must not share its data with another: data() would detach it first, and the
    // cleansing would reach only the new copy.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// Gives the one order used both in the canonical request and in the SignedHeaders list, which have
// to agree. "Host" and "host " fold into a single "host", and blank names are dropped.
QList<QByteArray> sortedLowerNames(const QList<QByteArray>& names)
{
    QList<QByteArray> lower;
    for (const QByteArray& name : names) {
        QByteArray n = name.trimmed().toLower();
        if (!n.isEmpty() && !lower.contains(n))
            lower.append(n);
    }
    std::sort(lower.begin(), lower.end());
    return lower;
}

} // namespace

QList<QByteArray> SigV4Request::headerValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(header.second);
    return values;
}

void SigV4Request::setHeader(const QByteArray& name, const QByteArray& value)
{
    // Drops all headers of that name before appending, so a replaced header moves to the end of
    // the list.
    headers.removeIf([&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

SigV4Signer::SigV4Signer(QByteArray region, QByteArray service)
    : m_region(std::move(region)), m_service(std::move(service))
{
}

QByteArray SigV4Signer::uriEncode(const QByteArray& bytes, bool keepSlash)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Three bytes per input byte is the worst case, when everything is escaped.
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (isUnreserved(c) || (keepSlash && c == '/')) {
            out.append(c);
        } else {
            // char may be signed; without the cast a byte such as 0xC3 could shift to a negative
            // index into hex. As written it becomes "%C3".
            const auto b = static_cast<unsigned char>(c);
            out.append('%').append(hex[b >> 4]).append(hex[b & 0xF]);
        }
    }
    return out;
}

QByteArray SigV4Signer::canonicalUri(const QByteArray& decodedPath)
{
    // Services other than S3 sign the normalised path: no empty, "." or ".." segments.
    const QList<QByteArray> parts = decodedPath.split('/');
    QList<QByteArray> segments;
    // "/a/./b/../c/" leaves the segments a and c and gives "/a/c/". A ".." at the root has nothing
    // to remove and is dropped.
    for (const QByteArray& part : parts) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!segments.isEmpty())
                segments.removeLast();
            continue;
        }
        segments.append(part);
    }
    QByteArray path = "/" + segments.join('/');
    const QByteArray last = parts.isEmpty() ? QByteArray() : parts.last();
    // A path that ends in "." or ".." names a directory, so it keeps a final slash just as one
    // ending in "/" does.
    const bool trailingSlash = last.isEmpty() || last == "." || last == "..";
    // With no segments the path is already "/", and another slash would make it "//".
    if (trailingSlash && !segments.isEmpty())
        path.append('/');
    return uriEncode(path, true);
}

// Decoding and then encoding gives the same text whether the query came encoded or not. A "+" is
// not read as a space and becomes "%2B".
QByteArray SigV4Signer::canonicalQuery(const QByteArray& query)
{
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (const QByteArray& part : query.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        // A parameter without "=" is written with an empty value: "flag" becomes "flag=".
        const QByteArray key = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        pairs.append({uriEncode(QByteArray::fromPercentEncoding(key), false),
                      uriEncode(QByteArray::fromPercentEncoding(value), false)});
    }
    // Sorts the encoded forms by key, then by value: "b=2&a=x%20y&a" becomes "a=&a=x%20y&b=2".
    std::sort(pairs.begin(), pairs.end());
    QByteArray out;
    for (const auto& pair : pairs) {
        if (!out.isEmpty())
            out.append('&');
        out.append(pair.first).append('=').append(pair.second);
    }
    return out;
}

QByteArray SigV4Signer::canonicalHeaderValue(const QByteArray& value)
{
    // Trims and folds runs of white space (continuation lines included) into one space.
    return value.simplified();
}

QByteArray SigV4Signer::canonicalRequest(const SigV4Request& request, const QList<QByteArray>& signedHeaders)
{
    const QList<QByteArray> names = sortedLowerNames(signedHeaders);
    QByteArray headers;
    for (const QByteArray& name : names) {
        // Several headers of one name become one line, their values joined by commas in arrival
        // order. A name the request lacks yields a line with an empty value.
        QList<QByteArray> values = request.headerValues(name);
        for (QByteArray& value : values)
            value = canonicalHeaderValue(value);
        headers.append(name).append(':').append(values.join(',')).append('\n');
    }
    QByteArray out;
    out.append(request.method.toUpper()).append('\n');
    out.append(canonicalUri(request.path)).append('\n');
    out.append(canonicalQuery(request.query)).append('\n');
    // Each header line already ends in a newline, so this one makes the blank line that separates
    // the headers from the list of names.
    out.append(headers).append('\n');
    out.append(names.join(';')).append('\n');
    // The last line is the body's hash with no newline after it; an empty body is hashed like any
    // other.
    out.append(sha256Hex(request.body));
    return out;
}

QByteArray SigV4Signer::scope(const QByteArray& amzDate) const
{
    // The first eight characters are the day, giving "yyyyMMdd/region/service/aws4_request".
    return amzDate.left(8) + '/' + m_region + '/' + m_service + "/aws4_request";
}

QByteArray SigV4Signer::stringToSign(const QByteArray& amzDate, const QByteArray& scope,
                                     const QByteArray& canonicalRequest)
{
    return kAlgorithm + '\n' + amzDate + '\n' + scope + '\n' + sha256Hex(canonicalRequest);
}

QByteArray SigV4Signer::signingKey(const QByteArray& secretAccessKey, const QByteArray& date,
                                   const QByteArray& region, const QByteArray& service)
{
    // Each HMAC result is the key of the next, in the fixed order day, region, service,
    // terminator. Every intermediate key is wiped as soon as the next exists; the caller wipes the
    // one returned.
    QByteArray key = "AWS4" + secretAccessKey;
    QByteArray dateKey = hmacSha256(key, date);
    wipe(key);
    QByteArray regionKey = hmacSha256(dateKey, region);
    wipe(dateKey);
    QByteArray serviceKey = hmacSha256(regionKey, service);
    wipe(regionKey);
    QByteArray signingKey = hmacSha256(serviceKey, "aws4_request");
    wipe(serviceKey);
    return signingKey;
}

QByteArray SigV4Signer::signature(const SigV4Request& request, const QList<QByteArray>& signedHeaders,
                                  const QByteArray& amzDate, const QByteArray& secretAccessKey) const
{
    const QByteArray toSign = stringToSign(amzDate, scope(amzDate), canonicalRequest(request, signedHeaders));
    // The day comes from the same amzDate as the scope, so the key and the string to sign cannot
    // name different days.
    QByteArray key = signingKey(secretAccessKey, amzDate.left(8), m_region, m_service);
    const QByteArray result = hmacSha256(key, toSign).toHex();
    wipe(key);
    return result;
}

QByteArray SigV4Signer::authorization(const SigV4Request& request, const QList<QByteArray>& signedHeaders,
                                      const QByteArray& amzDate, const QByteArray& accessKeyId,
                                      const QByteArray& secretAccessKey) const
{
    return kAlgorithm + " Credential=" + accessKeyId + '/' + scope(amzDate)
        + ", SignedHeaders=" + sortedLowerNames(signedHeaders).join(';')
        + ", Signature=" + signature(request, signedHeaders, amzDate, secretAccessKey);
}

QByteArray SigV4Signer::amzDate(const QDateTime& time)
{
    // The conversion must come first, since the quoted Z is only a literal and would otherwise
    // label a local time as UTC.
    return time.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

void SigV4Signer::sign(SigV4Request& request, const QByteArray& accessKeyId, const QByteArray& secretAccessKey,
                       const QDateTime& now, const QList<QByteArray>& signedHeaders,
                       const QByteArray& sessionToken) const
{
    // Taken once, so the header, the scope and the key all rest on the same instant.
    const QByteArray date = amzDate(now);
    request.setHeader("X-Amz-Date", date);
    if (!sessionToken.isEmpty())
        request.setHeader("X-Amz-Security-Token", sessionToken);
    // When a request is signed again, its old Authorization header would otherwise be among the
    // names collected below, and the signature would cover a value that is then replaced.
    request.headers.removeIf([](const auto& h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });

    QList<QByteArray> names;
    if (signedHeaders.isEmpty()) {
        for (const auto& header : request.headers)
            names.append(header.first);
    } else {
        // Names the request does not carry are left out, as they would be signed with an empty
        // value.
        for (const QByteArray& name : signedHeaders)
            if (!request.headerValues(name).isEmpty())
                names.append(name);
        // These are signed even if the caller did not list them; a name listed twice is folded
        // later by sortedLowerNames().
        names.append("x-amz-date");
        if (!sessionToken.isEmpty())
            names.append("x-amz-security-token");
    }
    request.setHeader("Authorization", authorization(request, names, date, accessKeyId, secretAccessKey));
}

std::optional<SigV4Authorization> SigV4Signer::parseAuthorization(const QByteArray& header)
{
    const QByteArray trimmed = header.trimmed();
    if (!trimmed.startsWith(kAlgorithm + ' '))
        return std::nullopt;
    SigV4Authorization auth;
    bool haveCredential = false, haveHeaders = false, haveSignature = false;
    // Fields may come in any order and unknown ones are passed over, but a field without "="
    // rejects the whole header.
    for (const QByteArray& rawField : trimmed.mid(kAlgorithm.size() + 1).split(',')) {
        const QByteArray field = rawField.trimmed();
        const qsizetype eq = field.indexOf('=');
        if (eq < 0)
            return std::nullopt;
        const QByteArray name = field.left(eq);
        const QByteArray value = field.mid(eq + 1);
        if (name == "Credential") {
            const QList<QByteArray> parts = value.split('/');
            // Exactly five parts are required: key ID, day, region, service and the terminator.
            if (parts.size() != 5 || parts[4] != "aws4_request" || parts[0].isEmpty())
                return std::nullopt;
            auth.accessKeyId = parts[0];
            auth.date = parts[1];
            auth.region = parts[2];
            auth.service = parts[3];
            haveCredential = true;
        } else if (name == "SignedHeaders") {
            auth.signedHeaders = value.split(';');
            // An empty value counts as a missing field.
            haveHeaders = !value.isEmpty();
        } else if (name == "Signature") {
            auth.signature = value;
            haveSignature = !value.isEmpty();
        }
    }
    if (!haveCredential || !haveHeaders || !haveSignature)
        return std::nullopt;
    return auth;
}

bool SigV4Signer::verify(const SigV4Request& request, const QByteArray& accessKeyId,
                         const QByteArray& secretAccessKey) const
{
    const QList<QByteArray> authHeaders = request.headerValues("Authorization");
    const QList<QByteArray> dates = request.headerValues("X-Amz-Date");
    // Exactly one of each is required; with two, it would be unclear which one the signature
    // belongs to.
    if (authHeaders.size() != 1 || dates.size() != 1)
        return false;
    const std::optional<SigV4Authorization> auth = parseAuthorization(authHeaders.first());
    if (!auth)
        return false;
    const QByteArray amzDate = dates.first().trimmed();
    // The list must contain "host" in lower case, so that the signature covers the host the
    // request was addressed to.
    if (auth->accessKeyId != accessKeyId || auth->region != m_region || auth->service != m_service
        || auth->date != amzDate.left(8) || !auth->signedHeaders.contains("host"))
        return false;
    // Recomputed over the names the header lists, because only the sender knows which headers it
    // signed.
    const QByteArray expected = signature(request, auth->signedHeaders, amzDate, secretAccessKey);
    // The sizes must match first, since the comparison reads that many bytes from both. The
    // expected value is lower-case hex, so an upper-case signature does not match.
    return expected.size() == auth->signature.size()
        && CRYPTO_memcmp(expected.constData(), auth->signature.constData(), size_t(expected.size())) == 0;
}

QByteArray SigV4Signer::hostHeader(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // A colon in a host occurs only in an IPv6 address, which QUrl returns without its brackets.
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == "https" ? 443 : 80;
    // A port of -1 means the URL names none. An https URL with 443 gives just the host, one with
    // 8443 gives "host:8443".
    if (url.port() != -1 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}
