/*
 * Builds a form of export settings and keeps it in step with the preferences object in both
 * directions. loadPreferences copies the stored values into the widgets; a change made in a widget
 * runs save, which writes the whole form back, not just the field that changed. The loudness
 * target has two widgets but one value: the custom field always holds the number, and the pop-up
 * is a shortcut that fills it. m_loading keeps the signals raised by a load from being taken for
 * edits.
 */
#include "app/ui/ExportOptionsView.h"

#include "app/service/VocalynePreferenceData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QtMath>

namespace {

QDoubleSpinBox* decibelField(double minimum, double maximum, const QString& suffix)
{
    auto* field = new QDoubleSpinBox;
    field->setRange(minimum, maximum);
    field->setDecimals(1);
    field->setSingleStep(0.5);
    field->setSuffix(suffix);
    // valueChanged then waits for Return, a step or loss of focus; otherwise typing -16 would save
    // half-typed numbers on the way.
    field->setKeyboardTracking(false);
    return field;
}

} // namespace

const QList<double>& ExportOptionsView::presetTargets()
{
    // The order must match the pop-up's first entries, because a row's index is used directly as
    // an index here. The index just past the end, 3, stands for "Custom".
    static const QList<double> targets{-16, -19, -23};
    return targets;
}

ExportOptionsView::ExportOptionsView(VocalynePreferenceData& preferences, QWidget* parent)
    : QGroupBox(tr("Export"), parent)
    , m_preferences(preferences)
    , m_normalize(new QCheckBox(tr("Normalize loudness")))
    , m_target(new QComboBox)
    , m_customTarget(decibelField(-70, 0, tr(" LUFS")))
    , m_truePeak(decibelField(-20, 0, tr(" dBTP")))
    , m_quality(new QSpinBox)
    , m_artist(new QLineEdit)
{
    m_target->addItems({tr("Podcast (−16 LUFS)"), tr("Podcast, mono (−19 LUFS)"), tr("Broadcast, EBU R128 (−23 LUFS)"),
                        tr("Custom")});
    m_quality->setRange(0, 100);
    m_quality->setSingleStep(10);
    m_quality->setSuffix(tr("%"));
    m_quality->setKeyboardTracking(false);
    m_artist->setPlaceholderText(tr("None"));

    m_normalize->setObjectName(QStringLiteral("normalizeLoudnessCheckBox"));
    m_target->setObjectName(QStringLiteral("loudnessTargetPopup"));
    m_customTarget->setObjectName(QStringLiteral("customLoudnessTargetField"));
    m_truePeak->setObjectName(QStringLiteral("truePeakCeilingField"));
    m_quality->setObjectName(QStringLiteral("exportQualityField"));
    m_artist->setObjectName(QStringLiteral("exportArtistField"));
    m_normalize->setAccessibleName(tr("Normalize loudness"));
    m_target->setAccessibleName(tr("Loudness Target"));
    m_customTarget->setAccessibleName(tr("Custom Loudness Target"));
    m_truePeak->setAccessibleName(tr("True-Peak Ceiling"));
    m_quality->setAccessibleName(tr("Export Quality"));
    m_quality->setToolTip(tr("Higher gives better sound in larger files (MP3, Ogg, Opus) or smaller FLAC files "
                             "that take longer to write"));
    m_artist->setAccessibleName(tr("Artist"));
    m_artist->setToolTip(tr("Written into the tags of exported files"));

    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(m_target);
    targetRow->addWidget(m_customTarget);
    auto* targetLabel = new QLabel(tr("Loudness Target:"));
    targetLabel->setBuddy(m_target); // a closed pop-up is named by its label
    // The widgets were created without a parent and get this one through the layout. That has to
    // happen before loadPreferences, whose setVisible(true) would open a parentless field as a
    // window of its own.
    m_form = new QFormLayout(this);
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_form->addRow(QString(), m_normalize);
    m_form->addRow(targetLabel, targetRow);
    m_form->addRow(tr("True-Peak Ceiling:"), m_truePeak);
    m_form->addRow(tr("Quality:"), m_quality);
    m_form->addRow(tr("Artist:"), m_artist);

    loadPreferences();
    connect(m_normalize, &QCheckBox::toggled, this, &ExportOptionsView::save);
    // activated comes only from the user's choice, not from setCurrentIndex, so showTarget does
    // not trigger it.
    connect(m_target, &QComboBox::activated, this, [this](int index) {
        // Choosing "Custom" (index 3) leaves the number alone, so editing starts from the last
        // target.
        if (index < presetTargets().size())
            m_customTarget->setValue(presetTargets()[index]);
        // Needed even after setValue, which emits nothing when the number stays the same, as on a
        // change from -16 to "Custom"; the fields must still be shown and enabled anew.
        save();
    });
    connect(m_customTarget, &QDoubleSpinBox::valueChanged, this, &ExportOptionsView::save);
    connect(m_truePeak, &QDoubleSpinBox::valueChanged, this, &ExportOptionsView::save);
    connect(m_quality, &QSpinBox::valueChanged, this, &ExportOptionsView::save);
    connect(m_artist, &QLineEdit::editingFinished, this, &ExportOptionsView::save);
}

// The artist field reports an edit ending when it loses the focus as the window is torn down;
// by then there is nothing whole to save from.
ExportOptionsView::~ExportOptionsView()
{
    disconnect(m_artist, nullptr, this, nullptr);
}

void ExportOptionsView::loadPreferences()
{
    // Each setter below can emit a signal that leads to save. Without the flag, the first one
    // would write the old contents of the widgets not yet filled over their stored values.
    m_loading = true;
    m_normalize->setChecked(m_preferences.exportNormalizeLoudness());
    showTarget(m_preferences.exportLoudnessTarget());
    m_truePeak->setValue(m_preferences.exportTruePeakCeiling());
    // Rounded, not truncated: 0.29 * 100 comes out just under 29 in floating point and would show
    // as 28.
    m_quality->setValue(qRound(m_preferences.exportQuality() * 100));
    m_artist->setText(m_preferences.exportArtist());
    enableLoudnessFields();
    m_loading = false;
}

// A stored target that is one of the presets shows as that preset; any other as "Custom".
void ExportOptionsView::showTarget(double lufs)
{
    // An exact match: -19 gives index 1, while -19.5 gives -1 and so selects "Custom".
    const qsizetype preset = presetTargets().indexOf(lufs);
    m_target->setCurrentIndex(preset >= 0 ? int(preset) : int(presetTargets().size()));
    // Set for presets too, while the field is hidden, because save reads the target from here.
    m_customTarget->setValue(lufs);
}

void ExportOptionsView::enableLoudnessFields()
{
    const bool normalize = m_normalize->isChecked();
    const bool custom = m_target->currentIndex() == presetTargets().size();
    m_target->setEnabled(normalize);
    m_customTarget->setVisible(custom);
    m_customTarget->setEnabled(normalize && custom);
    m_truePeak->setEnabled(normalize);
}

void ExportOptionsView::save()
{
    if (m_loading)
        return;
    // Comes after the loading check, so loadPreferences has to call it itself.
    enableLoudnessFields();
    m_preferences.setExportNormalizeLoudness(m_normalize->isChecked());
    // The pop-up's row is not stored; a custom target of exactly -23 comes back as the broadcast
    // preset at the next load.
    m_preferences.setExportLoudnessTarget(m_customTarget->value());
    m_preferences.setExportTruePeakCeiling(m_truePeak->value());
    m_preferences.setExportQuality(m_quality->value() / 100.0);
    m_preferences.setExportArtist(m_artist->text().trimmed());
    m_preferences.savePreferences();
}
