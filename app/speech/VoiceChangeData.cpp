#include "app/speech/VoiceChangeData.h"

#include "app/model/ActiveStyleItem.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/ClosingTagTable.h"
#include "app/speech/TagGenerator.h"
#include "app/speech/VoiceTable.h"
#include "framework/data/StringUtilities.h"

#include <optional>


namespace {

const QString kPlaceholder = QStringLiteral("xxx");
const QString kLineBreak = QStringLiteral("\r");
const QString kPeriod = QStringLiteral(".");
const QString kLastResort = QStringLiteral("@@@");

// The elements left open by the tags of a stretch of SSML, outermost first.
class OpenElements {
public:
    void feed(QStringView token)
    {
        if (!token.startsWith(QLatin1Char('<')) || token.endsWith(QLatin1String("/>")))
            return;
        const QString name = ClosingTagTable::elementName(token.toString());
        if (name.isEmpty())
            return;
        if (token.startsWith(QLatin1String("</"))) {
            // Close the innermost element of that name; a stray end tag changes nothing.
            for (qsizetype i = m_tags.size() - 1; i >= 0; --i) {
                if (ClosingTagTable::elementName(m_tags[i]) == name) {
                    m_tags.resize(i);
                    break;
                }
            }
            return;
        }
        m_tags.append(token.toString());
    }

    QString opening() const { return m_tags.join(QString()); }

    QString closing() const
    {
        QString text;
        for (qsizetype i = m_tags.size() - 1; i >= 0; --i)
            text += ClosingTagTable::shared().closingTagFor(m_tags[i]);
        return text;
    }

private:
    QStringList m_tags;
};

} // namespace

VoiceChangeData::VoiceChangeData(const InlineAttachment* marker, qint32 engine, const QString& text,
                                 VocalyneData* data, const QString& buildId)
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
    generatePrefixAndSuffix(!buildId.isNull() ? buildId : data ? data->currentMarkerId() : QString());
}

VocalyneData* VoiceChangeData::data() const
{
    return m_controller ? m_controller->data() : nullptr;
}

void VoiceChangeData::generatePrefixAndSuffix(const QString& buildId)
{
    const QString wrapped = generateStyleFragment(m_style.get(), kPlaceholder);
    const qsizetype at = wrapped.indexOf(kPlaceholder);
    m_prefix = QStringLiteral("<speak><mark name=\"%1\"/>").arg(buildId) + wrapped.left(at);
    m_suffix = wrapped.mid(at + kPlaceholder.size()) + QStringLiteral("</speak>");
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

bool isNameStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(':')
        || c == QLatin1Char('.') || c == QLatin1Char('-');
}

// Whether an entity ("&amp;", "&#38;", "&#x26;") starts at `at`, which holds "&".
bool entityAt(const QString& text, qsizetype at)
{
    qsizetype i = at + 1;
    const qsizetype size = text.size();
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    auto isHex = [&](QChar c) {
        return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    qsizetype digitsFrom = i;
    if (i < size && text.at(i) == QLatin1Char('#')) {
        ++i;
        const bool hex = i < size && (text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'));
        if (hex)
            ++i;
        digitsFrom = i;
        while (i < size && (hex ? isHex(text.at(i)) : isDigit(text.at(i))))
            ++i;
    } else {
        if (i >= size || !(text.at(i).isLetter() && text.at(i).unicode() < 128))
            return false;
        while (i < size && text.at(i).unicode() < 128 && text.at(i).isLetterOrNumber())
            ++i;
    }
    return i > digitsFrom && i < size && text.at(i) == QLatin1Char(';');
}

// The length of the tag or comment that starts at `at`, which holds "<"; 0 when none does.
qsizetype markupAt(const QString& text, qsizetype at)
{
    const qsizetype size = text.size();
    if (QStringView(text).mid(at, 4) == QLatin1String("<!--")) {
        const qsizetype end = text.indexOf(QLatin1String("-->"), at + 4);
        return end < 0 ? 0 : end + 3 - at;
    }
    qsizetype i = at + 1;
    if (i < size && text.at(i) == QLatin1Char('/'))
        ++i;
    if (i >= size || !isNameStart(text.at(i)))
        return 0;
    while (i < size && isNameChar(text.at(i)))
        ++i;
    if (i < size && text.at(i).isSpace()) {
        // Attributes: anything up to the closing ">", but no further "<".
        while (i < size && text.at(i) != QLatin1Char('>') && text.at(i) != QLatin1Char('<'))
            ++i;
    } else if (i < size && text.at(i) == QLatin1Char('/')) {
        ++i;
    }
    return i < size && text.at(i) == QLatin1Char('>') ? i + 1 - at : 0;
}

} // namespace

QString VoiceChangeData::escapeProse(const QString& text)
{
    if (!text.contains(QLatin1Char('&')) && !text.contains(QLatin1Char('<')))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            out += entityAt(text, i) ? QStringLiteral("&") : QStringLiteral("&amp;");
            ++i;
        } else if (c == QLatin1Char('<')) {
            if (const qsizetype length = markupAt(text, i)) {
                out += QStringView(text).mid(i, length);
                i += length;
            } else {
                out += QStringLiteral("&lt;");
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::vector<QStringView> VoiceChangeData::tokenViews(const QString& ssml)
{
    std::vector<QStringView> tokens;
    const QStringView text(ssml);
    qsizetype runStart = 0;
    const qsizetype size = text.size();
    auto endRun = [&](qsizetype at) {
        if (at > runStart)
            tokens.push_back(text.mid(runStart, at - runStart));
    };
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<')) {
            endRun(i);
            const qsizetype close = text.indexOf(QLatin1Char('>'), i);
            const qsizetype end = close < 0 ? size : close + 1;
            tokens.push_back(text.mid(i, end - i));
            i = end;
            runStart = i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('.')) {
            endRun(i);
            tokens.push_back(text.mid(i, 1));
            ++i;
            runStart = i;
        } else {
            ++i;
        }
    }
    endRun(size);
    return tokens;
}

QStringList VoiceChangeData::tokenize(const QString& ssml)
{
    QStringList tokens;
    for (const QStringView token : tokenViews(ssml))
        tokens.append(token.toString());
    return tokens;
}

QStringList VoiceChangeData::chunk(const std::vector<QStringView>& tokens) const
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
        std::optional<size_t> lastLineBreak, lastPeriod, lastResort, cut;
        for (size_t i = first; i < count; ++i) {
            const QStringView token = tokens[i];
            sum += token.size();
            if (i > first) {
                if (token == kLineBreak)
                    lastLineBreak = i;
                else if (token == kPeriod)
                    lastPeriod = i;
                else if (token == kLastResort)
                    lastResort = i;
            }
            if (sum >= limit) {
                cut = lastLineBreak ? lastLineBreak : lastPeriod ? lastPeriod : lastResort;
                if (cut)
                    break;
            }
        }
        const size_t last = cut ? *cut : count - 1;

        QString text;
        text.reserve(m_prefix.size() + sum + m_suffix.size() + 64);
        text += m_prefix;
        text += reopen;
        for (size_t i = first; i <= last; ++i) {
            text += tokens[i];
            open.feed(tokens[i]);
        }
        if (cut) {
            text += open.closing();
            if (tokens[*cut] == kLineBreak)
                text += QStringLiteral("<break time=\"505ms\"/>.");
            else if (tokens[*cut] == kPeriod)
                text += QStringLiteral("<break time=\"377ms\"/>");
        }
        text += m_suffix;
        chunks.append(text);
        first = last + 1;
    }
    return chunks;
}

QStringList VoiceChangeData::generateSsml()
{
    updateVoiceIds();
    QString body;
    for (const auto& fragment : m_fragmentList) {
        if (fragment->isAttachment()) {
            body += TagGenerator::addAttachmentTags(*fragment);
            continue;
        }
        const std::shared_ptr<StyleItem> style =
            fragment->activeStyleType() == ActiveStyleTypeStyle ? fragment->getStyleItem() : nullptr;
        body += generateStyleFragment(style.get(), escapeProse(fragment->fragmentText()));
    }
    const VocalyneData* document = data();
    const QString whole = generateStyleFragment(document ? document->documentStyle().get() : nullptr, body);
    if (whole.isEmpty())
        return {};
    const QString normalized = normalizeLineEndings(whole, LineEndingCR);
    return chunk(tokenViews(normalized));
}
