/*
 * Registers the ssml command, which turns a document into its request list and prints that as an
 * indented JSON array. runSsml checks the arguments, has the document read and builds the list;
 * requestJson then makes one object per request, resolving ids and codes through the shared voice
 * table.
 */
#include "app/cli/CliCommand.h"
#include "app/model/VocalyneData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/RequestList.h"
#include "app/speech/VoiceTable.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// A string, or null for a null one.
QJsonValue textOrNull(const QString& text)
{
    // Tests for null, not empty: an empty text stays "" in the output.
    return text.isNull() ? QJsonValue() : QJsonValue(text);
}

QJsonObject requestJson(const RequestData& request)
{
    const VoiceTable& voices = VoiceTable::shared();
    const VoiceTableItem* voice = voices.lookupVoice(request.voiceId);
    // A voice, engine or language whose lookup gives no text still keeps its key, with null as the
    // value, so a reader of the output can count on these six keys.
    QJsonObject json{
        {"voiceId", request.voiceId},
        {"voice", textOrNull(voice ? voice->name() : QString())},
        {"engine", textOrNull(VoiceTable::lookupEngineCode(request.engine))},
        {"language", textOrNull(voices.lookupLanguageCode(request.languageCode))},
        {"text", textOrNull(request.text)},
        {"breathKey", request.breathKey ? QJsonValue(*request.breathKey) : QJsonValue()},
    };
    // Only a document with a pronunciation lexicon names the service's lexicons.
    if (!request.lexiconNames.isEmpty())
        json.insert("lexiconNames", QJsonArray::fromStringList(request.lexiconNames));
    return json;
}

int runSsml(const QStringList& args)
{
    std::optional<QString> path;
    std::optional<QString> buildId;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--build-id") && i + 1 < args.size()) {
            buildId = args[++i];
        } else if (!path && !args[i].startsWith(QLatin1Char('-'))) {
            path = args[i];
        } else {
            // Dropping the path makes the check below fail even when a good FILE came first: in "a
            // --build-id" the option has no value, so "a" is forgotten and the usage is printed.
            path.reset();
            break;
        }
    }
    if (!path || path->isEmpty() || (buildId && !isPlainBuildId(*buildId))) {
        cliError(QStringLiteral("usage: vocalyne-cli ssml FILE [--build-id ID]  ") + buildIdRule);
        return CliUsage;
    }

    Document document;
    if (!readDocumentOrReport(document, *path))
        return CliUnreadable;
    const std::shared_ptr<const RequestList> list = cliRequestList(document, buildId);

    QJsonArray items;
    for (const RequestData& request : list->requests())
        items.append(requestJson(request));
    cliPrint(cliJson(QJsonDocument(items), QJsonDocument::Indented));
    return CliOk;
}

const CliCommand::Registration registration({
    QStringLiteral("ssml"),
    QStringLiteral("FILE [--build-id ID]"),
    QStringLiteral("Print the requests a build of the document would send, in order, as JSON."),
    runSsml,
});

} // namespace
