#pragma once

#include <QByteArray>
#include <QString>

// The per-user preference store of the application: an INI file in the user's XDG config
// folder (<config>/<organisation>/<application>.conf), readable by the user only. Every
// value is kept as text. The set functions change what the store returns at once; the file
// is written by savePreferences (and by the store itself at times of its choosing).

bool hasUserDefault(const QString& key);
// The stored text, or the empty string when there is none.
QString getUserDefault(const QString& key);
QString getUserDefaultWithDefault(const QString& key, const QString& fallback);
// A null `value` removes the key; an empty one stores the empty text.
void setUserDefault(const QString& key, const QString& value);
// Writes pending changes to disk now; false when the file could not be written.
bool savePreferences();
// Removes every key the store holds for the application, one by one.
void removeAllPreferences();

bool getBOOLDefault(const QString& key, bool fallback);
void setBOOLDefault(const QString& key, bool value);
qint32 getIntegerDefault(const QString& key, qint32 fallback);
void setIntegerDefault(const QString& key, qint32 value);
float getFloatDefault(const QString& key, float fallback);
void setFloatDefault(const QString& key, float value);
double getDoubleDefault(const QString& key, double fallback);
void setDoubleDefault(const QString& key, double value);
QString getStringDefault(const QString& key, const QString& fallback);
void setStringDefault(const QString& key, const QString& value);
QByteArray getDataDefault(const QString& key, const QByteArray& fallback);
// Bytes that are not valid UTF-8 have no text form: the key is removed.
void setDataDefault(const QString& key, const QByteArray& value);

// How stored text reads as a boolean: true when, after leading white space, an optional sign
// and leading zeros, it begins with "Y", "y", "T", "t" or a digit 1 to 9.
bool boolFromText(const QString& text);

// Where the store lives for the current environment and application name.
QString preferenceFilePath();
// Writes pending changes and lets go of the file; the next call opens it again from the
// location that holds then. Start-up of a new process, as far as the store can tell.
void closePreferenceStore();
