/*
 * Answers AssumeRole calls by issuing temporary keys from a shared registry. A POST passes through
 * signature check, form decoding and field validation in that order, and the first failure answers
 * with an XML error and issues nothing. A call that passes is recorded as the last call, then gets
 * its key. A second route returns that record as JSON; a mutex guards it because the server may
 * run handlers on several threads.
 */
#include "tools/polly-local/StsService.h"

#include "tools/polly-local/PollyLocalServer.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>
#include <cstdio>

namespace {

QString xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// The placeholders are filled by a single arg call, so text such as %3 in a message is not itself
// taken for a placeholder. The message is escaped because it may quote fields from the request;
// the code is inserted as given.
void answerError(httplib::Response& response, int status, const QByteArray& code, const QString& message)
{
    const QString body = QStringLiteral("<ErrorResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\"><Error>"
                                        "<Type>Sender</Type><Code>%1</Code><Message>%2</Message></Error>"
                                        "<RequestId>%3</RequestId></ErrorResponse>")
                             .arg(QString::fromLatin1(code), xmlEscaped(message),
                                  QUuid::createUuid().toString(QUuid::WithoutBraces));
    response.status = status;
    response.set_content(body.toStdString(), "text/xml");
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + " AssumeRole -> "
        + QByteArray::number(status) + ' ' + code + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

} // namespace

// Members are initialised in declaration order, so m_keys has to be declared before
// m_authenticator; otherwise it would copy a pointer already moved from.
StsService::StsService(std::shared_ptr<KeyRegistry> keys, Options options)
    : m_keys(keys)
    , m_authenticator(std::move(keys))
    , m_options(std::move(options))
{
}

void StsService::install(httplib::Server& server)
{
    server.Post("/", [this](const httplib::Request& q, httplib::Response& r) { assumeRole(q, r); });
    server.Get("/_control/assume-role", [this](const httplib::Request& q, httplib::Response& r) {
        if (PollyLocalServer::fromLoopback(q, r))
            r.set_content(QJsonDocument(lastCall()).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    });
}

QJsonObject StsService::lastCall() const
{
    std::lock_guard lock(m_mutex);
    return m_lastCall;
}

void StsService::assumeRole(const httplib::Request& request, httplib::Response& response)
{
    // The service name is part of what a request signs, so one signed for polly fails here. This
    // runs before any form field is read.
    const ServiceError denied = m_authenticator.check(PollyLocalServer::signedView(request), QDateTime::currentDateTimeUtc(), "sts");
    if (denied.isSet())
        return answerError(response, denied.status, denied.code, denied.message);
    // The form's '+' is a space; QUrlQuery alone would keep it.
    const QUrlQuery form(QString::fromUtf8(QByteArray::fromStdString(request.body).replace('+', "%20")));
    // A plus sent as %2B is decoded only here, after the replacement, so a+b%2Bc reads as "a b+c".
    const auto field = [&form](const char* name) { return form.queryItemValue(name, QUrl::FullyDecoded); };
    if (field("Action") != "AssumeRole" || field("Version") != "2011-06-15")
        return answerError(response, 400, "InvalidAction", QStringLiteral("Could not find operation %1 for version %2")
                                                                .arg(field("Action"), field("Version")));
    // The part after aws lets names such as aws-cn through, and a role name may carry a path with
    // slashes.
    static const QRegularExpression roleArn("^arn:aws[\\w-]*:iam::\\d{12}:role/[\\w+=,.@/-]{1,512}$");
    static const QRegularExpression sessionName("^[\\w+=,.@-]{2,64}$");
    static const QRegularExpression externalId("^[\\w+=,.@:/-]{2,1224}$");
    // A missing field reads as an empty string, which the pattern refuses, so the role and the
    // session name are both required.
    if (!roleArn.match(field("RoleArn")).hasMatch())
        return answerError(response, 400, "ValidationError", QStringLiteral("RoleArn is not a role ARN"));
    if (!sessionName.match(field("RoleSessionName")).hasMatch())
        return answerError(response, 400, "ValidationError",
                           QStringLiteral("RoleSessionName must be 2 to 64 of [\\w+=,.@-]"));
    qint64 duration = 3600;
    if (form.hasQueryItem("DurationSeconds")) {
        bool ok = false;
        duration = field("DurationSeconds").toLongLong(&ok);
        if (!ok || duration < 900 || duration > 43200)
            return answerError(response, 400, "ValidationError",
                               QStringLiteral("DurationSeconds must be between 900 and 43200"));
    }
    if (form.hasQueryItem("ExternalId") && !externalId.match(field("ExternalId")).hasMatch())
        return answerError(response, 400, "ValidationError", QStringLiteral("ExternalId is not valid"));
    // An empty requiredExternalId turns this check off. A badly formed ID has already been
    // answered with 400; a missing or different one gets 403.
    if (!m_options.requiredExternalId.isEmpty() && field("ExternalId").toUtf8() != m_options.requiredExternalId)
        return answerError(response, 403, "AccessDenied",
                           QStringLiteral("User is not authorized to perform: sts:AssumeRole on resource: %1")
                               .arg(field("RoleArn")));
    {
        // The inner scope frees the mutex before the key is issued. The record holds the duration
        // asked for, not the capped one.
        std::lock_guard lock(m_mutex);
        m_lastCall = QJsonObject{{"RoleArn", field("RoleArn")},
                                 {"RoleSessionName", field("RoleSessionName")},
                                 {"DurationSeconds", duration},
                                 {"ExternalId", field("ExternalId")},
                                 {"AccessKeyId", QString::fromLatin1(RequestAuthenticator::accessKeyIdOf(PollyLocalServer::signedView(request)))}};
    }
    // The cap applies after validation and without an error, so it may go below 900: a request for
    // 3600 with a maximum of 60 gets 60, while a maximum of 0 leaves 3600.
    const qint64 lifetime = m_options.maxLifetimeSeconds > 0 ? qMin(duration, m_options.maxLifetimeSeconds) : duration;
    const KeyRegistry::Key key = m_keys->issue(lifetime);
    const QString body =
        QStringLiteral("<AssumeRoleResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\"><AssumeRoleResult>"
                       "<Credentials><AccessKeyId>%1</AccessKeyId><SecretAccessKey>%2</SecretAccessKey>"
                       "<SessionToken>%3</SessionToken><Expiration>%4</Expiration></Credentials>"
                       "<AssumedRoleUser><AssumedRoleId>AROA%5:%6</AssumedRoleId><Arn>%7</Arn></AssumedRoleUser>"
                       "</AssumeRoleResult><ResponseMetadata><RequestId>%8</RequestId></ResponseMetadata>"
                       "</AssumeRoleResponse>")
            .arg(QString::fromLatin1(key.accessKeyId), QString::fromLatin1(key.secretAccessKey),
                 QString::fromLatin1(key.sessionToken), key.expiration.toString(Qt::ISODate), QStringLiteral("LOCAL"),
                 xmlEscaped(field("RoleSessionName")), xmlEscaped(field("RoleArn")),
                 QUuid::createUuid().toString(QUuid::WithoutBraces));
    response.status = 200;
    response.set_content(body.toStdString(), "text/xml");
    // The log names the key ID only, not the secret or the session token.
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8()
        + " AssumeRole -> 200 OK " + key.accessKeyId + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}
