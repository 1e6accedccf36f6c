/*
 * Strips marker characters from a speech mark's word when the mark is built, and prints the mark
 * as one diagnostic line.
 */
#include "app/audio/TimingItem.h"

#include "framework/data/StringUtilities.h"

TimingItem::TimingItem(double time, const QString& word) : m_time(time)
{
    QString cleaned = word;
    // A lone marker character is the word of a breath or pause and stays.
    if (cleaned.size() >= 2)
        cleaned.remove(objectReplacement);
    m_word = trimWhiteSpace(cleaned);
}

QString TimingItem::dump() const
{
    QString shown = m_word;
    if (m_word == QString(objectReplacement))
        shown = m_isBreath ? QStringLiteral("* Breath") : QStringLiteral("* Pause");
    // Read as signed, notLocated (the largest quint64) prints as -1, so a word not yet found
    // stands out.
    return QString::asprintf("Time: %.3f, Start: %lld, End: %lld, Word: \"", m_time,
                             static_cast<long long>(m_wordStart),
                             static_cast<long long>(m_wordEnd))
        + shown + QLatin1Char('"');
}
