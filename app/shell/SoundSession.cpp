#include "app/shell/SoundSession.h"

#include "app/audio/AudioData.h"
#include "app/audio/AudioPlayer.h"
#include "app/model/Undoer.h"
#include "app/model/VocalyneData.h"
#include "app/service/LexiconUpload.h"
#include "app/service/SpeechCache.h"
#include "app/shell/SoundBuild.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/RequestCheck.h"
#include "app/speech/RequestList.h"

#include <QTextDocument>

SoundSession::SoundSession(VocalyneController* controller, QObject* parent)
    : QObject(parent), m_controller(controller), m_build(new SoundBuild(controller, this))
{
    connect(m_build, &SoundBuild::finished, this, &SoundSession::buildFinished);
    connect(m_build, &SoundBuild::progress, this, [this](int done, int total) {
        m_progressDone = done;
        m_progressTotal = total;
        emit progressChanged(done, total);
    });
    // A build that was stopped still delivers; what it brings is nobody's sound.
    connect(controller, &VocalyneController::audioSynthesisComplete, this, [this] {
        if (m_stopped && !isBuilding())
            m_controller->setAudioData(nullptr);
    });
    TextStorage* text = controller->textStorage();
    connect(text->document(), &QTextDocument::contentsChange, this, [this, text] {
        if (!text->isEditingAttributesOnly())
            scriptChanged();
    });
}

SoundSession::~SoundSession() = default;

std::shared_ptr<AudioData> SoundSession::sound() const
{
    return hasSound() ? m_controller->audioData() : nullptr;
}

void SoundSession::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    // Undo and redo edit the script: not while a build reads it.
    if (Undoer* undoer = m_controller->undoer())
        undoer->undoManager()->setSuspended(isBuilding());
    emit stateChanged(state);
}

bool SoundSession::build(Intent intent, bool force)
{
    if (isBuilding())
        return true;
    if (hasSound() && !force) {
        m_controller->data()->clearMarkerId();
        return false;
    }
    stopPlaying();
    const State before = m_state;
    setState(State::Checking);
    if (!checkRequests()) {
        setState(before == State::Built ? State::Idle : before);
        return false;
    }
    m_intent = intent;
    m_stopped = false;
    m_progressDone = m_progressTotal = 0;
    m_builtRevision = m_revision;
    setState(State::Building);
    // Answers paid for before are used again; Force Build fetches everything and keeps it.
    m_build->setSpeechCache(SpeechCache::shared(), force ? SpeechCache::Mode::Refresh : SpeechCache::Mode::Use);
    m_build->start();
    return isBuilding();
}

// Checks what a build would send before anything is sent (and billed); false, with the
// places announced, when the service would refuse any of it.
bool SoundSession::checkRequests()
{
    const RequestList list(m_controller->textStorage()->string(), m_controller->data(), nullptr,
                           QStringLiteral("check"));
    const std::vector<RequestProblem> problems = RequestCheck::check(list);
    if (problems.empty())
        return true;
    emit problemsFound(RequestCheck::placedProblems(problems, list.text()));
    return false;
}

void SoundSession::stopBuild()
{
    if (!isBuilding())
        return;
    m_build->stop();
    m_stopped = true;
    setState(State::Idle);
}

void SoundSession::buildFinished(bool succeeded)
{
    if (m_state != State::Building || m_build->state() == SoundBuild::State::Stopped)
        return;
    if (!succeeded) {
        setState(State::Failed);
        const std::optional<PollyError>& failure = m_build->failure();
        // Missing credentials and a refused lexicon are told as they are; the writer can mend both.
        const bool told = failure
            && (failure->code == QLatin1String("CredentialsUnavailable") || LexiconUpload::isRefusal(failure->code));
        emit buildFailed(told ? failure->message : QString());
        return;
    }
    if (m_builtRevision != m_revision) {
        // Made from a script that has changed since: never offered.
        m_controller->setAudioData(nullptr);
        setState(State::Idle);
        return;
    }
    adoptPlayer(m_controller->audioData());
    setState(State::Built);
    if (m_intent == Intent::Play)
        emit builtToPlay();
}

// Every build's sound has a player of its own: one connection each.
void SoundSession::adoptPlayer(const std::shared_ptr<AudioData>& sound)
{
    if (AudioPlayer* player = sound ? sound->player() : nullptr)
        connect(player, &AudioPlayer::finished, this, [this] {
            if (m_state == State::Playing)
                setState(State::Built);
        });
}

bool SoundSession::play(const QString& text, int caret, float volume)
{
    const std::shared_ptr<AudioData> current = sound();
    if (!current || !current->playText(text, caret, volume))
        return false;
    setState(State::Playing);
    emit playingStarted(current);
    return true;
}

void SoundSession::stopPlaying()
{
    if (const std::shared_ptr<AudioData>& audio = m_controller->audioData())
        audio->stopPlayback();
    if (m_state == State::Playing)
        setState(State::Built);
}

void SoundSession::setVolume(float volume)
{
    if (const std::shared_ptr<AudioData>& audio = m_controller->audioData())
        audio->changeVolume(volume);
}

void SoundSession::scriptChanged()
{
    ++m_revision;
    if (!isBuilding()) {
        if (const std::shared_ptr<AudioData>& audio = m_controller->audioData()) {
            audio->stopPlayback();
            audio->audioDirty();
        }
        setState(State::Idle);
    }
    emit revised();
}
