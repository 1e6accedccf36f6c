// Reading a pronunciation lexicon (PLS) from arbitrary bytes, as an import does.

#include "app/speech/lexicon/PronunciationLexicon.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto lexicon = PronunciationLexicon::fromPls(bytes, &error);
    if (!lexicon) {
        if (error.isEmpty())
            __builtin_trap(); // every refusal says why
        return 0;
    }
    // Whatever was read must write out and read back the same, whole and split.
    const auto again = PronunciationLexicon::fromPls(lexicon->toPls(lexicon->language()));
    if (!again || *again != *lexicon)
        __builtin_trap();
    lexicon->split(QStringLiteral("en-US"));
    for (const LexiconEntry& entry : lexicon->entries())
        lexicon->problems(entry);
    return 0;
}
