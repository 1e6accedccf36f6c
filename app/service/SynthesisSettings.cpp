/*
 * Turns the stored preferences into the limits a build runs under. fromPreferences copies the
 * numbers over and finishes through clamped, which can equally be called on settings filled in by
 * hand.
 */
#include "app/service/SynthesisSettings.h"

#include "app/service/VocalynePreferenceData.h"

#include <algorithm>

SynthesisSettings SynthesisSettings::fromPreferences(const VocalynePreferenceData& preferences)
{
    SynthesisSettings settings;
    // Clamped while still 64 bits wide, because narrowing first could turn a huge stored number
    // into a small or negative int.
    settings.parallelRequests = int(std::clamp<qint64>(preferences.parallelRequests(), 1, maxParallelRequests));
    settings.standardRate = double(preferences.standardRequestRate());
    settings.standardBurst = double(preferences.standardRequestBurst());
    settings.neuralRate = double(preferences.neuralRequestRate());
    settings.neuralBurst = double(preferences.neuralRequestBurst());
    return settings.clamped();
}

SynthesisSettings SynthesisSettings::clamped() const
{
    const SynthesisSettings defaults;
    SynthesisSettings settings = *this;
    settings.parallelRequests = std::clamp(parallelRequests, 1, maxParallelRequests);
    // NaN fails this comparison too and takes the fallback. A standard burst of 0 becomes the
    // default 100, while 0.5 counts as positive and is then raised to 1.
    const auto positive = [](double value, double fallback) { return value > 0 ? value : fallback; };
    settings.standardRate = positive(standardRate, defaults.standardRate);
    // A burst below one call would let no call through.
    settings.standardBurst = std::max(1.0, positive(standardBurst, defaults.standardBurst));
    settings.neuralRate = positive(neuralRate, defaults.neuralRate);
    settings.neuralBurst = std::max(1.0, positive(neuralBurst, defaults.neuralBurst));
    return settings;
}
