#pragma once

#include "app/audio/LoudnessMeter.h"

#include <QFutureWatcher>
#include <QWidget>
#include <memory>
#include <optional>

class AudioData;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

// The strip under the editor: Build, Play and Export, the availability icon, the build's
// progress, the volume slider with its percentage, the sound's duration and loudness. Labels that show
// state keep their accessible name equal to their text, so a screen reader hears the state.
class BuildControlsView : public QWidget {
    Q_OBJECT
public:
    explicit BuildControlsView(QWidget* parent = nullptr);

    QPushButton* buildButton() const { return m_build; }
    QPushButton* playButton() const { return m_play; }
    QPushButton* exportButton() const { return m_export; }
    QSlider* volumeSlider() const { return m_volumeSlider; }
    QLabel* volumeField() const { return m_volumeField; }
    QLabel* durationField() const { return m_durationField; }
    QLabel* loudnessField() const { return m_loudnessField; }
    QLabel* recordingAvailableIcon() const { return m_icon; }
    QProgressBar* progressIndicator() const { return m_progress; }
    QLabel* progressText() const { return m_progressText; }
    // What a Build would bill now, and how much of it the speech cache holds.
    QLabel* costField() const { return m_costField; }

    // A label's text together with its accessible name.
    static void setStateText(QLabel* label, const QString& text);
    void setIndicatorState(bool available);
    // "Building request i of n" with a determinate bar; a negative total hides both.
    void showProgress(int done, int total);
    // The loudness and true peak of a sound, once its own measurement, made away from the
    // interface, is there (an hour of sound takes seconds); no sound shows none.
    void showLoudness(const std::shared_ptr<AudioData>& sound);

private:
    QPushButton* m_build;
    QPushButton* m_play;
    QPushButton* m_export;
    QSlider* m_volumeSlider;
    QLabel* m_volumeField;
    QLabel* m_durationField;
    QLabel* m_loudnessField;
    std::weak_ptr<AudioData> m_measured; // the sound the loudness field shows or will show
    QFutureWatcher<std::optional<LoudnessMeter::Measurement>> m_loudness;
    QLabel* m_icon;
    QProgressBar* m_progress;
    QLabel* m_progressText;
    QLabel* m_costField;
};
