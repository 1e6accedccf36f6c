#pragma once

#include <QString>

// Font measuring shared by the editor and the model. Needs a QGuiApplication (the
// offscreen platform is enough).

// Width of `text` drawn in the font `fontName` at `pointSize`, in points: the font's own
// unhinted advances scaled to the size, so widths grow exactly with the size and do not
// depend on the screen's resolution (12-point "Céline" in Arial is about 33.8 wide).
// 0 for an empty font name. Names the system does not have resolve through fontconfig's
// substitutes (Arial to Liberation Sans, which keeps Arial's metrics).
float stringWidth(const QString& text, const QString& fontName, double pointSize);
