/*
 * Keeps the access key pair in the preferences as one encrypted text, together with the
 * installation key it belongs to. encodeCredentials builds a record, compresses it, puts random
 * bytes around it, encrypts it with the inner and then the outer key and writes Base64;
 * decodeCredentials undoes these steps in reverse. A stored text counts as valid when the
 * installation key inside it equals the present one. Storing and deleting both end in
 * replaceStoredText, which saves, then notifies, or restores the old text.
 */
#include "app/service/CredentialStore.h"

#include "app/service/CredentialKeys.h"
#include "app/service/InstallationKey.h"
#include "app/service/VocalynePreferenceData.h"
#include "framework/data/Base64.h"
#include "framework/data/Compression.h"
#include "framework/data/DataEncryption.h"
#include "framework/data/Environment.h"
#include "framework/data/Numbers.h"
#include "framework/data/StringUtilities.h"
#include "framework/preferences/PreferenceStore.h"
#include "framework/ui/ObserverProxy.h"

#include <QtEndian>

#include <algorithm>

namespace {

// These sizes are part of the stored format, used by both the writer and the reader. Changing one
// makes texts already saved unreadable.
constexpr qsizetype leadingBytes = 287;
constexpr qsizetype trailingBytes = 689;
// Three lengths of eight bytes each, as appendLength writes them.
constexpr qsizetype lengthsSize = 24;
// A record holds two keys and the installation key, four bytes a character at most; a
// stored text that unpacks to more than this is not one of ours.
constexpr qsizetype largestRecord = qsizetype(64) << 10;

QByteArray randomBytes(qsizetype count)
{
    // The bytes are undefined until the loop has written each of them.
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(randomValueBetween(0, 255));
    return bytes;
}

void appendLength(QByteArray& record, qsizetype length)
{
    char bytes[8];
    // The byte order is fixed, so the record does not depend on the machine that wrote it.
    qToLittleEndian<quint64>(quint64(length), bytes);
    record.append(bytes, 8);
}

QByteArray credentialRecord(const QString& accessKeyId, const QString& secretAccessKey,
                            const QString& installationKey)
{
    // The longest text sets the number of groups. Lengths of 20, 40 and 30 give 40 groups; the
    // lengths in front tell the reader where the shorter texts stop.
    const qsizetype groups = std::max({accessKeyId.size(), secretAccessKey.size(), installationKey.size()});
    QString body;
    body.reserve(groups * 4);
    for (qsizetype i = 0; i < groups; ++i) {
        // The order within a group is id, secret, installation key, filler. decodeCredentialRecord
        // picks them out by the offsets 0, 1 and 2 and skips the filler, so both must change
        // together.
        body += keyCharacterAt(accessKeyId, i);
        body += keyCharacterAt(secretAccessKey, i);
        body += keyCharacterAt(installationKey, i);
        body += randomFillerCharacter();
    }
    QByteArray record;
    // The lengths count QString characters, not UTF-8 bytes, because the reader compares them with
    // positions in the decoded string.
    appendLength(record, accessKeyId.size());
    appendLength(record, secretAccessKey.size());
    appendLength(record, installationKey.size());
    return record + body.toUtf8();
}

DecodedCredentials decodeCredentialRecord(const QByteArray& record)
{
    // Checked first, since the three reads below take 24 bytes without looking at the size.
    if (record.size() < lengthsSize)
        return {};
    const quint64 idLength = qFromLittleEndian<quint64>(record.constData());
    const quint64 secretLength = qFromLittleEndian<quint64>(record.constData() + 8);
    const quint64 keyLength = qFromLittleEndian<quint64>(record.constData() + 16);
    const QString body = dataToStr(record.mid(lengthsSize));
    // The writer only makes whole groups of four; anything else is not ours.
    if (body.isNull() || body.size() % 4 != 0)
        return {};
    DecodedCredentials decoded;
    // The body's size bounds the loop and the stored lengths only select within it, so an absurdly
    // large length reads nothing past the end. With an id length of 20, the last id character is
    // taken at i = 19, position 76.
    for (qsizetype i = 0; 4 * i < body.size(); ++i) {
        if (quint64(i) < idLength)
            decoded.accessKeyId += body.at(4 * i);
        if (quint64(i) < secretLength)
            decoded.secretAccessKey += body.at(4 * i + 1);
        if (quint64(i) < keyLength)
            decoded.installationKey += body.at(4 * i + 2);
    }
    decoded.accessKeyId = trimWhiteSpace(decoded.accessKeyId);
    decoded.secretAccessKey = trimWhiteSpace(decoded.secretAccessKey);
    decoded.installationKey = trimWhiteSpace(decoded.installationKey);
    return decoded;
}

// Saves the new stored text and announces it; a text that cannot be saved is taken back, so
// what this process holds is what the disk holds.
CredentialsChange replaceStoredText(VocalynePreferenceData& preferences, const QString& stored)
{
    const QString previous = preferences.autoResizingParameters();
    preferences.setAutoResizingParameters(stored);
    if (!preferences.savePreferences()) {
        // The store keeps unwritten values for its next save: the old text goes back there too.
        preferences.setAutoResizingParameters(previous);
        setStringDefault(QStringLiteral("autoResizingParameters"), previous);
        return {CredentialsChange::NotWritten};
    }
    // Sent only after a successful save, when the new text is already in place for whoever reads
    // it in response.
    ObserverProxy::sendNotification(vocalyneKitchenSink);
    return {CredentialsChange::Saved};
}

} // namespace

// Returns a null string when the keys are missing or an encryption fails. Because of the random
// parts, equal credentials need not give equal texts; compare decoded values instead.
QString encodeCredentials(const QString& accessKeyId, const QString& secretAccessKey,
                          const QString& installationKey)
{
    const std::optional<CredentialKeys> keys = credentialKeys();
    if (!keys)
        return QString();
    const QByteArray blob = randomBytes(leadingBytes)
        + zlibCompressed(credentialRecord(accessKeyId, secretAccessKey, installationKey))
        + randomBytes(trailingBytes);
    // Inner key first, outer key second. decodeCredentials has to remove them in the opposite
    // order.
    const std::optional<QByteArray> inner = encWithKey(blob, keys->inner);
    const std::optional<QByteArray> outer = inner ? encWithKey(*inner, keys->outer) : std::nullopt;
    return outer ? encodeBase64WithData(*outer) : QString();
}

DecodedCredentials decodeCredentialBlob(const QByteArray& blob)
{
    // 287 + 689 = 976 bytes are padding, so a blob of that size or less has no room for a record.
    // One of 1076 bytes leaves 100 compressed bytes, starting at offset 287.
    if (blob.size() <= leadingBytes + trailingBytes)
        return {};
    // The limit stops a damaged or foreign text from unpacking to more than 64 KiB.
    const std::optional<QByteArray> record =
        zlibDecompressed(blob.mid(leadingBytes, blob.size() - leadingBytes - trailingBytes), largestRecord);
    return record ? decodeCredentialRecord(*record) : DecodedCredentials{};
}

DecodedCredentials decodeCredentials(const QString& storedText)
{
    // Returns before asking for the keys, so a user who has stored nothing gets no log message
    // about missing keys.
    if (trimWhiteSpace(storedText).isEmpty())
        return {};
    const std::optional<CredentialKeys> keys = credentialKeys();
    if (!keys)
        return {};
    const std::optional<QByteArray> encrypted = decodeBase64ToData(storedText);
    // A step that fails passes nothing on, and the result is then a set of empty fields rather
    // than an error.
    const std::optional<QByteArray> outer = encrypted ? decWithKey(*encrypted, keys->outer) : std::nullopt;
    const std::optional<QByteArray> blob = outer ? decWithKey(*outer, keys->inner) : std::nullopt;
    return blob ? decodeCredentialBlob(*blob) : DecodedCredentials{};
}

bool hasValidCredentials(const QString& storedText)
{
    const DecodedCredentials decoded = decodeCredentials(storedText);
    // A key that is not 30 characters long counts as not ready and is started first. It is read
    // again below because the call may have changed it.
    if (installationKey().size() != 30)
        startInstallationKey();
    const QString key = installationKey();
    // An unreadable text decodes to an empty installation key. Without the tests for emptiness it
    // would match an installation key that is empty as well.
    return !key.isEmpty() && !decoded.installationKey.isEmpty() && key == decoded.installationKey;
}

QString CredentialsChange::reason() const
{
    switch (outcome) {
    case KeysUnavailable:
        return QStringLiteral("the configuration holds no valid credential keys");
    case NotWritten:
        return QStringLiteral("the preferences could not be written to %1").arg(preferenceFilePath());
    case KeyUnreadable:
        return installationKeyProblem();
    // The remaining outcomes, such as Saved and Unchanged, have no problem to report and give a
    // null string.
    default:
        return QString();
    }
}

CredentialsChange storeCredentials(VocalynePreferenceData& preferences, const QString& accessKeyId,
                                   const QString& secretAccessKey)
{
    if (installationKey().size() != 30)
        startInstallationKey();
    // Stops before anything is encoded or replaced, so the text stored so far survives an
    // unreadable installation key.
    if (!installationKeyProblem().isNull())
        return {CredentialsChange::KeyUnreadable};
    // Blanks around the entered keys, as pasting often brings along, are removed before they are
    // stored.
    const QString stored = encodeCredentials(trimWhiteSpace(accessKeyId), trimWhiteSpace(secretAccessKey), installationKey());
    if (stored.isNull())
        return {CredentialsChange::KeysUnavailable};
    return replaceStoredText(preferences, stored);
}

CredentialsChange deleteCredentials(VocalynePreferenceData& preferences)
{
    // Takes the same way as storing, including the restore on a failed save. It needs neither the
    // credential keys nor the installation key, so deleting works even where storing is refused.
    return replaceStoredText(preferences, QString(""));
}

CredentialsChange credentialsSheetDidEnd(VocalynePreferenceData& preferences, int response,
                                         const QString& accessKeyId, const QString& secretAccessKey)
{
    switch (response) {
    case CredentialsSheetSet:
        return storeCredentials(preferences, accessKeyId, secretAccessKey);
    case CredentialsSheetDelete:
        return deleteCredentials(preferences);
    // Any other response, such as closing the sheet without a decision, leaves the preferences
    // untouched and sends no notification.
    default:
        return {CredentialsChange::Unchanged};
    }
}

std::optional<StoredCredentials> validStoredCredentials(const VocalynePreferenceData& preferences)
{
    // The preferences decide whether the stored text is valid. Only then is it decoded, anew on
    // each call, and handed out without the installation key.
    if (!preferences.hasCredentials())
        return std::nullopt;
    const DecodedCredentials decoded = decodeCredentials(preferences.autoResizingParameters());
    return StoredCredentials{decoded.accessKeyId, decoded.secretAccessKey};
}
