#include "tools/polly-local/EspeakEngine.h"

#include "tools/polly-local/AudioSignal.h"
#include "tools/polly-local/EspeakPhonemes.h"

#include <QHash>
#include <espeak-ng/speak_lib.h>

namespace {

// What one synthesis collects from the espeak callback.
struct Capture {
    std::vector<int16_t> samples;
    QHash<QByteArray, int> markMs;
};

// The synthesis in progress; espeak runs one at a time, under the engine's lock.
Capture* current = nullptr;

int collect(short* wav, int count, espeak_EVENT* events)
{
    Capture* capture = current;
    if (!capture)
        return 0;
    if (wav && count > 0)
        capture->samples.insert(capture->samples.end(), wav, wav + count);
    for (espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_MARK && e->id.name)
            capture->markMs.insert(QByteArray(e->id.name), e->audio_position);
    }
    return 0;
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QString tagWith(const ScriptNode& node, const QString& name, const QStringList& keep)
{
    QString tag = QLatin1Char('<') + name;
    for (const auto& a : node.attributes) {
        if (keep.contains(a.first))
            tag += QStringLiteral(" %1=\"%2\"").arg(a.first, escaped(a.second));
    }
    return tag + QLatin1Char('>');
}

enum class Region { None, Whisper, Soft };

Region effectRegion(const ScriptNode& node)
{
    if (node.text != QLatin1String("amazon:effect"))
        return Region::None;
    if (node.attribute(QStringLiteral("name")) == QLatin1String("whispered"))
        return Region::Whisper;
    if (node.attribute(QStringLiteral("phonation")) == QLatin1String("soft"))
        return Region::Soft;
    return Region::None;
}

double breathLevel(const QString& volume)
{
    static const QHash<QString, double> levels = {
        {"x-soft", 0.02}, {"soft", 0.035}, {"medium", 0.05}, {"loud", 0.08}, {"x-loud", 0.12}};
    return levels.value(volume, 0.05);
}

// What espeak is given for a word: a lexicon's phoneme string as phoneme input, a
// lexicon's alias, or the word itself. With phoneme input on, "[[" in text is split so it
// is read as text.
QString spokenWord(const ScriptNode& word, bool phonemeInput)
{
    if (!word.phoneme.isEmpty()) {
        const QString phonemes = EspeakPhonemes::fromLexicon(word.phoneme, word.phonemeAlphabet);
        if (!phonemes.isNull())
            return QStringLiteral("[[%1]]").arg(phonemes);
    }
    const QString text = escaped(word.alias.isEmpty() ? word.text : word.alias);
    return phonemeInput ? QString(text).replace(QLatin1String("[["), QLatin1String("[ [")) : text;
}

bool hasPhonemes(const SpeechScript& script)
{
    for (const ScriptNode& node : script.nodes()) {
        if (!node.phoneme.isEmpty())
            return true;
    }
    return false;
}

// The script as espeak SSML, with a mark before every word and around every effect, so
// that times come back from espeak for everything the speech marks report.
QByteArray espeakInput(const SpeechScript& script, bool phonemeInput)
{
    QString out;
    QList<QString> openStack;
    const QList<ScriptNode>& nodes = script.nodes();
    bool sawSpeak = false;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const ScriptNode& node = nodes[i];
        switch (node.kind) {
        case ScriptNode::Word:
            out += QStringLiteral("<mark name=\"n%1\"/>").arg(i) + spokenWord(node, phonemeInput);
            break;
        case ScriptNode::Gap:
            out += phonemeInput ? escaped(node.text).replace(QLatin1String("[["), QLatin1String("[ ["))
                                : escaped(node.text);
            break;
        case ScriptNode::Mark:
            out += QStringLiteral("<mark name=\"n%1\"/>").arg(i);
            break;
        case ScriptNode::Break:
            out += QStringLiteral("<break time=\"%1ms\"/>").arg(node.milliseconds);
            break;
        case ScriptNode::Breath:
            out += QStringLiteral("<mark name=\"n%1\"/><break time=\"%2ms\"/>").arg(i).arg(node.milliseconds);
            break;
        case ScriptNode::Open: {
            const QString& name = node.text;
            QString open;
            QString close;
            if (name == QLatin1String("speak")) {
                sawSpeak = true;
                open = QStringLiteral("<speak>");
                close = QStringLiteral("</speak>");
            } else if (name == QLatin1String("prosody")) {
                open = tagWith(node, name, {"volume", "rate", "pitch"});
                close = QStringLiteral("</prosody>");
            } else if (name == QLatin1String("emphasis")) {
                open = tagWith(node, name, {"level"});
                close = QStringLiteral("</emphasis>");
            } else if (name == QLatin1String("s") || name == QLatin1String("p")) {
                open = tagWith(node, name, {});
                close = QStringLiteral("</%1>").arg(name);
            } else if (name == QLatin1String("say-as")) {
                open = tagWith(node, name, {"interpret-as", "format"});
                close = QStringLiteral("</say-as>");
            } else if (name == QLatin1String("lang")) {
                open = QStringLiteral("<voice xml:lang=\"%1\">")
                           .arg(QString::fromUtf8(
                               EspeakEngine::espeakLanguage(node.attribute(QStringLiteral("xml:lang")).toUtf8())));
                close = QStringLiteral("</voice>");
            } else if (effectRegion(node) != Region::None) {
                open = QStringLiteral("<mark name=\"n%1\"/>").arg(i);
                close = QStringLiteral("<mark name=\"e%1\"/>").arg(i);
            }
            // Everything else (amazon:domain, drc, vocal-tract length, auto-breaths,
            // phoneme, sub, w) is spoken as its content.
            out += open;
            openStack.append(close);
            break;
        }
        case ScriptNode::Close:
            if (!openStack.isEmpty())
                out += openStack.takeLast();
            break;
        }
    }
    if (!sawSpeak)
        out = QStringLiteral("<speak>") + out + QStringLiteral("</speak>");
    return out.toUtf8();
}

} // namespace

QByteArray EspeakEngine::espeakLanguage(const QByteArray& serviceLanguage)
{
    static const QHash<QByteArray, QByteArray> names = {
        {"arb", "ar"},      {"cmn-CN", "cmn"},     {"cy-GB", "cy"},  {"da-DK", "da"},  {"de-DE", "de"},
        {"en-AU", "en"},    {"en-GB", "en"},       {"en-GB-WLS", "en"}, {"en-IN", "en"},
        {"en-US", "en-us"}, {"en-NZ", "en"},       {"en-ZA", "en"}, {"es-ES", "es"},  {"es-MX", "es-419"},
        {"es-US", "es-419"}, {"fr-CA", "fr"},      {"fr-FR", "fr"}, {"is-IS", "is"},  {"it-IT", "it"},
        {"ja-JP", "ja"},    {"hi-IN", "hi"},       {"ko-KR", "ko"},  {"nb-NO", "nb"},  {"nl-NL", "nl"},
        {"pl-PL", "pl"},    {"pt-BR", "pt-br"},    {"pt-PT", "pt"},  {"ro-RO", "ro"},  {"ru-RU", "ru"},
        {"sv-SE", "sv"},    {"tr-TR", "tr"},
    };
    return names.value(serviceLanguage, "en-us");
}

// The voice's language with one of espeak's female or male variants, picked by the
// voice's name so that two voices of one language sound apart.
QByteArray EspeakEngine::espeakVoiceName(const ServiceVoice& voice)
{
    int sum = 0;
    for (char c : voice.id)
        sum += uchar(c);
    return espeakLanguage(voice.language) + (voice.female ? "+f" : "+m") + QByteArray::number(sum % 4 + 1);
}

bool EspeakEngine::start()
{
    std::lock_guard guard(m_lock);
    m_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (m_rate <= 0)
        return false;
    espeak_SetSynthCallback(collect);
    return true;
}

Rendering EspeakEngine::render(const SpeechScript& script, const ServiceVoice& voice, int sampleRate)
{
    const bool phonemeInput = hasPhonemes(script);
    const QByteArray input = espeakInput(script, phonemeInput);
    Capture capture;
    int rate = 0;
    {
        std::lock_guard guard(m_lock);
        rate = m_rate;
        if (espeak_SetVoiceByName(espeakVoiceName(voice).constData()) != EE_OK)
            espeak_SetVoiceByName("en-us");
        current = &capture;
        espeak_Synth(input.constData(), size_t(input.size()) + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8 | espeakSSML | (phonemeInput ? espeakPHONEMES : 0), nullptr, nullptr);
        espeak_Synchronize();
        current = nullptr;
    }

    Rendering out;
    const QList<ScriptNode>& nodes = script.nodes();
    const auto sampleAt = [&](int ms) { return size_t(qint64(ms) * rate / 1000); };
    qint64 last = 0;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const ScriptNode& node = nodes[i];
        const QByteArray name = "n" + QByteArray::number(i);
        qint64 time = -1;
        if (node.kind == ScriptNode::Word || node.kind == ScriptNode::Mark || node.kind == ScriptNode::Breath) {
            // A mark espeak did not report takes the moment of the one before it.
            time = capture.markMs.value(name, int(last));
            last = time;
        }
        if (node.kind == ScriptNode::Breath) {
            const size_t from = sampleAt(int(time));
            breathNoise(capture.samples, from, from + sampleAt(node.milliseconds), breathLevel(node.text));
        } else if (node.kind == ScriptNode::Open && effectRegion(node) != Region::None) {
            const QByteArray endName = "e" + QByteArray::number(i);
            if (capture.markMs.contains(name)) {
                const size_t from = sampleAt(capture.markMs.value(name));
                const size_t to = capture.markMs.contains(endName) ? sampleAt(capture.markMs.value(endName))
                                                                     : capture.samples.size();
                if (effectRegion(node) == Region::Whisper)
                    whisper(capture.samples, from, to, rate);
                else
                    soften(capture.samples, from, to);
            }
        }
        out.nodeTimes.append(time);
    }
    out.pcm = toLittleEndianPcm(resample(capture.samples, rate, sampleRate));
    return out;
}
