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

#include <QRegularExpression>

namespace {

const QString kPlaceholder = QStringLiteral("xxx");
const QString kLineBreak = QStringLiteral("\r");
const QString kPeriod = QStringLiteral(".");
const QString kLastResort = QStringLiteral("@@@");

// The elements left open by the tags of a stretch of SSML, outermost first.
class OpenElements {
public:
    void feed(const QString& token)
    {
        if (!token.startsWith(QLatin1Char('<')))
            return;
        const QString name = ClosingTagTable::elementName(token);
        if (name.isEmpty() || token.endsWith(QLatin1String("/>")))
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
        m_tags.append(token);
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

QString VoiceChangeData::escapeProse(const QString& text)
{
    static const QRegularExpression entity(
        QStringLiteral("&(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#[xX][0-9A-Fa-f]+);"));
    static const QRegularExpression markup(
        QStringLiteral("<(?:/?[A-Za-z_][\\w:.\\-]*(?:\\s+[^<>]*)?/?>|!--.*?-->)"),
        QRegularExpression::DotMatchesEverythingOption);

    qsizetype next = text.indexOf(QLatin1Char('&'));
    const qsizetype firstTag = text.indexOf(QLatin1Char('<'));
    if (next < 0 && firstTag < 0)
        return text;

    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            const QRegularExpressionMatch m =
                entity.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            out += m.hasMatch() ? QStringLiteral("&") : QStringLiteral("&amp;");
            ++i;
        } else if (c == QLatin1Char('<')) {
            const QRegularExpressionMatch m =
                markup.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                out += m.captured(0);
                i += m.capturedLength(0);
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

QStringList VoiceChangeData::tokenize(const QString& ssml)
{
    QStringList tokens;
    qsizetype runStart = 0;
    const qsizetype size = ssml.size();
    auto endRun = [&](qsizetype at) {
        if (at > runStart)
            tokens.append(ssml.mid(runStart, at - runStart));
    };
    qsizetype i = 0;
    while (i < size) {
        const QChar c = ssml.at(i);
        if (c == QLatin1Char('<')) {
            endRun(i);
            qsizetype close = ssml.indexOf(QLatin1Char('>'), i);
            const qsizetype end = close < 0 ? size : close + 1;
            tokens.append(ssml.mid(i, end - i));
            i = end;
            runStart = i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('.')) {
            endRun(i);
            tokens.append(QString(c));
            ++i;
            runStart = i;
        } else {
            ++i;
        }
    }
    endRun(size);
    return tokens;
}

QStringList VoiceChangeData::chunk(const QStringList& tokens) const
{
    const qsizetype limit = RequestLimit - m_prefix.size() - m_suffix.size();
    QStringList chunks;
    OpenElements open; // elements open where the current chunk starts
    qsizetype first = 0;
    const qsizetype count = tokens.size();
    while (first < count) {
        // Elements left open by the previous cut are opened again, and count against the limit.
        const QString reopen = open.opening();
        qsizetype sum = reopen.size();
        qsizetype lastLineBreak = -1, lastPeriod = -1, lastResort = -1;
        qsizetype cut = -1;
        for (qsizetype i = first; i < count; ++i) {
            const QString& token = tokens[i];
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
                cut = lastLineBreak >= 0 ? lastLineBreak : lastPeriod >= 0 ? lastPeriod : lastResort;
                if (cut >= 0)
                    break;
            }
        }
        const qsizetype last = cut >= 0 ? cut : count - 1;

        QString text = m_prefix + reopen;
        for (qsizetype i = first; i <= last; ++i) {
            text += tokens[i];
            open.feed(tokens[i]);
        }
        if (cut >= 0) {
            text += open.closing();
            if (tokens[cut] == kLineBreak)
                text += QStringLiteral("<break time=\"505ms\"/>.");
            else if (tokens[cut] == kPeriod)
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
    return chunk(tokenize(normalizeLineEndings(whole, LineEndingCR)));
}
