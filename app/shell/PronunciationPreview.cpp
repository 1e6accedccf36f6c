/*
 * Speaks a single lexicon entry without building the document. listen() prepares the call on the
 * main thread; a detached thread then uploads the lexicon and fetches the sound, and posts the
 * outcome back to delivered(), which stores it, plays it and emits finished. The worker uses
 * captured values and leaves the object's members alone, so m_running and m_player need no lock.
 * billedCharacters() counts the text of the same call that listen() would send.
 */
#include "app/shell/PronunciationPreview.h"

#include "app/audio/AudioData.h"
#include "app/audio/AudioPlayer.h"
#include "app/model/VocalyneData.h"
#include "app/service/AWSPolly.h"
#include "app/service/AWSPollyProxy.h"
#include "app/service/LexiconUpload.h"
#include "app/service/PollyThread.h"
#include "app/service/sdk/PollyClient.h"
#include "app/service/sdk/PollyTypes.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/DocumentLexicon.h"
#include "app/speech/LexiconParts.h"
#include "app/speech/RequestCheck.h"
#include "app/speech/VoiceTable.h"

#include <QCoreApplication>
#include <thread>

PronunciationPreview::PronunciationPreview(VocalyneController* controller, QObject* parent)
    : QObject(parent), m_controller(controller)
{
}

PronunciationPreview::~PronunciationPreview() = default;

std::optional<PronunciationPreview::Call> PronunciationPreview::callFor(const VocalyneData& data, int index)
{
    const PronunciationLexicon& lexicon = data.lexicon();
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(data.voice());
    // An entry whose written form is blank is turned down like a missing one: there would be
    // nothing to say.
    if (!voice || index < 0 || index >= lexicon.entries().size() || lexicon.entries()[index].grapheme.trimmed().isEmpty())
        return std::nullopt;
    // Works on a copy, so the document's own lexicon keeps all its entries.
    PronunciationLexicon alone = lexicon;
    alone.setEntries({lexicon.entries()[index]});
    Call call;
    call.lexicon = std::make_shared<const LexiconParts>(alone, DocumentLexicon::language(data));
    call.request.voiceId = voice->voiceId();
    call.request.engine = voice->pollyEngine();
    call.request.languageCode = voice->languageCode();
    // The written form goes into markup and has to be escaped: AT&T is sent as
    // <speak>AT&amp;T</speak>.
    call.request.text = QStringLiteral("<speak>%1</speak>").arg(lexicon.entries()[index].grapheme.toHtmlEscaped());
    call.request.lexiconNames = call.lexicon->names();
    return call;
}

qsizetype PronunciationPreview::billedCharacters(const VocalyneData& data, int index)
{
    const std::optional<Call> call = callFor(data, index);
    return call ? RequestCheck::billedCharacters(call->request.text) : 0;
}

bool PronunciationPreview::listen(int index)
{
    // A second request during a running one is refused, not queued.
    if (m_running || !m_controller)
        return false;
    const std::optional<Call> call = callFor(*m_controller->data(), index);
    AWSPolly* polly = m_controller->awsProxy()->pollyAudio();
    if (!call || !polly)
        return false;
    m_running = true;
    if (m_player)
        m_player->stop();
    // Everything is captured by value because the thread may outlive this object; the shared
    // pointer inside the call keeps the lexicon alive until then.
    std::thread([client = polly->pollyClient(), call = *call, preview = QPointer(this)] {
        QByteArray pcm;
        QString error;
        LexiconUpload upload(call.lexicon);
        std::optional<PollyError> failure = upload.ensure(*client, nullptr);
        // Without its lexicon in place the entry is not synthesized, and the upload's failure is
        // the one reported.
        if (!failure) {
            SynthesizeSpeechOutcome said =
                upload.synthesize(*client, PollyThread::makeRequest(call.request, PollyOutputFormat::Pcm), nullptr);
            if (said.isSuccess())
                pcm = said.result->audioStream;
            else
                failure = said.error;
        }
        if (failure)
            error = failure->message.isEmpty() ? failure->code : QStringLiteral("%1: %2").arg(failure->code, failure->message);
        // Posted to the application object, which does not depend on the preview still existing.
        // The QPointer is tested on the main thread, so the preview cannot be deleted there
        // between the test and the call.
        QMetaObject::invokeMethod(qApp, [preview, pcm, error] {
            if (preview)
                preview->delivered(pcm, error);
        });
    }).detach();
    return true;
}

void PronunciationPreview::delivered(const QByteArray& pcm, const QString& error)
{
    // Cleared before finished is emitted, so a slot may call listen() again straight away.
    m_running = false;
    m_sound = pcm;
    if (error.isEmpty()) {
        m_player = AudioPlayer::create(AudioData::convertPcmToWave(pcm));
        if (m_player)
            m_player->play();
    }
    emit finished(error);
}
