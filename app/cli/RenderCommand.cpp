#include "app/audio/AudioData.h"
#include "app/audio/Captions.h"
#include "app/cli/CliCommand.h"
#include "app/service/AWSPolly.h"
#include "app/service/PollyThread.h"
#include "app/service/SpeechCache.h"
#include "app/shell/Document.h"
#include "app/shell/SoundBuild.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/RequestList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RenderArguments {
    QString input;
    QString output;
    QString marks;
    QString captions;
    QString buildId;
    bool noCache = false;
};

std::optional<RenderArguments> parseArguments(const QStringList& args)
{
    RenderArguments parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("-o") && hasValue)
            parsed.output = args[++i];
        else if (arg == QLatin1String("--marks") && hasValue)
            parsed.marks = args[++i];
        else if (arg == QLatin1String("--captions") && hasValue)
            parsed.captions = args[++i];
        else if (arg == QLatin1String("--build-id") && hasValue)
            parsed.buildId = args[++i];
        else if (arg == QLatin1String("--no-cache"))
            parsed.noCache = true;
        else if (parsed.input.isNull() && !arg.startsWith(QLatin1Char('-')))
            parsed.input = arg;
        else
            return std::nullopt;
    }
    if (parsed.input.isEmpty() || parsed.output.isEmpty() || (!parsed.buildId.isNull() && !isPlainBuildId(parsed.buildId)))
        return std::nullopt;
    if (!parsed.captions.isNull() && !Captions::formatForPath(parsed.captions))
        return std::nullopt;
    return parsed;
}

qint64 position(quint64 value)
{
    return value == TimingItem::notLocated ? -1 : qint64(value);
}

QByteArray marksJsonLines(const QList<TimingItem>& items)
{
    QByteArray lines;
    for (const TimingItem& item : items) {
        lines += cliJson(QJsonDocument(QJsonObject{
            {"time", item.time()},
            {"word", item.word()},
            {"isBreath", item.isBreath()},
            {"isPause", item.isPause()},
            {"wordStart", position(item.wordStart())},
            {"wordEnd", position(item.wordEnd())},
        }));
    }
    return lines;
}

// What a path names: the file's device and inode when it exists, else where it would be made.
QString fileIdentity(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return QStringLiteral("%1:%2").arg(status.st_dev).arg(status.st_ino);
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

// Why the outputs cannot be written where they are named, or a null QString when they can:
// an output never replaces the document, another output, or anything but a regular file
// (a device or a pipe would be swapped for a file of its name).
QString outputProblem(const RenderArguments& arguments)
{
    QStringList seen{fileIdentity(arguments.input)};
    for (const QString& path : {arguments.output, arguments.marks, arguments.captions}) {
        if (path.isEmpty())
            continue;
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode))
            return QStringLiteral("%1 is not a regular file").arg(path);
        const QString identity = fileIdentity(path);
        if (identity == seen.front())
            return QStringLiteral("%1 is the document being rendered").arg(path);
        if (seen.contains(identity))
            return QStringLiteral("%1 is named as two outputs").arg(path);
        seen.append(identity);
    }
    return QString();
}

// The output files of one render: every one is written to a temporary file next to its
// place, and they replace what stood there only once all of them are complete. Opened
// before the build, so an output that cannot be made is found before anything is billed.
class RenderOutputs {
public:
    // False, after saying why, when a file cannot be made where it should go.
    bool open(const QString& path)
    {
        QSaveFile& file = m_files.emplace_back(path);
        // Unbuffered: a short write (a full disk) then shows in write()'s count; a buffered
        // file reports the bytes it kept as written and may commit a cut file.
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return true;
        return fail(file);
    }

    // Writes each opened file its bytes, in opening order, then moves them all into place.
    // On any failure nothing stays changed (a file already moved gets its old bytes back).
    bool commit(const QList<QByteArray>& contents)
    {
        auto content = contents.cbegin();
        for (QSaveFile& file : m_files) {
            const QByteArray& bytes = *content++;
            if (file.write(bytes) != bytes.size())
                return fail(file);
        }
        // Old bytes are read before anything moves, so the moves follow each other closely.
        std::vector<std::pair<QString, std::optional<QByteArray>>> replaced;
        for (QSaveFile& file : m_files) {
            const bool last = &file == &m_files.back();
            replaced.emplace_back(file.fileName(), last ? std::nullopt : previousBytes(file.fileName()));
        }
        // Ctrl-C or a stop request while the files move would leave some new beside others
        // old; they take effect once every file is in place.
        const SignalsHeld held;
        // Moving a file into place rarely fails once its bytes are written; when it does,
        // the files moved before it get their old bytes back (the last one's are never needed).
        for (size_t i = 0; QSaveFile& file : m_files) {
            if (!file.commit()) {
                replaced.resize(i);
                putBack(replaced);
                return fail(file);
            }
            syncFolderOf(file.fileName());
            ++i;
        }
        return true;
    }

private:
    // Holds SIGINT and SIGTERM back for its lifetime, whichever thread they come to, and
    // lets the one that came take its course at the end.
    class SignalsHeld {
    public:
        SignalsHeld()
        {
            struct sigaction hold {};
            hold.sa_handler = [](int signal) { s_held = signal; };
            hold.sa_flags = SA_RESTART;
            sigemptyset(&hold.sa_mask);
            sigaction(SIGINT, &hold, &m_interrupt);
            sigaction(SIGTERM, &hold, &m_terminate);
        }
        ~SignalsHeld()
        {
            sigaction(SIGINT, &m_interrupt, nullptr);
            sigaction(SIGTERM, &m_terminate, nullptr);
            if (s_held != 0)
                std::raise(s_held);
        }
        SignalsHeld(const SignalsHeld&) = delete;
        SignalsHeld& operator=(const SignalsHeld&) = delete;

    private:
        static inline volatile std::sig_atomic_t s_held = 0;
        struct sigaction m_interrupt {};
        struct sigaction m_terminate {};
    };

    // The file's bytes reach the disk before it is moved (QSaveFile syncs them); the move
    // itself is on the disk once its folder is synced, so the files land in the order moved.
    static void syncFolderOf(const QString& path)
    {
        const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }

    static std::optional<QByteArray> previousBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? std::optional(file.readAll()) : std::nullopt;
    }

    static void putBack(const std::vector<std::pair<QString, std::optional<QByteArray>>>& replaced)
    {
        for (const auto& [path, bytes] : replaced) {
            if (!bytes) {
                QFile::remove(path);
                continue;
            }
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(*bytes) == bytes->size())
                file.commit();
        }
    }

    static bool fail(const QSaveFile& file)
    {
        // A short write (a full disk, a file size limit) sets no error of the file's own.
        const QString why = file.error() == QFileDevice::NoError ? QStringLiteral("not every byte could be written")
                                                                 : file.errorString();
        cliError(QStringLiteral("cannot write %1: %2").arg(file.fileName(), why));
        return false;
    }

    std::list<QSaveFile> m_files; // QSaveFile cannot move
};

// The credentials of the environment, used only when none valid are stored.
std::optional<StoredCredentials> environmentCredentials()
{
    const QString keyId = qEnvironmentVariable("AWS_ACCESS_KEY_ID");
    const QString secret = qEnvironmentVariable("AWS_SECRET_ACCESS_KEY");
    if (keyId.isEmpty() || secret.isEmpty())
        return std::nullopt;
    return StoredCredentials{keyId, secret};
}

// Builds the sound and writes it; the service is set up and torn down around it.
int render(const RenderArguments& arguments, VocalyneController& controller)
{
    controller.setFallbackCredentials(environmentCredentials());
    controller.installAWSProxy();

    RenderOutputs outputs;
    if (!arguments.marks.isEmpty() && !outputs.open(arguments.marks))
        return CliBuildFailed;
    if (!arguments.captions.isEmpty() && !outputs.open(arguments.captions))
        return CliBuildFailed;
    if (!outputs.open(arguments.output))
        return CliBuildFailed;

    const bool showProgress = isatty(fileno(stderr));
    SoundBuild build(&controller);
    if (!arguments.noCache)
        build.setSpeechCache(SpeechCache::shared(), SpeechCache::Mode::Use);
    QObject::connect(&build, &SoundBuild::progress, [showProgress](int done, int total) {
        if (showProgress)
            std::fprintf(stderr, "\rrequest %d/%d", std::min(done + 1, total), total);
    });
    build.start(arguments.buildId);
    build.waitForFinished();
    if (showProgress)
        std::fputc('\n', stderr);

    const std::shared_ptr<AudioData> sound = build.audioData();
    if (!sound) {
        cliError(QStringLiteral("Unable to Build the Sound"));
        cliError(build.failureReason());
        return CliBuildFailed;
    }
    QList<QByteArray> contents;
    const QByteArray pcm = sound->audio().mid(AudioData::waveHeaderSize);
    if (!arguments.marks.isEmpty())
        contents.append(marksJsonLines(sound->timingList()));
    if (!arguments.captions.isEmpty())
        contents.append(Captions::writeForSound(*sound, controller.textStorage()->string(),
                                                *Captions::formatForPath(arguments.captions)));
    contents.append(sound->audio());
    if (!outputs.commit(contents))
        return CliBuildFailed;
    const double seconds = AudioData::soundDuration(pcm);
    cliPrint(AudioData::displayDurationText(seconds).toUtf8() + '\n');
    return CliOk;
}

int runRender(const QStringList& args)
{
    const std::optional<RenderArguments> arguments = parseArguments(args);
    if (!arguments) {
        cliError(QStringLiteral("usage: vocalyne-cli render FILE -o OUT.wav [--marks OUT.jsonl] "
                                "[--captions OUT.srt|OUT.vtt] [--build-id ID] [--no-cache]  ")
                 + buildIdRule);
        return CliUsage;
    }
    if (const QString problem = outputProblem(*arguments); !problem.isNull()) {
        cliError(QStringLiteral("vocalyne-cli render: %1; nothing was written").arg(problem));
        return CliUnreadable;
    }
    // A file size limit ends the program with SIGXFSZ at the first byte past it; ignored,
    // the write comes up short and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // The document holds the service clients; it goes before the service is shut down.
    auto document = std::make_unique<Document>();
    if (!readDocumentOrReport(*document, arguments->input))
        return CliUnreadable;
    const std::shared_ptr<const RequestList> requests = cliRequestList(*document, arguments->buildId);
    if (requests->requests().empty()) {
        cliError(QStringLiteral("vocalyne-cli render: the script is empty; nothing was sent"));
        return CliUnreadable;
    }
    // Nothing is paid for a build that the service would refuse part of.
    if (reportRequestProblems(*requests, false)) {
        cliError(QStringLiteral("Nothing was sent: the speech service would refuse these requests."));
        return CliProblems;
    }
    AWSPolly::startupAws();
    const int result = render(*arguments, *document->controller());
    document.reset();
    AWSPolly::shutdownAws();
    return result;
}

const CliCommand::Registration registration({
    QStringLiteral("render"),
    QStringLiteral("FILE -o OUT.wav [--marks OUT.jsonl] [--captions OUT.srt|OUT.vtt] [--build-id ID] [--no-cache]"),
    QStringLiteral("Build the document's sound through the speech service and write it as a WAV file; "
                   "with --marks also its timing list as JSON lines, with --captions captions of the "
                   "spoken text (SubRip or WebVTT, by the extension). Answers kept in the speech cache are "
                   "not fetched again (--no-cache: fetch and keep nothing). A document with requests the "
                   "service would refuse is not sent (exit 4). Credentials: the stored ones, else "
                   "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY."),
    runRender,
});

} // namespace
