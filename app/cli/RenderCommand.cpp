#include "app/audio/AudioData.h"
#include "app/cli/CliCommand.h"
#include "app/model/Document.h"
#include "app/service/AWSPolly.h"
#include "app/service/PollyThread.h"
#include "app/shell/SoundBuild.h"
#include "app/shell/VocalyneController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstdio>
#include <unistd.h>

namespace {

struct RenderArguments {
    QString input;
    QString output;
    QString marks;
    QString buildId;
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
        else if (arg == QLatin1String("--build-id") && hasValue)
            parsed.buildId = args[++i];
        else if (parsed.input.isNull() && !arg.startsWith(QLatin1Char('-')))
            parsed.input = arg;
        else
            return std::nullopt;
    }
    // The identifier becomes a mark name inside every request; keep it to characters that
    // cannot change the markup around it.
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (parsed.input.isEmpty() || parsed.output.isEmpty()
        || (!parsed.buildId.isNull() && !plainId.match(parsed.buildId).hasMatch()))
        return std::nullopt;
    return parsed;
}

QString jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

qint64 position(quint64 value)
{
    return value == TimingItem::notLocated ? -1 : qint64(value);
}

QByteArray marksJsonLines(const QList<TimingItem>& items)
{
    QByteArray lines;
    for (const TimingItem& item : items) {
        lines += QStringLiteral("{\"time\":%1,\"word\":%2,\"isBreath\":%3,\"isPause\":%4,\"wordStart\":%5,\"wordEnd\":%6}\n")
                     .arg(QString::number(item.time(), 'g', 17), jsonString(item.word()),
                          QLatin1String(item.isBreath() ? "true" : "false"),
                          QLatin1String(item.isPause() ? "true" : "false"), QString::number(position(item.wordStart())),
                          QString::number(position(item.wordEnd())))
                     .toUtf8();
    }
    return lines;
}

// Replaces the file only once every byte is written.
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        cliError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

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

    const bool showProgress = isatty(fileno(stderr));
    SoundBuild build(&controller);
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
    if (!arguments.marks.isEmpty() && !writeAtomically(arguments.marks, marksJsonLines(sound->timingList())))
        return CliBuildFailed;
    if (!writeAtomically(arguments.output, sound->audio()))
        return CliBuildFailed;
    const double seconds = AudioData::soundDuration(sound->audio().mid(AudioData::waveHeaderSize));
    cliPrint(AudioData::displayDurationText(seconds).toUtf8() + '\n');
    return CliOk;
}

int runRender(const QStringList& args)
{
    const std::optional<RenderArguments> arguments = parseArguments(args);
    if (!arguments) {
        cliError(QStringLiteral("usage: vocalyne-cli render FILE -o OUT.wav [--marks OUT.jsonl] [--build-id ID]"
                                "  (ID: letters, digits, '-', '_', '.')"));
        return CliUsage;
    }
    // The document holds the service clients; it goes before the service is shut down.
    auto document = std::make_unique<Document>();
    QString error;
    if (!document->readFromFile(arguments->input, &error)) {
        cliError(error);
        return CliUnreadable;
    }
    AWSPolly::startupAws();
    const int result = render(*arguments, *document->controller());
    document.reset();
    AWSPolly::shutdownAws();
    return result;
}

const CliCommand::Registration registration({
    QStringLiteral("render"),
    QStringLiteral("FILE -o OUT.wav [--marks OUT.jsonl] [--build-id ID]"),
    QStringLiteral("Build the document's sound through the speech service and write it as a WAV file; "
                   "with --marks also its timing list as JSON lines. Credentials: the stored ones, else "
                   "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY."),
    runRender,
});

} // namespace
