#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Exit codes shared by every command.
enum CliExit : int {
    CliOk = 0,
    CliUsage = 1,       // wrong arguments
    CliUnreadable = 2,  // the input file cannot be read or decoded
    CliBuildFailed = 3, // the speech service did not deliver the sound
};

// One sub-command of vocalyne-cli. Each command lives in its own source file and
// registers itself with a static `CliCommand::Registration`.
struct CliCommand {
    QString name;
    QString usage;   // argument synopsis, e.g. "FILE -o OUT"
    QString summary; // one line for --help
    std::function<int(const QStringList& args)> run; // args after the command name

    static const std::vector<CliCommand>& all();

    struct Registration {
        explicit Registration(CliCommand command);
    };
};

// Output helpers: stdout carries results (UTF-8), stderr carries reasons.
void cliPrint(const QByteArray& bytes);
void cliError(const QString& line);
