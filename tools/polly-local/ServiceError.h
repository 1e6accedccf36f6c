#pragma once

#include <QByteArray>
#include <QString>

// An error answer as the service sends it: status, error code (in the x-amzn-ErrorType
// header) and the message of the JSON body. `detail` goes only to the log.
struct ServiceError {
    int status = 0;
    QByteArray code;
    QString message;
    QString detail;

    bool isSet() const { return status != 0; }
};
