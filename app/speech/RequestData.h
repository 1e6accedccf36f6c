#pragma once

#include "app/speech/PollyCode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// One synthesis request of a build: the SSML text and the voice that speaks it. Made on
// the main thread and read-only once the build's worker threads have it.
struct RequestData {
    qint32 engine = 0;       // 1 standard, 2 neural
    qint32 voiceId = 0;      // voice code (VoiceTable::lookupPollyVoiceId gives the service's name)
    PollyCode::OutputFormat outputFormat = PollyCode::FormatPcm; // each worker run asks for its own format
    QString style;           // never set
    qint32 languageCode = 0; // the voice's language
    QString text;            // the SSML
    std::optional<QString> breathKey; // "m40" and the like for a breath request
    std::optional<QByteArray> breathAudio; // the recording that stands in for this request's answers
    bool breath = false;     // made for a breath marker
    int textStart = -1;      // where the request's first character is in the editor text
    QStringList lexiconNames; // the service's lexicons the request is spoken with, in order
    QByteArray pronunciations; // digest of the lexicon entries that bear on the text; empty when none
};
