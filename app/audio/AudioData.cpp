/*
 * Joins the PCM blocks of a build's requests into one WAV image and their speech marks into one
 * list of timed items, both built by constructData before the constructor makes a player over the
 * image. convertTimingItemsIndexes then ties the items to positions in the editor text; it has to
 * run before findFirstTimeIndex can match a caret to a word. playText takes that time, converts it
 * to seconds and hands it to the player. The loudness measurement runs apart from this on the
 * thread pool, over its own reference to the image.
 */
#include "app/audio/AudioData.h"

#include "app/audio/AudioPlayer.h"
#include "framework/data/Numbers.h"
#include "framework/data/StringUtilities.h"
#include "platform/Diagnostics.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The WAV size fields are 32 bits wide and the RIFF size counts 36 header bytes too.
constexpr quint64 maximumDataSize = std::numeric_limits<quint32>::max() - 36;

const QString objectReplacementString = QString(TimingItem::objectReplacement);

// A sound of an hour is over 100 MB of fresh memory, and touching it page by page costs
// more than copying into it; large pages make that cost small where the system offers them.
void preferLargePages(QByteArray& buffer)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr largePage = 2 << 20;
    // The start is rounded up and the end down to 2 MiB borders, so the advice covers only whole
    // large pages inside the buffer. A buffer of 5 MiB at address 1 MiB gives 2 MiB to 6 MiB; one
    // too small to hold a whole page gives end <= begin and no call.
    const quintptr begin = (reinterpret_cast<quintptr>(buffer.data()) + largePage - 1) & ~(largePage - 1);
    const quintptr end = (reinterpret_cast<quintptr>(buffer.data()) + buffer.capacity()) & ~(largePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(buffer);
#endif
}

// Writes exactly waveHeaderSize bytes. samplesOf and the player find the samples at that fixed
// offset, so a field added here would shift them.
void appendWaveHeader(QByteArray& wave, quint32 dataLength)
{
    AudioData::appendStringToWAVE(wave, QStringLiteral("RIFF"));
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes: 32,000 bytes
    // of samples give 32,036.
    AudioData::append32NumberToWAVE(wave, dataLength + 36);
    AudioData::appendStringToWAVE(wave, QStringLiteral("WAVE"));
    AudioData::appendStringToWAVE(wave, QStringLiteral("fmt "));
    // Length of the format fields that follow, up to the "data" tag: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    AudioData::append32NumberToWAVE(wave, 16);
    AudioData::append16NumberToWAVE(wave, 1); // integer PCM
    AudioData::append16NumberToWAVE(wave, 1); // mono
    AudioData::append32NumberToWAVE(wave, AudioData::sampleRate);
    // Bytes per second: 16,000 samples of 2 bytes make 32,000. The next two fields are the bytes
    // per sample frame and the bits per sample.
    AudioData::append32NumberToWAVE(wave, AudioData::sampleRate * 2);
    AudioData::append16NumberToWAVE(wave, 2);
    AudioData::append16NumberToWAVE(wave, 16);
    AudioData::appendStringToWAVE(wave, QStringLiteral("data"));
    AudioData::append32NumberToWAVE(wave, dataLength);
}

// Mark time plus request start, cut to whole milliseconds. A negative sum (only a broken
// mark can give one) counts as the start of the sound.
double wholeMilliseconds(qint64 markTime, double startTime)
{
    const double sum = static_cast<double>(markTime) + startTime;
    // Written as a negated comparison so that NaN ends here too; converting it to an integer below
    // would be undefined.
    if (!(sum > 0.0))
        return 0.0;
    // The integer conversion drops the fraction: a mark at 373 in a request starting at 1250.5
    // gives 1623.
    return static_cast<double>(static_cast<quint64>(sum));
}

} // namespace

AudioData::AudioData(const std::optional<QList<QByteArray>>& audio,
                     const std::optional<QStringList>& markers, const QStringList& texts)
{
    if (!audio || !markers || audio->isEmpty() || markers->isEmpty())
        return;
    constructData(*audio, *markers, texts);
    // constructData leaves the image null when the sound is too long. A built image holds at least
    // its header, so blocks without any samples still pass.
    if (m_audio.isNull())
        return;
    m_player = AudioPlayer::create(m_audio);
    m_audioAvailable = true;
}

// Defined here because the header only declares AudioPlayer, and unique_ptr needs the complete
// type to delete it.
AudioData::~AudioData() = default;

QFuture<std::optional<LoudnessMeter::Measurement>> AudioData::loudness() const
{
    // The image is shared with the measurement, not copied: it outlives this object if need be.
    std::call_once(m_loudnessStarted, [this] {
        // The lambda owns its reference to the image, which keeps the uncopied view from samplesOf
        // valid for the whole measurement.
        m_loudness = QtConcurrent::run([wave = m_audio]() -> std::optional<LoudnessMeter::Measurement> {
            if (wave.isEmpty())
                return std::nullopt;
            return LoudnessMeter::measure(samplesOf(wave), sampleRate);
        });
    });
    return m_loudness;
}

void AudioData::constructData(const QList<QByteArray>& audio, const QStringList& markers,
                              const QStringList& texts)
{
    // Summed in 64 bits and checked before the length is narrowed to the 32-bit header fields.
    quint64 dataLength = 0;
    for (const QByteArray& block : audio)
        dataLength += static_cast<quint64>(block.size());
    if (dataLength > maximumDataSize) {
        qCWarning(lcVocalyne) << "The sound is too long for a WAV file:" << dataLength << "bytes";
        return;
    }

    // The header goes in first and the blocks straight after it, so the PCM is copied once
    // and never held twice.
    QByteArray wave;
    wave.reserve(waveHeaderSize + static_cast<qsizetype>(dataLength));
    // Has to come after reserve, which fixes the address, and before the first append, while the
    // fresh pages are still untouched.
    preferLargePages(wave);
    appendWaveHeader(wave, static_cast<quint32>(dataLength));
    for (const QByteArray& block : audio)
        wave.append(block);
    m_audio = wave;

    QList<TimingItem> timingList;
    double startTime = 0.0;
    qsizetype textStart = 0;
    // The markers set the number of rounds. value() answers an empty block or text past the end of
    // the other lists, so a missing block adds no time.
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const QString text = texts.value(i);
        timingList.append(changeMarkers(markers[i], startTime, textStart, text));
        textStart += text.size();
        // Advanced only after the request's own marks are read, as these count from the start of
        // their request. A block of 48,000 bytes lasts 1.5 s and moves the next request's marks by
        // 1500 ms.
        startTime += soundDuration(audio.value(i)) * 1000.0;
    }
    m_timingList = timingList;
}

QList<TimingItem> AudioData::changeMarkers(const QString& markerText, double startTime,
                                           qsizetype textStart, const QString& text)
{
    QList<TimingItem> items;
    const QStringList lines = splitIntoLines(markerText);
    for (const QString& rawLine : lines) {
        const QString line = trimWhiteSpace(rawLine);
        if (line.isEmpty())
            continue;
        const QHash<QString, QString> fields = parseLine(line);
        const QString type = fields.value(QStringLiteral("type"));
        const QString value = fields.value(QStringLiteral("value"));

        bool isBreath = false;
        bool isPause = false;
        QString word;
        if (type == QLatin1String("ssml")) {
            // Any other mark name is the build's own marker at the start of a request.
            isBreath = value == QLatin1String("breath");
            isPause = value == QLatin1String("pause");
            if (!isBreath && !isPause)
                continue;
            // Breaths and pauses take the marker character as their word, so
            // convertTimingItemsIndexes finds them in the editor text the same way as spoken
            // words.
            word = objectReplacementString;
        } else {
            // A space or an Amazon extension tag means the service reported markup as a word.
            if (value.contains(QLatin1Char(' ')) || value.contains(QLatin1String("<amazon")))
                continue;
            word = value;
            // A spoken word must not contain the marker character. If nothing else is left, the
            // item keeps its time but has an empty word and is never located.
            word.remove(TimingItem::objectReplacement);
        }
        if (value.isEmpty())
            continue;

        const double time = wholeMilliseconds(strToInt(fields.value(QStringLiteral("time"))), startTime);
        TimingItem item(time, word);
        item.setIsBreath(isBreath);
        item.setIsPause(isPause);
        items.append(item);
    }
    return items;
}

// Splits at commas, then at the first colon of each piece: {"time":373,"type":"word"} gives time =
// 373 and type = word. A value ends at a further colon, and a repeated key keeps its last value.
QHash<QString, QString> AudioData::parseLine(const QString& line)
{
    QString flat = line;
    flat.remove(QLatin1Char('{'));
    flat.remove(QLatin1Char('}'));
    flat.remove(QLatin1Char('"'));

    QHash<QString, QString> fields;
    for (const QStringView piece : QStringView(flat).split(QLatin1Char(','))) {
        // A piece without a colon is the tail of a value that held a comma.
        const qsizetype colon = piece.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QStringView key = piece.left(colon);
        QStringView value = piece.mid(colon + 1);
        const qsizetype nextColon = value.indexOf(QLatin1Char(':'));
        if (nextColon >= 0)
            value = value.left(nextColon);
        fields.insert(key.toString(), value.toString());
    }
    return fields;
}

void AudioData::convertTimingItemsIndexes(const QString& editorText)
{
    // Moves only when a word is found, so one missing word does not stop the later ones from
    // matching. In "the cat the dog" the second "the" is searched from 7 and found at 8, not at 0.
    qsizetype searchFrom = 0;
    for (TimingItem& item : m_timingList) {
        if (item.word().isEmpty())
            continue;
        const qsizetype found = editorText.indexOf(item.word(), searchFrom, Qt::CaseSensitive);
        if (found < 0)
            continue;
        item.setWordStart(static_cast<quint64>(found));
        // The end is inclusive: a word of three characters at 4 has end 6, and a single character
        // has equal start and end.
        item.setWordEnd(static_cast<quint64>(found + item.word().size() - 1));
        searchFrom = found + item.word().size();
    }
}

double AudioData::findFirstTimeIndex(const QString& editorText, qsizetype caret) const
{
    // Positions compare unsigned, so an unlocated item (all bits set) never holds the caret.
    const quint64 at = static_cast<quint64>(caret);
    // A caret at the very start or at the end of the text plays from the beginning. So does a
    // negative one, which becomes a huge number in the unsigned conversion.
    if (at == 0 || at >= static_cast<quint64>(editorText.size()))
        return 0.0;

    for (const TimingItem& item : m_timingList) {
        if (item.wordStart() <= at && at <= item.wordEnd())
            return item.time();
    }
    // Between two words: play from the next one.
    for (qsizetype j = 1; j < m_timingList.size(); ++j) {
        // With words at 0 to 2 and 4 to 6, a caret at 3 lies in neither and gets the time of the
        // second.
        if (m_timingList[j - 1].wordEnd() <= at && at <= m_timingList[j].wordStart())
            return m_timingList[j].time();
    }
    return -1.0;
}

double AudioData::findPlayStart(const QString& editorText, qsizetype caret) const
{
    // The "not found" answer survives the division: -1 becomes -0.001, and playText tests only the
    // sign.
    return findFirstTimeIndex(editorText, caret) / 1000.0;
}

QString AudioData::getDisplayDuration() const
{
    return displayDurationText(m_player ? m_player->duration() : 0.0);
}

QString AudioData::displayDurationText(double seconds)
{
    // Each step takes off the whole units and passes on the rest: 3725.5 s is 1 hour, then 2
    // minutes, then 5.5 s, shown as "Duration 01:02:5.50".
    const long hours = static_cast<long>(seconds / 3600.0);
    seconds -= 3600.0 * static_cast<double>(hours);
    const long minutes = static_cast<long>(seconds / 60.0);
    seconds -= 60.0 * static_cast<double>(minutes);
    if (hours < 100)
        return QString::asprintf("Duration %.2ld:%.2ld:%.2f", hours, minutes, seconds);
    return QString::asprintf("Duration %ld:%.2ld:%.2f", hours, minutes, seconds);
}

QString AudioData::dumpTimingList() const
{
    QString dump;
    for (const TimingItem& item : m_timingList)
        dump += item.dump() + QLatin1Char('\r');
    return dump;
}

QByteArray AudioData::convertPcmToWave(const QByteArray& pcm)
{
    // Too much data for the 32-bit size fields gives an empty array instead of an image.
    if (static_cast<quint64>(pcm.size()) > maximumDataSize)
        return {};
    QByteArray wave;
    wave.reserve(waveHeaderSize + pcm.size());
    appendWaveHeader(wave, static_cast<quint32>(pcm.size()));
    wave.append(pcm);
    return wave;
}

QByteArray AudioData::samplesOf(const QByteArray& wave)
{
    // An image no longer than its header gives an empty view, and the pointer then stays at the
    // start instead of passing the end.
    const qsizetype length = std::max<qsizetype>(0, wave.size() - waveHeaderSize);
    return QByteArray::fromRawData(wave.constData() + (length > 0 ? waveHeaderSize : 0), length);
}

void AudioData::appendStringToWAVE(QByteArray& wave, const QString& tag)
{
    // Cut to one byte per character, which keeps a four-letter ASCII tag at four bytes.
    wave.append(tag.toUtf8().left(tag.size()));
}

void AudioData::append32NumberToWAVE(QByteArray& wave, quint32 number)
{
    // Lowest byte first, whatever the host's byte order: 0x12345678 is written as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8)
        wave.append(static_cast<char>((number >> shift) & 0xFF));
}

void AudioData::append16NumberToWAVE(QByteArray& wave, quint16 number)
{
    wave.append(static_cast<char>(number & 0xFF));
    wave.append(static_cast<char>(number >> 8));
}

double AudioData::soundDuration(const QByteArray& pcm)
{
    // The integer division drops an odd last byte: 32,001 bytes count as 16,000 samples, one
    // second.
    return static_cast<double>(pcm.size() / 2) / sampleRate;
}

bool AudioData::playText(const QString& editorText, qsizetype caret, float volume)
{
    // Stopping comes first, so setCurrentTime below meets a stopped player and only stores the
    // position. It also means a caret without a start position silences what was playing.
    stopPlayback();
    const double start = findPlayStart(editorText, caret);
    if (start < 0.0)
        return false;
    // A start position was found, so the caller gets true even though there is no player to use
    // it.
    if (!m_player)
        return true;
    m_player->setCurrentTime(start);
    m_player->setVolume(volume / 100.0f);
    m_player->play();
    return true;
}

void AudioData::stopPlayback()
{
    if (m_player)
        m_player->stop();
}

// Takes a fraction, unlike playText with its percentage: half volume is 0.5 here and 50 there.
void AudioData::changeVolume(float volume)
{
    if (m_player)
        m_player->setVolume(volume);
}
