#pragma once

#include <QByteArray>
#include <QList>

// The voices this service answers for, as the real service knows them: identifier,
// language, gender and the engines each can speak with.
struct ServiceVoice {
    QByteArray id;               // "Joanna"
    QByteArray language;         // "en-US"
    QByteArray extraLanguage;    // a second language of a bilingual voice ("hi-IN"), else empty
    bool female = true;
    bool standard = true;        // speaks with engine "standard"
    bool neural = false;         // speaks with engine "neural"
    bool newscaster = false;     // neural only: <amazon:domain name="news">
    bool conversational = false; // neural only: <amazon:domain name="conversational">

    bool speaks(const QByteArray& languageTag) const
    {
        return languageTag == language || (!extraLanguage.isEmpty() && languageTag == extraLanguage);
    }
};

class VoiceCatalogue {
public:
    static const QList<ServiceVoice>& voices();
    static const ServiceVoice* find(const QByteArray& id);
    static const QList<QByteArray>& languages(); // every language tag the service accepts
};
