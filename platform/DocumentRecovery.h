#pragma once

#include "platform/RecoveryStore.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <map>
#include <memory>

class AbstractDocument;
class DocumentController;

// Keeps a recovery copy of every edited document of the controller in the store: a few
// seconds after typing pauses, and at least every half minute while it goes on. Only the
// snapshot is taken on the main thread; the bytes are made and written by the store's writer.
// The copy goes when the document is saved, reverted, undone back to its file or closed.
class DocumentRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultPause{3000};
    static constexpr std::chrono::milliseconds defaultLongest{30000};

    DocumentRecovery(DocumentController* documents, RecoveryStore* store, QObject* parent = nullptr);
    ~DocumentRecovery() override;

    // How long typing must pause before a copy is written, and the longest a change waits.
    void setDelays(std::chrono::milliseconds pause, std::chrono::milliseconds longest);
    // Makes the document's copy from the store's claimed copy, which already holds it.
    void adoptCopy(AbstractDocument* document, const RecoveryStore::LeftCopy& copy);
    // Writes the copy of every edited document now.
    void writeAllNow();
    bool hasCopy(AbstractDocument* document) const;

private:
    struct Tracked {
        int slot = 0;
        bool hasCopy = false;
        QTimer pause;
        QTimer longest;
    };

    void track(AbstractDocument* document);
    void untrack(AbstractDocument* document);
    void documentChanged(AbstractDocument* document);
    void writeCopy(AbstractDocument* document);
    void removeCopy(AbstractDocument* document);
    Tracked* settle(AbstractDocument* document);

    RecoveryStore* m_store;
    std::chrono::milliseconds m_pause = defaultPause;
    std::chrono::milliseconds m_longest = defaultLongest;
    std::map<AbstractDocument*, std::unique_ptr<Tracked>> m_documents;
};
