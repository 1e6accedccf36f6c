#pragma once

#include <QString>

// One pronunciation: a written form and what to say for it, either other text (an alias) or
// a phoneme string in the lexicon's alphabet. Exactly one of the two is set: the entry is a
// phoneme entry when `phoneme` is not null (an empty but set phoneme is still one, and shows
// as a problem), else an alias entry.
struct LexiconEntry {
    QString grapheme;
    QString alias;
    QString phoneme;

    bool isPhoneme() const { return !phoneme.isNull(); }
    // The alias or the phoneme, whichever the entry has.
    const QString& pronunciation() const { return isPhoneme() ? phoneme : alias; }

    static LexiconEntry withAlias(const QString& grapheme, const QString& alias)
    {
        return {grapheme, alias.isNull() ? QStringLiteral("") : alias, QString()};
    }
    static LexiconEntry withPhoneme(const QString& grapheme, const QString& phoneme)
    {
        return {grapheme, QString(), phoneme.isNull() ? QStringLiteral("") : phoneme};
    }

    friend bool operator==(const LexiconEntry& a, const LexiconEntry& b)
    {
        return a.isPhoneme() == b.isPhoneme() && a.grapheme == b.grapheme && a.alias == b.alias
               && a.phoneme == b.phoneme;
    }
    friend bool operator!=(const LexiconEntry& a, const LexiconEntry& b) { return !(a == b); }
};
