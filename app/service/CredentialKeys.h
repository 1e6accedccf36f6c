#pragma once

#include <QString>
#include <optional>

// The two DES keys of the stored credentials, in their decoded form. They come from the
// environment variable VOCALYNE_CREDENTIAL_KEYS ("OUTER,INNER") when it is set, otherwise from
// the [credentials] section (outerKey, innerKey) of the application's configuration file;
// each is a 12-character Base64 text of at most 8 bytes of UTF-8.
struct CredentialKeys {
    QString outer;
    QString inner;
};

// The keys, or nothing when the configuration lacks them or holds invalid ones; that is
// said once in the log, and no credentials can then be stored or read.
std::optional<CredentialKeys> credentialKeys();

// The key a 12-character Base64 text stands for, or nothing when it is not one.
std::optional<QString> decodeCredentialKey(const QString& text);

// <program folder>/../share/vocalyne/vocalyne.conf, as built and as installed; a null QString
// when the program folder is unknown.
QString applicationConfigurationPath();
