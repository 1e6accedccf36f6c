/*
 * Reads the Shift key's state and finds the smallest screen width and height, gathering the frames
 * first when none are passed in.
 */
#include "framework/ui/KeyboardAndScreens.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

bool isShiftKeyPressed()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

QSize findMinimumScreenDimensions()
{
    QList<QRect> frames;
    for (const QScreen* screen : QGuiApplication::screens())
        frames << screen->geometry();
    return findMinimumScreenDimensions(frames);
}

QSize findMinimumScreenDimensions(const QList<QRect>& screenFrames)
{
    QSize smallest(123455676, 1234567);
    for (const QRect& frame : screenFrames) {
        // Frames of 1920 x 1080 and 1080 x 1920 give 1080 x 1080, a size neither has.
        smallest.setWidth(std::min(smallest.width(), frame.width()));
        smallest.setHeight(std::min(smallest.height(), frame.height()));
    }
    return smallest;
}
