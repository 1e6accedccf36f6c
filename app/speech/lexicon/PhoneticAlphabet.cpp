#include "app/speech/lexicon/PhoneticAlphabet.h"

#include "app/speech/lexicon/PronunciationLexicon.h"

#include <QStringView>
#include <algorithm>
#include <iterator>

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Blocks and single symbols of the IPA chart beyond plain Latin letters.
constexpr Range kIpa[] = {
    {U' ', U' '},           // between syllables or words
    {U'.', U'.'},           // syllable break
    {U'|', U'|'},           // minor group
    {U'a', U'z'},
    {U'\u00E6', U'\u00E6'}, // æ
    {U'\u00E7', U'\u00E7'}, // ç
    {U'\u00F0', U'\u00F0'}, // ð
    {U'\u00F8', U'\u00F8'}, // ø
    {U'\u0127', U'\u0127'}, // ħ
    {U'\u014B', U'\u014B'}, // ŋ
    {U'\u0153', U'\u0153'}, // œ
    {U'\u01C0', U'\u01C3'}, // clicks ǀ ǁ ǂ ǃ
    {U'\u0250', U'\u02AF'}, // IPA Extensions
    {U'\u02B0', U'\u02FF'}, // modifier letters: ʰ ʲ ʷ, ˈ ˌ ː ˑ, tone letters
    {U'\u0300', U'\u036F'}, // combining diacritics, ties
    {U'\u03B2', U'\u03B2'}, // β
    {U'\u03B8', U'\u03B8'}, // θ
    {U'\u03C7', U'\u03C7'}, // χ
    {U'\u1D7B', U'\u1D7B'}, // ᵻ
    {U'\u1D7F', U'\u1D7F'}, // ᵿ
    {U'\u1DC4', U'\u1DC9'}, // combining tone contours
    {U'\u203F', U'\u203F'}, // ‿ linking
    {U'\u207F', U'\u207F'}, // ⁿ
    {U'\u2016', U'\u2016'}, // ‖ major group
    {U'\u2191', U'\u2191'}, // ↑ upstep
    {U'\u2193', U'\u2193'}, // ↓ downstep
    {U'\u2197', U'\u2198'}, // ↗ ↘ global rise and fall
    {U'\u2C71', U'\u2C71'}, // ⱱ
};

bool inRanges(char32_t c)
{
    return std::any_of(std::begin(kIpa), std::end(kIpa), [c](const Range& r) { return c >= r.first && c <= r.last; });
}

} // namespace

bool PhoneticAlphabet::has(const QString& alphabet, char32_t c)
{
    if (alphabet == PronunciationLexicon::ipa)
        return inRanges(c);
    if (alphabet == PronunciationLexicon::xSampa)
        return c >= 0x20 && c <= 0x7E;
    return false;
}

char32_t PhoneticAlphabet::firstForeign(const QString& alphabet, const QString& phoneme)
{
    for (const char32_t c : QStringView(phoneme).toUcs4())
        if (!has(alphabet, c))
            return c;
    return 0;
}

QString PhoneticAlphabet::displayName(const QString& alphabet)
{
    if (alphabet == PronunciationLexicon::ipa)
        return QStringLiteral("IPA");
    if (alphabet == PronunciationLexicon::xSampa)
        return QStringLiteral("X-SAMPA");
    return alphabet;
}
