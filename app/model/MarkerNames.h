#pragma once

#include <QString>

// The names markers show for their settings, shared by the marker cells and the voice table.

// "1s Pause" to "10s Pause"; "Custom" for any other code.
QString pauseTypeName(int pauseValue);
// "Extra Short" to "Extra Long" for codes 0 to 4; "Extra Short" for any other code.
QString breathDurationName(int code);
// "Extra Soft" to "Extra Loud" for codes 0 to 4; "Extra Soft" for any other code.
QString breathVolumeName(int code);
