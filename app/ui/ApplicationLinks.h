#pragma once

#include <QUrl>

// An address from the [links] section of the application's configuration file ("website",
// "storePage"); an empty URL when the file or the key is missing.
QUrl applicationLink(const char* key);
