#include "app/audio/Captions.h"

#include "app/audio/AudioData.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

bool isSeparator(QChar c)
{
    return c.isSpace() || c == TimingItem::objectReplacement;
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
}

bool containsAny(const QString& text, const QString& characters)
{
    return std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return characters.contains(c); });
}

// One located word with the script's characters around it that belong to it: an opening
// quote before it, the punctuation after it.
struct Token {
    QString text;
    qsizetype item = 0;       // its timing item
    bool glued = false;       // the next word follows with no space between them
    bool sentenceEnd = false; // a sentence ends after it
    bool hardBreak = false;   // a line break, a pause or a voice change follows it
    bool clauseEnd = false;   // a comma, semicolon, colon or dash follows it
};

// The characters between two words: what follows the last separator goes with the next
// word, the rest with the word before (marker characters count as spaces and are left out).
struct Gap {
    QString trailing;
    QString leading;
    bool glued = false;
};

Gap splitGap(const QString& gap)
{
    qsizetype last = gap.size() - 1;
    while (last >= 0 && !isSeparator(gap[last]))
        --last;
    Gap split;
    if (last < 0) {
        // No separator: the gap's characters join the two words ("well-known").
        split.glued = true;
        split.trailing = gap;
        return split;
    }
    split.leading = gap.mid(last + 1);
    QString before = gap.left(last + 1);
    before.replace(TimingItem::objectReplacement, QLatin1Char(' '));
    const QString simplified = before.simplified();
    split.trailing = !simplified.isEmpty() && before.front().isSpace() ? QLatin1Char(' ') + simplified : simplified;
    return split;
}

// What stands before the first word since the last separator ahead of it (an opening quote).
QString leadingOf(const QString& before)
{
    qsizetype last = before.size() - 1;
    while (last >= 0 && !isSeparator(before[last]))
        --last;
    return before.mid(last + 1);
}

QString timeText(double milliseconds, QChar fractionSeparator)
{
    const qint64 ms = std::max<qint64>(0, qint64(std::llround(milliseconds)));
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(fractionSeparator)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString escapeWebVtt(QString line)
{
    line.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    line.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    line.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return line;
}

} // namespace

QList<Captions::Cue> Captions::cutCues(const QList<TimingItem>& timingList, const QString& text, double durationMs)
{
    const double soundEnd = std::floor(std::max(0.0, durationMs));
    const auto located = [&](const TimingItem& item) {
        return item.wordStart() <= item.wordEnd() && item.wordEnd() < quint64(text.size());
    };

    // Marker characters taken by breath marks; any other marker between two words (a pause,
    // a voice change) ends the cue.
    QList<qsizetype> breaths;
    for (const TimingItem& item : timingList)
        if (item.isBreath() && located(item))
            breaths.append(qsizetype(item.wordStart()));

    // Words the service spoke that were found in the text; the script's own characters
    // between them come along, so the cues read as the script is written.
    QList<Token> tokens;
    QList<qsizetype> starts;
    QList<qsizetype> ends;
    for (qsizetype i = 0; i < timingList.size(); ++i) {
        const TimingItem& item = timingList[i];
        if (item.isBreath() || item.isPause() || !located(item))
            continue;
        Token token;
        token.item = i;
        tokens.append(token);
        starts.append(qsizetype(item.wordStart()));
        ends.append(qsizetype(item.wordEnd()) + 1);
    }
    const qsizetype count = tokens.size();
    QString leading;
    if (count > 0)
        leading = leadingOf(text.left(starts[0]));
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype gapEnd = k + 1 < count ? starts[k + 1] : text.size();
        const QString gapText = text.mid(ends[k], gapEnd - ends[k]);
        const Gap gap = splitGap(gapText);
        Token& token = tokens[k];
        token.text = leading + text.mid(starts[k], ends[k] - starts[k]) + gap.trailing;
        token.glued = gap.glued && k + 1 < count;
        // A full stop between two words with nothing else between them ("3.5", "example.com")
        // ends no sentence.
        if (!token.glued) {
            token.sentenceEnd = containsAny(gap.trailing, QStringLiteral(".!?\u2026"));
            token.clauseEnd = containsAny(gap.trailing, QStringLiteral(",;:\u2013\u2014"));
        }
        for (qsizetype at = ends[k]; at < gapEnd && !token.hardBreak; ++at) {
            const QChar c = text[at];
            token.hardBreak = isLineBreak(c) || (c == TimingItem::objectReplacement && !breaths.contains(at));
        }
        leading = gap.leading;
    }

    const auto startOf = [&](qsizetype k) { return timingList[tokens[k].item].time(); };
    // A cue ending with token k lasts until the next mark of any kind, or the sound's end.
    const auto endOf = [&](qsizetype k) {
        const qsizetype next = tokens[k].item + 1;
        return next < timingList.size() ? timingList[next].time() : soundEnd;
    };
    const auto joined = [&](qsizetype first, qsizetype last) {
        QString joinedText;
        for (qsizetype k = first; k <= last; ++k) {
            joinedText += tokens[k].text;
            if (k < last && !tokens[k].glued)
                joinedText += QLatin1Char(' ');
        }
        return joinedText;
    };
    const auto fits = [&](qsizetype first, qsizetype last) {
        if (endOf(last) - startOf(first) > maxCueMilliseconds)
            return false;
        const QStringList lines = breakLines(joined(first, last));
        return lines.size() <= maxLines
            && std::all_of(lines.cbegin(), lines.cend(), [](const QString& line) { return line.size() <= maxLineLength; });
    };

    QList<Cue> cues;
    double previousEnd = 0;
    for (qsizetype first = 0; first < count;) {
        qsizetype stop = first; // the last token of this sentence, or of the stretch up to a break
        while (stop + 1 < count && !tokens[stop].sentenceEnd && !tokens[stop].hardBreak)
            ++stop;
        qsizetype last = first;
        while (last < stop && fits(first, last + 1))
            ++last;
        if (last < stop) {
            // The sentence goes on in the next cue: cut after a comma or the like in the
            // later half of what fits, where there is one.
            for (qsizetype k = last; k > first && k - first >= (last - first) / 2; --k) {
                if (tokens[k].clauseEnd) {
                    last = k;
                    break;
                }
            }
        }
        Cue cue;
        cue.start = std::min(std::max(startOf(first), previousEnd), soundEnd);
        cue.end = std::clamp(std::min(endOf(last), cue.start + maxCueMilliseconds), cue.start, soundEnd);
        cue.lines = breakLines(joined(first, last));
        previousEnd = cue.end;
        cues.append(cue);
        first = last + 1;
    }
    return cues;
}

QStringList Captions::breakLines(const QString& text)
{
    if (text.size() <= maxLineLength)
        return {text};
    qsizetype best = -1;
    qsizetype bestLonger = text.size();
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != QLatin1Char(' '))
            continue;
        const qsizetype longer = std::max(at, text.size() - at - 1);
        if (longer < bestLonger) {
            best = at;
            bestLonger = longer;
        }
    }
    if (best < 0)
        return {text};
    return {text.left(best), text.mid(best + 1)};
}

std::optional<Captions::Format> Captions::formatForPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("srt"))
        return Format::Srt;
    if (suffix == QLatin1String("vtt"))
        return Format::WebVtt;
    return std::nullopt;
}

QByteArray Captions::write(const QList<Cue>& cues, Format format)
{
    QString file;
    if (format == Format::WebVtt)
        file += QLatin1String("WEBVTT\n\n");
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const Cue& cue = cues[i];
        const QChar separator = format == Format::Srt ? QLatin1Char(',') : QLatin1Char('.');
        if (format == Format::Srt)
            file += QString::number(i + 1) + QLatin1Char('\n');
        file += timeText(cue.start, separator) + QLatin1String(" --> ") + timeText(cue.end, separator)
            + QLatin1Char('\n');
        for (const QString& line : cue.lines)
            file += (format == Format::WebVtt ? escapeWebVtt(line) : line) + QLatin1Char('\n');
        file += QLatin1Char('\n');
    }
    return file.toUtf8();
}

QByteArray Captions::writeForSound(const AudioData& sound, const QString& text, Format format)
{
    const QByteArray pcm = sound.audio().mid(AudioData::waveHeaderSize);
    return write(cutCues(sound.timingList(), text, AudioData::soundDuration(pcm) * 1000), format);
}
