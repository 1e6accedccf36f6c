/*
 * Registers the resave command, which reads a document and writes it to the path given with -o.
 * The arguments are checked in full before a file is opened, and a failed write returns the same
 * code as a failed read.
 */
#include "app/cli/CliCommand.h"
#include "app/shell/Document.h"

namespace {

int runResave(const QStringList& args)
{
    std::optional<QString> input;
    std::optional<QString> output;
    bool wellFormed = true;
    for (qsizetype i = 0; i < args.size() && wellFormed; ++i) {
        // An -o with no value after it, or a second -o, falls through to the last branch because
        // it starts with a dash.
        if (args.at(i) == QLatin1String("-o") && i + 1 < args.size() && !output)
            output = args.at(++i);
        else if (!args.at(i).startsWith(QLatin1Char('-')) && !input)
            input = args.at(i);
        else
            wellFormed = false;
    }
    if (!wellFormed || !input || input->isEmpty() || !output || output->isEmpty()) {
        cliError(QStringLiteral("usage: vocalyne-cli resave FILE -o OUT"));
        return CliUsage;
    }
    Document document;
    if (!readDocumentOrReport(document, *input))
        return CliUnreadable;
    QString error;
    if (!document.writeToFile(*output, &error)) {
        cliError(error);
        return CliUnreadable;
    }
    return CliOk;
}

const CliCommand::Registration registration({
    QStringLiteral("resave"),
    QStringLiteral("FILE -o OUT"),
    QStringLiteral("Read a document and write it again as this version writes documents."),
    runResave,
});

} // namespace
