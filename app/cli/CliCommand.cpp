#include "app/cli/CliCommand.h"

#include <cstdio>

static std::vector<CliCommand>& registry()
{
    static std::vector<CliCommand> commands;
    return commands;
}

const std::vector<CliCommand>& CliCommand::all()
{
    return registry();
}

CliCommand::Registration::Registration(CliCommand command)
{
    registry().push_back(std::move(command));
}

void cliPrint(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void cliError(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
