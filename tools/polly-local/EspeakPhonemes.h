#pragma once

#include <QString>

// A lexicon's phoneme string (IPA or X-SAMPA) in espeak's own phoneme notation, for its
// phoneme input ([[…]]). Covers the symbols of English and the common ones of the other
// languages; a string with a symbol that has no counterpart gives a null string, and the
// word is then spoken as written.
class EspeakPhonemes {
public:
    static QString fromLexicon(const QString& phoneme, const QString& alphabet);
};
