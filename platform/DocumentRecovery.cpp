/*
 * Each tracked document has a record with two timers and its slot in the store. A change starts
 * the timers, and whichever runs out first calls writeCopy(); both writing and removing go through
 * settle(), which stops the two together. Records are keyed by the document's address, so they
 * must be dropped by the time the document is destroyed.
 */
#include "platform/DocumentRecovery.h"

#include "platform/AbstractDocument.h"
#include "platform/DocumentController.h"

DocumentRecovery::DocumentRecovery(DocumentController* documents, RecoveryStore* store, QObject* parent)
    : QObject(parent), m_store(store)
{
    // Documents opened before this object existed sent their documentAdded unheard, so they are
    // picked up here.
    for (AbstractDocument* document : documents->documents())
        track(document);
    connect(documents, &DocumentController::documentAdded, this, &DocumentRecovery::track);
    // Closed by the user: saved, or its changes given up.
    connect(documents, &DocumentController::documentRemoved, this, [this](AbstractDocument* document) {
        // The copy goes first: once untrack() has erased the record, its slot is no longer known.
        removeCopy(document);
        untrack(document);
    });
}

DocumentRecovery::~DocumentRecovery() = default;

void DocumentRecovery::setDelays(std::chrono::milliseconds pause, std::chrono::milliseconds longest)
{
    m_pause = pause;
    m_longest = longest;
}

void DocumentRecovery::track(AbstractDocument* document)
{
    auto& tracked = m_documents[document];
    tracked = std::make_unique<Tracked>();
    for (QTimer* timer : {&tracked->pause, &tracked->longest}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, document] { writeCopy(document); });
    }
    connect(document, &AbstractDocument::contentsChanged, this, [this, document] { documentChanged(document); });
    connect(document, &AbstractDocument::editedChanged, this, [this, document](bool edited) {
        if (!edited)
            removeCopy(document);
    });
    connect(document, &AbstractDocument::saved, this, [this, document] { removeCopy(document); });
    connect(document, &QObject::destroyed, this, [this, document] { untrack(document); });
}

void DocumentRecovery::untrack(AbstractDocument* document)
{
    // Cutting the connections also drops the one to destroyed, so the later deletion of a closed
    // document does not call back here.
    if (m_documents.erase(document))
        document->disconnect(this);
}

void DocumentRecovery::documentChanged(AbstractDocument* document)
{
    const auto found = m_documents.find(document);
    if (found == m_documents.end())
        return;
    // Undoing back to the saved state counts as a change of contents too, but leaves nothing to
    // recover.
    if (!document->isDocumentEdited()) {
        removeCopy(document);
        return;
    }
    Tracked& tracked = *found->second;
    // The pause starts over with each change, while the longest wait runs on from the first. With
    // the defaults, a change every 2 s never lets the 3 s pause end, so the copy is written 30 s
    // after the first change. Writing stops both, and the next change starts a new round.
    tracked.pause.start(m_pause);
    if (!tracked.longest.isActive())
        tracked.longest.start(m_longest);
}

// The document's record with its timers stopped, or null for a document not tracked.
DocumentRecovery::Tracked* DocumentRecovery::settle(AbstractDocument* document)
{
    const auto found = m_documents.find(document);
    if (found == m_documents.end())
        return nullptr;
    Tracked& tracked = *found->second;
    tracked.pause.stop();
    tracked.longest.stop();
    return &tracked;
}

void DocumentRecovery::writeCopy(AbstractDocument* document)
{
    Tracked* settled = settle(document);
    if (!settled)
        return;
    Tracked& tracked = *settled;
    if (!document->isDocumentEdited())
        return;
    // Slot 0 means none given yet. A slot stays with its document once given, also after
    // removeCopy(), so later copies go to the same place.
    if (tracked.slot == 0)
        tracked.slot = m_store->newSlot();
    m_store->writeCopy(tracked.slot, {document->filePath(), document->displayName(), document->fileDigest()},
                       document->snapshotOfType());
    tracked.hasCopy = true;
}

void DocumentRecovery::removeCopy(AbstractDocument* document)
{
    Tracked* settled = settle(document);
    if (!settled)
        return;
    Tracked& tracked = *settled;
    if (tracked.hasCopy)
        m_store->removeCopy(tracked.slot);
    tracked.hasCopy = false;
}

void DocumentRecovery::adoptCopy(AbstractDocument* document, const RecoveryStore::LeftCopy& copy)
{
    const auto found = m_documents.find(document);
    if (found == m_documents.end())
        return;
    // A result of 0 means the store could not take the copy over; the record then stays as it was.
    if (const int slot = m_store->adoptCopy(copy)) {
        found->second->slot = slot;
        found->second->hasCopy = true;
    }
}

void DocumentRecovery::writeAllNow()
{
    // The pointers are gathered first, so a change to m_documents during a write cannot upset the
    // loop. A document untracked meanwhile is skipped, since writeCopy() looks it up before using
    // it.
    std::vector<AbstractDocument*> documents;
    for (const auto& [document, tracked] : m_documents)
        documents.push_back(document);
    for (AbstractDocument* document : documents)
        writeCopy(document);
}

bool DocumentRecovery::hasCopy(AbstractDocument* document) const
{
    const auto found = m_documents.find(document);
    return found != m_documents.end() && found->second->hasCopy;
}
