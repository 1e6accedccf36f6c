/*
 * Lays the build strip out in one row and afterwards changes only the text, icon and visibility of
 * its widgets. The buttons and the slider are not connected to anything here; accessors hand them
 * out for that. Loudness is the one value the strip waits for itself: showLoudness gives the
 * sound's future to the watcher m_loudness, and the handler connected in the constructor writes
 * the result when it arrives.
 */
#include "app/ui/BuildControlsView.h"

#include "app/audio/AudioData.h"
#include "app/audio/LoudnessMeter.h"
#include "app/audio/SoundExporter.h"
#include "app/ui/NamedImages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

namespace {

// Created without a parent; adding the button to the row makes the strip its owner.
QPushButton* makeButton(const QString& title, const char* objectName)
{
    auto* button = new QPushButton(title);
    button->setObjectName(QLatin1String(objectName));
    button->setMinimumWidth(84);
    return button;
}

// A minimum width keeps the neighbours from shifting as the text changes; 0 leaves the width to
// the layout.
QLabel* makeStateLabel(const char* objectName, int minimumWidth)
{
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(objectName));
    label->setMinimumWidth(minimumWidth);
    return label;
}

} // namespace

BuildControlsView::BuildControlsView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("buildControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 12);
    row->setSpacing(10);

    m_build = makeButton(QStringLiteral("Build"), "buildButton");
    m_play = makeButton(QStringLiteral("Play"), "playButton");
    m_export = makeButton(QStringLiteral("Export"), "exportButton");
    row->addWidget(m_build);
    row->addWidget(m_play);
    row->addWidget(m_export);

    m_icon = makeStateLabel("recordingAvailableIcon", 24);
    m_icon->setFixedSize(24, 24);
    row->addWidget(m_icon);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progressIndicator"));
    m_progress->setAccessibleName(QStringLiteral("Build Progress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(140);
    row->addWidget(m_progress);
    m_progressText = makeStateLabel("progressText", 170);
    row->addWidget(m_progressText);
    m_costField = makeStateLabel("costField", 0);
    m_costField->setWordWrap(true); // in a narrow window the cached count goes to a second line
    row->addWidget(m_costField, 1);
    // While a build hides the cost field, this spacer takes the free width and keeps the volume
    // group at the right.
    row->addStretch(0);

    auto* volumeLabel = new QLabel(QStringLiteral("Volume:"));
    m_volumeSlider = new QSlider(Qt::Horizontal);
    m_volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    m_volumeSlider->setAccessibleName(QStringLiteral("Volume"));
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setFixedWidth(140);
    volumeLabel->setBuddy(m_volumeSlider);
    m_volumeField = makeStateLabel("volumeField", 44);
    row->addWidget(volumeLabel);
    row->addWidget(m_volumeSlider);
    row->addWidget(m_volumeField);

    m_durationField = makeStateLabel("durationField", 170);
    row->addWidget(m_durationField);
    m_loudnessField = makeStateLabel("loudnessField", 0);
    // Two short lines, so the cost beside it keeps its room in a window of ordinary width.
    m_loudnessField->setWordWrap(true);
    // A wrapping label can be squeezed below its first line, so the minimum is measured from a
    // wide sample in the label's own font.
    m_loudnessField->setMinimumWidth(m_loudnessField->fontMetrics().horizontalAdvance(
        QStringLiteral("Loudness -99.9 LUFS,")));
    row->addWidget(m_loudnessField);

    connect(&m_loudness, &QFutureWatcherBase::finished, this, [this] {
        // The default future set for no sound finishes without a result, and result() must not be
        // called on it.
        if (m_loudness.future().resultCount() == 0)
            return; // no sound
        const std::optional<LoudnessMeter::Measurement> measured = m_loudness.result();
        // A measurement can come back empty, and the field then goes blank instead of staying at
        // the waiting text.
        setStateText(m_loudnessField, measured ? SoundExporter::measurementText(*measured) : QString());
    });

    // A total of -1 means that no build is running.
    showProgress(0, -1);
    setIndicatorState(false);
}

void BuildControlsView::setStateText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAccessibleName(text);
}

void BuildControlsView::setIndicatorState(bool available)
{
    const QString image = available ? QStringLiteral("RecordingAvailableIcon") : QStringLiteral("RecordingNotAvailableIcon");
    m_icon->setPixmap(namedImage(image).pixmap(24, 24));
    m_icon->setAccessibleName(available ? QStringLiteral("Sound Available") : QStringLiteral("No Sound"));
    // The pixmap does not tell which image it came from, so the name is kept as a property.
    m_icon->setProperty("imageName", image);
}

// For done 2 and total 5 the bar stands at 2 and the text says request 3 of 5. With done 5 the
// text stays at 5 of 5, as the number is capped at the total.
void BuildControlsView::showProgress(int done, int total)
{
    const bool running = total >= 0;
    m_progress->setVisible(running);
    m_progressText->setVisible(running);
    m_costField->setVisible(!running); // the progress takes its place while a build runs
    if (!running)
        return;
    // A range of 0 to 0 would turn the bar into Qt's busy indicator, so a total of 0 gets the
    // range 0 to 1.
    m_progress->setRange(0, std::max(total, 1));
    m_progress->setValue(std::min(done, total));
    setStateText(m_progressText, total > 0 ? QStringLiteral("Building request %1 of %2").arg(std::min(done + 1, total)).arg(total)
                                           : QStringLiteral("Building"));
}

void BuildControlsView::showLoudness(const std::shared_ptr<AudioData>& sound)
{
    // Being given the same sound again keeps the text or the wait already under way.
    if (sound == m_measured.lock())
        return;
    // Held weakly, so this member does not keep the sound in memory.
    m_measured = sound;
    // Stands in until the finished handler replaces it, which also happens when the future had
    // already finished before it was set.
    setStateText(m_loudnessField, sound ? QStringLiteral("Loudness …") : QString());
    // Watching another future drops what the last one would still report.
    m_loudness.setFuture(sound ? sound->loudness() : QFuture<std::optional<LoudnessMeter::Measurement>>());
}
