#include "app/cli/CliCommand.h"
#include "platform/Diagnostics.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>

static void printHelp()
{
    std::vector<CliCommand> commands = CliCommand::all();
    std::sort(commands.begin(), commands.end(),
              [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
    QString text = QStringLiteral("Usage: vocalyne-cli COMMAND [ARGUMENTS]\n\n"
                                  "Vocalyne speech scripts from the command line.\n\nCommands:\n");
    for (const CliCommand& c : commands)
        text += QStringLiteral("  %1 %2\n      %3\n").arg(c.name, c.usage, c.summary);
    text += QStringLiteral("  help\n      Show this text.\n");
    cliPrint(text.toUtf8());
}

// Standard error carries the tool's own words: its reasons and the program's diagnostics.
// What the toolkit says of its surroundings (no runtime folder where XDG_RUNTIME_DIR is
// unset, as under cron or ssh; font warnings) is not the tool's to pass on; a fatal message
// still ends the program with its reason.
static void toolMessagesOnly(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        cliError(message);
        std::abort();
    }
    if (type != QtDebugMsg && QLatin1String(context.category) == QLatin1String(lcVocalyne().categoryName()))
        cliError(message);
}

int main(int argc, char* argv[])
{
    qInstallMessageHandler(toolMessagesOnly);
    // The tool never opens a window; fonts are still measured, so a GUI application on
    // the offscreen platform is what it needs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vocalyne"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quillmoor"));

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("help") || args.first() == QLatin1String("--help")
        || args.first() == QLatin1String("-h")) {
        printHelp();
        return args.isEmpty() ? CliUsage : CliOk;
    }
    const QString name = args.takeFirst();
    for (const CliCommand& c : CliCommand::all()) {
        if (c.name == name)
            return c.run(args);
    }
    cliError(QStringLiteral("vocalyne-cli: unknown command \"%1\" (try vocalyne-cli help)").arg(name));
    return CliUsage;
}
