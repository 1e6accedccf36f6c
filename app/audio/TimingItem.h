#pragma once

#include <QString>
#include <limits>

// One speech mark of an assembled sound: when it is spoken and which characters of the
// editor text it belongs to. Breath and pause marks carry the object replacement
// character, the character the editor holds at each inline marker.
class TimingItem {
public:
    // Word positions hold this until the word has been found in the editor text.
    static constexpr quint64 notLocated = std::numeric_limits<quint64>::max();
    static constexpr QChar objectReplacement = QChar(0xFFFC);

    // time: milliseconds from the start of the whole sound.
    TimingItem(double time, const QString& word);

    double time() const { return m_time; }
    const QString& word() const { return m_word; }

    quint64 wordStart() const { return m_wordStart; }
    void setWordStart(quint64 position) { m_wordStart = position; }
    // Index of the word's last character, inclusive.
    quint64 wordEnd() const { return m_wordEnd; }
    void setWordEnd(quint64 position) { m_wordEnd = position; }

    bool isBreath() const { return m_isBreath; }
    void setIsBreath(bool breath) { m_isBreath = breath; }
    bool isPause() const { return m_isPause; }
    void setIsPause(bool pause) { m_isPause = pause; }

    // One diagnostic line; unlocated positions show as -1.
    QString dump() const;

private:
    bool m_isBreath = false;
    bool m_isPause = false;
    double m_time = 0.0;
    quint64 m_wordStart = notLocated;
    quint64 m_wordEnd = notLocated;
    QString m_word;
};
