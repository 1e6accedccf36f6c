#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What the service tells of a stored pronunciation lexicon.
struct LexiconAttributes {
    QString alphabet;     // "ipa" or "x-sampa"
    QString languageCode; // e.g. "en-US"
    QDateTime lastModified;
    int lexemesCount = 0;
    QString lexiconArn;
    int size = 0; // characters
};

// One lexicon of a ListLexicons page.
struct LexiconDescription {
    QString name;
    LexiconAttributes attributes;
};

// A GetLexicon answer: the lexicon's PLS content and its attributes.
struct GetLexiconResult {
    QString name;
    QString content;
    LexiconAttributes attributes;

    // Nullopt when the body is not the service's answer.
    static std::optional<GetLexiconResult> fromJson(const QByteArray& body);
};

// One page of ListLexicons; nextToken is empty on the last page.
struct ListLexiconsResult {
    QList<LexiconDescription> lexicons;
    QString nextToken;

    static std::optional<ListLexiconsResult> fromJson(const QByteArray& body);
};

// PutLexicon and DeleteLexicon answer nothing but their success.
struct LexiconChangeResult {};
