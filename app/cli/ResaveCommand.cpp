#include "app/cli/CliCommand.h"
#include "app/shell/Document.h"

namespace {

int runResave(const QStringList& args)
{
    QString input;
    QString output;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("-o") && i + 1 < args.size() && output.isNull())
            output = args.at(++i);
        else if (!args.at(i).startsWith(QLatin1Char('-')) && input.isNull())
            input = args.at(i);
        else
            input = output = QString(), i = args.size();
    }
    if (input.isEmpty() || output.isEmpty()) {
        cliError(QStringLiteral("usage: vocalyne-cli resave FILE -o OUT"));
        return CliUsage;
    }
    Document document;
    if (!readDocumentOrReport(document, input))
        return CliUnreadable;
    QString error;
    if (!document.writeToFile(output, &error)) {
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
