#include "app/audio/AudioData.h"
#include "app/audio/Captions.h"
#include "app/audio/SoundExporter.h"
#include "app/cli/CliCommand.h"
#include "app/service/AWSPolly.h"
#include "app/service/CredentialSource.h"
#include "app/service/VocalynePreferenceData.h"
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
    std::optional<QString> buildId;
    QString profile;
    bool noCache = false;
    std::optional<SoundExporter::Format> format; // none for an output of no known format
    SoundExporter::Settings sound;
    std::optional<QString> title;
};

// A number in [low, high], or none.
std::optional<double> numberIn(const QString& text, double low, double high)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value >= low && value <= high ? std::optional(value) : std::nullopt;
}

// The sound options; false for a value out of its range.
bool parseSoundOption(const QString& option, const QString& value, RenderArguments& parsed)
{
    std::optional<double> number;
    if (option == QLatin1String("--title"))
        parsed.title = value;
    else if (option == QLatin1String("--artist"))
        parsed.sound.artist = value;
    else if (option == QLatin1String("--quality") && (number = numberIn(value, 0, 1)))
        parsed.sound.quality = *number;
    else if (option == QLatin1String("--loudness") && (number = numberIn(value, -70, 0)))
        parsed.sound.loudnessTarget = *number;
    else if (option == QLatin1String("--true-peak") && (number = numberIn(value, -20, 0)))
        parsed.sound.truePeakCeiling = *number;
    else
        return false;
    return true;
}

bool isSoundOption(const QString& arg)
{
    static const QStringList options{"--title", "--artist", "--quality", "--loudness", "--true-peak"};
    return options.contains(arg);
}

std::optional<RenderArguments> parseArguments(const QStringList& args)
{
    RenderArguments parsed;
    std::optional<QString> input;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("-o") && hasValue)
            parsed.output = args[++i];
        else if (arg == QLatin1String("--marks") && hasValue)
            parsed.marks = args[++i];
        else if (arg == QLatin1String("--captions") && hasValue && Captions::formatForPath(args[i + 1]))
            parsed.captions = args[++i];
        else if (arg == QLatin1String("--build-id") && hasValue)
            parsed.buildId = args[++i];
        else if (arg == QLatin1String("--profile") && hasValue && !args[i + 1].isEmpty())
            parsed.profile = args[++i];
        else if (arg == QLatin1String("--no-cache"))
            parsed.noCache = true;
        else if (isSoundOption(arg) && hasValue) {
            if (!parseSoundOption(arg, args[++i], parsed))
                return std::nullopt;
        }
        else if (!input && !arg.startsWith(QLatin1Char('-')))
            input = arg;
        else
            return std::nullopt;
    }
    if (!input || input->isEmpty() || parsed.output.isEmpty() || (parsed.buildId && !isPlainBuildId(*parsed.buildId)))
        return std::nullopt;
    parsed.input = *input;
    parsed.format = SoundExporter::formatForPath(parsed.output);
    // A ceiling bounds the loudness gain; alone it would do nothing.
    if (!parsed.sound.loudnessTarget && parsed.sound.truePeakCeiling != SoundExporter::defaultTruePeakCeiling)
        return std::nullopt;
    parsed.sound.title = parsed.title.value_or(
        SoundExporter::defaultTitle(parsed.format.value_or(SoundExporter::Format::Wav), QFileInfo(parsed.input).completeBaseName()));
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
    // The file to write for `path`; null, after saying why, when it cannot be made there.
    QSaveFile* open(const QString& path)
    {
        QSaveFile& file = m_files.emplace_back(path);
        // Unbuffered: a short write (a full disk) then shows in write()'s count; a buffered
        // file reports the bytes it kept as written and may commit a cut file.
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return &file;
        fail(file);
        return nullptr;
    }

    // False, after saying why, when not all of `bytes` could be written.
    static bool write(QSaveFile& file, const QByteArray& bytes)
    {
        return file.write(bytes) == bytes.size() || fail(file);
    }

    // Moves every opened file, written in full, into place in opening order. On any failure
    // nothing stays changed (a file already moved gets its old bytes back).
    bool commit()
    {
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

// Builds the sound and writes it; the service is set up and torn down around it.
int render(const RenderArguments& arguments, VocalyneController& controller)
{
    // Nothing is sent without credentials: a source that fails says what to do first. The
    // provider, shared with the proxy's clients, keeps what it fetched for the build.
    const std::shared_ptr<CredentialsProvider> credentials =
        sharedCredentialsProvider(credentialsChoice(*VocalynePreferenceData::shared(), arguments.profile));
    const CredentialsOutcome fetched = credentials->fetch();
    if (!fetched.isSuccess()) {
        cliError(QStringLiteral("Unable to Build the Sound"));
        cliError(fetched.error);
        return CliBuildFailed;
    }
    controller.setCredentialsProfile(arguments.profile);
    controller.installAWSProxy();

    RenderOutputs outputs;
    QSaveFile* marksFile = nullptr;
    QSaveFile* captionsFile = nullptr;
    if ((!arguments.marks.isEmpty() && !(marksFile = outputs.open(arguments.marks)))
        || (!arguments.captions.isEmpty() && !(captionsFile = outputs.open(arguments.captions))))
        return CliBuildFailed;
    QSaveFile* soundFile = outputs.open(arguments.output);
    if (!soundFile)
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
    // The sound is measured once, on other threads, while the marks and captions are written.
    if (arguments.sound.loudnessTarget)
        sound->loudness();
    if (marksFile && !RenderOutputs::write(*marksFile, marksJsonLines(sound->timingList())))
        return CliBuildFailed;
    if (captionsFile
        && !RenderOutputs::write(*captionsFile, Captions::writeForSound(*sound, controller.textStorage()->string(),
                                                                        *Captions::formatForPath(arguments.captions))))
        return CliBuildFailed;
    const SoundExporter::Result encoded =
        SoundExporter::write(*soundFile, sound->audio(), *arguments.format, arguments.sound,
                             arguments.sound.loudnessTarget ? sound->loudness().result() : std::nullopt);
    if (!encoded.succeeded()) {
        cliError(QStringLiteral("cannot write %1: %2").arg(arguments.output, encoded.error));
        return CliBuildFailed;
    }
    if (!outputs.commit())
        return CliBuildFailed;
    const double seconds = double(sound->audio().size() - AudioData::waveHeaderSize) / 2 / AudioData::sampleRate;
    cliPrint(AudioData::displayDurationText(seconds).toUtf8() + '\n');
    if (const QString report = SoundExporter::loudnessReport(encoded, arguments.sound); !report.isNull())
        cliPrint(report.toUtf8() + '\n');
    return CliOk;
}

QString renderUsage()
{
    return QStringLiteral("FILE -o OUT.%1 [--quality 0..1] [--loudness LUFS [--true-peak DBTP]] [--title TEXT] "
                          "[--artist TEXT] [--marks OUT.jsonl] [--captions OUT.srt|OUT.vtt] [--build-id ID] [--profile NAME] [--no-cache]")
        .arg(SoundExporter::extensionsText());
}

int runRender(const QStringList& args)
{
    const std::optional<RenderArguments> arguments = parseArguments(args);
    if (!arguments) {
        cliError(QStringLiteral("usage: vocalyne-cli render ") + renderUsage() + QStringLiteral("  ")
                 + buildIdRule);
        return CliUsage;
    }
    if (!arguments->profile.isEmpty() && !profileExistsOrReport(arguments->profile))
        return CliUsage;
    if (const QString problem = outputProblem(*arguments); !problem.isNull()) {
        cliError(QStringLiteral("vocalyne-cli render: %1; nothing was written").arg(problem));
        return CliUnreadable;
    }
    if (!arguments->format) {
        cliError(QStringLiteral("vocalyne-cli render: %1 names no sound format (OUT.%2); nothing was written")
                     .arg(arguments->output, SoundExporter::extensionsText()));
        return CliUsage;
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
    renderUsage(),
    QStringLiteral("Build the document's sound through the speech service and write it as WAV, FLAC, MP3, "
                   "Ogg Vorbis or Ogg Opus, by the extension (--quality 0..1: smallest to best; --loudness "
                   "LUFS: one gain over the whole sound to that loudness, lowered to keep the true peak at "
                   "or below --true-peak DBTP, default -1; --title, the document's name by default except "
                   "for WAV, and --artist as the format's tags); "
                   "with --marks also its timing list as JSON lines, with --captions captions of the "
                   "spoken text (SubRip or WebVTT, by the extension). Answers kept in the speech cache are "
                   "not fetched again (--no-cache: fetch and keep nothing). A document with requests the "
                   "service would refuse is not sent (exit 4). Credentials: the AWS profile named by --profile, "
                   "else the source chosen in the preferences (a profile, or the stored key pair), else "
                   "AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN, else the profile AWS_PROFILE "
                   "names or \"default\" of the shared AWS files."),
    runRender,
});

} // namespace
