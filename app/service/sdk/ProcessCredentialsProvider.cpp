/*
 * Gets credentials by running an external program and reading the JSON it prints. fetch splits the
 * command line, runs the program while blocking the calling thread, and hands its standard output
 * to parseOutput. Whatever goes wrong on the way comes back as a failure outcome labelled with the
 * source, not as an exception. Nothing is kept between fetches, so each one runs the program
 * again.
 */
#include "app/service/sdk/ProcessCredentialsProvider.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

ProcessCredentialsProvider::ProcessCredentialsProvider(QString commandLine, QString source)
    : m_commandLine(std::move(commandLine))
    , m_source(std::move(source))
{
}

QStringList ProcessCredentialsProvider::splitCommandLine(const QString& commandLine)
{
    QStringList words;
    QString word;
    // Tells an empty quoted word from no word at all: a '' b gives three words, the middle one
    // empty, while extra spaces add none.
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = QChar();
            else
                word += c;
        } else if (quote == '"') {
            // Inside double quotes a backslash escapes only a double quote, a backslash, $ or a
            // backtick; before anything else it stays in the word. Inside single quotes it is an
            // ordinary character, and outside quotes it makes the next character literal.
            if (c == '"')
                quote = QChar();
            else if (c == '\\' && i + 1 < commandLine.size() && QStringLiteral("\"\\$`").contains(commandLine[i + 1]))
                word += commandLine[++i];
            else
                word += c;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == '\'' || c == '"')
                quote = c;
            else if (c == '\\' && i + 1 < commandLine.size())
                word += commandLine[++i];
            else
                word += c;
        }
    }
    // An open quote discards the words found so far, so fetch refuses the line instead of running
    // a command cut in the wrong place.
    if (!quote.isNull())
        return {};
    if (inWord)
        words.append(word);
    return words;
}

CredentialsOutcome ProcessCredentialsProvider::fetch()
{
    QStringList words = splitCommandLine(m_commandLine);
    if (words.isEmpty())
        return CredentialsOutcome::failure(QStringLiteral("The credential_process line is empty or its quotes do not close"),
                                           m_source);
    QProcess process;
    process.setProgram(words.takeFirst());
    process.setArguments(words);
    // The program reads end of file at once instead of waiting on the application's own input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return CredentialsOutcome::failure(
            QStringLiteral("The credential process %1 cannot start: %2").arg(process.program(), process.errorString()),
            m_source);
    process.closeWriteChannel();
    // On a timeout the program is killed and then waited for, so that it has ended before the
    // QProcess is destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return CredentialsOutcome::failure(QStringLiteral("The credential process %1 did not finish").arg(process.program()),
                                           m_source);
    }
    // Standard output is read apart from standard error, so warnings printed there cannot spoil
    // the JSON.
    const QByteArray output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString reason = QString::fromUtf8(process.readAllStandardError()).trimmed();
        return CredentialsOutcome::failure(QStringLiteral("The credential process %1 failed%2")
                                               .arg(process.program(), reason.isEmpty() ? QString() : ": " + reason),
                                           m_source);
    }
    return parseOutput(output, m_source);
}

CredentialsOutcome ProcessCredentialsProvider::parseOutput(const QByteArray& output, const QString& source)
{
    // The reasons passed in name the field at fault but not its value, which keeps secrets out of
    // the error text.
    const auto fail = [&source](const QString& why) {
        return CredentialsOutcome::failure(QStringLiteral("The credential process gave no usable credentials: ") + why,
                                           source);
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(output, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("its output is not a JSON object"));
    const QJsonObject json = document.object();
    // Only the JSON number 1 passes; a missing version, 2 or the string "1" is refused.
    if (json.value("Version").toInt(-1) != 1 || !json.value("Version").isDouble())
        return fail(QStringLiteral("\"Version\" must be 1"));
    const QString keyId = json.value("AccessKeyId").toString();
    const QString secret = json.value("SecretAccessKey").toString();
    if (keyId.isEmpty() || secret.isEmpty())
        return fail(QStringLiteral("\"AccessKeyId\" and \"SecretAccessKey\" are required"));
    // Absent or null means no session token. Another type is refused, since toString below would
    // quietly turn it into an empty token.
    const QJsonValue token = json.value("SessionToken");
    if (!token.isUndefined() && !token.isNull() && !token.isString())
        return fail(QStringLiteral("\"SessionToken\" must be a string"));
    // Stays invalid when the output gives no expiration.
    QDateTime expiration;
    const QJsonValue expires = json.value("Expiration");
    if (!expires.isUndefined() && !expires.isNull()) {
        // A value that is not a string becomes an empty one here and fails the validity check, so
        // it is not mistaken for credentials without an expiry.
        expiration = QDateTime::fromString(expires.toString(), Qt::ISODateWithMs);
        if (!expiration.isValid())
            return fail(QStringLiteral("\"Expiration\" is not an ISO 8601 time"));
    }
    auto credentials = std::make_shared<const AwsCredentials>(keyId.toUtf8(), secret.toUtf8(),
                                                              token.toString().toUtf8(), expiration);
    return CredentialsOutcome::success(std::move(credentials), source);
}
