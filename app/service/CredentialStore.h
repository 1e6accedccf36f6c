#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class VocalynePreferenceData;

// The user's AWS credentials, kept in the preference autoResizingParameters as an obscured
// text: the access key ID, the secret access key and the installation key interleaved
// character by character with random filler, zlib-compressed, wrapped in 287 random bytes
// before and 689 after, encrypted with DES under the inner key and again under the outer key,
// and Base64-encoded. Preferences written by earlier installations rely on this exact form.

// Posted on the default notification centre whenever the stored credentials change.
inline const QString vocalyneKitchenSink = QStringLiteral("vocalyneKitchenSink");

// What a stored text holds. All three are empty when the text is empty or cannot be read.
struct DecodedCredentials {
    QString accessKeyId;
    QString secretAccessKey;
    QString installationKey;
};

// The access key ID and secret access key of valid stored credentials.
struct StoredCredentials {
    QString accessKeyId;
    QString secretAccessKey;
};

// Response codes of the credentials sheet.
enum CredentialsSheetResponse : int {
    CredentialsSheetCancel = 0,
    CredentialsSheetSet = 1,
    CredentialsSheetDelete = -1001,
};

// The stored text for the three strings as given (no trimming), or a null QString when the
// credential keys are unavailable.
QString encodeCredentials(const QString& accessKeyId, const QString& secretAccessKey,
                          const QString& installationKey);
// Reads a stored text back; each string trimmed of surrounding white space.
DecodedCredentials decodeCredentials(const QString& storedText);
// Reads the decrypted bytes of a stored text back.
DecodedCredentials decodeCredentialBlob(const QByteArray& blob);
// Whether the stored text carries the key of this installation (reading the key file again,
// or making one when there is none, when this process holds no proper key).
bool hasValidCredentials(const QString& storedText);

// How storing or deleting the credentials ended. True only when the change reached the disk.
struct CredentialsChange {
    enum Outcome {
        Saved,           // changed, saved and announced
        Unchanged,       // nothing was asked (the sheet was cancelled)
        KeysUnavailable, // the credential keys of the configuration cannot be read
        NotWritten,      // the preference file could not be written
        KeyUnreadable,   // the installation key file is there but cannot be read
    };
    Outcome outcome = Unchanged;

    explicit operator bool() const { return outcome == Saved; }
    // One line for the user on why nothing changed; empty for Saved and Unchanged.
    QString reason() const;
};

// Stores the two credentials (trimmed), saves the preferences and posts vocalyneKitchenSink.
// When the keys are unavailable or the preferences cannot be written, the stored credentials
// stay as they were, in memory and on disk, and nothing is posted.
CredentialsChange storeCredentials(VocalynePreferenceData& preferences, const QString& accessKeyId,
                                   const QString& secretAccessKey);
// Empties the stored credentials, saves the preferences and posts vocalyneKitchenSink; when
// the preferences cannot be written, the credentials stay (the secret is still on disk, so
// the caller must not report them gone) and nothing is posted.
CredentialsChange deleteCredentials(VocalynePreferenceData& preferences);
// The end of the credentials sheet: Set stores the two field texts, Delete deletes, and
// anything else (Cancel) changes nothing and posts nothing.
CredentialsChange credentialsSheetDidEnd(VocalynePreferenceData& preferences, int response,
                                         const QString& accessKeyId, const QString& secretAccessKey);

// The stored access key ID and secret when they are valid for this installation; what a new
// service proxy is made with (two empty strings in its place otherwise).
std::optional<StoredCredentials> validStoredCredentials(const VocalynePreferenceData& preferences);
