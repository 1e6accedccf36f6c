// The local speech service's reader of PutLexicon contents, and the lexicon it read applied
// to a script.

#include "tools/polly-local/EspeakPhonemes.h"
#include "tools/polly-local/LexiconMatcher.h"
#include "tools/polly-local/PlsLexicon.h"
#include "tools/polly-local/ToneEngine.h"

#include <cstddef>
#include <cstdint>

// Parses the input as a lexicon, applies it to one fixed sentence, then runs each resulting node
// through the phoneme and spoken-word conversions. Their results are dropped, so a run checks only
// that nothing crashes, and refused input ends it early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString content = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ServiceError error;
    const std::optional<PlsLexicon> lexicon = PlsLexicon::parse(content, error);
    if (!lexicon)
        return 0;
    SpeechScript script = SpeechScript::fromText("Vocalyne and W3C say hello to New York, twice: Vocalyne.");
    // The lexicon's own language is passed along, so the input chooses that as well.
    LexiconMatcher::apply(script, {*lexicon}, lexicon->language.toUtf8());
    for (const ScriptNode& node : script.nodes()) {
        EspeakPhonemes::fromLexicon(node.phoneme, node.phonemeAlphabet);
        ToneEngine::spokenWords(node);
    }
    return 0;
}
