#pragma once

#include <QString>

// One pronunciation: a written form and what to say for it, either other text (an alias) or
// a phoneme string in the lexicon's alphabet. The kind says which of the two is set; the
// other is null. An empty phoneme still makes a phoneme entry, and shows as a problem.
struct LexiconEntry {
    enum class Kind { Alias, Phoneme };

    QString grapheme;
    QString alias;
    QString phoneme;
    Kind kind = Kind::Alias;

    bool isPhoneme() const { return kind == Kind::Phoneme; }
    // The alias or the phoneme, whichever the entry has.
    const QString& pronunciation() const { return isPhoneme() ? phoneme : alias; }

    static LexiconEntry withAlias(const QString& grapheme, const QString& alias)
    {
        return {grapheme, alias.isNull() ? QStringLiteral("") : alias, QString(), Kind::Alias};
    }
    static LexiconEntry withPhoneme(const QString& grapheme, const QString& phoneme)
    {
        return {grapheme, QString(), phoneme.isNull() ? QStringLiteral("") : phoneme, Kind::Phoneme};
    }

    friend bool operator==(const LexiconEntry& a, const LexiconEntry& b)
    {
        return a.kind == b.kind && a.grapheme == b.grapheme && a.alias == b.alias
               && a.phoneme == b.phoneme;
    }
    friend bool operator!=(const LexiconEntry& a, const LexiconEntry& b) { return !(a == b); }
};
