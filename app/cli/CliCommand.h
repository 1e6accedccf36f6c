#pragma once

#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Document;
class RequestList;

// Exit codes shared by every command.
enum CliExit : int {
    CliOk = 0,
    CliUsage = 1,       // wrong arguments
    CliUnreadable = 2,  // the input file cannot be read or decoded
    CliBuildFailed = 3, // the speech service did not deliver the sound
    CliProblems = 4,    // the service would refuse requests of the document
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

// Every JSON the tool prints goes through Qt's JSON writer, which never prints a number JSON
// cannot hold (it writes null for NaN and the infinities).
QByteArray cliJson(const QJsonDocument& document, QJsonDocument::JsonFormat format = QJsonDocument::Compact);
// A float as the shortest decimal that reads back as the same float: 0.1, not 0.10000000149011612.
QJsonValue jsonFloat(float value);

// Reads the file into the document; false after printing the one-line reason, for the caller
// to exit with CliUnreadable.
bool readDocumentOrReport(Document& document, const QString& path);
// What a path names: the file's device and inode when it exists, else where it would be made.
// Two paths of one file have the same identity.
QString fileIdentity(const QString& path);
// Whether a --build-id value may name the mark that opens every request: only characters
// that cannot change the markup around it.
bool isPlainBuildId(const QString& id);
// The requests a build of the document would send; the mark that opens each is named by the
// given build identifier, or by a fresh one as in a real build.
std::shared_ptr<const RequestList> cliRequestList(Document& document,
                                                  const std::optional<QString>& buildId = std::nullopt);
// Prints each reason the service would refuse a request as "LINE:COLUMN: reason" (where the
// request starts in the script), to standard output or standard error; false when there is none.
bool reportRequestProblems(const RequestList& list, bool toStandardOutput);

// Takes "--profile NAME" out of the arguments. False, after saying why, when the name is
// missing or no shared AWS file holds that profile; the caller exits with CliUsage.
bool takeProfileOption(QStringList& args, QString* profile);
// False, after saying why, when no shared AWS file holds the profile.
bool profileExistsOrReport(const QString& profile);

inline const QString buildIdRule = QStringLiteral("(ID: letters, digits, '-', '_', '.')");
