#pragma once

#include <QIcon>
#include <QString>

// The application's images by name ("PauseIcon", "BreathIcon", "VoiceIcon",
// "RecordingAvailableIcon", "RecordingNotAvailableIcon", "OKIcon", "InvalidIcon"), drawn from
// the SVG files of the resources at whatever size they are shown; a null icon for an unknown
// name.
QIcon namedImage(const QString& name);
