#pragma once

#include <QColor>
#include <QString>
#include <optional>

// The text form of colours kept in documents and preferences: red, green, blue and alpha,
// each 0 to 1 with three decimals, separated by single spaces ("0.200 0.400 0.600 1.000").

// The colour converted to RGB and written in the text form; a null QString for an invalid
// QColor.
QString colorToString(const QColor& color);

// Reads four numbers separated by white space (red, green, blue, alpha) as an sRGB colour,
// components clamped to 0..1. nullopt for a null text or one with fewer than four numbers;
// never fails otherwise.
std::optional<QColor> stringToColor(const QString& text);

// A perceptual distance between two colours (a red-mean approximation): 0 for equal
// colours, about 806 between white and black, about 411 between white and mid grey.
double colorDistance(const QColor& color, const QColor& other);
