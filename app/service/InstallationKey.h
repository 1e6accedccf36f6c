#pragma once

#include <QChar>
#include <QString>
#include <optional>

// The installation key binds stored credentials to one installation: 30 random characters,
// the start of the key file "data.dkw" in the "data" folder of the application's data folder.
// Credentials stored elsewhere carry another key and do not count here.

// 88 distinct ASCII characters: 26 punctuation marks, a-z, A-Z, 0-9. The key file and
// stored credentials depend on this exact sequence.
const QString& fillerAlphabet();
// A character of the filler alphabet, drawn uniformly from the cryptographic random source.
QChar randomFillerCharacter();
// The text's character at `index`, or a random filler character when it has none there.
QChar keyCharacterAt(const QString& text, qsizetype index);

// Where the key file lives; a null QString when the "data" folder cannot be made.
QString installationKeyFilePath();
// The first 30 characters of the key file; nothing when the file is absent, unreadable,
// not UTF-8 or shorter.
std::optional<QString> readInstallationKey();
// Writes a new key file (3000 filler characters, readable by the user only, replacing the old
// one atomically) and makes its first 30 characters the installation key. When the "data"
// folder cannot be made, the key becomes the empty string and nothing is written; when the
// file cannot be written, the new key still holds for this process.
void createInstallationKeyFile();
// Start-up: reads the key file, or creates one when there is none or it is damaged. A file
// that is there but cannot be read is left alone: the key is then empty for this process.
void startInstallationKey();
// Why the key file cannot be read, when it is there but cannot; a null QString otherwise.
QString installationKeyProblem();
// The key held by this process, after the start-up step when it has not run yet.
QString installationKey();
