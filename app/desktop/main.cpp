// The desktop program: the shared resources, the speech service, the documents named on the
// command line, and the main loop.
#include "app/service/AWSPolly.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/GlobalResources.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>

namespace {

// What a user may ask of the program from a terminal without starting it.
bool answeredFromTheCommandLine(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--version") {
            std::printf("Vocalyne %s\n", VOCALYNE_VERSION);
            return true;
        }
        if (argument == "--help" || argument == "-h") {
            std::printf("Usage: vocalyne [FILE.vocalyne...]\n"
                        "Opens each script in a window of its own, or a new script when none is named.\n");
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (answeredFromTheCommandLine(argc, argv))
        return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vocalyne"));
    QApplication::setOrganizationName(QStringLiteral("Quillmoor"));
    QApplication::setApplicationVersion(QStringLiteral(VOCALYNE_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vocalyne.svg")));

    GlobalResources resources;
    AWSPolly::startupAws();
    AppDelegate delegate(resources.preferences(), resources.help());

    QStringList files;
    for (const QString& argument : app.arguments().mid(1))
        if (!argument.startsWith(QLatin1Char('-')))
            files.append(argument);
    QTimer::singleShot(0, &delegate, [&delegate, files] { delegate.applicationDidFinishLaunching(files); });
    return app.exec();
}
