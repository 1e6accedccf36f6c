/*
 * Works out what building a document would bill and prints it as JSON, without sending anything.
 * runEstimate settles the arguments, loads the document, and gives its request list, the
 * configured prices and the shared speech cache to BuildEstimate, whose figures it then arranges.
 * Missing prices do not stop it: the character counts are still printed, and the amounts become
 * null.
 */
#include "app/cli/CliCommand.h"
#include "app/service/BuildEstimate.h"
#include "app/service/SpeechCache.h"
#include "app/shell/Document.h"
#include "app/speech/LexiconParts.h"
#include "app/speech/RequestList.h"
#include "app/speech/VoiceTable.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonObject totalsJson(const BuildEstimate::Totals& totals)
{
    return QJsonObject{{"requests", totals.requests}, {"billedCharacters", totals.billedCharacters}};
}

// With incomplete prices the amount is dropped for JSON null, so that a reader of the output
// cannot take it for a real cost.
QJsonValue money(const BuildEstimate& estimate, double amount)
{
    return estimate.prices().isComplete() ? QJsonValue(amount) : QJsonValue();
}

// Takes the arguments by value because takeProfileOption removes the option from them.
int runEstimate(QStringList args)
{
    QString profile; // an estimate sends nothing; the name is only checked, as a build would
    // Has to come before the count below: "FILE --profile NAME" is three arguments, and one once
    // the option is taken out.
    if (!takeProfileOption(args, &profile))
        return CliUsage;
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        cliError(QStringLiteral("usage: vocalyne-cli estimate FILE [--profile NAME]"));
        return CliUsage;
    }
    Document document;
    if (!readDocumentOrReport(document, args.first()))
        return CliUnreadable;
    const std::shared_ptr<const RequestList> list = cliRequestList(document);
    const BuildEstimate::Prices prices = BuildEstimate::Prices::fromConfiguration();
    // A warning on stderr only; the command goes on and still exits with CliOk.
    if (!prices.isComplete())
        cliError(QStringLiteral("The configuration file holds no complete [pricing] group; the cost is not known."));
    const std::shared_ptr<SpeechCache> cache = SpeechCache::shared();
    // The estimate gets a plain pointer to the cache; the shared pointer above, declared first and
    // so destroyed last, keeps the cache alive for it.
    const BuildEstimate estimate(list->requests(), prices, cache.get());

    QJsonArray requests;
    for (const BuildEstimate::Request& request : estimate.requests()) {
        requests.append(QJsonObject{
            {"engine", VoiceTable::lookupEngineCode(request.engine)},
            {"voiceId", request.voiceId},
            {"billedCharacters", request.billedCharacters},
            {"audioBilled", request.audioBilled},
            {"cached", request.cached},
        });
    }
    // The currency is null when the configuration names none; the amounts are null on their own
    // condition, incomplete prices.
    QJsonObject result{
        {"requests", requests},
        {"audio", totalsJson(estimate.audio())},
        {"speechMarks", totalsJson(estimate.speechMarks())},
        {"byEngine", QJsonObject{{"standard", estimate.standardCharacters()}, {"neural", estimate.neuralCharacters()}}},
        {"cost", QJsonObject{{"currency", prices.currency.isEmpty() ? QJsonValue() : QJsonValue(prices.currency)},
                             {"total", money(estimate, estimate.cost())},
                             {"uncached", money(estimate, estimate.uncachedCost())}}},
        {"cached", totalsJson(estimate.cached())},
    };
    // The lexicons a build puts into the account first: PutLexicon bills no characters.
    if (const std::shared_ptr<const LexiconParts> lexicon = list->lexiconParts()) {
        // The "lexicons" key appears only when the request list has lexicon parts; readers must
        // expect it to be absent.
        QJsonArray lexicons;
        for (const LexiconParts::Part& part : lexicon->parts())
            lexicons.append(QJsonObject{{"name", part.name},
                                        {"characters", PronunciationLexicon::characterCount(part.pls)},
                                        {"entries", part.entryCount},
                                        {"billedCharacters", 0}});
        result.insert("lexicons", lexicons);
    }
    cliPrint(cliJson(QJsonDocument(result), QJsonDocument::Indented));
    return CliOk;
}

const CliCommand::Registration registration({
    QStringLiteral("estimate"),
    QStringLiteral("FILE [--profile NAME]"),
    QStringLiteral("Print, as JSON, the characters a build of the document would bill per request, pass and "
                   "engine, what that costs, and what of it the speech cache already holds. Sends nothing."),
    runEstimate,
});

} // namespace
