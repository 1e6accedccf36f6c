/*
 * Builds one catalogue voice, compares it and measures its name; codes and names are fixed at
 * construction, while style flags can change later.
 */
#include "app/speech/VoiceTableItem.h"

#include "framework/ui/Fonts.h"

// A null pollyName falls back to the display name, but an empty string that is not null is kept.
VoiceTableItem::VoiceTableItem(int voiceId, int languageCode, int engine, const QString& name, int gender,
                               const QString& pollyName)
    : m_voiceId(voiceId), m_languageCode(languageCode), m_pollyGender(gender), m_pollyEngine(engine),
      m_name(name), m_pollyName(pollyName.isNull() ? name : pollyName)
{
}

// Each call replaces both flags.
void VoiceTableItem::setVoiceStyle(bool newscaster, bool conversational)
{
    m_newscasterStyle = newscaster;
    m_conversationalStyle = conversational;
}

bool VoiceTableItem::isEqualTo(const VoiceTableItem& other) const
{
    return m_voiceId == other.m_voiceId && m_languageCode == other.m_languageCode
        && m_pollyEngine == other.m_pollyEngine && m_pollyGender == other.m_pollyGender
        && m_name == other.m_name;
}

double VoiceTableItem::calculateNameWidth(double pointSize) const
{
    return double(stringWidth(m_name, QStringLiteral("Arial"), pointSize));
}
