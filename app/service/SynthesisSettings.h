#pragma once

class VocalynePreferenceData;

// How hard a build may press the service: how many calls each pass keeps in flight, and
// the calls a second (with the burst allowed above that) that both passes of a build
// together stay under, per engine. The defaults are the service's default quota for an
// account and region.
struct SynthesisSettings {
    static constexpr int defaultParallelRequests = 4;
    static constexpr int maxParallelRequests = 32;

    int parallelRequests = defaultParallelRequests;
    double standardRate = 80;
    double standardBurst = 100;
    double neuralRate = 8;
    double neuralBurst = 10;

    // The preferences' values, each brought into its range: at least one call and at most
    // maxParallelRequests in flight; a rate or burst that is not positive takes its default.
    static SynthesisSettings fromPreferences(const VocalynePreferenceData& preferences);
    SynthesisSettings clamped() const;
};
