#pragma once

#include "app/service/sdk/PollyClient.h"

#include <QStringList>
#include <optional>

// The lexicons this application put into the account, known by the names it gives them,
// found and deleted. A lexicon of any other name is never touched. Blocking; any thread.
class OwnLexicons {
public:
    // The account's lexicons the app made that are not in `inUse`, in the account's order.
    static PollyOutcome<QStringList> unused(PollyClient& client, const QStringList& inUse);
    // Deletes the named lexicons that the app made, skipping any other name; the first
    // failure ends it (a lexicon already gone counts as deleted).
    static std::optional<PollyError> remove(PollyClient& client, const QStringList& names);
};
