#pragma once

#include "tools/polly-local/ServiceError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A pronunciation lexicon as the service reads a PutLexicon's content: W3C PLS 1.0, one
// alphabet (ipa or x-sampa) and one language of the service, each lexeme one or more written
// forms with an alias or a phoneme string.
struct PlsLexicon {
    struct Lexeme {
        QStringList graphemes;
        QString alias;           // empty when the lexeme gives a phoneme
        QString phoneme;
        QString phonemeAlphabet; // the phoneme's own alphabet, else the lexicon's
    };

    QString alphabet;
    QString language;
    QList<Lexeme> lexemes;
    qsizetype size = 0; // characters of the content

    // The lexicon, or nullopt with `error` set to the service's refusal.
    static std::optional<PlsLexicon> parse(const QString& content, ServiceError& error);

    static constexpr qsizetype maxCharacters = 4000;
    static constexpr qsizetype maxLexemeLength = 100;
    static constexpr const char* namespaceUri = "http://www.w3.org/2005/01/pronunciation-lexicon";
};
