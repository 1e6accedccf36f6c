// The local speech service's reader of request bodies and SSML, and the speech marks it
// writes from what it read.

#include "tools/polly-local/SpeechMarks.h"
#include "tools/polly-local/SynthesisRequest.h"
#include "tools/polly-local/ToneEngine.h"

#include <cstddef>
#include <cstdint>

namespace {

void speak(const SpeechScript& script)
{
    // Long breaks make long audio; keep each run small.
    qint64 silence = 0;
    for (const ScriptNode& node : script.nodes())
        silence += node.milliseconds;
    if (silence > 5000)
        return;
    static const ServiceVoice voice = *VoiceCatalogue::find("Joanna");
    ToneEngine engine;
    const Rendering rendering = engine.render(script, voice, 8000);
    speechMarkLines(script, rendering.nodeTimes, {"sentence", "word", "ssml"});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ServiceError error;
    if (const std::optional<SynthesisRequest> request = SynthesisRequest::parse(bytes, error))
        speak(request->script);
    SpeechScript script;
    QString why;
    if (SpeechScript::fromSsml(bytes, script, why))
        speak(script);
    speak(SpeechScript::fromText(bytes));
    return 0;
}
