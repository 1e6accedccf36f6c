#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Whether the Shift key is held now, as the window system last reported it.
bool isShiftKeyPressed();

// The smallest width and the smallest height over all screens, each taken separately (from
// different screens, possibly). With no screen the starting values 123455676 x 1234567 are
// what comes back, so a caller that takes a share of the height gets a large number, never 0.
QSize findMinimumScreenDimensions();
// The same over the given screen frames.
QSize findMinimumScreenDimensions(const QList<QRect>& screenFrames);
