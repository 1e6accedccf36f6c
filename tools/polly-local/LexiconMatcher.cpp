/*
 * Walks a script's nodes and gives each word that starts a lexicon match the pronunciation of its
 * lexeme. apply() picks the lexicons of the language, bestIn() tries every written form of a
 * lexicon at one word, and matchEnd() compares a form with the nodes.
 */
#include "tools/polly-local/LexiconMatcher.h"

#include <QRegularExpression>

namespace {

// The lexeme points into the caller's lexicon, so a Match must not outlive it; null means that
// nothing matched.
struct Match {
    qsizetype last = -1; // the node of the last word matched
    const PlsLexicon::Lexeme* lexeme = nullptr;
};

bool isBlank(const QString& gap)
{
    return !gap.isEmpty() && gap.trimmed().isEmpty();
}

// Where the written form ends when it matches the words from node `at`, or -1.
qsizetype matchEnd(const QList<ScriptNode>& nodes, qsizetype at, const QStringList& words)
{
    // Words sit two nodes apart with a gap between them: "New York" from node 4 needs words at 4
    // and 6 and a blank gap at 5, and gives 6. A tag or a hyphen in between prevents the match.
    qsizetype i = at;
    for (qsizetype w = 0; w < words.size(); ++w) {
        if (w > 0) {
            if (i + 2 >= nodes.size() || nodes[i + 1].kind != ScriptNode::Gap || !isBlank(nodes[i + 1].text))
                return -1;
            i += 2;
        }
        if (nodes[i].kind != ScriptNode::Word || nodes[i].text != words[w])
            return -1;
    }
    return i;
}

Match bestIn(const PlsLexicon& lexicon, const QList<ScriptNode>& nodes, qsizetype at)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    Match best;
    for (const PlsLexicon::Lexeme& lexeme : lexicon.lexemes) {
        for (const QString& grapheme : lexeme.graphemes) {
            const qsizetype end = matchEnd(nodes, at, grapheme.split(space, Qt::SkipEmptyParts));
            // Strictly greater, so the first of equally long forms is kept, and a failed match
            // (-1) never replaces the initial -1.
            if (end > best.last)
                best = Match{end, &lexeme};
        }
    }
    return best;
}

bool keepsItsOwnPronunciation(const QString& element)
{
    return element == QLatin1String("phoneme") || element == QLatin1String("sub");
}

} // namespace

void LexiconMatcher::apply(SpeechScript& script, const QList<PlsLexicon>& lexicons, const QByteArray& language)
{
    QList<const PlsLexicon*> spoken;
    for (const PlsLexicon& lexicon : lexicons) {
        if (lexicon.language.toUtf8() == language)
            spoken.append(&lexicon);
    }
    if (spoken.isEmpty())
        return;
    int ownPronunciation = 0; // depth of <phoneme>/<sub> elements around the node
    // Size and node are fetched again on each turn, because pronounce() works on the same script
    // during the walk.
    for (qsizetype i = 0; i < script.nodes().size(); ++i) {
        const ScriptNode& node = script.nodes()[i];
        if (node.kind == ScriptNode::Open && keepsItsOwnPronunciation(node.text))
            ++ownPronunciation;
        else if (node.kind == ScriptNode::Close && keepsItsOwnPronunciation(node.text))
            --ownPronunciation;
        if (node.kind != ScriptNode::Word || ownPronunciation > 0)
            continue;
        for (const PlsLexicon* lexicon : spoken) {
            const Match match = bestIn(*lexicon, script.nodes(), i);
            if (match.lexeme) {
                script.pronounce(i, match.last, match.lexeme->alias, match.lexeme->phoneme,
                                 match.lexeme->phonemeAlphabet);
                break;
            }
        }
    }
}
