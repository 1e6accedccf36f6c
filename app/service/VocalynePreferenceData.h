#pragma once

#include "app/audio/SoundExporter.h"
#include "framework/preferences/PreferenceData.h"

#include <QString>

// The application's preferences, one object for the whole process. The stored credentials
// (autoResizingParameters, a name that does not tell what it holds) are read and written by
// the functions of app/service/CredentialStore.h.
class VocalynePreferenceData : public PreferenceData {
    Q_OBJECT
    Q_PROPERTY(int editorFontSize READ editorFontSize WRITE setEditorFontSize)
    Q_PROPERTY(qint64 defaultSoundVolume READ defaultSoundVolume WRITE setDefaultSoundVolume)
    Q_PROPERTY(QString autoResizingParameters READ autoResizingParameters WRITE setAutoResizingParameters)
    Q_PROPERTY(double lastAWSVoiceCheckedDate READ lastAWSVoiceCheckedDate WRITE setLastAWSVoiceCheckedDate)
    Q_PROPERTY(qint64 parallelRequests READ parallelRequests WRITE setParallelRequests)
    Q_PROPERTY(qint64 standardRequestRate READ standardRequestRate WRITE setStandardRequestRate)
    Q_PROPERTY(qint64 standardRequestBurst READ standardRequestBurst WRITE setStandardRequestBurst)
    Q_PROPERTY(qint64 neuralRequestRate READ neuralRequestRate WRITE setNeuralRequestRate)
    Q_PROPERTY(qint64 neuralRequestBurst READ neuralRequestBurst WRITE setNeuralRequestBurst)
    Q_PROPERTY(int speechCacheLimitMB READ speechCacheLimitMB WRITE setSpeechCacheLimitMB)
    Q_PROPERTY(double exportQuality READ exportQuality WRITE setExportQuality)
    Q_PROPERTY(QString exportArtist READ exportArtist WRITE setExportArtist)
    Q_PROPERTY(bool exportNormalizeLoudness READ exportNormalizeLoudness WRITE setExportNormalizeLoudness)
    Q_PROPERTY(double exportLoudnessTarget READ exportLoudnessTarget WRITE setExportLoudnessTarget)
    Q_PROPERTY(double exportTruePeakCeiling READ exportTruePeakCeiling WRITE setExportTruePeakCeiling)
    Q_PROPERTY(QString awsProfile READ awsProfile WRITE setAwsProfile)
public:
    // Loads the stored preferences; keys the store does not hold yet receive the defaults.
    explicit VocalynePreferenceData(QObject* parent = nullptr);

    // The process-wide preferences, made on first use.
    static VocalynePreferenceData* shared();

    void resetDefaultValues() override;
    void installPreferenceItems() override;

    // Writes the preferences to the store and the store to disk.
    bool savePreferences();

    // Whether credentials stored for this installation are there.
    bool hasCredentials() const;

    int editorFontSize() const { return editorFontSize_; }
    void setEditorFontSize(int size) { editorFontSize_ = size; }
    // Percent, 0 to 100.
    qint64 defaultSoundVolume() const { return defaultSoundVolume_; }
    void setDefaultSoundVolume(qint64 volume) { defaultSoundVolume_ = volume; }
    QString autoResizingParameters() const { return autoResizingParameters_; }
    void setAutoResizingParameters(const QString& text) { autoResizingParameters_ = text; }
    double lastAWSVoiceCheckedDate() const { return lastAWSVoiceCheckedDate_; }
    void setLastAWSVoiceCheckedDate(double date) { lastAWSVoiceCheckedDate_ = date; }
    // The most the speech cache may hold on disk, in MiB.
    int speechCacheLimitMB() const { return speechCacheLimitMB_; }
    void setSpeechCacheLimitMB(int megabytes) { speechCacheLimitMB_ = megabytes; }
    // The AWS profile of the shared files the user chose in the credentials sheet; empty
    // when the stored key pair (or, without one, the environment's setup) is used.
    QString awsProfile() const { return awsProfile_; }
    void setAwsProfile(const QString& profile) { awsProfile_ = profile; }

    // How a build uses the service (SynthesisSettings): calls each pass keeps in flight, and
    // calls a second with the burst above that, per engine, for both passes of a build together.
    qint64 parallelRequests() const { return parallelRequests_; }
    void setParallelRequests(qint64 count) { parallelRequests_ = count; }
    qint64 standardRequestRate() const { return standardRequestRate_; }
    void setStandardRequestRate(qint64 perSecond) { standardRequestRate_ = perSecond; }
    qint64 standardRequestBurst() const { return standardRequestBurst_; }
    void setStandardRequestBurst(qint64 calls) { standardRequestBurst_ = calls; }
    qint64 neuralRequestRate() const { return neuralRequestRate_; }
    void setNeuralRequestRate(qint64 perSecond) { neuralRequestRate_ = perSecond; }
    qint64 neuralRequestBurst() const { return neuralRequestBurst_; }
    void setNeuralRequestBurst(qint64 calls) { neuralRequestBurst_ = calls; }

    // Export: encoder quality 0 (smallest) to 1 (best); the artist tag (none when empty);
    // "Normalize loudness" to the target (LUFS) with the true-peak ceiling (dBTP).
    // What an export of the named document in the format gets from these preferences.
    SoundExporter::Settings exportSettings(SoundExporter::Format format, const QString& documentName) const;
    double exportQuality() const { return exportQuality_; }
    void setExportQuality(double quality) { exportQuality_ = quality; }
    QString exportArtist() const { return exportArtist_; }
    void setExportArtist(const QString& artist) { exportArtist_ = artist; }
    bool exportNormalizeLoudness() const { return exportNormalizeLoudness_; }
    void setExportNormalizeLoudness(bool on) { exportNormalizeLoudness_ = on; }
    double exportLoudnessTarget() const { return exportLoudnessTarget_; }
    void setExportLoudnessTarget(double lufs) { exportLoudnessTarget_ = lufs; }
    double exportTruePeakCeiling() const { return exportTruePeakCeiling_; }
    void setExportTruePeakCeiling(double dbtp) { exportTruePeakCeiling_ = dbtp; }

signals:
    // The credentials to sign with changed: the stored key pair or the chosen AWS profile.
    void credentialsChanged();

private:
    int editorFontSize_ = 21;
    qint64 defaultSoundVolume_ = 50;
    QString autoResizingParameters_ = QString("");
    double lastAWSVoiceCheckedDate_ = 0;
    qint64 parallelRequests_ = 4;
    qint64 standardRequestRate_ = 80;
    qint64 standardRequestBurst_ = 100;
    qint64 neuralRequestRate_ = 8;
    qint64 neuralRequestBurst_ = 10;
    int speechCacheLimitMB_ = 1024;
    double exportQuality_ = 0.5;
    QString exportArtist_;
    bool exportNormalizeLoudness_ = false;
    double exportLoudnessTarget_ = -16;
    double exportTruePeakCeiling_ = -1;
    QString awsProfile_ = QString("");
};
