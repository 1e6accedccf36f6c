#pragma once

#include "app/service/sdk/CredentialsProvider.h"

#include <QStringList>

// A profile's credential_process: the program is run directly, never through a shell, with
// its arguments split as a shell would split them; its standard output is the JSON of the
// AWS SDKs' process credential format and its standard error, when it fails, the reason.
class ProcessCredentialsProvider : public CredentialsProvider {
public:
    ProcessCredentialsProvider(QString commandLine, QString source);
    CredentialsOutcome fetch() override;

    // Reads the program's output: "Version" 1, "AccessKeyId", "SecretAccessKey", optional
    // "SessionToken" and "Expiration" (ISO 8601). A failure's error says what is wrong.
    static CredentialsOutcome parseOutput(const QByteArray& output, const QString& source);
    // "a 'b c' \"d\"" into {a, b c, d}, as a POSIX shell splits words (quotes, backslashes),
    // with no expansion of any kind; empty when the quotes do not close.
    static QStringList splitCommandLine(const QString& commandLine);

    static constexpr int timeoutMs = 5 * 60 * 1000; // a program may wait for its user

private:
    QString m_commandLine;
    QString m_source;
};
