#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One piece of a submitted text, in text order. Byte positions are UTF-8 offsets into the
// text exactly as submitted (tags included), which is what speech marks report.
struct ScriptNode {
    enum Kind {
        Word,   // spoken word: text decoded, without the punctuation around it
        Gap,    // what lies between words: white space and punctuation (decoded)
        Open,   // element start: text is the qualified name
        Close,  // element end
        Mark,   // <mark name=…/>: text is the name
        Break,  // silence of `milliseconds`
        Breath, // amazon:breath of `milliseconds`, volume token in `text`
    };
    Kind kind = Word;
    QString text;
    QList<QPair<QString, QString>> attributes; // Open only, in document order
    qsizetype byteStart = 0;
    qsizetype byteEnd = 0;
    int milliseconds = 0;
    int sentence = -1; // Word only: which sentence the word belongs to (0, 1, …)
    // Word only, from a pronunciation lexicon: what is said instead of the written word,
    // either an alias or a phoneme string in the alphabet named ("ipa" or "x-sampa").
    QString alias;
    QString phoneme;
    QString phonemeAlphabet;

    QString attribute(const QString& name) const;
};

// A submitted text (plain or SSML) read into the pieces the engines speak.
class SpeechScript {
public:
    // Plain text: every character is text. Never fails.
    static SpeechScript fromText(const QByteArray& utf8);
    // SSML as the service takes it: well-formed XML, a <speak> root and only the
    // elements the service knows. On failure returns false and says why in `error`.
    static bool fromSsml(const QByteArray& utf8, SpeechScript& script, QString& error);

    const QList<ScriptNode>& nodes() const { return m_nodes; }
    // Characters of spoken text (outside tags), counted as Unicode code points.
    qsizetype billedCharacters() const { return m_billed; }
    int sentenceCount() const { return m_sentences; }

    // Says the words from node `first` to node `last` (gaps between included) as one word
    // with the lexicon's alias, or its phoneme string, in their place.
    void pronounce(qsizetype first, qsizetype last, const QString& alias, const QString& phoneme,
                   const QString& phonemeAlphabet);

    // Breath length for an amazon:breath duration token; break length for a strength.
    static int breathMilliseconds(const QString& durationToken);
    static int strengthMilliseconds(const QString& strength);
    static constexpr int longestBreakMs = 10000;

private:
    void addText(const QByteArray& utf8, qsizetype from, qsizetype to, bool decodeEntities);
    void addNode(ScriptNode node);
    void endSentence() { m_sentenceOpen = false; }

    QList<ScriptNode> m_nodes;
    qsizetype m_billed = 0;
    int m_sentences = 0;
    bool m_sentenceOpen = false;
};
