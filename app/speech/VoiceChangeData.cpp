#include "app/speech/VoiceChangeData.h"

#include "app/model/ActiveStyleItem.h"
#include "app/model/DocumentHost.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/speech/ClosingTagTable.h"
#include "app/speech/ssml/SsmlLexer.h"
#include "app/speech/ssml/SsmlRules.h"
#include "app/speech/TagGenerator.h"
#include "app/speech/VoiceTable.h"
#include "framework/data/StringUtilities.h"

#include <QHash>
#include <algorithm>
#include <iterator>
#include <optional>


namespace {

const QString kPlaceholder = QStringLiteral("xxx");
const QString kLineBreak = QStringLiteral("\r");
const QString kSpace = QStringLiteral(" ");
const QString kLastResort = QStringLiteral("@@@");

// The elements left open by the tags of a stretch of SSML, outermost first, as views into
// that SSML.
class OpenElements {
public:
    void feed(QStringView token)
    {
        if (!token.startsWith(QLatin1Char('<')) || token.endsWith(QLatin1String("/>")))
            return;
        const QStringView name = ClosingTagTable::elementName(token);
        if (name.isEmpty())
            return;
        if (token.startsWith(QLatin1String("</"))) {
            // Close the innermost element of that name; a stray end tag changes nothing.
            for (size_t i = m_tags.size(); i-- > 0;) {
                if (ClosingTagTable::elementName(m_tags[i]) == name) {
                    m_tags.resize(i);
                    break;
                }
            }
            return;
        }
        m_tags.push_back(token);
    }

    QString opening() const
    {
        QString text;
        for (const QStringView tag : m_tags)
            text += tag;
        return text;
    }

    QString closing() const
    {
        QString text;
        for (auto tag = m_tags.crbegin(); tag != m_tags.crend(); ++tag)
            text += ClosingTagTable::shared().closingTagFor(*tag);
        return text;
    }

private:
    std::vector<QStringView> m_tags;
};

} // namespace

VoiceChangeData::VoiceChangeData(const InlineAttachment* marker, qint32 engine, const QString& text,
                                 VocalyneData* data, const std::optional<QString>& buildId)
    : m_engine(engine), m_text(text)
{
    if (data)
        m_controller = data->controller();
    if (marker) {
        m_voice = marker->voiceId();
        if (data && !marker->voiceStyle().isEmpty())
            m_style = data->findStyleItem(marker->voiceStyle());
    } else if (data) {
        m_voice = data->voice();
    }
    generatePrefixAndSuffix(buildId ? *buildId : data ? data->currentMarkerId() : QString());
}

VocalyneData* VoiceChangeData::data() const
{
    return m_controller ? m_controller->data() : nullptr;
}

VoiceChangeData::StyleTags VoiceChangeData::styleTags(const StyleItem* style) const
{
    if (!style)
        return {};
    const QString wrapped = generateStyleFragment(style, kPlaceholder);
    const qsizetype at = wrapped.indexOf(kPlaceholder);
    return {wrapped.left(at), wrapped.mid(at + kPlaceholder.size())};
}

void VoiceChangeData::generatePrefixAndSuffix(const QString& buildId)
{
    const StyleTags tags = styleTags(m_style.get());
    m_prefix = QStringLiteral("<speak><mark name=\"%1\"/>").arg(buildId) + tags.opening;
    m_suffix = tags.closing + QStringLiteral("</speak>");
}

void VoiceChangeData::updateWithVoiceItem(const VoiceTableItem& item)
{
    m_voice = item.voiceId();
}

QString VoiceChangeData::generateStyleFragment(const StyleItem* style, const QString& text) const
{
    if (!style)
        return text;
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(m_voice);
    QString result = TagGenerator::addLanguageTags(text, style->language());
    result = TagGenerator::addVolumeTags(result, style->volume());
    result = TagGenerator::addRateTags(result, style->rate());
    result = TagGenerator::addCompressionTags(result, style->compression());
    if (voice && voice->pollyEngine() == PollyCode::EngineNeural) {
        // Neural voices refuse the standard-only effects; the newscaster style only where the voice has it.
        if (style->voiceStyle() == 1 && voice->newscasterStyle())
            result = TagGenerator::addVoiceStyleTags(result, style->voiceStyle());
        return result;
    }
    result = TagGenerator::addEmphasisTags(result, style->emphasis());
    result = TagGenerator::addPitchTags(result, style->pitch());
    result = TagGenerator::addDurationTags(result, style->duration());
    result = TagGenerator::addTimbreTags(result, style->timbre());
    result = TagGenerator::addSpeakSoftlyTags(result, style->speakSoftly());
    result = TagGenerator::addWhisperTags(result, style->whisper());
    return result;
}

void VoiceChangeData::updateVoiceIds()
{
    for (const auto& fragment : m_fragmentList) {
        if ((fragment->isPause() || fragment->isBreath()) && fragment->attachment())
            fragment->attachment()->setVoiceId(m_voice);
    }
}

namespace {

// A tag of a service element, or a comment, found in typed text.
struct Markup {
    SsmlToken::Kind kind = SsmlToken::Text;
    qsizetype at = 0;
    qsizetype length = 0;
    QStringView element;
    bool kept = false;
    bool tooDeep = false; // a start tag inside maxTypedNesting others
};

// Typed markup is the comments and the tags of the service's elements (but <speak>, which
// the build writes itself).
bool isTypedMarkup(const SsmlToken& token)
{
    switch (token.kind) {
    case SsmlToken::Comment: return true;
    case SsmlToken::StartTag:
    case SsmlToken::EndTag:
    case SsmlToken::EmptyTag: return token.name != QLatin1String("speak") && SsmlRules::isElement(token.name);
    default: return false;
    }
}

// Finds the typed markup of one text fragment and decides what of it stays markup: empty
// tags and comments, and start and end tags that pair up, properly nested. An end tag
// pairs with the innermost open start tag of its element; start tags still open inside
// that pair never close and count as prose, and so does an end tag with no open start tag.
std::vector<Markup> keptMarkup(QStringView text)
{
    std::vector<Markup> found;
    std::vector<size_t> open; // indexes into `found` of start tags not yet paired
    QHash<QStringView, int> openCount;
    SsmlLexer lexer(text);
    SsmlToken token;
    while (lexer.next(token)) {
        if (!isTypedMarkup(token))
            continue;
        Markup markup{token.kind, token.at, token.length, token.name};
        switch (markup.kind) {
        case SsmlToken::StartTag:
            // Deeper than the service reads, typed markup is prose: the check reports it, and
            // every cut text reopens no more than this many typed elements.
            markup.tooDeep = open.size() >= size_t(VoiceChangeData::maxTypedNesting);
            open.push_back(found.size());
            ++openCount[markup.element];
            break;
        case SsmlToken::EndTag:
            if (openCount.value(markup.element) > 0) {
                // What is popped is popped for good, so the whole walk stays linear.
                while (found[open.back()].element != markup.element) {
                    --openCount[found[open.back()].element];
                    open.pop_back();
                }
                Markup& start = found[open.back()];
                start.kept = markup.kept = !start.tooDeep;
                --openCount[markup.element];
                open.pop_back();
            }
            break;
        default:
            markup.kept = true;
            break;
        }
        found.push_back(markup);
    }
    std::erase_if(found, [](const Markup& markup) { return !markup.kept; });
    return found;
}

// Appends text that XML reads as character data: "<" and ">" escaped, "&" kept only
// where it starts a reference.
void appendEscaped(QString& out, QStringView text)
{
    qsizetype done = 0; // the characters before this are in `out`
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        QLatin1String escaped;
        if (c == QLatin1Char('<'))
            escaped = QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped = QLatin1String("&gt;");
        else if (c == QLatin1Char('&') && !SsmlLexer::referenceLength(text, i))
            escaped = QLatin1String("&amp;");
        else
            continue;
        out += text.mid(done, i - done);
        out += escaped;
        done = i + 1;
    }
    out += text.mid(done);
}

// Characters XML cannot carry become spaces: the words on either side stay apart and
// every position of the text stays where it was.
QString withXmlCharactersOnly(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        qsizetype width = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            width = 2;
        }
        if (!SsmlLexer::isXmlChar(code)) {
            if (out.isNull())
                out = text;
            out[i] = QLatin1Char(' ');
        }
        i += width - 1;
    }
    return out.isNull() ? text : out;
}

} // namespace

QString VoiceChangeData::escapeProse(const QString& input)
{
    const QString text = withXmlCharactersOnly(input);
    if (!text.contains(QLatin1Char('&')) && !text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('>')))
        return text;
    const QStringView view(text);
    QString out;
    out.reserve(text.size() + 16);
    qsizetype done = 0;
    for (const Markup& markup : keptMarkup(view)) {
        appendEscaped(out, view.mid(done, markup.at - done));
        if (markup.kind == SsmlToken::Comment) {
            out += view.mid(markup.at, markup.length);
        } else {
            // Inside a tag only attribute values can hold "&" or ">". They are re-encoded so
            // that no ">" but the tag's own last one remains: the cutting reads a tag up to
            // its first ">".
            out += QLatin1Char('<');
            appendEscaped(out, view.mid(markup.at + 1, markup.length - 2));
            out += QLatin1Char('>');
        }
        done = markup.at + markup.length;
    }
    appendEscaped(out, view.mid(done));
    return out;
}

namespace {

bool isFullWidthSentenceMark(QChar c)
{
    return c == QChar(0x3002) || c == QChar(0xFF1F) || c == QChar(0xFF01); // 。？！
}

// Marks that end a sentence; the full-width ones end it without a space after them.
bool isSentenceMark(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('?') || c == QLatin1Char('!') || c == QChar(0x2026)
        || isFullWidthSentenceMark(c);
}

// Quotes and brackets that close a sentence after its mark: `He said "Go."` ends at the quote.
bool isClosingMark(QChar c)
{
    static const QString closing = QStringLiteral("\"')]}\u00BB\u2019\u201D\u300D\u300F\uFF09\uFF3D\u300B\u3011");
    return closing.contains(c);
}

// The length of the sentence end at `at`: terminal marks and closing quotes or brackets,
// followed by white space, a tag or the end of the text (a full-width mark needs none of
// these); 0 when none is there, as for the "." of "3.5" or of "example.com".
qsizetype sentenceEndLength(QStringView text, qsizetype at)
{
    qsizetype end = at;
    bool fullWidth = false;
    while (end < text.size() && isSentenceMark(text[end]))
        fullWidth = isFullWidthSentenceMark(text[end++]) || fullWidth;
    if (end == at)
        return 0;
    while (end < text.size() && isClosingMark(text[end]))
        ++end;
    const bool followed = end == text.size() || text[end].isSpace() || text[end] == QLatin1Char('<');
    return fullWidth || followed ? end - at : 0;
}

bool isSentenceEnd(QStringView token)
{
    return !token.isEmpty() && isSentenceMark(token.front());
}

} // namespace

std::vector<QStringView> VoiceChangeData::tokenViews(const QString& ssml)
{
    std::vector<QStringView> tokens;
    tokens.reserve(size_t(ssml.size() / 3)); // about a word and a space in every six characters
    const QStringView text(ssml);
    qsizetype runStart = 0;
    const qsizetype size = text.size();
    auto endRun = [&](qsizetype at) {
        if (at > runStart)
            tokens.push_back(text.mid(runStart, at - runStart));
    };
    auto token = [&](qsizetype at, qsizetype length) {
        endRun(at);
        tokens.push_back(text.mid(at, length));
        runStart = at + length;
        return at + length;
    };
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<')) {
            // A comment is one token whatever it holds, so no cut falls inside it.
            const bool comment = text.mid(i, 4) == QLatin1String("<!--");
            const qsizetype close =
                comment ? text.indexOf(QLatin1String("-->"), i + 4) : text.indexOf(QLatin1Char('>'), i);
            const qsizetype end = close < 0 ? size : close + (comment ? 3 : 1);
            i = token(i, end - i);
        } else if (c == QLatin1Char('\r') || c == QLatin1Char(' ')) {
            i = token(i, 1);
        } else if (const qsizetype length = isSentenceMark(c) ? sentenceEndLength(text, i) : 0) {
            i = token(i, length);
        } else {
            ++i;
        }
    }
    endRun(size);
    return tokens;
}

QStringList VoiceChangeData::chunk(const std::vector<QStringView>& tokens, const QString& text,
                                   std::vector<qsizetype>* starts) const
{
    const qsizetype limit = RequestLimit - m_prefix.size() - m_suffix.size();
    QStringList chunks;
    OpenElements open; // elements open where the current chunk starts
    size_t first = 0;
    const size_t count = tokens.size();
    while (first < count) {
        // Elements left open by the previous cut are opened again, and count against the limit.
        const QString reopen = open.opening();
        qsizetype sum = reopen.size();
        std::optional<size_t> lastLineBreak, lastSentenceEnd, lastResort, lastSpace, cut;
        for (size_t i = first; i < count; ++i) {
            const QStringView token = tokens[i];
            sum += token.size();
            if (i > first) {
                if (token == kLineBreak)
                    lastLineBreak = i;
                else if (isSentenceEnd(token))
                    lastSentenceEnd = i;
                else if (token == kLastResort)
                    lastResort = i;
                else if (token == kSpace)
                    lastSpace = i;
            }
            if (sum >= limit) {
                // A text with no line break, sentence end or "@@@" in reach is cut between words.
                cut = lastLineBreak ? lastLineBreak
                    : lastSentenceEnd ? lastSentenceEnd
                    : lastResort      ? lastResort
                                      : lastSpace;
                if (cut)
                    break;
            }
        }
        const size_t last = cut ? *cut : count - 1;
        if (starts)
            starts->push_back(tokens[first].data() - text.constData());

        QString ssml;
        ssml.reserve(m_prefix.size() + sum + m_suffix.size() + 64);
        ssml += m_prefix;
        ssml += reopen;
        for (size_t i = first; i <= last; ++i) {
            ssml += tokens[i];
            open.feed(tokens[i]);
        }
        if (cut) {
            ssml += open.closing();
            if (tokens[*cut] == kLineBreak)
                ssml += QStringLiteral("<break time=\"505ms\"/>.");
            else if (isSentenceEnd(tokens[*cut]))
                ssml += QStringLiteral("<break time=\"377ms\"/>");
        }
        ssml += m_suffix;
        chunks.append(ssml);
        first = last + 1;
    }
    return chunks;
}

namespace {

// Where a piece of the body of a segment's SSML came from: the escaped text of one
// fragment (empty for a marker), starting at `bodyAt`, and the fragment's place in the
// editor text.
struct BodySource {
    qsizetype bodyAt = 0;
    int textAt = 0;
    QString escaped;
    QString raw;
};

// The editor position right after the first `length` characters of a fragment's escaped
// text. Escaping leaves line breaks, spaces, sentence marks, closing quotes and brackets and
// "@" where they were and changes nothing else about them, so when it changed the length the n-th such character of the escaped
// text is found again as the n-th one of the raw text.
int sourcePosition(const BodySource& source, qsizetype length)
{
    length = std::clamp<qsizetype>(length, 0, source.escaped.size());
    if (source.escaped.size() == source.raw.size())
        return source.textAt + int(length);
    if (length == 0)
        return source.textAt;
    const QChar last = source.escaped.at(length - 1);
    auto same = [last](QChar c) {
        return last == QLatin1Char('\r') || last == QLatin1Char('\n') ? c == QLatin1Char('\r') || c == QLatin1Char('\n')
                                                                    : c == last;
    };
    const qsizetype n = std::count_if(source.escaped.cbegin(), source.escaped.cbegin() + length, same);
    qsizetype seen = 0;
    for (qsizetype i = 0; i < source.raw.size(); ++i) {
        if (same(source.raw.at(i)) && ++seen == n)
            return source.textAt + int(i + 1);
    }
    return source.textAt + int(source.raw.size());
}

} // namespace

QStringList VoiceChangeData::generateSsml()
{
    updateVoiceIds();
    m_textStarts.clear();
    QString body;
    std::vector<BodySource> sources;
    // Fragments of one style share its tags, so each style's are made once.
    std::vector<std::pair<const StyleItem*, StyleTags>> tagsOfStyle;
    auto tagsFor = [&](const StyleItem* style) -> const StyleTags& {
        auto known = std::find_if(tagsOfStyle.cbegin(), tagsOfStyle.cend(),
                                  [style](const auto& entry) { return entry.first == style; });
        if (known != tagsOfStyle.cend())
            return known->second;
        return tagsOfStyle.emplace_back(style, styleTags(style)).second;
    };
    for (const auto& fragment : m_fragmentList) {
        BodySource source;
        source.textAt = fragment->range().location;
        if (fragment->isAttachment()) {
            source.bodyAt = body.size();
            sources.push_back(std::move(source));
            body += TagGenerator::addAttachmentTags(*fragment);
            continue;
        }
        const std::shared_ptr<StyleItem> style =
            fragment->activeStyleType() == ActiveStyleTypeStyle ? fragment->getStyleItem() : nullptr;
        source.raw = fragment->fragmentText();
        source.escaped = escapeProse(source.raw);
        const StyleTags& tags = tagsFor(style.get());
        body += tags.opening;
        source.bodyAt = body.size();
        body += source.escaped;
        body += tags.closing;
        sources.push_back(std::move(source));
    }
    const VocalyneData* document = data();
    const StyleTags documentTags = styleTags(document ? document->documentStyle().get() : nullptr);
    const QString whole = documentTags.opening + body + documentTags.closing;
    if (whole.isEmpty())
        return {};
    const qsizetype lead = documentTags.opening.size();
    const QString normalized = normalizeLineEndings(whole, LineEndingCR);
    std::vector<qsizetype> starts;
    const QStringList chunks = chunk(tokenViews(normalized), normalized, &starts);

    // The first text starts where the segment does; every later one right after the cut
    // that ended the one before, inside the prose of the fragment that held the cut.
    const int segmentStart = sources.empty() ? 0 : sources.front().textAt;
    for (size_t i = 0; i < starts.size(); ++i) {
        const qsizetype at = starts[i] - lead;
        if (i == 0 || sources.empty()) {
            m_textStarts.push_back(segmentStart);
            continue;
        }
        auto holder = std::upper_bound(sources.cbegin(), sources.cend(), at - 1,
                                       [](qsizetype offset, const BodySource& s) { return offset < s.bodyAt; });
        if (holder != sources.cbegin())
            --holder;
        m_textStarts.push_back(sourcePosition(*holder, at - holder->bodyAt));
    }
    return chunks;
}
