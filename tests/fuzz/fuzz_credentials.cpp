// Stored credentials come from a preference file anyone may have copied or edited. Reading
// them never crashes, whatever layer the damage is in; and whatever is stored reads back.
// The first byte picks the layer the rest of the input stands for:
//   0 the stored text itself
//   1 the decrypted blob
//   2 the plain record, wrapped, encrypted and encoded as the writer does
//   3 three strings separated by zero bytes, stored and read back
#include "app/service/CredentialStore.h"
#include "framework/data/Base64.h"
#include "framework/data/Compression.h"
#include "framework/data/DataEncryption.h"
#include "framework/data/StringUtilities.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Fixed keys, so the encrypted layers can be reached without a configuration file.
const QString outerKey = QStringLiteral("TestKey1");
const QString innerKey = QStringLiteral("KeyTwo!!");

QString storedTextOfBlob(const QByteArray& blob)
{
    const auto inner = encWithKey(blob, innerKey);
    const auto outer = inner ? encWithKey(*inner, outerKey) : std::nullopt;
    return outer ? encodeBase64WithData(*outer) : QString();
}

void roundTrip(const QByteArray& bytes)
{
    const QList<QByteArray> parts = bytes.split('\0');
    if (parts.size() != 3)
        return;
    // Latin-1 keeps every character a single UTF-16 unit, as access keys are.
    const QString id = QString::fromLatin1(parts.at(0));
    const QString secret = QString::fromLatin1(parts.at(1));
    const QString key = QString::fromLatin1(parts.at(2));
    const DecodedCredentials decoded = decodeCredentials(encodeCredentials(id, secret, key));
    if (decoded.accessKeyId != trimWhiteSpace(id) || decoded.secretAccessKey != trimWhiteSpace(secret)
        || decoded.installationKey != trimWhiteSpace(key))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("VOCALYNE_CREDENTIAL_KEYS", "VGVzdEtleTE=,S2V5VHdvISE=", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        decodeCredentials(QString::fromLatin1(rest));
        break;
    case 1:
        decodeCredentialBlob(rest);
        break;
    case 2: {
        const QByteArray blob = QByteArray(287, '\0') + zlibCompressed(rest) + QByteArray(689, '\0');
        decodeCredentials(storedTextOfBlob(blob));
        break;
    }
    default:
        roundTrip(rest);
        break;
    }
    return 0;
}
