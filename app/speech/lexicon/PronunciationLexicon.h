#pragma once

#include "app/speech/lexicon/LexiconEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// A script's pronunciation lexicon: an ordered list of entries in one phonetic alphabet and
// one language, kept in the document file and sent to the service as PLS 1.0 documents
// (W3C Pronunciation Lexicon Specification). The service applies the first lexeme that
// matches a written form, so entry order matters everywhere.
class PronunciationLexicon {
public:
    static inline const QString ipa = QStringLiteral("ipa");
    static inline const QString xSampa = QStringLiteral("x-sampa");
    static inline const QString plsNamespace = QStringLiteral("http://www.w3.org/2005/01/pronunciation-lexicon");

    // The service's limits: characters of one lexicon document, of one alias or phoneme, and
    // lexicons named in one request.
    static constexpr int maxServiceCharacters = 4000;
    static constexpr int maxPronunciationLength = 100;
    static constexpr int maxLexiconsPerRequest = 5;
    // The most PLS bytes fromPls reads: far above what the service takes, small enough that
    // a hostile file costs little.
    static constexpr qsizetype maxPlsSize = qsizetype(1) << 20;

    // "ipa" or "x-sampa".
    const QString& alphabet() const { return m_alphabet; }
    void setAlphabet(const QString& alphabet) { m_alphabet = alphabet; }
    // BCP-47 ("en-US"); empty means the language of the document's voice.
    const QString& language() const { return m_language; }
    void setLanguage(const QString& language) { m_language = language; }
    const QList<LexiconEntry>& entries() const { return m_entries; }
    void setEntries(const QList<LexiconEntry>& entries) { m_entries = entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // A PLS 1.0 document (UTF-8) of all entries in `language`. An empty language leaves out
    // xml:lang: the document file keeps the lexicon that way when it follows the voice; the
    // service needs a language, so callers pass the voice's there.
    QByteArray toPls(const QString& language) const;
    // The lexicon in a PLS 1.0 document: its alphabet, language (empty when the document has
    // no xml:lang) and lexemes in order, one entry per grapheme. Null, with a message a writer
    // understands in `error`, when the bytes are not such a document.
    static std::optional<PronunciationLexicon> fromPls(const QByteArray& pls, QString* error = nullptr);

    // The entries as consecutive PLS documents in `language`, in entry order, each at most
    // `maxCharacters` characters long (counted as UTF-16 units of the whole document, never
    // fewer than the service counts). An empty lexicon gives an empty list. Null, with the
    // entry named in `error`, when one entry alone does not fit.
    std::optional<QList<QByteArray>> split(const QString& language, int maxCharacters = maxServiceCharacters,
                                           QString* error = nullptr) const;

    // The service's name for a PLS document: "vcl" and 17 hexadecimal digits of its SHA-256,
    // so the same content always has the same name and the app's lexicons are known by it.
    static QString serviceName(const QByteArray& pls);
    // Whether the service's lexicon name is one serviceName makes.
    static bool isOwnName(const QString& name);

    // What the service would refuse or get wrong in the entry, in plain words; empty when
    // nothing. Phoneme characters are checked against this lexicon's alphabet.
    QStringList problems(const LexiconEntry& entry) const;

    // The number of characters of a PLS document as split counts them.
    static int characterCount(const QByteArray& pls);

    friend bool operator==(const PronunciationLexicon& a, const PronunciationLexicon& b)
    {
        return a.m_alphabet == b.m_alphabet && a.m_language == b.m_language && a.m_entries == b.m_entries;
    }
    friend bool operator!=(const PronunciationLexicon& a, const PronunciationLexicon& b) { return !(a == b); }

private:
    static QByteArray plsDocument(const QString& alphabet, const QString& language,
                                  const QList<LexiconEntry>& entries);

    QString m_alphabet = ipa;
    QString m_language;
    QList<LexiconEntry> m_entries;
};
