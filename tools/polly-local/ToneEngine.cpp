#include "tools/polly-local/ToneEngine.h"

#include <QtEndian>
#include <cmath>
#include <numbers>

namespace {

void appendSample(QByteArray& pcm, qint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    pcm.append(bytes, 2);
}

void appendSilence(QByteArray& pcm, qint64 samples)
{
    pcm.append(QByteArray(samples * 2, '\0'));
}

qint64 samplesFor(qint64 milliseconds, int rate)
{
    return (milliseconds * rate + 500) / 1000;
}

// One word's sound; every word sounds the same.
QByteArray wordSound(int rate)
{
    QByteArray pcm;
    const qint64 tone = samplesFor(ToneEngine::wordToneMs, rate);
    for (qint64 n = 0; n < tone; ++n) {
        const double phase = 2.0 * std::numbers::pi * ToneEngine::toneHz * double(n) / double(rate);
        appendSample(pcm, qint16(std::lround(ToneEngine::toneAmplitude * std::sin(phase))));
    }
    appendSilence(pcm, samplesFor(ToneEngine::wordGapMs, rate));
    return pcm;
}

} // namespace

Rendering ToneEngine::render(const SpeechScript& script, const ServiceVoice&, int rate)
{
    const QByteArray word = wordSound(rate);
    Rendering out;
    const auto now = [&] { return qint64(out.pcm.size() / 2) * 1000 / rate; };
    for (const ScriptNode& node : script.nodes()) {
        qint64 time = -1;
        switch (node.kind) {
        case ScriptNode::Word: {
            time = now();
            out.pcm += word;
            break;
        }
        case ScriptNode::Mark:
            time = now();
            break;
        case ScriptNode::Break:
        case ScriptNode::Breath:
            time = now();
            appendSilence(out.pcm, samplesFor(node.milliseconds, rate));
            break;
        default:
            break;
        }
        out.nodeTimes.append(time);
    }
    return out;
}
