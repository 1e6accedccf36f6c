/*
 * Renders a script as 16-bit little-endian samples of sine tones and silence. render() walks the
 * nodes in order and appends to one buffer, whose length serves as the clock for the node times. A
 * word's text is hashed to a pitch, and finished word sounds are kept by pitch for the length of
 * one call.
 */
#include "tools/polly-local/ToneEngine.h"

#include <QHash>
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
    // Adding 500 rounds to the nearest sample: 200 ms at 8000 Hz gives 1600, and 1 ms at 22050 Hz
    // gives 22.
    return (milliseconds * rate + 500) / 1000;
}

// One word's sound at the given pitch.
QByteArray wordSound(int hz, int rate)
{
    QByteArray pcm;
    const qint64 tone = samplesFor(ToneEngine::wordToneMs, rate);
    for (qint64 n = 0; n < tone; ++n) {
        const double phase = 2.0 * std::numbers::pi * double(hz) * double(n) / double(rate);
        appendSample(pcm, qint16(std::lround(ToneEngine::toneAmplitude * std::sin(phase))));
    }
    appendSilence(pcm, samplesFor(ToneEngine::wordGapMs, rate));
    return pcm;
}

} // namespace

int ToneEngine::toneHz(const QString& word)
{
    // The arithmetic has to wrap at 32 bits, so the type must stay unsigned. The remainder runs
    // from 0 to 23, which puts pitches between 300 and 760 Hz.
    quint32 hash = 2166136261u;
    for (const char byte : word.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return lowestToneHz + toneStepHz * int(hash % toneSteps);
}

QStringList ToneEngine::spokenWords(const ScriptNode& word)
{
    // A phoneme wins over an alias when a node has both.
    if (!word.phoneme.isEmpty())
        return {word.phoneme};
    if (word.alias.isEmpty())
        return {word.text};
    QStringList words;
    const SpeechScript alias = SpeechScript::fromText(word.alias.toUtf8());
    for (const ScriptNode& node : alias.nodes()) {
        if (node.kind == ScriptNode::Word)
            words << node.text;
    }
    return words;
}

Rendering ToneEngine::render(const SpeechScript& script, const ServiceVoice&, int rate)
{
    QHash<int, QByteArray> sounds; // by pitch
    Rendering out;
    const auto now = [&] { return qint64(out.pcm.size() / 2) * 1000 / rate; };
    for (const ScriptNode& node : script.nodes()) {
        // Nodes without a time of their own keep -1 but are still appended, so nodeTimes has one
        // entry per script node at the same index.
        qint64 time = -1;
        switch (node.kind) {
        case ScriptNode::Word: {
            time = now();
            for (const QString& word : spokenWords(node)) {
                const int hz = toneHz(word);
                auto sound = sounds.constFind(hz);
                if (sound == sounds.constEnd())
                    sound = sounds.insert(hz, wordSound(hz, rate));
                out.pcm += *sound;
            }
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
