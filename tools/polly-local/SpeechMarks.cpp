/*
 * Turns a script's nodes and the moments an engine gave them into speech-mark lines. One pass over
 * the nodes writes the lines; at the first word of a sentence it looks ahead to collect the whole
 * sentence, so that line comes before the word's own. The two lists run in parallel: nodeTimes
 * needs an entry for every node, and the nodes must not change between rendering and this call.
 */
#include "tools/polly-local/SpeechMarks.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The value is serialised inside a one-key object, as in {"v":"Hi"}; dropping the first five
// characters and the closing brace leaves "Hi" with JSON's quoting and escapes.
QByteArray markLine(qint64 time, const char* type, qsizetype start, qsizetype end, const QString& value)
{
    // Key order as the service writes it; QJsonObject would sort the keys.
    const QByteArray quotedValue = QJsonDocument(QJsonObject{{"v", value}}).toJson(QJsonDocument::Compact).mid(5).chopped(1);
    return "{\"time\":" + QByteArray::number(time) + ",\"type\":\"" + type + "\",\"start\":" + QByteArray::number(start)
        + ",\"end\":" + QByteArray::number(end) + ",\"value\":" + quotedValue + "}\n";
}

} // namespace

QByteArray speechMarkLines(const SpeechScript& script, const QList<qint64>& nodeTimes, const QList<QByteArray>& types)
{
    const bool sentences = types.contains("sentence");
    const bool words = types.contains("word");
    const bool marks = types.contains("ssml");
    const QList<ScriptNode>& nodes = script.nodes();
    QByteArray out;
    int currentSentence = -1;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const ScriptNode& node = nodes[i];
        if (node.kind == ScriptNode::Word) {
            if (sentences && node.sentence != currentSentence) {
                // The sentence runs to its last word, so closing punctuation falls outside both
                // the text and the byte range: "Hi you. Bye" gives "Hi you", bytes 0 to 6.
                qsizetype last = i;
                QString text;
                for (qsizetype j = i; j < nodes.size(); ++j) {
                    if (nodes[j].kind == ScriptNode::Word) {
                        if (nodes[j].sentence != node.sentence)
                            break;
                        last = j;
                    }
                }
                for (qsizetype j = i; j <= last; ++j) {
                    if (nodes[j].kind == ScriptNode::Word || nodes[j].kind == ScriptNode::Gap)
                        text += nodes[j].text;
                }
                out += markLine(nodeTimes[i], "sentence", node.byteStart, nodes[last].byteEnd, text);
            }
            currentSentence = node.sentence;
            if (words)
                out += markLine(nodeTimes[i], "word", node.byteStart, node.byteEnd, node.text);
        } else if (node.kind == ScriptNode::Mark && marks) {
            out += markLine(nodeTimes[i], "ssml", node.byteStart, node.byteEnd, node.text);
        }
    }
    return out;
}
