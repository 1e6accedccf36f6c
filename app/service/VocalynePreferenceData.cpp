/*
 * Holds the preferences as plain members and moves them to and from the preference store under
 * string keys. The setters change only the member, so a new value reaches the store when
 * savePreferences runs. A further preference needs its member and Q_PROPERTY in the header as well
 * as a line each in resetDefaultValues, installPreferenceItems and savePreferences, with the same
 * key throughout.
 */
#include "app/service/VocalynePreferenceData.h"

#include "app/service/CredentialStore.h"
#include "framework/preferences/PreferenceStore.h"

VocalynePreferenceData::VocalynePreferenceData(QObject* parent) : PreferenceData(parent)
{
    initPreferences();
}

VocalynePreferenceData* VocalynePreferenceData::shared()
{
    // Allocated once and never deleted, so the pointer stays good even while other static objects
    // are destroyed at exit.
    static VocalynePreferenceData* preferences = new VocalynePreferenceData;
    return preferences;
}

// These values repeat the member initialisers in the header, and the five request limits repeat
// the defaults of SynthesisSettings, so change them together. The cache limit is in MiB: 1024 of
// them are 2^30 bytes, the same bound as SpeechCache::defaultLimitBytes.
void VocalynePreferenceData::resetDefaultValues()
{
    defaultSoundVolume_ = 50;
    editorFontSize_ = 21;
    autoResizingParameters_ = QString("");
    lastAWSVoiceCheckedDate_ = 0;
    parallelRequests_ = 4;
    standardRequestRate_ = 80;
    standardRequestBurst_ = 100;
    neuralRequestRate_ = 8;
    neuralRequestBurst_ = 10;
    speechCacheLimitMB_ = 1024;
    exportQuality_ = 0.5;
    exportArtist_ = QString();
    exportNormalizeLoudness_ = false;
    exportLoudnessTarget_ = -16;
    exportTruePeakCeiling_ = -1;
    awsProfile_ = QString("");
}

// Each name is spelled exactly like its Q_PROPERTY and like the key in savePreferences. The kind
// registered here has to suit the setter used there: integer, double, string or boolean.
void VocalynePreferenceData::installPreferenceItems()
{
    addNSIntegerWithName(QStringLiteral("defaultSoundVolume"));
    addNSIntegerWithName(QStringLiteral("editorFontSize"));
    addNSStringWithName(QStringLiteral("autoResizingParameters"));
    addDoubleWithName(QStringLiteral("lastAWSVoiceCheckedDate"));
    for (const char* name : {"parallelRequests", "standardRequestRate", "standardRequestBurst", "neuralRequestRate",
                             "neuralRequestBurst"})
        addNSIntegerWithName(QLatin1String(name));
    addNSIntegerWithName(QStringLiteral("speechCacheLimitMB"));
    addDoubleWithName(QStringLiteral("exportQuality"));
    addNSStringWithName(QStringLiteral("exportArtist"));
    addBooleanWithName(QStringLiteral("exportNormalizeLoudness"));
    addDoubleWithName(QStringLiteral("exportLoudnessTarget"));
    addDoubleWithName(QStringLiteral("exportTruePeakCeiling"));
    addNSStringWithName(QStringLiteral("awsProfile"));
}

bool VocalynePreferenceData::savePreferences()
{
    setIntegerDefault(QStringLiteral("defaultSoundVolume"), qint32(defaultSoundVolume_));
    setIntegerDefault(QStringLiteral("editorFontSize"), editorFontSize_);
    setStringDefault(QStringLiteral("autoResizingParameters"), autoResizingParameters_);
    setDoubleDefault(QStringLiteral("lastAWSVoiceCheckedDate"), lastAWSVoiceCheckedDate_);
    setIntegerDefault(QStringLiteral("parallelRequests"), qint32(parallelRequests_));
    setIntegerDefault(QStringLiteral("standardRequestRate"), qint32(standardRequestRate_));
    setIntegerDefault(QStringLiteral("standardRequestBurst"), qint32(standardRequestBurst_));
    setIntegerDefault(QStringLiteral("neuralRequestRate"), qint32(neuralRequestRate_));
    setIntegerDefault(QStringLiteral("neuralRequestBurst"), qint32(neuralRequestBurst_));
    setIntegerDefault(QStringLiteral("speechCacheLimitMB"), speechCacheLimitMB_);
    setDoubleDefault(QStringLiteral("exportQuality"), exportQuality_);
    setStringDefault(QStringLiteral("exportArtist"), exportArtist_);
    setBOOLDefault(QStringLiteral("exportNormalizeLoudness"), exportNormalizeLoudness_);
    setDoubleDefault(QStringLiteral("exportLoudnessTarget"), exportLoudnessTarget_);
    setDoubleDefault(QStringLiteral("exportTruePeakCeiling"), exportTruePeakCeiling_);
    setStringDefault(QStringLiteral("awsProfile"), awsProfile_);
    // The leading :: picks the free function that writes the store out; without it this method
    // would call itself without end.
    return ::savePreferences();
}

bool VocalynePreferenceData::hasCredentials() const
{
    // Looks only at the stored key text, so a chosen awsProfile does not make this true.
    return hasValidCredentials(autoResizingParameters_);
}

SoundExporter::Settings VocalynePreferenceData::exportSettings(SoundExporter::Format format,
                                                              const QString& documentName) const
{
    SoundExporter::Settings settings;
    settings.quality = exportQuality_;
    settings.artist = exportArtist_;
    settings.title = SoundExporter::defaultTitle(format, documentName);
    // With normalizing off, loudnessTarget keeps what SoundExporter::Settings starts with, and
    // that is how the exporter learns of the choice. The peak ceiling is handed over either way.
    if (exportNormalizeLoudness_)
        settings.loudnessTarget = exportLoudnessTarget_;
    settings.truePeakCeiling = exportTruePeakCeiling_;
    return settings;
}
