#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

// Signal helpers for the espeak engine: rate conversion and the cheap stand-ins for the
// effects espeak has no voice for.

// Band-limited conversion (windowed sinc) from one sample rate to another.
std::vector<int16_t> resample(const std::vector<int16_t>& input, int fromRate, int toRate);

// Whispered speech: the voice replaced by noise that follows its loudness.
void whisper(std::vector<int16_t>& samples, size_t from, size_t to, int rate);

// Soft phonation: quieter and duller.
void soften(std::vector<int16_t>& samples, size_t from, size_t to);

// An audible breath: filtered noise with a smooth rise and fall, at a level in (0, 1].
void breathNoise(std::vector<int16_t>& samples, size_t from, size_t to, double level);

QByteArray toLittleEndianPcm(const std::vector<int16_t>& samples);
