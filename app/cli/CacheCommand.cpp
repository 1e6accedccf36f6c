/*
 * Empties the shared speech cache or prints its folder and usage as JSON. The arguments are
 * checked first, then that the cache can be used, and only then is it cleared or counted. A static
 * object enters the command in the registry.
 */
#include "app/cli/CliCommand.h"
#include "app/service/SpeechCache.h"

#include <QJsonObject>

namespace {

int runCache(const QStringList& args)
{
    // Any number of arguments but one gives a null string, which matches neither action and so
    // ends in the usage message.
    const QString action = args.size() == 1 ? args.first() : QString();
    if (action != QLatin1String("clear") && action != QLatin1String("info")) {
        cliError(QStringLiteral("usage: vocalyne-cli cache clear|info"));
        return CliUsage;
    }
    const std::shared_ptr<SpeechCache> cache = SpeechCache::shared();
    if (!cache->isUsable()) {
        cliError(QStringLiteral("There is no usable speech cache folder (%1).").arg(cache->folder()));
        return CliUnreadable;
    }
    if (action == QLatin1String("clear")) {
        // A clear that removes only part of the entries also counts as a failure.
        if (!cache->clear()) {
            cliError(QStringLiteral("The speech cache in %1 could not be cleared completely.").arg(cache->folder()));
            return CliUnreadable;
        }
        return CliOk;
    }
    const SpeechCache::Usage usage = cache->usage();
    cliPrint(cliJson(QJsonDocument(QJsonObject{{"folder", cache->folder()},
                                               {"entries", usage.entries},
                                               {"bytes", usage.bytes},
                                               {"limitBytes", cache->limitBytes()}}),
                     QJsonDocument::Indented));
    return CliOk;
}

const CliCommand::Registration registration({
    QStringLiteral("cache"),
    QStringLiteral("clear|info"),
    QStringLiteral("Remove every answer kept in the speech cache, or print where it is, what it holds and its "
                   "bound as JSON."),
    runCache,
});

} // namespace
