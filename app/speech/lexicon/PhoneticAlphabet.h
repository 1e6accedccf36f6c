#pragma once

#include <QString>

// The characters a phoneme string may hold in the alphabets the service takes.
class PhoneticAlphabet {
public:
    // Whether `alphabet` ("ipa" or "x-sampa") has the character. IPA: the letters, tone
    // letters, diacritics, stress, length and boundary marks of the IPA chart; X-SAMPA: the
    // printable ASCII its table is made of. An unknown alphabet has no characters.
    static bool has(const QString& alphabet, char32_t c);
    // The first character of `phoneme` the alphabet does not have; 0 when there is none.
    static char32_t firstForeign(const QString& alphabet, const QString& phoneme);
    // The alphabet's name as a writer reads it: "IPA", "X-SAMPA".
    static QString displayName(const QString& alphabet);
};
