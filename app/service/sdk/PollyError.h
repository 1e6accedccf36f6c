#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Why a call failed. Service errors carry the HTTP status and the service's error code
// and message; the other kinds never reached a response.
struct PollyError {
    enum class Kind {
        Service,       // the service answered with an error status
        Network,       // no complete response: refused, reset, timed out, TLS failure
        Aborted,       // request processing was switched off, or the call was cancelled
        Configuration, // the request could not be made (bad region or endpoint)
    };

    Kind kind = Kind::Service;
    int httpStatus = 0;
    QString code;    // e.g. "ThrottlingException"; for other kinds a short name of ours
    QString message;
    bool retryable = false;

    // Reads the error of a non-2xx response as the AWS SDKs do: the code from the
    // x-amzn-ErrorType header, else the body's "__type" (or "code"), cut at ':' and after
    // '#'; the message from the body's "message" or "Message".
    static PollyError fromResponse(int httpStatus, const QList<QPair<QByteArray, QByteArray>>& headers,
                                   const QByteArray& body);
    // Bare error code from "Code:namespace" or "namespace#Code".
    static QString trimErrorCode(const QString& raw);
    // Error codes the service uses for throttling; retried even when the status is 400.
    static bool isThrottlingCode(const QString& code);
};
