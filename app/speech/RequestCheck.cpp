#include "app/speech/RequestCheck.h"

#include "app/speech/VoiceChangeData.h"
#include "app/speech/VoiceTable.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

namespace {

// The elements the service reads; anything else makes it refuse the request.
const QLatin1String kServiceElements[] = {
    QLatin1String("speak"),         QLatin1String("amazon:auto-breaths"), QLatin1String("amazon:breath"),
    QLatin1String("amazon:domain"), QLatin1String("amazon:effect"),       QLatin1String("break"),
    QLatin1String("emphasis"),      QLatin1String("lang"),                QLatin1String("mark"),
    QLatin1String("p"),             QLatin1String("phoneme"),             QLatin1String("prosody"),
    QLatin1String("s"),             QLatin1String("say-as"),              QLatin1String("sub"),
    QLatin1String("w"),
};

bool isServiceElement(QStringView name)
{
    return std::any_of(std::begin(kServiceElements), std::end(kServiceElements),
                       [name](QLatin1String known) { return name == known; });
}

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
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
            --count, ++i;
    }
    return count;
}

// The length of the reference at `at` ("&amp;", "&#38;", "&#x26;"), which holds "&"; 0 when
// none starts there. Only the five entities XML declares itself count, as for the service,
// which reads no document type.
qsizetype referenceLength(QStringView text, qsizetype at)
{
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == QLatin1Char('#')) {
        ++i;
        const bool hex = i < text.size() && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'));
        if (hex)
            ++i;
        const qsizetype digits = i;
        while (i < text.size() && i - digits < 8
               && (text[i].isDigit() || (hex && QStringLiteral("abcdefABCDEF").contains(text[i]))))
            ++i;
        return i > digits && i < text.size() && text[i] == QLatin1Char(';') ? i + 1 - at : 0;
    }
    for (const QLatin1String name : {QLatin1String("amp;"), QLatin1String("lt;"), QLatin1String("gt;"),
                                     QLatin1String("quot;"), QLatin1String("apos;")}) {
        if (text.mid(i, name.size()) == name)
            return name.size() + 1;
    }
    return 0;
}

QString voiceName(int voiceId)
{
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(voiceId);
    return voice ? voice->name() : QStringLiteral("voice %1").arg(voiceId);
}

QString attributeValue(const std::vector<std::pair<QString, QString>>& attributes, QLatin1String name)
{
    for (const auto& [key, value] : attributes) {
        if (key == name)
            return value;
    }
    return QString();
}

// Typed markup that the markup generator turned into text ("&lt;prosody …") because it
// was not balanced: the service takes it, and reads the tag out as words.
QString escapedTypedMarkup(QStringView ssml)
{
    const QLatin1String lt("&lt;");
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
        if (name.isEmpty() || name == QLatin1String("speak") || !isServiceElement(name))
            continue;
        const bool ends = i >= ssml.size() || ssml[i].isSpace() || ssml[i] == QLatin1Char('/')
            || ssml.mid(i, 4) == QLatin1String("&gt;");
        if (ends)
            return QStringLiteral("<%1%2>").arg(QLatin1String(closing ? "/" : ""), name.toString());
    }
    return QString();
}

// The seconds a break's time ("2s", "350ms", "-5.00s") stands for; none when it is no duration.
std::optional<double> breakSeconds(const QString& time)
{
    const bool milliseconds = time.endsWith(QLatin1String("ms"));
    if (!milliseconds && !time.endsWith(QLatin1Char('s')))
        return std::nullopt;
    bool ok = false;
    const double value = time.chopped(milliseconds ? 2 : 1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return milliseconds ? value / 1000 : value;
}

// A pause the service would refuse: it takes breaks of 0 to 10 seconds.
QString breakRefusal(const std::vector<std::pair<QString, QString>>& attributes)
{
    const QString time = attributeValue(attributes, QLatin1String("time"));
    const std::optional<double> seconds = breakSeconds(time);
    if (!seconds || (*seconds >= 0 && *seconds <= 10))
        return QString();
    return QStringLiteral("a pause of %1 is outside the 0 to 10 seconds the service takes").arg(time);
}

} // namespace

qsizetype RequestCheck::billedCharacters(QStringView ssml)
{
    qsizetype billed = 0;
    const qsizetype size = ssml.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = ssml[i];
        if (c == QLatin1Char('<')) {
            const bool comment = ssml.mid(i, 4) == QLatin1String("<!--");
            const qsizetype end = comment ? ssml.indexOf(QLatin1String("-->"), i + 4) : ssml.indexOf(QLatin1Char('>'), i);
            i = end < 0 ? size : end + (comment ? 3 : 1);
            continue;
        }
        if (c == QLatin1Char('&')) {
            if (const qsizetype length = referenceLength(ssml, i)) {
                ++billed;
                i += length;
                continue;
            }
        }
        if (c.isHighSurrogate() && i + 1 < size && ssml[i + 1].isLowSurrogate())
            ++i;
        ++billed;
        ++i;
    }
    return billed;
}

QString RequestCheck::engineRefusal(int engine, int voiceId, QStringView element,
                                    const std::vector<std::pair<QString, QString>>& attributes)
{
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(voiceId);
    const QString name = voiceName(voiceId);
    if (element == QLatin1String("amazon:domain")) {
        const QString style = attributeValue(attributes, QLatin1String("name"));
        if (engine != PollyCode::EngineNeural)
            return QStringLiteral("%1 speaks with the standard engine, which does not take <amazon:domain>").arg(name);
        const bool offered = voice
            && ((style == QLatin1String("news") && voice->newscasterStyle())
                || (style == QLatin1String("conversational") && voice->conversationalStyle()));
        if (!offered)
            return QStringLiteral("%1 does not speak in the \"%2\" style of <amazon:domain>").arg(name, style);
        return QString();
    }
    if (engine != PollyCode::EngineNeural)
        return QString();
    // What the style nesting never gives a neural voice, the service refuses from typed markup too.
    auto refuse = [&](const QString& what) {
        return QStringLiteral("the neural voice %1 does not take %2").arg(name, what);
    };
    if (element == QLatin1String("emphasis") || element == QLatin1String("amazon:auto-breaths"))
        return refuse(QStringLiteral("<%1>").arg(element.toString()));
    for (const auto& [key, value] : attributes) {
        if (element == QLatin1String("prosody")
            && (key == QLatin1String("pitch") || key == QLatin1String("amazon:max-duration")))
            return refuse(QStringLiteral("<prosody %1>").arg(key));
        if (element == QLatin1String("amazon:effect")
            && (key == QLatin1String("phonation") || key == QLatin1String("vocal-tract-length")
                || (key == QLatin1String("name") && value == QLatin1String("whispered"))))
            return refuse(key == QLatin1String("name") ? QStringLiteral("the whispered <amazon:effect>")
                                                       : QStringLiteral("<amazon:effect %1>").arg(key));
    }
    return QString();
}

QStringList RequestCheck::problems(const RequestData& request)
{
    QStringList found;
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(request.voiceId);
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
    if (total > maxTotalCharacters)
        found << QStringLiteral("%1 characters with markup, more than the %2 the service takes")
                     .arg(thousands(total), thousands(maxTotalCharacters));
    const qsizetype billed = billedCharacters(ssml);
    if (billed > maxBilledCharacters)
        found << QStringLiteral("%1 characters to speak with no line break, sentence end or space to cut at; the service "
                                "takes at most %2")
                     .arg(thousands(billed), thousands(maxBilledCharacters));

    QXmlStreamReader reader(ssml);
    reader.setNamespaceProcessing(false);
    bool root = true;
    QStringList refused;
    std::vector<std::pair<QString, QString>> attributes;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            found << QStringLiteral("the markup declares or uses entities the service does not know");
            break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView element = reader.qualifiedName();
        if (root && element != QLatin1String("speak")) {
            found << QStringLiteral("the markup does not start with <speak>");
            break;
        }
        root = false;
        if (!isServiceElement(element)) {
            refused << QStringLiteral("the service does not know the element <%1>").arg(element.toString());
            continue;
        }
        attributes.clear();
        for (const QXmlStreamAttribute& attribute : reader.attributes())
            attributes.emplace_back(attribute.qualifiedName().toString(), attribute.value().toString());
        const QString refusal = engineRefusal(request.engine, request.voiceId, element, attributes);
        if (!refusal.isEmpty())
            refused << refusal;
        if (element == QLatin1String("break") && !breakRefusal(attributes).isEmpty())
            refused << breakRefusal(attributes);
    }
    if (reader.hasError())
        found << QStringLiteral("the markup is not well-formed (%1)").arg(reader.errorString());
    refused.removeDuplicates();
    found << refused;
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
        for (const QString& reason : RequestCheck::problems(requests[i]))
            problems.push_back({i, requests[i].textStart, reason});
    }
    return problems;
}

std::pair<int, int> TextLocator::locate(int position)
{
    if (position < m_at) {
        m_at = 0;
        m_line = 1;
        m_column = 1;
    }
    const int end = std::min<int>(position, int(m_text.size()));
    for (; m_at < end; ++m_at) {
        const QChar c = m_text.at(m_at);
        if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            ++m_line;
            m_column = 1;
        } else if (!c.isLowSurrogate() || m_at == 0 || !m_text.at(m_at - 1).isHighSurrogate()) {
            ++m_column;
        }
    }
    return {m_line, m_column};
}

QStringList RequestCheck::placedProblems(const std::vector<RequestProblem>& problems, const QString& text)
{
    TextLocator locator(text);
    QStringList lines;
    for (const RequestProblem& problem : problems) {
        const auto [line, column] = locator.locate(std::max(0, problem.position));
        lines.append(QStringLiteral("%1:%2: %3").arg(line).arg(column).arg(problem.reason));
    }
    return lines;
}
