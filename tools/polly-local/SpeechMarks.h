#pragma once

#include "tools/polly-local/SpeechScript.h"

#include <QByteArray>
#include <QList>

// The speech-mark stream of a rendered script: one JSON object per line, in text order,
// for the requested types ("sentence", "word", "ssml"; "viseme" gives no lines here).
QByteArray speechMarkLines(const SpeechScript& script, const QList<qint64>& nodeTimes,
                           const QList<QByteArray>& types);
