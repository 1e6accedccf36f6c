#pragma once

#include "app/speech/LanguageTableItem.h"
#include "app/speech/PollyCode.h"
#include "app/speech/VoiceTableItem.h"

#include <QList>
#include <QString>

// One line of a voice pop-up: a separator, a disabled language header, or a voice.
struct VoiceMenuEntry {
    bool separator = false;
    QString title;
    bool enabled = false;
    int tag = 0;                            // the voice code; 0 for headers and separators
    const VoiceTableItem* voice = nullptr;  // the catalogue's entry for a voice line
};

// The fixed catalogue of voices and languages, and the value codes of styles and
// markers with their SSML tokens and display names. One shared instance, built at start
// and never changed.
class VoiceTable {
public:
    VoiceTable();

    static const VoiceTable& shared();

    const QList<VoiceTableItem>& voiceList() const { return m_voiceList; }
    void setVoiceList(const QList<VoiceTableItem>& list) { m_voiceList = list; }
    const QList<LanguageTableItem>& languageList() const { return m_languageList; }
    void setLanguageList(const QList<LanguageTableItem>& list) { m_languageList = list; }

    // Languages by display name, then voices by name, both ignoring case.
    void sortVoiceList(QList<VoiceTableItem>& list) const;

    const VoiceTableItem* lookupVoice(int voiceCode) const;
    QString lookupVoiceCode(int voiceCode) const;       // display name
    QString lookupPollyVoiceId(int voiceCode) const;    // the service's identifier
    QString lookupLanguage(int languageCode) const;     // display name
    QString lookupLanguageCode(int languageCode) const; // tag, e.g. "en-GB"
    static QString lookupEngineCode(int engine);
    static QString lookupFormatCode(int format);
    static QString lookupGenderCode(int gender);        // "Female", "Male"

    // Style attribute tokens; null for 0 and for codes without a token.
    static QString lookupVolumeCode(int code);
    static QString lookupRateCode(int code);
    static QString lookupPitchCode(int code);
    static QString lookupEmphasisCode(int code);
    static QString lookupVoiceStyleCode(int code);
    // 1 is on, 2 is off; any other code sets nothing and answers false.
    static bool lookupGenericOnOff(int code, bool& state);

    // The pause mark and its break, e.g. <mark name="pause"/><break time="2s"/>.
    static QString lookupPauseCode(int pauseValue, float customPauseValue);
    // Breath tokens; empty (never null) for codes outside 0 to 4.
    static QString lookupBreathDurationCode(int code);
    static QString lookupBreathVolumeCode(int code);

    // Display texts of markers; never null.
    static QString lookupPauseType(int pauseValue);
    static QString lookupBreathDuration(int code);
    static QString lookupBreathVolume(int code);

    // Every voice under a header for its language, each group led by a separator.
    QList<VoiceMenuEntry> populateVoiceMenu() const;

private:
    void setupLanguageLookup();
    void setupVoiceTable();
    void updateVoiceStyles();
    void associateLanguage(int code, const QString& name);
    VoiceTableItem& associateVoice(int voiceCode, int languageCode, int engine, const QString& name, int gender,
                                   const QString& pollyName = QString());
    VoiceTableItem* findVoice(int voiceCode);

    QList<VoiceTableItem> m_voiceList;
    QList<LanguageTableItem> m_languageList;
};
