#pragma once

#include "app/service/sdk/PollyTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The fields of one SynthesizeSpeech call. Codes are the service enumerations of
// PollyTypes.h; a field left at 0 (or empty) is not sent.
struct SynthesizeSpeechRequest {
    int engine = 0;       // PollyEngine
    int languageCode = 0;
    QStringList lexiconNames; // applied in this order; not sent when empty
    int voiceId = 0;
    PollyOutputFormat outputFormat = PollyOutputFormat::NotSet;
    int textType = 0;     // PollyTextType
    QString sampleRate;   // e.g. "16000"
    QList<int> speechMarkTypes; // PollySpeechMarkType, in the order given
    QString text;

    // The JSON body. Non-ASCII text is written as \u escapes (surrogate pairs included),
    // as the AWS clients write it; keys in alphabetical order, no white space.
    QByteArray toJson() const;

    // A JSON string literal with everything outside printable ASCII escaped.
    static QByteArray jsonString(const QString& text);
};

// What a successful call returns.
struct SynthesizeSpeechResult {
    QByteArray audioStream;   // PCM, encoded audio or speech-mark lines
    QByteArray contentType;   // e.g. "audio/pcm"
    int requestCharacters = 0; // billed characters, from x-amzn-RequestCharacters
};
