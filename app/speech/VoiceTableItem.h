#pragma once

#include <QString>

// One voice of the catalogue. `name` is what the user sees (with accents, "Céline");
// `pollyName` is the identifier the service knows the voice by ("Celine").
class VoiceTableItem {
public:
    VoiceTableItem(int voiceId, int languageCode, int engine, const QString& name, int gender,
                   const QString& pollyName = QString());

    int voiceId() const { return m_voiceId; }
    int languageCode() const { return m_languageCode; }
    int pollyGender() const { return m_pollyGender; }
    int pollyEngine() const { return m_pollyEngine; }
    QString name() const { return m_name; }
    QString pollyName() const { return m_pollyName; }
    bool newscasterStyle() const { return m_newscasterStyle; }
    bool conversationalStyle() const { return m_conversationalStyle; }
    QString comment() const { return m_comment; }
    void setComment(const QString& comment) { m_comment = comment; }

    void setVoiceStyle(bool newscaster, bool conversational);

    // Codes and names decide equality; the comment and style flags do not.
    bool isEqualTo(const VoiceTableItem& other) const;

    // Width of the name set in Arial at the given size (sizes the voice-change marker).
    double calculateNameWidth(double pointSize) const;

private:
    int m_voiceId = 0;
    int m_languageCode = 0;
    int m_pollyGender = 0;
    int m_pollyEngine = 0;
    QString m_name;
    QString m_pollyName;
    bool m_newscasterStyle = false;
    bool m_conversationalStyle = false;
    QString m_comment = QStringLiteral("");
};
