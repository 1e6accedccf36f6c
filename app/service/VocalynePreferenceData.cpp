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
    speechCacheLimitMB_ = 1024;
}

void VocalynePreferenceData::installPreferenceItems()
{
    addNSIntegerWithName(QStringLiteral("defaultSoundVolume"));
    addNSIntegerWithName(QStringLiteral("editorFontSize"));
    addNSStringWithName(QStringLiteral("autoResizingParameters"));
    addDoubleWithName(QStringLiteral("lastAWSVoiceCheckedDate"));
    addNSIntegerWithName(QStringLiteral("speechCacheLimitMB"));
}

bool VocalynePreferenceData::savePreferences()
{
    setIntegerDefault(QStringLiteral("defaultSoundVolume"), qint32(defaultSoundVolume_));
    setIntegerDefault(QStringLiteral("editorFontSize"), editorFontSize_);
    setStringDefault(QStringLiteral("autoResizingParameters"), autoResizingParameters_);
    setDoubleDefault(QStringLiteral("lastAWSVoiceCheckedDate"), lastAWSVoiceCheckedDate_);
    setIntegerDefault(QStringLiteral("speechCacheLimitMB"), speechCacheLimitMB_);
    return ::savePreferences();
}

bool VocalynePreferenceData::hasCredentials() const
{
    return hasValidCredentials(autoResizingParameters_);
}
