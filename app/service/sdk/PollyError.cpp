/*
 * Turns an error response into a PollyError and settles whether it may be retried. fromResponse
 * takes the raw code from the header or the JSON body and cuts it with trimErrorCode. Only then
 * does it ask isThrottlingCode, because the set there holds bare names.
 */
#include "app/service/sdk/PollyError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

PollyError PollyError::fromResponse(int httpStatus, const QList<QPair<QByteArray, QByteArray>>& headers,
                                    const QByteArray& body)
{
    PollyError error;
    error.kind = Kind::Service;
    error.httpStatus = httpStatus;

    QString rawCode;
    for (const auto& header : headers) {
        if (header.first.compare("x-amzn-ErrorType", Qt::CaseInsensitive) == 0) {
            rawCode = QString::fromUtf8(header.second.trimmed());
            break;
        }
    }
    // A body that is not a JSON object reads as an empty one: the message stays empty, and the
    // status still counts for the retry.
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    if (rawCode.isEmpty())
        rawCode = json.value("__type").toString(json.value("code").toString());
    error.code = trimErrorCode(rawCode);
    error.message = json.value("message").toString(json.value("Message").toString());

    // Either the status or the code is enough: a 400 with "ThrottlingException" is retryable, a
    // 400 with another code is not.
    error.retryable = httpStatus == 500 || httpStatus == 502 || httpStatus == 503 || httpStatus == 504
        || httpStatus == 429 || isThrottlingCode(error.code);
    return error;
}

QString PollyError::trimErrorCode(const QString& raw)
{
    // "ns#SlowDown:x" becomes "ns#SlowDown" here, then "SlowDown".
    QString code = raw.section(':', 0, 0);
    if (code.contains('#'))
        code = code.section('#', -1);
    return code.trimmed();
}

bool PollyError::isThrottlingCode(const QString& code)
{
    // The throttling codes of the AWS SDKs' standard retry mode.
    static const QSet<QString> codes = {
        "Throttling", "ThrottlingException", "ThrottledException", "RequestThrottledException",
        "TooManyRequestsException", "ProvisionedThroughputExceededException", "TransactionInProgressException",
        "RequestLimitExceeded", "BandwidthLimitExceeded", "LimitExceededException", "RequestThrottled",
        "SlowDown", "PriorRequestNotComplete", "EC2ThrottledException",
    };
    return codes.contains(code);
}
