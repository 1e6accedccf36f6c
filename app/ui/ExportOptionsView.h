#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLineEdit;
class QSpinBox;
class VocalynePreferenceData;

// The export options of the preferences window: whether exported sound is brought to a
// loudness target (a podcast's, a mono podcast's, EBU R128's or one of the writer's own),
// the true-peak ceiling that normalising keeps under, the encoders' quality, and the artist
// written into the file's tags. Every change is saved at once.
class ExportOptionsView : public QGroupBox {
    Q_OBJECT
public:
    explicit ExportOptionsView(VocalynePreferenceData& preferences, QWidget* parent = nullptr);
    ~ExportOptionsView() override;

    // Shows the stored options.
    void loadPreferences();

    // The targets offered, in the order of the pop-up; the last entry is "Custom".
    static const QList<double>& presetTargets();

    QCheckBox* normalizeCheckBox() const { return m_normalize; }
    QComboBox* targetPopup() const { return m_target; }
    QDoubleSpinBox* customTargetField() const { return m_customTarget; }
    QDoubleSpinBox* truePeakField() const { return m_truePeak; }
    QSpinBox* qualityField() const { return m_quality; }
    QLineEdit* artistField() const { return m_artist; }
    QFormLayout* form() const { return m_form; }

private:
    void save();
    void showTarget(double lufs);
    void enableLoudnessFields();

    VocalynePreferenceData& m_preferences;
    QCheckBox* m_normalize;
    QComboBox* m_target;
    QDoubleSpinBox* m_customTarget;
    QDoubleSpinBox* m_truePeak;
    QSpinBox* m_quality;
    QFormLayout* m_form;
    QLineEdit* m_artist;
    bool m_loading = false;
};
