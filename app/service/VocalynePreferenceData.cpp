#include "app/service/VocalynePreferenceData.h"

#include "app/service/CredentialStore.h"
#include "framework/preferences/PreferenceStore.h"

VocalynePreferenceData::VocalynePreferenceData(QObject* parent) : PreferenceData(parent)
{
    initPreferences();
}

VocalynePreferenceData* VocalynePreferenceData::shared()
{
    static VocalynePreferenceData* preferences = new VocalynePreferenceData;
    return preferences;
}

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
    awsProfile_ = QString("");
}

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
    setStringDefault(QStringLiteral("awsProfile"), awsProfile_);
    return ::savePreferences();
}

bool VocalynePreferenceData::hasCredentials() const
{
    return hasValidCredentials(autoResizingParameters_);
}
