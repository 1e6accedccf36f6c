#pragma once

#include <QColor>
#include <QString>

// The application's named colours ("PanelBackgroundColor", "DefaultStyleColor",
// "SelectionColor", "VoiceAttachmentBorder", "SpokenWordColor"), from the one table in the
// resources (:/colors/colors.json). Loaded on first use; an unknown name gives an invalid colour.
QColor namedColor(const QString& name);
