// vocalyne-cli credentials status|set|delete: the AWS credentials stored for this
// installation. The secret is read from standard input only and is never printed.

#include "app/cli/CliCommand.h"
#include "app/service/CredentialKeys.h"
#include "app/service/CredentialStore.h"
#include "app/service/InstallationKey.h"
#include "app/service/VocalynePreferenceData.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Turns echo off while a secret is typed at a terminal.
class HiddenInput {
public:
    // Acts only when standard input is a terminal whose settings can be read; with piped input
    // nothing changes, here or in the destructor. active_ is true only once the terminal accepted
    // the new settings.
    HiddenInput()
    {
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            active_ = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
        }
    }
    ~HiddenInput()
    {
        // The newline stands in for the Enter that was typed without echo; it goes to stderr so
        // that stdout carries results only.
        if (active_) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
            std::fputc('\n', stderr);
        }
    }
    // A copy would restore the terminal and print the newline a second time.
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// One line of standard input without its line end; a null QString at the end of the input.
QString readLine(const char* prompt)
{
    if (isatty(STDIN_FILENO))
        std::fputs(prompt, stderr);
    std::string line;
    // An int, as fgetc returns it: a char could not tell the byte 0xFF from EOF.
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(char(c));
    // Null needs an end of input with nothing before it: a blank line gives an empty string, and a
    // last line without a newline is still returned.
    if (c == EOF && line.empty())
        return QString();
    // Accepts Windows line ends: "key\r\n" gives "key".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

int status()
{
    const std::optional<StoredCredentials> credentials = validStoredCredentials(*VocalynePreferenceData::shared());
    // Tested before the missing credentials below, so that a key problem ends with CliUnreadable
    // and its reason instead of passing for "credentials: none".
    if (const QString problem = installationKeyProblem(); !problem.isNull()) {
        cliError(QStringLiteral("vocalyne-cli credentials status: %1; nothing changed").arg(problem));
        return CliUnreadable;
    }
    if (!credentials) {
        cliPrint("credentials: none\n");
        return CliOk;
    }
    cliPrint("credentials: stored\naccess key ID: " + credentials->accessKeyId.toUtf8() + '\n');
    return CliOk;
}

int set()
{
    // Checked before the prompts, so nobody types a secret that could not be stored.
    if (!credentialKeys()) {
        cliError(QStringLiteral("vocalyne-cli credentials: the configuration holds no valid credential keys; "
                                "nothing stored"));
        return CliUnreadable;
    }
    const QString accessKeyId = readLine("Access key ID: ");
    QString secret;
    if (!accessKeyId.isNull()) {
        // Lives for this block only: the access key ID is typed visibly, and echo is back before
        // any message below is printed.
        HiddenInput hidden;
        secret = readLine("Secret access key: ");
    }
    // Also catches input that ended early, since secret is then still null. Trimming serves this
    // test alone; the strings are passed on as they were read.
    if (accessKeyId.trimmed().isEmpty() || secret.trimmed().isEmpty()) {
        cliError(QStringLiteral("vocalyne-cli credentials set: expected the access key ID and the secret "
                                "access key on two lines of standard input; nothing stored"));
        return CliUsage;
    }
    const CredentialsChange change =
        credentialsSheetDidEnd(*VocalynePreferenceData::shared(), CredentialsSheetSet, accessKeyId, secret);
    if (!change) {
        cliError(QStringLiteral("vocalyne-cli credentials set: %1; nothing stored").arg(change.reason()));
        return CliUnreadable;
    }
    cliPrint("credentials stored\n");
    return CliOk;
}

int remove()
{
    const CredentialsChange change =
        credentialsSheetDidEnd(*VocalynePreferenceData::shared(), CredentialsSheetDelete, QString(), QString());
    if (!change) {
        cliError(QStringLiteral("vocalyne-cli credentials delete: %1; the credentials are still stored")
                     .arg(change.reason()));
        return CliUnreadable;
    }
    cliPrint("credentials deleted\n");
    return CliOk;
}

int run(const QStringList& args)
{
    // With no argument or more than one the action stays null, matches none of the names and ends
    // at the usage line.
    const QString action = args.size() == 1 ? args.first() : QString();
    if (action == QLatin1String("status"))
        return status();
    if (action == QLatin1String("set"))
        return set();
    if (action == QLatin1String("delete"))
        return remove();
    cliError(QStringLiteral("usage: vocalyne-cli credentials status|set|delete"));
    return CliUsage;
}

const CliCommand::Registration registration({
    QStringLiteral("credentials"),
    QStringLiteral("status|set|delete"),
    QStringLiteral("Show whether valid AWS credentials are stored (and their access key ID), store new ones "
                   "(access key ID and secret access key on two lines of standard input) or delete them."),
    run,
});

} // namespace
