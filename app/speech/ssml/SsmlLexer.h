#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <utility>

// One piece of markup text as XML reads it.
struct SsmlToken {
    enum Kind {
        Text,       // character data, up to the next "<" or "&" that starts markup
        Reference,  // "&amp;", "&#233;", "&#xE9;": one character
        StartTag,   // "<prosody rate='fast'>"
        EndTag,     // "</prosody>"
        EmptyTag,   // "<break time="1s"/>"
        Comment,    // "<!-- … -->"
        Other,      // "<?…?>" or "<!…>": declarations, never spoken
    };
    Kind kind = Text;
    qsizetype at = 0;
    qsizetype length = 0;
    QStringView name;                                          // tags: the element's qualified name
    QVarLengthArray<std::pair<QStringView, QStringView>, 4> attributes; // StartTag, EmptyTag: raw values

    QStringView text(QStringView source) const { return source.mid(at, length); }
};

// Cuts markup text into tokens, in order, covering every character. A tag counts only when
// XML would read it: a name (one prefix with a colon allowed), attributes each named once,
// separated by white space, their values in single or double quotes and holding no "<". A
// comment holds no "--". A "<" or "&" that starts nothing of the kind is one character of
// text, so prose such as "x < 3" or "R&D" stays text. Names are not checked against any
// vocabulary here: that is SsmlRules' part.
class SsmlLexer {
public:
    explicit SsmlLexer(QStringView text) : m_text(text) {}

    // The next token; false at the end.
    bool next(SsmlToken& token);

    // The length of the reference that starts at `at` (which holds "&"); 0 when none does.
    // Only XML's five named entities count (the service reads no document type), and
    // character references to characters XML can carry; a hexadecimal one is "&#x", in
    // lower case.
    static qsizetype referenceLength(QStringView text, qsizetype at);
    // An attribute value or text with its references replaced by their characters.
    static QString decoded(QStringView raw);
    // The characters XML 1.0 admits in a document.
    static bool isXmlChar(char32_t c);

private:
    bool readTag(SsmlToken& token);
    bool readComment(SsmlToken& token);
    bool readOther(SsmlToken& token);

    QStringView m_text;
    qsizetype m_at = 0;
};
