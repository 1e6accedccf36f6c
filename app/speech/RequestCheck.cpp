/*
 * Predicts, before anything is sent, what the service would refuse in a build and turns it into
 * messages placed in the script. For one request, problems() checks the voice and engine, then the
 * two length limits, then whether the markup can be read, and finally each tag against SsmlRules.
 * The check() overloads gather these for a whole build, with the lexicon's problems first.
 * placedProblems then turns text positions into line and column through TextLocator.
 */
#include "app/speech/RequestCheck.h"

#include "app/speech/LexiconParts.h"
#include "app/speech/RequestList.h"
#include "app/speech/VoiceChangeData.h"
#include "app/speech/ssml/SsmlLexer.h"
#include "app/speech/ssml/SsmlRules.h"
#include "app/speech/VoiceTable.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

namespace {

// The voices the service offers only with the neural engine.
bool isNeuralOnly(int voiceId)
{
    static const int neuralOnly[] = {18 /* Gabrielle */, 32 /* Kevin */, 50 /* Olivia */, 64 /* Aria */,
                                     65 /* Ayanda */};
    return std::find(std::begin(neuralOnly), std::end(neuralOnly), voiceId) != std::end(neuralOnly);
}

QString thousands(qsizetype n)
{
    return QLocale(QLocale::English).toString(qint64(n));
}

qsizetype codePoints(QStringView text)
{
    qsizetype count = text.size();
    // A surrogate pair is two QChars but one character: a letter followed by an emoji has size 3
    // and counts as 2. The extra step passes over the low half, and an unpaired half counts as
    // one.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
            --count, ++i;
    }
    return count;
}

QString voiceName(int voiceId)
{
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(voiceId);
    // The code stands in for the name, so a message can be built even for a voice the table does
    // not have.
    return voice ? voice->name() : QStringLiteral("voice %1").arg(voiceId);
}

// Typed markup that the markup generator turned into text ("&lt;prosody …") because it
// was not balanced: the service takes it, and reads the tag out as words.
QString escapedTypedMarkup(QStringView ssml)
{
    const QLatin1String lt("&lt;");
    // Each "&lt;" is tried as the start of a tag and the first that fits is returned without its
    // attributes: "&lt;prosody rate=..." gives "<prosody>", and "&lt;/prosody&gt;" gives
    // "</prosody>".
    for (qsizetype at = ssml.indexOf(lt); at >= 0; at = ssml.indexOf(lt, at + lt.size())) {
        qsizetype i = at + lt.size();
        const bool closing = i < ssml.size() && ssml[i] == QLatin1Char('/');
        if (closing)
            ++i;
        const qsizetype nameFrom = i;
        while (i < ssml.size() && (ssml[i].isLetterOrNumber() || ssml[i] == QLatin1Char(':')
                                   || ssml[i] == QLatin1Char('-')))
            ++i;
        const QStringView name = ssml.mid(nameFrom, i - nameFrom);
        // A plain less-than sign followed by a space yields an empty name and is passed over, as
        // are words that are no SSML element.
        if (name.isEmpty() || name == QLatin1String("speak") || !SsmlRules::isElement(name))
            continue;
        // The name has to end here as it would in a tag. When another character follows directly,
        // such as a full stop, the words count as ordinary text.
        const bool ends = i >= ssml.size() || ssml[i].isSpace() || ssml[i] == QLatin1Char('/')
            || ssml.mid(i, 4) == QLatin1String("&gt;");
        if (ends)
            return QStringLiteral("<%1%2>").arg(QLatin1String(closing ? "/" : ""), name.toString());
    }
    return QString();
}

// Why the service refuses one tag of a request; null when it takes it.
QString refusal(const RequestData& request, const SsmlToken& tag)
{
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(request.voiceId);
    SsmlRules::Attributes attributes;
    for (const auto& [name, value] : tag.attributes)
        attributes.emplace_back(name.toString(), SsmlLexer::decoded(value));
    // An unknown voice offers neither style; problems() reports the missing voice itself.
    const SsmlRules::Voice offers{voice && voice->newscasterStyle(), voice && voice->conversationalStyle()};
    const SsmlRules::Refusal refusal = SsmlRules::refusal(request.engine, offers, tag.name, attributes);
    const QString name = voiceName(request.voiceId);
    switch (refusal.kind) {
    case SsmlRules::Refusal::None: return QString();
    case SsmlRules::Refusal::UnknownElement:
        return QStringLiteral("the service does not know the element %1").arg(refusal.what);
    case SsmlRules::Refusal::Value: return QStringLiteral("the service does not take %1").arg(refusal.what);
    case SsmlRules::Refusal::Style:
        return QStringLiteral("%1 does not speak in the \"%2\" style of <%3>").arg(name, refusal.what, tag.name);
    case SsmlRules::Refusal::Engine:
        if (request.engine != PollyCode::EngineNeural && request.engine != PollyCode::EngineStandard)
            return QString(); // the unknown engine is the problem, reported once
        if (request.engine == PollyCode::EngineNeural)
            return QStringLiteral("the neural voice %1 does not take %2").arg(name, refusal.what);
        return QStringLiteral("%1 speaks with the standard engine, which does not take %2").arg(name, refusal.what);
    }
    return QString();
}

// Why the service cannot read the markup at all; null when it is well-formed XML under one
// <speak> that declares and uses no entities.
QString markupError(QStringView ssml)
{
    QXmlStreamReader reader(ssml.toString());
    // With namespace processing on, the prefix in "amazon:effect" would be an error, because the
    // markup does not declare it.
    reader.setNamespaceProcessing(false);
    bool root = true;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The predefined entities such as "&amp;" and numeric references reach the reader as plain
        // characters, so they do not end up here.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return QStringLiteral("the markup declares or uses entities the service does not know");
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Only the first element is compared; the flag is cleared after it, so later elements may
        // have other names.
        if (root && reader.qualifiedName() != QLatin1String("speak"))
            return QStringLiteral("the markup does not start with <speak>");
        root = false;
    }
    // An error also ends the loop above, so it can be told from a normal end only here.
    if (reader.hasError())
        return QStringLiteral("the markup is not well-formed (%1)").arg(reader.errorString());
    return QString();
}

// The seconds a break's time ("2s", "350ms", "-5.00s") stands for; none when it is no duration.
std::optional<double> breakSeconds(const QString& time)
{
    // "ms" has to be tested first, as "350ms" also ends in "s". That one gives 350 / 1000 = 0.35,
    // and "-5.00s" gives -5.
    const bool milliseconds = time.endsWith(QLatin1String("ms"));
    if (!milliseconds && !time.endsWith(QLatin1Char('s')))
        return std::nullopt;
    bool ok = false;
    const double value = time.chopped(milliseconds ? 2 : 1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return milliseconds ? value / 1000 : value;
}

QString attributeValue(const std::vector<std::pair<QString, QString>>& attributes, QLatin1String name)
{
    for (const auto& [key, value] : attributes) {
        if (key == name)
            return value;
    }
    return QString();
}

// A pause the service would refuse: it takes breaks of 0 to 10 seconds.
QString breakRefusal(const std::vector<std::pair<QString, QString>>& attributes)
{
    const QString time = attributeValue(attributes, QLatin1String("time"));
    const std::optional<double> seconds = breakSeconds(time);
    // A missing or unreadable time is not judged here, and the tag goes on to the general rules.
    // Both limits are allowed: "10s" passes and "10.5s" is refused.
    if (!seconds || (*seconds >= 0 && *seconds <= 10))
        return QString();
    return QStringLiteral("a pause of %1 is outside the 0 to 10 seconds the service takes").arg(time);
}

} // namespace

// Counts what is spoken, walking the tokens: text counts by character, a reference counts as one
// whatever its length, and tags count nothing. "<speak>A &amp; B</speak>" gives 2 + 1 + 2 = 5.
qsizetype RequestCheck::billedCharacters(QStringView ssml)
{
    qsizetype billed = 0;
    SsmlLexer lexer(ssml);
    SsmlToken token;
    while (lexer.next(token)) {
        if (token.kind == SsmlToken::Text)
            billed += codePoints(token.text(ssml));
        else if (token.kind == SsmlToken::Reference)
            ++billed;
    }
    return billed;
}

QStringList RequestCheck::problems(const RequestData& request)
{
    QStringList found;
    if (request.breathAudio)
        return found; // the recording stands in for the service in both passes
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(request.voiceId);
    // The branches exclude one another, so a request gets at most one message about its voice and
    // engine. The missing voice comes first because the next two branches read its name.
    if (!voice) {
        found << QStringLiteral("no voice of the catalogue speaks this part (voice code %1)").arg(request.voiceId);
    } else if (request.engine == PollyCode::EngineNeural && voice->pollyEngine() != PollyCode::EngineNeural) {
        found << QStringLiteral("%1 has no neural voice").arg(voice->name());
    } else if (request.engine == PollyCode::EngineStandard && isNeuralOnly(request.voiceId)) {
        found << QStringLiteral("%1 has no standard voice").arg(voice->name());
    } else if (request.engine != PollyCode::EngineNeural && request.engine != PollyCode::EngineStandard) {
        found << QStringLiteral("no engine has the code %1").arg(request.engine);
    }

    const QString& ssml = request.text;
    const qsizetype total = codePoints(ssml);
    // Two limits apply side by side: this one counts the whole request with its tags, the next
    // only the spoken characters, so a short text with heavy markup can break the first alone.
    if (total > maxTotalCharacters)
        found << QStringLiteral("%1 characters with markup, more than the %2 the service takes")
                     .arg(thousands(total), thousands(maxTotalCharacters));
    const qsizetype billed = billedCharacters(ssml);
    if (billed > maxBilledCharacters)
        found << QStringLiteral("%1 characters to speak with no line break, sentence end or space to cut at; the service "
                                "takes at most %2")
                     .arg(thousands(billed), thousands(maxBilledCharacters));

    // Tags in unreadable markup cannot be judged sensibly, so the check ends here, keeping what
    // was found so far.
    if (const QString markup = markupError(ssml); !markup.isEmpty()) {
        found << markup;
        return found;
    }
    QStringList refused;
    SsmlLexer lexer(ssml);
    SsmlToken token;
    while (lexer.next(token)) {
        if (token.kind != SsmlToken::StartTag && token.kind != SsmlToken::EmptyTag)
            continue;
        // A breath marker's element is the one the recording stands in for.
        if (request.breath && token.name == QLatin1String("amazon:breath")
            && request.engine == PollyCode::EngineNeural) {
            // This applies to the neural engine only; with another engine the breath tag goes
            // through the general rules like the rest.
            refused << QStringLiteral("breaths need a recording with neural voices");
            continue;
        }
        if (token.name == QLatin1String("break")) {
            SsmlRules::Attributes attributes;
            for (const auto& [name, value] : token.attributes)
                attributes.emplace_back(name.toString(), SsmlLexer::decoded(value));
            // A pause out of range is the one reason given for its tag; the general rules are not
            // asked as well.
            if (const QString pause = breakRefusal(attributes); !pause.isEmpty()) {
                refused << pause;
                continue;
            }
        }
        const QString reason = refusal(request, token);
        if (!reason.isEmpty())
            refused << reason;
    }
    // The same refusal can come from many tags in one request, and the writer needs to read it
    // once.
    refused.removeDuplicates();
    found << refused;
    // Searched in the raw text, because escaped markup is no tag to the lexer and the loop above
    // cannot see it.
    const QString typed = escapedTypedMarkup(ssml);
    if (!typed.isEmpty())
        found << QStringLiteral("the typed markup %1 is not balanced by its other tag within the same stretch of "
                                "text, or is nested inside more than %2 others, so it would be read out as words")
                     .arg(typed)
                     .arg(VoiceChangeData::maxTypedNesting);
    return found;
}

std::vector<RequestProblem> RequestCheck::check(const std::vector<RequestData>& requests)
{
    std::vector<RequestProblem> problems;
    for (size_t i = 0; i < requests.size(); ++i) {
        // Each reason becomes its own record with the request's index and text start, so one
        // request can appear several times in a row.
        for (const QString& reason : RequestCheck::problems(requests[i]))
            problems.push_back({i, requests[i].textStart, reason});
    }
    return problems;
}

std::vector<RequestProblem> RequestCheck::check(const RequestList& list)
{
    std::vector<RequestProblem> problems;
    if (const std::shared_ptr<const LexiconParts> lexicon = list.lexiconParts()) {
        // Lexicon problems belong to no request: index 0 and position -1 are only fillers, and the
        // final true tells placedProblems to print no place.
        for (const QString& reason : lexicon->problems())
            problems.push_back({0, -1, reason, true});
    }
    for (RequestProblem& problem : check(list.requests()))
        problems.push_back(std::move(problem));
    return problems;
}

std::pair<int, int> TextLocator::locate(int position)
{
    if (position < m_at) {
        m_at = 0;
        m_line = 1;
        m_column = 1;
    }
    // A position beyond the text is taken as its end, so the loop cannot read past it.
    const int end = std::min<int>(position, int(m_text.size()));
    for (; m_at < end; ++m_at) {
        const QChar c = m_text.at(m_at);
        if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            ++m_line;
            // The separators Qt uses between paragraphs and lines count like a newline, so
            // positions from a text document give the lines a reader sees.
            m_column = 1;
        } else if (!c.isLowSurrogate() || m_at == 0 || !m_text.at(m_at - 1).isHighSurrogate()) {
            // The low half of a surrogate pair adds no column, which keeps an emoji one column
            // wide.
            ++m_column;
        }
    }
    return {m_line, m_column};
}

QStringList RequestCheck::placedProblems(const std::vector<RequestProblem>& problems, const QString& text)
{
    // One locator serves the whole list, so problems in text order are placed in a single pass.
    TextLocator locator(text);
    QStringList lines;
    for (const RequestProblem& problem : problems) {
        if (problem.lexicon) {
            lines.append(QStringLiteral("lexicon: %1").arg(problem.reason));
            continue;
        }
        // A negative position is placed at the start of the text, 1:1.
        const auto [line, column] = locator.locate(std::max(0, problem.position));
        lines.append(QStringLiteral("%1:%2: %3").arg(line).arg(column).arg(problem.reason));
    }
    return lines;
}
