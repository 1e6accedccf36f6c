#pragma once

#include "app/service/sdk/PollyTypes.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// Told when a synthesis run has ended, on the main thread. `data` holds one block per
// request in request order (empty after a failure); `dataType` is the run's output
// format (Pcm or Json); `texts` the request texts whose blocks were collected; `build`
// the number of the build the run belongs to, so a late run of an earlier build can be
// told apart from the current one.
class AWSDataTransferProtocol {
public:
    virtual ~AWSDataTransferProtocol() = default;
    virtual void awsDataComplete(const QList<QByteArray>& data, PollyOutputFormat dataType, const QStringList& texts,
                                 quint64 build) = 0;
};
