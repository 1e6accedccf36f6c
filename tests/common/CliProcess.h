#pragma once

// Runs vocalyne-cli of the build under test and collects what it printed.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

struct CliOptions {
    QByteArray input;                      // standard input, closed after it
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::function<void()> inChild;         // runs in the child before the program starts
};

inline CliRun runCli(const QStringList& args, const CliOptions& options = {})
{
    QProcess process;
    process.setProcessEnvironment(options.environment);
    if (options.inChild)
        process.setChildProcessModifier(options.inChild);
    process.start(QDir(qEnvironmentVariable("VOCALYNE_BIN_DIR")).filePath(QStringLiteral("vocalyne-cli")), args);
    if (!process.waitForStarted())
        return {};
    process.write(options.input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}
