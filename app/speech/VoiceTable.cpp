/*
 * Holds the catalogue of languages and speech voices, and turns the numeric codes used elsewhere
 * into service words, display names and SSML fragments. Construction fills the language list, then
 * the voice list, marks the voices with special styles and finally sorts by language name, so the
 * languages must be in place before the sort. Callers share one const instance and search it by
 * code in linear scans, getting null or a null string for an unknown code. The word lookups read
 * no table state: they index short fixed lists by position. The voice menu relies on the sorted
 * order to group voices under language headers.
 */
#include "app/speech/VoiceTable.h"

#include "app/model/MarkerNames.h"

#include <algorithm>

namespace {

// Ties one language code to the service's tag and the name shown to users. Voice rows and lookups
// refer to a language by this code, so changing one here means changing the voice rows that use
// it.
struct LanguageRow {
    int code;
    const char* tag;
    const char* name;
};

// In menu order; the codes are the service's and so are not sorted.
const LanguageRow kLanguages[] = {
    {1, "arb", "Arabic"},
    {2, "cmn-CN", "Chinese (Mandarin)"},
    {3, "cy-GB", "Welsh"},
    {4, "da-DK", "Danish"},
    {5, "de-DE", "German"},
    {6, "en-AU", "English (Australian)"},
    {7, "en-GB", "English (British)"},
    {8, "en-GB-WLS", "English (Welsh)"},
    {9, "en-IN", "English (Indian)"},
    {30, "en-NZ", "English (New Zealand)"},
    {10, "en-US", "English (US)"},
    {31, "en-ZA", "English (South African)"},
    {11, "es-ES", "Spanish (European)"},
    {12, "es-MX", "Spanish (Mexican)"},
    {13, "es-US", "Spanish (US)"},
    {14, "fr-CA", "French (Canadian)"},
    {15, "fr-FR", "French"},
    {19, "hi-IN", "Hindi"},
    {16, "is-IS", "Icelandic"},
    {17, "it-IT", "Italian"},
    {18, "ja-JP", "Japanese"},
    {20, "ko-KR", "Korean"},
    {21, "nb-NO", "Norwegian"},
    {22, "nl-NL", "Dutch"},
    {23, "pl-PL", "Polish"},
    {24, "pt-BR", "Portuguese (Brazilian)"},
    {25, "pt-PT", "Portuguese (European)"},
    {26, "ro-RO", "Romanian"},
    {27, "ru-RU", "Russian"},
    {28, "sv-SE", "Swedish"},
    {29, "tr-TR", "Turkish"},
};

// Codes count from 1, so code 2 of {"standard", "neural"} reads index 1 and gives "neural". Zero,
// negative and too large codes give a null string, which callers can tell from an empty one with
// isNull(). The order of a list is therefore its meaning: inserting a word shifts every later
// code.
QString tokenOf(int code, std::initializer_list<const char*> tokens)
{
    if (code < 1 || code > int(tokens.size()))
        return QString();
    return QString::fromLatin1(tokens.begin()[code - 1]);
}

} // namespace

VoiceTable::VoiceTable()
{
    // Must come first: sorting the voices compares language names, which would all be null while
    // the language list is empty.
    setupLanguageLookup();
    setupVoiceTable();
}

const VoiceTable& VoiceTable::shared()
{
    // Built on the first call; C++ guarantees a single initialization even when several threads
    // arrive at once.
    static const VoiceTable table;
    return table;
}

void VoiceTable::setupLanguageLookup()
{
    m_languageList.clear();
    for (const LanguageRow& row : kLanguages)
        associateLanguage(row.code, QString::fromUtf8(row.name));
}

void VoiceTable::associateLanguage(int code, const QString& name)
{
    m_languageList.append(LanguageTableItem(code, name));
}

// Returns a reference to the entry just appended so that a call can be chained, as for Aditi's
// comment. Use it at once: the next append may move the list's storage and leave the reference
// dangling.
VoiceTableItem& VoiceTable::associateVoice(int voiceCode, int languageCode, int engine, const QString& name,
                                           int gender, const QString& pollyName)
{
    m_voiceList.append(VoiceTableItem(voiceCode, languageCode, engine, name, gender, pollyName));
    return m_voiceList.last();
}

void VoiceTable::setupVoiceTable()
{
    using namespace PollyCode;
    // Short names keep each row on one line: voice code, language code, engine, name, gender, then
    // for accented names a plain ASCII spelling. Row 9 reads as language 15 (French), standard,
    // "Céline", female, "Celine".
    const int S = EngineStandard, N = EngineNeural, F = GenderFemale, M = GenderMale;
    m_voiceList.clear();
    associateVoice(1, 9, S, QStringLiteral("Aditi"), F).setComment(QStringLiteral("also Hindi"));
    associateVoice(2, 7, N, QStringLiteral("Amy"), F);
    associateVoice(3, 28, S, QStringLiteral("Astrid"), F);
    associateVoice(4, 17, N, QStringLiteral("Bianca"), F);
    associateVoice(5, 7, N, QStringLiteral("Brian"), M);
    associateVoice(6, 24, N, QStringLiteral("Camila"), F);
    associateVoice(7, 17, S, QStringLiteral("Carla"), F);
    associateVoice(8, 26, S, QStringLiteral("Carmen"), F);
    associateVoice(9, 15, S, QStringLiteral("Céline"), F, QStringLiteral("Celine"));
    associateVoice(10, 14, S, QStringLiteral("Chantal"), F);
    associateVoice(11, 11, S, QStringLiteral("Conchita"), F);
    associateVoice(12, 25, S, QStringLiteral("Cristiano"), M);
    associateVoice(13, 16, S, QStringLiteral("Dóra"), F, QStringLiteral("Dora"));
    associateVoice(14, 7, N, QStringLiteral("Emma"), F);
    associateVoice(15, 11, S, QStringLiteral("Enrique"), M);
    associateVoice(16, 23, S, QStringLiteral("Ewa"), F);
    associateVoice(17, 29, S, QStringLiteral("Filiz"), F);
    associateVoice(18, 14, N, QStringLiteral("Gabrielle"), F);
    associateVoice(19, 8, S, QStringLiteral("Geraint"), M);
    associateVoice(20, 17, S, QStringLiteral("Giorgio"), M);
    associateVoice(21, 3, S, QStringLiteral("Gwyneth"), F);
    associateVoice(22, 5, S, QStringLiteral("Hans"), M);
    associateVoice(23, 25, S, QStringLiteral("Inês"), F, QStringLiteral("Ines"));
    associateVoice(24, 10, N, QStringLiteral("Ivy"), F);
    associateVoice(25, 23, S, QStringLiteral("Jacek"), M);
    associateVoice(26, 23, S, QStringLiteral("Jan"), M);
    associateVoice(27, 10, N, QStringLiteral("Joanna"), F);
    associateVoice(28, 10, N, QStringLiteral("Joey"), M);
    associateVoice(29, 10, N, QStringLiteral("Justin"), M);
    associateVoice(30, 16, S, QStringLiteral("Karl"), M);
    associateVoice(31, 10, N, QStringLiteral("Kendra"), F);
    associateVoice(32, 10, N, QStringLiteral("Kevin"), M);
    associateVoice(33, 10, N, QStringLiteral("Kimberly"), F);
    associateVoice(34, 15, N, QStringLiteral("Léa"), F, QStringLiteral("Lea"));
    associateVoice(35, 21, S, QStringLiteral("Liv"), F);
    associateVoice(36, 22, S, QStringLiteral("Lotte"), F);
    associateVoice(37, 11, N, QStringLiteral("Lucia"), F);
    associateVoice(38, 13, N, QStringLiteral("Lupe"), F);
    associateVoice(39, 4, S, QStringLiteral("Mads"), M);
    associateVoice(40, 23, S, QStringLiteral("Maja"), F);
    associateVoice(41, 5, S, QStringLiteral("Marlene"), F);
    associateVoice(42, 15, S, QStringLiteral("Mathieu"), M);
    associateVoice(43, 10, N, QStringLiteral("Matthew"), M);
    associateVoice(44, 27, S, QStringLiteral("Maxim"), M);
    associateVoice(45, 12, S, QStringLiteral("Mia"), F);
    associateVoice(46, 13, S, QStringLiteral("Miguel"), M);
    associateVoice(47, 18, S, QStringLiteral("Mizuki"), F);
    associateVoice(48, 4, S, QStringLiteral("Naja"), F);
    associateVoice(49, 6, S, QStringLiteral("Nicole"), F);
    associateVoice(50, 6, N, QStringLiteral("Olivia"), F);
    associateVoice(51, 13, S, QStringLiteral("Penélope"), F, QStringLiteral("Penelope"));
    associateVoice(52, 9, S, QStringLiteral("Raveena"), F);
    associateVoice(53, 24, S, QStringLiteral("Ricardo"), M);
    associateVoice(54, 22, S, QStringLiteral("Ruben"), M);
    associateVoice(55, 6, S, QStringLiteral("Russell"), M);
    associateVoice(56, 10, N, QStringLiteral("Salli"), F);
    associateVoice(57, 20, N, QStringLiteral("Seoyeon"), F);
    associateVoice(58, 18, N, QStringLiteral("Takumi"), M);
    associateVoice(59, 27, S, QStringLiteral("Tatyana"), F);
    associateVoice(60, 5, N, QStringLiteral("Vicki"), F);
    associateVoice(61, 24, S, QStringLiteral("Vitória"), F, QStringLiteral("Vitoria"));
    associateVoice(62, 1, S, QStringLiteral("Zeina"), F);
    associateVoice(63, 2, S, QStringLiteral("Zhiyu"), F);
    associateVoice(64, 30, N, QStringLiteral("Aria"), F);
    associateVoice(65, 31, N, QStringLiteral("Ayanda"), F);
    updateVoiceStyles();
    // Runs after the last row is added. It moves entries within the list, so a pointer or
    // reference taken earlier may then refer to a different voice.
    sortVoiceList(m_voiceList);
}

VoiceTableItem* VoiceTable::findVoice(int voiceCode)
{
    for (VoiceTableItem& item : m_voiceList) {
        if (item.voiceId() == voiceCode)
            return &item;
    }
    return nullptr;
}

// Clears both flags on all voices, then sets them for the exceptions. Voices are found by code
// rather than position, so this works before or after sorting. Each code named here needs a row in
// setupVoiceTable(), because the result of findVoice() is used without a null test.
void VoiceTable::updateVoiceStyles()
{
    for (VoiceTableItem& item : m_voiceList)
        item.setVoiceStyle(false, false);
    findVoice(2)->setVoiceStyle(true, false);  // Amy
    findVoice(27)->setVoiceStyle(true, true);  // Joanna
    findVoice(38)->setVoiceStyle(true, false); // Lupe
    findVoice(43)->setVoiceStyle(true, true);  // Matthew
}

void VoiceTable::sortVoiceList(QList<VoiceTableItem>& list) const
{
    // Orders by language name, not code: Zeina (Arabic) comes first and Zhiyu (Chinese) next,
    // although their voice codes are 62 and 63. Both comparisons are strict, as the sort requires,
    // and voices equal in both keep their row order.
    std::stable_sort(list.begin(), list.end(), [this](const VoiceTableItem& a, const VoiceTableItem& b) {
        const int byLanguage = QString::compare(lookupLanguage(a.languageCode()), lookupLanguage(b.languageCode()),
                                                Qt::CaseInsensitive);
        if (byLanguage != 0)
            return byLanguage < 0;
        return QString::compare(a.name(), b.name(), Qt::CaseInsensitive) < 0;
    });
}

// The pointer refers into the table's own list. Null means no such voice, as for code 0;
// VoiceChangeData then applies the same effects as for a voice that is not neural.
const VoiceTableItem* VoiceTable::lookupVoice(int voiceCode) const
{
    for (const VoiceTableItem& item : m_voiceList) {
        if (item.voiceId() == voiceCode)
            return &item;
    }
    return nullptr;
}

// Gives the display name, accents included: voice 9 yields "Céline", while lookupPollyVoiceId()
// reads the separately stored service name.
QString VoiceTable::lookupVoiceCode(int voiceCode) const
{
    const VoiceTableItem* item = lookupVoice(voiceCode);
    return item ? item->name() : QString();
}

QString VoiceTable::lookupPollyVoiceId(int voiceCode) const
{
    const VoiceTableItem* item = lookupVoice(voiceCode);
    return item ? item->pollyName() : QString();
}

QString VoiceTable::lookupLanguage(int languageCode) const
{
    for (const LanguageTableItem& item : m_languageList) {
        if (item.languageCode() == languageCode)
            return item.name();
    }
    return QString();
}

// Reads the constant rows directly, since the language list is built from code and name without
// the tag. Code 10 gives "en-US".
QString VoiceTable::lookupLanguageCode(int languageCode) const
{
    for (const LanguageRow& row : kLanguages) {
        if (row.code == languageCode)
            return QString::fromLatin1(row.tag);
    }
    return QString();
}

QString VoiceTable::lookupEngineCode(int engine)
{
    return tokenOf(engine, {"standard", "neural"});
}

QString VoiceTable::lookupFormatCode(int format)
{
    switch (format) {
    case PollyCode::FormatJson: return QStringLiteral("json");
    case PollyCode::FormatMp3: return QStringLiteral("mp3");
    case PollyCode::FormatPcm: return QStringLiteral("pcm");
    default: return QString();
    }
}

QString VoiceTable::lookupGenderCode(int gender)
{
    return tokenOf(gender, {"Female", "Male"});
}

// Counts from 1, so 3 is "medium"; lookupBreathVolumeCode() has the same words but counts from 0,
// where 3 is "loud".
QString VoiceTable::lookupVolumeCode(int code)
{
    return tokenOf(code, {"x-soft", "soft", "medium", "loud", "x-loud"});
}

QString VoiceTable::lookupRateCode(int code)
{
    return tokenOf(code, {"x-slow", "slow", "medium", "fast", "x-fast"});
}

QString VoiceTable::lookupPitchCode(int code)
{
    return tokenOf(code, {"x-low", "low", "medium", "high", "x-high"});
}

// Runs from strongest to weakest, the opposite direction to volume, rate and pitch.
QString VoiceTable::lookupEmphasisCode(int code)
{
    return tokenOf(code, {"strong", "moderate", "reduced"});
}

QString VoiceTable::lookupVoiceStyleCode(int code)
{
    return tokenOf(code, {"news"});
}

// The return value tells whether the code was a setting at all; `state` carries the setting, 1 for
// on and 2 for off. For other codes `state` is left untouched, so the caller must check the result
// before reading it.
bool VoiceTable::lookupGenericOnOff(int code, bool& state)
{
    if (code != 1 && code != 2)
        return false;
    state = code == 1;
    return true;
}

// The mark is written for every value, and the break after it depends on the code. Zero takes the
// custom length with two decimals, so 1.5 becomes "1.50s"; 1 to 10 are whole seconds, so 3 becomes
// "3s". Other values give the mark alone, without a break.
QString VoiceTable::lookupPauseCode(int pauseValue, float customPauseValue)
{
    QString pause = QStringLiteral("<mark name=\"pause\"/>");
    if (pauseValue == 0)
        pause += QString::asprintf("<break time=\"%.2fs\"/>", double(customPauseValue));
    else if (pauseValue >= 1 && pauseValue <= 10)
        pause += QStringLiteral("<break time=\"%1s\"/>").arg(pauseValue);
    return pause;
}

QString VoiceTable::lookupBreathDurationCode(int code)
{
    // Breath codes start at 0, hence the shift: 0 gives "x-short" and 4 gives "x-long". Out of
    // range, the null string is replaced by an empty one that is not null.
    const QString token = tokenOf(code + 1, {"x-short", "short", "medium", "long", "x-long"});
    return token.isNull() ? QStringLiteral("") : token;
}

QString VoiceTable::lookupBreathVolumeCode(int code)
{
    const QString token = tokenOf(code + 1, {"x-soft", "soft", "medium", "loud", "x-loud"});
    return token.isNull() ? QStringLiteral("") : token;
}

QString VoiceTable::lookupPauseType(int pauseValue)
{
    return pauseTypeName(pauseValue);
}

QString VoiceTable::lookupBreathDuration(int code)
{
    return breathDurationName(code);
}

QString VoiceTable::lookupBreathVolume(int code)
{
    return breathVolumeName(code);
}

QList<VoiceMenuEntry> VoiceTable::populateVoiceMenu() const
{
    QList<VoiceMenuEntry> entries;
    QString previousLanguage;
    bool first = true;
    for (const VoiceTableItem& voice : m_voiceList) {
        const QString language = lookupLanguage(voice.languageCode());
        // Relies on voices of one language being adjacent; in an unsorted list a language would
        // get several headers. The `first` flag gives the first voice a header even if its
        // language name is empty and so equals the initial `previousLanguage`.
        if (first || language != previousLanguage) {
            VoiceMenuEntry separator;
            separator.separator = true;
            entries.append(separator);
            VoiceMenuEntry header;
            header.title = language;
            entries.append(header);
        }
        first = false;
        previousLanguage = language;

        QString title = voice.name();
        if (!voice.comment().isEmpty())
            title = QStringLiteral("%1 (%2)").arg(title, voice.comment());
        // Added after the comment, so a neural voice with one would read "Name (comment) -
        // Neural". Amy becomes "Amy - Neural" and Aditi, a standard voice, stays "Aditi (also
        // Hindi)".
        if (voice.pollyEngine() == PollyCode::EngineNeural)
            title = QStringLiteral("%1 - Neural").arg(title);
        VoiceMenuEntry entry;
        entry.title = title;
        entry.enabled = true;
        entry.tag = voice.voiceId();
        // Points into the table's list rather than at a copy, so the entry's pointer is valid only
        // while the table lives and its list is unchanged.
        entry.voice = &voice;
        entries.append(entry);
    }
    return entries;
}
