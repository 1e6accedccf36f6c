/*
 * Reads a document, makes its request list and prints what is wrong with the requests. The exit
 * code tells bad usage, an unreadable document and found problems apart.
 */
#include "app/cli/CliCommand.h"
#include "app/shell/Document.h"
#include "app/speech/RequestList.h"

namespace {

int runCheck(QStringList args)
{
    QString profile; // checking sends nothing; the name is only checked, as a build would
    // Goes before the argument count is checked: it takes the option and its name out of args, so
    // just FILE may remain.
    if (!takeProfileOption(args, &profile))
        return CliUsage;
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        cliError(QStringLiteral("usage: vocalyne-cli check FILE [--profile NAME]"));
        return CliUsage;
    }
    Document document;
    if (!readDocumentOrReport(document, args.first()))
        return CliUnreadable;
    return reportRequestProblems(*cliRequestList(document), true) ? CliProblems : CliOk;
}

const CliCommand::Registration registration({
    QStringLiteral("check"),
    QStringLiteral("FILE [--profile NAME]"),
    QStringLiteral("Check every request a build would send against what the speech service takes, sending "
                   "nothing; print each problem as LINE:COLUMN: reason, and exit with 4 when there is one."),
    runCheck,
});

} // namespace
