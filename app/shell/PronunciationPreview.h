#pragma once

#include "app/speech/RequestData.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class AudioPlayer;
class LexiconParts;
class VocalyneController;
class VocalyneData;

// One entry of a script's lexicon said by the service, to hear it before a build: the
// entry's written form in the document's voice, with that entry alone as the lexicon, as one
// short request billed as the written form's characters. The lexicon is put into the account
// first, as a build puts its own. Main thread; the calls run on a thread of their own.
class PronunciationPreview : public QObject {
    Q_OBJECT
public:
    explicit PronunciationPreview(VocalyneController* controller, QObject* parent = nullptr);
    ~PronunciationPreview() override;

    // The request that says entry `index` of the document's lexicon, and that entry as the
    // service's lexicon; none when there is no such entry or the document's voice is unknown.
    struct Call {
        RequestData request;
        std::shared_ptr<const LexiconParts> lexicon;
    };
    static std::optional<Call> callFor(const VocalyneData& data, int index);
    // What saying entry `index` bills (the written form's characters); 0 when it cannot be said.
    static qsizetype billedCharacters(const VocalyneData& data, int index);

    // Asks for entry `index` and plays it; `finished` follows. False when nothing can be said.
    bool listen(int index);
    // The sound of the last entry said (PCM), empty when the last one failed.
    const QByteArray& lastSound() const { return m_sound; }

signals:
    // `error` is empty when the entry was said.
    void finished(const QString& error);

private:
    void delivered(const QByteArray& pcm, const QString& error);

    QPointer<VocalyneController> m_controller;
    QByteArray m_sound;
    std::unique_ptr<AudioPlayer> m_player;
    bool m_running = false;
};
