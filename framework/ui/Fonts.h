#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>
#include <optional>

// Fonts by family name. All of these need a QGuiApplication (the offscreen platform is
// enough).
//
// When a family counts as present: when the font database lists it, and also when fontconfig
// substitutes an installed family of its own for it, as it does for the metric-compatible
// stand-ins of the common commercial faces (Arial -> Liberation Sans, Times New Roman ->
// Liberation Serif, Helvetica -> Nimbus Sans). Those keep the original's advance widths,
// which is what the editor and the voice menu measure with, so "Arial" works wherever
// fonts-liberation is installed. A name that fontconfig only answers with its last-resort
// default (what it gives for a name nothing matches, such as "Monaco" here) counts as absent.
bool hasFontFamily(const QString& family);

// The family's font, bold and/or italic as asked, otherwise of normal weight, at `pointSize`;
// nothing when the family is absent (see above) or the size is not positive.
std::optional<QFont> getFont(const QString& family, bool bold, bool italic, double pointSize);

// Character format with the font of getFont, when there is one, and `color` as the
// foreground, when it is valid (an invalid QColor stands for no colour).
QTextCharFormat createStringAttributes(const QString& family, const QColor& color, bool bold, bool italic,
                                       double pointSize);

// Width of `text` drawn in the family `fontName` at `pointSize`, in points: the font's own
// unhinted advances scaled to the size, so widths grow exactly with the size and do not
// depend on the screen's resolution (12-point "Céline" in Arial is about 33.8 wide).
// 0 when the family is absent (see above) or the size is not positive.
float stringWidth(const QString& text, const QString& fontName, double pointSize);
