#pragma once

#include <QLoggingCategory>

// The logging category of everything the program itself reports as a diagnostic (a file it
// cannot write, a missing audio device, a configuration it cannot read). Keeping them apart
// from the toolkit's own messages lets the command-line tool show these and nothing else,
// and lets QT_LOGGING_RULES switch them on or off as one ("vocalyne.*=false").
Q_DECLARE_LOGGING_CATEGORY(lcVocalyne)
