#include "app/cli/CliCommand.h"
#include "app/model/Document.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/RequestList.h"
#include "app/speech/VoiceTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// JSON text of a string, or null for a null one.
QString jsonText(const QString& text)
{
    if (text.isNull())
        return QStringLiteral("null");
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString requestJson(const RequestData& request)
{
    const VoiceTable& voices = VoiceTable::shared();
    const VoiceTableItem* voice = voices.lookupVoice(request.voiceId);
    return QStringLiteral("{\"voiceId\":%1,\"voice\":%2,\"engine\":%3,\"language\":%4,\"text\":%5,\"breathKey\":%6}")
        .arg(QString::number(request.voiceId), jsonText(voice ? voice->name() : QString()),
             jsonText(VoiceTable::lookupEngineCode(request.engine)),
             jsonText(voices.lookupLanguageCode(request.languageCode)), jsonText(request.text),
             jsonText(request.breathKey));
}

int runSsml(const QStringList& args)
{
    QString path;
    QString buildId;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--build-id") && i + 1 < args.size()) {
            buildId = args[++i];
        } else if (path.isNull() && !args[i].startsWith(QLatin1Char('-'))) {
            path = args[i];
        } else {
            path.clear();
            break;
        }
    }
    // The identifier becomes a mark name inside every request; keep it to characters that
    // cannot change the markup around it.
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (path.isEmpty() || (!buildId.isNull() && !plainId.match(buildId).hasMatch())) {
        cliError(QStringLiteral("usage: vocalyne-cli ssml FILE [--build-id ID]  (ID: letters, digits, '-', '_', '.')"));
        return CliUsage;
    }

    Document document;
    QString error;
    if (!document.readFromFile(path, &error)) {
        cliError(error);
        return CliUnreadable;
    }
    VocalyneController& controller = *document.controller();
    if (buildId.isNull())
        controller.data()->createNewMarkerId();
    const RequestList list(controller.textStorage()->string(), controller.data(), nullptr, buildId);

    QStringList items;
    for (const RequestData& request : list.requests())
        items << requestJson(request);
    const QString json = items.isEmpty() ? QStringLiteral("[]") : QStringLiteral("[\n") + items.join(QStringLiteral(",\n")) + QStringLiteral("\n]");
    cliPrint(json.toUtf8() + '\n');
    return CliOk;
}

const CliCommand::Registration registration({
    QStringLiteral("ssml"),
    QStringLiteral("FILE [--build-id ID]"),
    QStringLiteral("Print the requests a build of the document would send, in order, as JSON."),
    runSsml,
});

} // namespace
