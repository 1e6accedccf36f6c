#pragma once

#include "app/audio/TimingItem.h"

class AudioData;

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Captions of a built sound, cut from its timing list: each cue shows the script's own
// words (the marker characters left out) while they are spoken. A cue ends where a sentence
// ends, at a line break, a pause or a voice change; a sentence too long for one cue is cut,
// after a comma or the like where there is one. A cue holds at most two lines of at most
// 42 characters (a single word longer than a line gets a cue of its own) and lasts at most
// 7 seconds.
class Captions {
public:
    static constexpr int maxLineLength = 42;
    static constexpr int maxLines = 2;
    static constexpr double maxCueMilliseconds = 7000;

    struct Cue {
        double start = 0; // milliseconds from the start of the sound, whole numbers
        double end = 0;
        QStringList lines;
    };

    enum class Format { Srt, WebVtt };

    // timingList: located in `text` (the editor text the sound was built from);
    // durationMs: the sound's length. Cue times never decrease and stay inside the sound.
    static QList<Cue> cutCues(const QList<TimingItem>& timingList, const QString& text, double durationMs);

    // The text in at most two lines of at most 42 characters each, as even as can be; more
    // or longer lines only when it cannot fit.
    static QStringList breakLines(const QString& text);

    // By the file name's extension (.srt or .vtt, any case); none for any other.
    static std::optional<Format> formatForPath(const QString& path);
    // The cues as a SubRip or WebVTT file (UTF-8).
    static QByteArray write(const QList<Cue>& cues, Format format);
    // The captions file of a built sound whose timing list is located in `text`.
    static QByteArray writeForSound(const AudioData& sound, const QString& text, Format format);
};
