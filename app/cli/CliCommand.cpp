/*
 * Keeps the registry of commands and the helpers they share for output, file identity, request
 * lists and the profile option. Commands add themselves through static Registration objects, and
 * all() hands out the collected list. Helpers that return bool report the trouble themselves, so a
 * caller only has to choose its exit code.
 */
#include "app/cli/CliCommand.h"

#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/model/VocalyneData.h"
#include "app/speech/RequestCheck.h"
#include "app/speech/RequestList.h"
#include "app/service/sdk/SharedConfigFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

static std::vector<CliCommand>& registry()
{
    // Built at the first call, since Registration objects in other source files may be initialised
    // before this file's own statics.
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

QByteArray cliJson(const QJsonDocument& document, QJsonDocument::JsonFormat format)
{
    QByteArray bytes = document.toJson(format);
    // Indented JSON already ends in a line break and compact JSON does not; either way the output
    // ends in exactly one.
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    return bytes;
}

QJsonValue jsonFloat(float value)
{
    if (!std::isfinite(value))
        return QJsonValue(); // null, as the writer would print it
    char buffer[32];
    // The shortest digits that give back the same float are read again as a double: 0.1f becomes
    // 0.1, where a plain conversion would print 0.10000000149011612.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    double shortest = 0;
    std::from_chars(buffer, result.ptr, shortest);
    return shortest;
}

bool readDocumentOrReport(Document& document, const QString& path)
{
    QString error;
    if (document.readFromFile(path, &error))
        return true;
    cliError(error);
    return false;
}

QString fileIdentity(const QString& path)
{
    struct stat status {};
    // Device and inode are the same for every path to one file, through symbolic or hard links
    // too.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return QStringLiteral("%1:%2").arg(status.st_dev).arg(status.st_ino);
    const QFileInfo info(path);
    // For a file that does not exist yet, links are resolved in its folder alone. The canonical
    // path is empty when the folder is missing too, and then the absolute path serves.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

bool isPlainBuildId(const QString& id)
{
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return plainId.match(id).hasMatch();
}

std::shared_ptr<const RequestList> cliRequestList(Document& document, const std::optional<QString>& buildId)
{
    VocalyneController& controller = *document.controller();
    // Without a build id of the caller's, the data gets a new marker id before the list is made
    // from it.
    if (!buildId)
        controller.data()->createNewMarkerId();
    return std::make_shared<const RequestList>(controller.textStorage()->string(), controller.data(), nullptr,
                                               buildId);
}

bool reportRequestProblems(const RequestList& list, bool toStandardOutput)
{
    const std::vector<RequestProblem> problems = RequestCheck::check(list);
    QByteArray lines;
    for (const QString& line : RequestCheck::placedProblems(problems, list.text()))
        lines += line.toUtf8() + '\n';
    if (toStandardOutput)
        cliPrint(lines);
    else if (!lines.isEmpty())
        cliError(QString::fromUtf8(lines.chopped(1)));
    return !problems.empty();
}

bool takeProfileOption(QStringList& args, QString* profile)
{
    const qsizetype at = args.indexOf(QStringLiteral("--profile"));
    if (at < 0)
        return true;
    // The name is missing when the option comes last.
    if (at + 1 >= args.size() || args[at + 1].isEmpty()) {
        cliError(QStringLiteral("--profile needs the name of an AWS profile"));
        return false;
    }
    *profile = args[at + 1];
    // Option and name both go, so callers can count what is left as their own arguments.
    args.remove(at, 2);
    return profileExistsOrReport(*profile);
}

bool profileExistsOrReport(const QString& profile)
{
    if (SharedConfigFiles::load().hasProfile(profile))
        return true;
    cliError(QStringLiteral("The AWS profile %1 is in neither %2 nor %3")
                 .arg(profile, SharedConfigFiles::configPath(), SharedConfigFiles::credentialsPath()));
    return false;
}
