/*
 * Finds and deletes the application's own lexicons in the account, going by their names. Both
 * methods work without a cancellation token, so a caller cannot stop them midway.
 */
#include "app/service/OwnLexicons.h"

#include "app/service/LexiconUpload.h"
#include "app/speech/lexicon/PronunciationLexicon.h"

PollyOutcome<QStringList> OwnLexicons::unused(PollyClient& client, const QStringList& inUse)
{
    // Shared by all pages: a long listing has 10 extra tries in total, not 10 for each page.
    int extraTries = 0;
    const AttemptHooks hooks = LexiconUpload::patientHooks(extraTries);
    PollyOutcome<QStringList> outcome;
    QStringList found;
    QString nextToken;
    do {
        const auto page = client.listLexicons(nextToken, nullptr, hooks);
        // Added before the check, so the attempts of a failed page count too. Names found on
        // earlier pages are dropped on failure.
        outcome.attempts += page.attempts;
        if (!page.isSuccess()) {
            outcome.error = page.error;
            return outcome;
        }
        for (const LexiconDescription& lexicon : page.result->lexicons) {
            if (PronunciationLexicon::isOwnName(lexicon.name) && !inUse.contains(lexicon.name))
                found << lexicon.name;
        }
        nextToken = page.result->nextToken;
    } while (!nextToken.isEmpty());
    outcome.result = found;
    return outcome;
}

std::optional<PollyError> OwnLexicons::remove(PollyClient& client, const QStringList& names)
{
    int extraTries = 0;
    const AttemptHooks hooks = LexiconUpload::patientHooks(extraTries);
    for (const QString& name : names) {
        if (!PronunciationLexicon::isOwnName(name))
            continue;
        const auto deleted = client.deleteLexicon(name, nullptr, hooks);
        // Since a lexicon already gone is no failure, the same list can be passed again after an
        // error.
        if (!deleted.isSuccess() && deleted.error->code != QLatin1String("LexiconNotFoundException"))
            return deleted.error;
    }
    return std::nullopt;
}
