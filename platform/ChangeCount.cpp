#include "platform/ChangeCount.h"

#include "platform/UndoManager.h"

ChangeCount::ChangeCount(UndoManager* undoManager, QObject* parent)
    : QObject(parent)
{
    if (!undoManager)
        return;
    connect(undoManager, &UndoManager::stepAdded, this, [this] { updateChangeCount(ChangeDone); });
    connect(undoManager, &UndoManager::didUndo, this, [this] { updateChangeCount(ChangeUndone); });
    connect(undoManager, &UndoManager::didRedo, this, [this] { updateChangeCount(ChangeRedone); });
}

void ChangeCount::updateChangeCount(ChangeKind kind)
{
    const bool wasEdited = isDocumentEdited();
    switch (kind) {
    case ChangeDone:
        // Below zero the saved state lies ahead among the redo steps. A change made here
        // discards them, or stays in whatever they bring back: that state is gone for good.
        if (m_count < 0)
            m_savedStateLost = true;
        ++m_count;
        break;
    case ChangeUndone:
        --m_count;
        break;
    case ChangeRedone:
        ++m_count;
        break;
    case ChangeCleared:
        m_count = 0;
        m_savedStateLost = false;
        break;
    }
    if (isDocumentEdited() != wasEdited)
        emit documentEditedChanged(isDocumentEdited());
}
