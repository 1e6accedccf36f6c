#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

class AudioData;
class SoundBuild;
class VocalyneController;

// The life of one document's sound: checking the script, building it, the built sound and
// playing it. The window shows this state and asks it what its commands may do; it never
// keeps a state of its own.
//
// The script cannot change while a build runs: editsAllowed() is false, and every command
// that edits (typing, undo and redo, paste and drop, the style panels, the marker menus)
// asks it first. Should a change get through anyway, the session notices it by the script's
// revision: the sound that comes back was made from an older script, so it is dropped and
// never offered.
class SoundSession : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Checking, Building, Built, Playing, Failed };
    // What the running build is for: Play plays the sound once it is built.
    enum class Intent { Build, Play };

    explicit SoundSession(VocalyneController* controller, QObject* parent = nullptr);
    ~SoundSession() override;

    State state() const { return m_state; }
    bool isBuilding() const { return m_state == State::Checking || m_state == State::Building; }
    bool editsAllowed() const { return !isBuilding(); }
    // A sound that matches the script exists (built, or playing).
    bool hasSound() const { return m_state == State::Built || m_state == State::Playing; }
    // The current sound; null unless hasSound().
    std::shared_ptr<AudioData> sound() const;
    // Requests both passes have completed, out of progressTotal(); 0 of 0 until the first count.
    int progressDone() const { return m_progressDone; }
    int progressTotal() const { return m_progressTotal; }

    // Counts every change of the script that the sound depends on.
    quint64 revision() const { return m_revision; }
    // The revision the current sound, or the running build, was made from.
    quint64 builtRevision() const { return m_builtRevision; }

    // Starts a build, first checking what it would send. Nothing starts while the sound is up
    // to date (unless forced) or when the service would refuse the script (problemsFound).
    // True when a build runs afterwards.
    bool build(Intent intent, bool force);
    void stopBuild();
    // Plays the current sound from the caret at the volume (percent); false when no sound
    // can start there.
    bool play(const QString& text, int caret, float volume);
    void stopPlaying();
    void setVolume(float volume);

    // The script changed: the sound no longer matches it and stops playing.
    void scriptChanged();

signals:
    void stateChanged(SoundSession::State state);
    void progressChanged(int done, int total);
    // The service would refuse these requests; nothing was sent.
    // Each place as "LINE:COLUMN: reason".
    void problemsFound(const QStringList& places);
    // The build ended without a sound.
    // The build failed; the message says what to do when nothing could be sent (no
    // credentials), else it is empty.
    void buildFailed(const QString& message);
    // The sound a Play asked for is built: the window plays it from its caret.
    void builtToPlay();
    // The current sound started playing.
    void playingStarted(const std::shared_ptr<AudioData>& sound);
    // The script changed (revision()).
    void revised();

private:
    void setState(State state);
    bool checkRequests();
    void buildFinished(bool succeeded);
    void adoptPlayer(const std::shared_ptr<AudioData>& sound);

    VocalyneController* m_controller;
    SoundBuild* m_build;
    State m_state = State::Idle;
    Intent m_intent = Intent::Build;
    bool m_stopped = false; // the last build was stopped: what it still delivers is dropped
    quint64 m_revision = 0;
    quint64 m_builtRevision = 0;
    int m_progressDone = 0;
    int m_progressTotal = 0;
};
