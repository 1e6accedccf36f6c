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
// Whether the stored text carries the key of this installation (making a new key file first
// when this process holds no proper key).
bool hasValidCredentials(const QString& storedText);

// Stores the two credentials (trimmed), saves the preferences and posts vocalyneKitchenSink.
// False, with nothing changed and nothing posted, when the credential keys are unavailable.
bool storeCredentials(VocalynePreferenceData& preferences, const QString& accessKeyId,
                      const QString& secretAccessKey);
// Empties the stored credentials, saves the preferences and posts vocalyneKitchenSink.
void deleteCredentials(VocalynePreferenceData& preferences);
// The end of the credentials sheet: Set stores the two field texts, Delete deletes, and
// anything else (Cancel) changes nothing and posts nothing. True when something was stored or
// deleted.
bool credentialsSheetDidEnd(VocalynePreferenceData& preferences, int response, const QString& accessKeyId,
                            const QString& secretAccessKey);

// The stored access key ID and secret when they are valid for this installation; what a new
// service proxy is made with (two empty strings in its place otherwise).
std::optional<StoredCredentials> validStoredCredentials(const VocalynePreferenceData& preferences);
