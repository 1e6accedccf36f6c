/*
 * Reads plain text or SSML into one flat list of nodes, each tied to the bytes it came from. Text
 * is first cut into code points with their source ranges, then into words and gaps, and addNode
 * numbers the sentences as nodes arrive. SSML is read twice: an XML parser checks that it is
 * well-formed, then a scan by hand walks the raw bytes, which keeps offsets into the submitted
 * text. The scan relies on that check for matching tags and keeps only a stack of open elements.
 */
#include "tools/polly-local/SpeechScript.h"

#include "app/speech/ssml/SsmlRules.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>

namespace {

// One character of text with where it came from in the submitted bytes.
struct TextUnit {
    char32_t code;
    qsizetype rawStart;
    qsizetype rawEnd;
};

// A continuation byte or an invalid lead byte counts as length 1, so the scan in textUnits moves
// forward on bad input too.
int utf8Length(uchar lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 1;
}

char32_t decodeUtf8(const QByteArray& bytes, qsizetype at, int length)
{
    const QString s = QString::fromUtf8(bytes.constData() + at, length);
    const QList<uint> codes = s.toUcs4();
    return codes.isEmpty() ? U'\uFFFD' : char32_t(codes.first());
}

// The character an entity reference starting at `at` ("&…;") stands for, and where it ends.
bool decodeEntity(const QByteArray& bytes, qsizetype at, qsizetype to, char32_t& code, qsizetype& end)
{
    const qsizetype semicolon = bytes.indexOf(';', at);
    // A reference must close inside the range and within 12 bytes of the ampersand; otherwise the
    // ampersand is ordinary text. That keeps a lone & from swallowing text up to a distant
    // semicolon.
    if (semicolon < 0 || semicolon >= to || semicolon - at > 12)
        return false;
    const QByteArray name = bytes.mid(at + 1, semicolon - at - 1);
    static const QHash<QByteArray, char32_t> named = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}};
    bool ok = false;
    if (named.contains(name)) {
        code = named.value(name);
        ok = true;
    } else if (name.startsWith("#x") || name.startsWith("#X")) {
        code = char32_t(name.mid(2).toUInt(&ok, 16));
    } else if (name.startsWith('#')) {
        code = char32_t(name.mid(1).toUInt(&ok, 10));
    }
    end = semicolon + 1;
    return ok;
}

// Each unit is one code point, however it was written: with entities decoded, &amp; becomes one
// unit spanning five bytes, and without decoding the same bytes give five units.
QList<TextUnit> textUnits(const QByteArray& bytes, qsizetype from, qsizetype to, bool decodeEntities)
{
    QList<TextUnit> units;
    qsizetype i = from;
    while (i < to) {
        const uchar c = uchar(bytes.at(i));
        char32_t code = 0;
        qsizetype end = 0;
        if (decodeEntities && c == '&' && decodeEntity(bytes, i, to, code, end)) {
            units.append({code, i, end});
            i = end;
            continue;
        }
        // A sequence cut off at the end of the range is shortened to what is left, so nothing past
        // the range is read.
        const int length = int(qMin<qsizetype>(utf8Length(c), to - i));
        units.append({length == 1 ? char32_t(c) : decodeUtf8(bytes, i, length), i, i + length});
        i += length;
    }
    return units;
}

QString unitText(const QList<TextUnit>& units, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype i = from; i < to; ++i) {
        const char32_t c = units[i].code;
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

// Only gaps are tested, so the point inside 3.5 stays in its word and ends nothing, while a
// terminator anywhere in a gap counts, even before a closing quote.
bool endsSentence(const QString& gap)
{
    static const QString terminators = QStringLiteral(".!?\u3002\uFF01\uFF1F");
    for (QChar c : gap) {
        if (terminators.contains(c))
            return true;
    }
    return false;
}

// A start or end tag as written, with its attributes decoded.
struct Tag {
    QString name;
    QList<QPair<QString, QString>> attributes;
    bool closing = false;
    bool selfClosing = false;
};

QString decodeAttribute(const QByteArray& raw)
{
    const QList<TextUnit> units = textUnits(raw, 0, raw.size(), true);
    return unitText(units, 0, units.size());
}

// Takes what lies between the angle brackets. It reports no errors, since fromSsml has had the XML
// checked before: an attribute without a quoted value just ends the loop, leaving those read so
// far.
Tag parseTag(const QByteArray& inner)
{
    Tag tag;
    QByteArray body = inner.trimmed();
    if (body.startsWith('/')) {
        tag.closing = true;
        tag.name = QString::fromUtf8(body.mid(1).trimmed());
        return tag;
    }
    // The slash has to go before the name is read, or a tag with no space before it, such as p/,
    // would keep it in its name.
    if (body.endsWith('/')) {
        tag.selfClosing = true;
        body.chop(1);
    }
    qsizetype i = 0;
    while (i < body.size() && !QChar::isSpace(uchar(body.at(i))))
        ++i;
    tag.name = QString::fromUtf8(body.left(i));
    while (i < body.size()) {
        while (i < body.size() && QChar::isSpace(uchar(body.at(i))))
            ++i;
        const qsizetype nameStart = i;
        while (i < body.size() && body.at(i) != '=' && !QChar::isSpace(uchar(body.at(i))))
            ++i;
        const QByteArray name = body.mid(nameStart, i - nameStart);
        // Skips the equals sign and white space up to the opening quote, which also decides what
        // closes the value: a double quote may stand inside single quotes.
        while (i < body.size() && body.at(i) != '\'' && body.at(i) != '"')
            ++i;
        if (i >= body.size())
            break;
        const char quote = body.at(i);
        const qsizetype valueEnd = body.indexOf(quote, i + 1);
        if (valueEnd < 0)
            break;
        tag.attributes.append({QString::fromUtf8(name), decodeAttribute(body.mid(i + 1, valueEnd - i - 1))});
        i = valueEnd + 1;
    }
    return tag;
}

// Where the tag that starts at `at` ends ('>' outside quotes), or -1.
qsizetype tagEnd(const QByteArray& bytes, qsizetype at)
{
    // Holds the quote character now open, or 0, so that a > inside an attribute value does not end
    // the tag.
    char quote = 0;
    for (qsizetype i = at + 1; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return -1;
}

// The length of a break's time attribute ("2s", "500ms", "1.5s"); -1 when unreadable.
int breakMilliseconds(const QString& time)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+(?:\\.\\d*)?|\\.\\d+)\\s*(s|ms)\\s*$"));
    const QRegularExpressionMatch m = form.match(time);
    if (!m.hasMatch())
        return -1;
    double ms = m.captured(1).toDouble();
    if (m.captured(2) == QLatin1String("s"))
        ms *= 1000.0;
    // The cap comes before rounding, so a huge number cannot overflow the int: 1.5s gives 1500,
    // 60s gives 10000.
    return int(std::lround(qMin<double>(ms, SpeechScript::longestBreakMs)));
}

QString wellFormednessError(const QByteArray& utf8)
{
    QXmlStreamReader reader(utf8);
    // With namespace processing on, a prefix such as amazon: that the document does not declare
    // would be an error.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return QStringLiteral("document type declarations are not accepted");
    }
    return reader.hasError() ? reader.errorString() : QString();
}

} // namespace

QString ScriptNode::attribute(const QString& name) const
{
    for (const auto& a : attributes) {
        if (a.first == name)
            return a.second;
    }
    return QString();
}

int SpeechScript::breathMilliseconds(const QString& durationToken)
{
    static const QHash<QString, int> lengths = {
        {"x-short", 150}, {"short", 250}, {"medium", 400}, {"long", 550}, {"x-long", 700}};
    return lengths.value(durationToken, 400);
}

int SpeechScript::strengthMilliseconds(const QString& strength)
{
    static const QHash<QString, int> lengths = {{"none", 0},   {"x-weak", 100}, {"weak", 200},
                                                {"medium", 400}, {"strong", 700}, {"x-strong", 1000}};
    return lengths.value(strength, 400);
}

// Sentences open lazily: the first word after an end starts the next one, so several ends in a row
// make no empty sentence. In "Hi. Bye" the words get 0 and 1, and m_sentences ends at 2.
void SpeechScript::addNode(ScriptNode node)
{
    if (node.kind == ScriptNode::Word) {
        if (!m_sentenceOpen) {
            ++m_sentences;
            m_sentenceOpen = true;
        }
        node.sentence = m_sentences - 1;
    } else if (node.kind == ScriptNode::Gap && endsSentence(node.text)) {
        endSentence();
    }
    // Consecutive gaps read as one stretch between words.
    if (node.kind == ScriptNode::Gap && !m_nodes.isEmpty() && m_nodes.last().kind == ScriptNode::Gap
        && m_nodes.last().byteEnd == node.byteStart) {
        // Gaps with markup between them, such as a comment, are not adjacent in bytes and stay
        // separate nodes, so the byte range of a gap does not grow over markup.
        m_nodes.last().text += node.text;
        m_nodes.last().byteEnd = node.byteEnd;
        return;
    }
    m_nodes.append(std::move(node));
}

// Splits text at white space into words; punctuation at either end of a word is not
// part of it (a period ends the sentence, it is not spoken as a word).
void SpeechScript::addText(const QByteArray& utf8, qsizetype from, qsizetype to, bool decodeEntities)
{
    const QList<TextUnit> units = textUnits(utf8, from, to, decodeEntities);
    // White space and punctuation are billed as well, and a decoded entity counts as one
    // character.
    m_billed += units.size();
    // Units [a, b) as one node of the kind; nothing when the span is empty.
    auto span = [&](ScriptNode::Kind kind, qsizetype a, qsizetype b) {
        if (a >= b)
            return;
        ScriptNode node;
        node.kind = kind;
        node.text = unitText(units, a, b);
        node.byteStart = units[a].rawStart;
        node.byteEnd = units[b - 1].rawEnd;
        addNode(std::move(node));
    };
    auto gap = [&](qsizetype a, qsizetype b) { span(ScriptNode::Gap, a, b); };
    qsizetype i = 0;
    while (i < units.size()) {
        qsizetype runStart = i;
        while (i < units.size() && QChar::isSpace(uint(units[i].code)))
            ++i;
        gap(runStart, i);
        runStart = i;
        while (i < units.size() && !QChar::isSpace(uint(units[i].code)))
            ++i;
        // Only the ends are trimmed: (don't). gives a gap for the opening bracket, the word don't
        // and a gap for the last two characters. A run of nothing but punctuation leaves an empty
        // core and so no word.
        qsizetype coreStart = runStart;
        qsizetype coreEnd = i;
        while (coreStart < coreEnd && QChar::isPunct(uint(units[coreStart].code)))
            ++coreStart;
        while (coreEnd > coreStart && QChar::isPunct(uint(units[coreEnd - 1].code)))
            --coreEnd;
        gap(runStart, coreStart);
        span(ScriptNode::Word, coreStart, coreEnd);
        gap(coreEnd, i);
    }
}

// Expects valid indexes with first at or before last. The merged node keeps the first word's start
// and sentence number. Nodes after last move down by last - first, so indexes or times taken
// earlier no longer fit: merging 2 to 4 turns node 5 into node 3.
void SpeechScript::pronounce(qsizetype first, qsizetype last, const QString& alias, const QString& phoneme,
                             const QString& phonemeAlphabet)
{
    ScriptNode& word = m_nodes[first];
    for (qsizetype i = first + 1; i <= last; ++i)
        word.text += m_nodes[i].text;
    word.byteEnd = m_nodes[last].byteEnd;
    word.alias = alias;
    word.phoneme = phoneme;
    word.phonemeAlphabet = phonemeAlphabet;
    m_nodes.remove(first + 1, last - first);
}

SpeechScript SpeechScript::fromText(const QByteArray& utf8)
{
    SpeechScript script;
    script.addText(utf8, 0, utf8.size(), false);
    return script;
}

// The script is reset first and filled as the scan goes, so after a false return it may hold the
// nodes read before the error and is not a usable result.
bool SpeechScript::fromSsml(const QByteArray& utf8, SpeechScript& script, QString& error)
{
    script = SpeechScript();
    error = wellFormednessError(utf8);
    if (!error.isEmpty())
        return false;

    struct OpenElement {
        QString name;
        // Whether an Open node was added. A mark, break or breath written with a separate end tag
        // is stacked too, to pair with that tag, but gets no Close node.
        bool emitted;
    };
    QList<OpenElement> stack;
    bool rootSeen = false;
    qsizetype i = 0;
    const qsizetype n = utf8.size();
    while (i < n) {
        if (utf8.at(i) != '<') {
            qsizetype next = utf8.indexOf('<', i);
            if (next < 0)
                next = n;
            // Text outside the root, which well-formed XML limits to white space, makes no node
            // and is not billed.
            if (!stack.isEmpty())
                script.addText(utf8, i, next, true);
            i = next;
            continue;
        }
        if (utf8.mid(i, 4) == "<!--") {
            const qsizetype end = utf8.indexOf("-->", i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        if (utf8.mid(i, 9) == "<![CDATA[") {
            qsizetype end = utf8.indexOf("]]>", i + 9);
            if (end < 0)
                end = n;
            // CDATA is literal: entities in it stay undecoded and tags in it are text, while
            // offsets still point into the submitted bytes.
            script.addText(utf8, i + 9, end, false);
            i = end + 3;
            continue;
        }
        if (utf8.mid(i, 2) == "<?") {
            const qsizetype end = utf8.indexOf("?>", i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        const qsizetype end = tagEnd(utf8, i);
        if (end < 0) {
            error = QStringLiteral("unterminated tag");
            return false;
        }
        const Tag tag = parseTag(utf8.mid(i + 1, end - i - 1));
        const qsizetype tagStart = i;
        i = end + 1;

        if (tag.closing) {
            if (stack.isEmpty())
                continue;
            const OpenElement open = stack.takeLast();
            if (open.emitted) {
                ScriptNode node;
                node.kind = ScriptNode::Close;
                node.text = open.name;
                node.byteStart = tagStart;
                node.byteEnd = i;
                // The boundary is set at both the start and the end of s and p, so text after a
                // closing s begins a new sentence even without a full stop.
                if (open.name == QLatin1String("s") || open.name == QLatin1String("p"))
                    script.endSentence();
                script.addNode(std::move(node));
            }
            continue;
        }
        if (!SsmlRules::isElement(tag.name)) {
            error = QStringLiteral("unknown element <%1>").arg(tag.name);
            return false;
        }
        if (!rootSeen && tag.name != QLatin1String("speak")) {
            error = QStringLiteral("the root element must be <speak>");
            return false;
        }
        if (rootSeen && tag.name == QLatin1String("speak")) {
            error = QStringLiteral("<speak> inside <speak>");
            return false;
        }
        rootSeen = true;

        ScriptNode node;
        node.byteStart = tagStart;
        node.byteEnd = i;
        node.attributes = tag.attributes;
        bool structural = true;
        if (tag.name == QLatin1String("mark")) {
            node.kind = ScriptNode::Mark;
            node.text = node.attribute(QStringLiteral("name"));
            if (node.text.isEmpty()) {
                error = QStringLiteral("<mark> without a name");
                return false;
            }
            structural = false;
        } else if (tag.name == QLatin1String("break")) {
            node.kind = ScriptNode::Break;
            const QString time = node.attribute(QStringLiteral("time"));
            // A time wins over a strength. With neither, strengthMilliseconds falls back to 400; a
            // time that does not parse comes back as -1 and fails the whole script.
            node.milliseconds = time.isNull()
                ? strengthMilliseconds(node.attribute(QStringLiteral("strength")))
                : breakMilliseconds(time);
            if (node.milliseconds < 0) {
                error = QStringLiteral("unreadable break time \"%1\"").arg(time);
                return false;
            }
            structural = false;
        } else if (tag.name == QLatin1String("amazon:breath")) {
            node.kind = ScriptNode::Breath;
            node.milliseconds = breathMilliseconds(node.attribute(QStringLiteral("duration")));
            node.text = node.attribute(QStringLiteral("volume"));
            structural = false;
        } else {
            node.kind = ScriptNode::Open;
            node.text = tag.name;
            if (tag.name == QLatin1String("s") || tag.name == QLatin1String("p"))
                script.endSentence();
        }
        script.addNode(node);
        if (structural && tag.selfClosing) {
            // An empty element still gets a Close, so Open and Close nodes stay paired. It has no
            // bytes of its own: for a self-closing p at bytes 7 to 11, the Close is 11 to 11.
            ScriptNode close;
            close.kind = ScriptNode::Close;
            close.text = tag.name;
            close.byteStart = close.byteEnd = i;
            script.addNode(std::move(close));
        } else if (!tag.selfClosing) {
            stack.append({tag.name, structural});
        }
    }
    return true;
}
