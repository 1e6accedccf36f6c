#pragma once

#include "app/speech/lexicon/PronunciationLexicon.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <optional>

// Reads a PLS 1.0 document into a lexicon. It takes what the W3C specification allows and a
// lexicon here can hold: several graphemes in a lexeme become one entry each, a lexeme with
// several pronunciations keeps its preferred one (prefer="true"), else its first; metadata,
// comments and examples are passed over. A phoneme in another alphabet than the lexicon's,
// an alphabet the service does not take, a document type declaration and anything outside
// the PLS vocabulary are refused with a message a writer understands.
class PlsReader {
public:
    explicit PlsReader(const QByteArray& pls) : m_xml(pls), m_size(pls.size()) {}

    std::optional<PronunciationLexicon> read(QString* error);

private:
    bool readLexicon();
    bool readLexeme();
    bool readPronunciation(QString* text, bool* preferred, bool* isPhoneme);
    bool skipElement();
    bool isPls() const;
    bool fail(const QString& message);
    // Fails with the reader's own error.
    bool failXml();

    QXmlStreamReader m_xml;
    qsizetype m_size;
    PronunciationLexicon m_lexicon;
    QList<LexiconEntry> m_entries;
    QString m_error;
};
