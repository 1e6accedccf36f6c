#pragma once

#include <QObject>

class UndoManager;

// Whether a document differs from its file, as the document machinery counts it: each change
// done or redone counts one up, each change undone one down, and saving (or reading) the file
// clears the count. The window's modified mark and the save prompt on close ask
// isDocumentEdited(); the text's own modified flag is never used for this.
//
// Given an undo manager, the count follows it by itself: every new undo step is a change done
// (typing included, through the text bridge), every undo a change undone, every redo a change
// redone. So undoing every step leaves the document unedited, and redoing after a save makes
// it edited again. Call updateChangeCount(ChangeDone) only for a change that registers no undo
// step; one that does is counted already.
//
// Once the document has been undone past its saved state and then changed anew, that state
// can no longer be reached by undo and redo: the document stays edited until the next clear.
class ChangeCount : public QObject {
    Q_OBJECT
public:
    // The values of the platform's document machinery.
    enum ChangeKind { ChangeDone = 0, ChangeUndone = 1, ChangeCleared = 2, ChangeRedone = 5 };
    Q_ENUM(ChangeKind)

    explicit ChangeCount(UndoManager* undoManager = nullptr, QObject* parent = nullptr);

    // After a save, give ChangeCleared and break the text's undo coalescing
    // (TextUndoBridge::breakUndoCoalescing): typing right after the save must start a step of
    // its own, or it would join the saved step and go uncounted.
    void updateChangeCount(ChangeKind kind);
    bool isDocumentEdited() const { return m_savedStateLost || m_count != 0; }

signals:
    void documentEditedChanged(bool edited);

private:
    int m_count = 0;
    bool m_savedStateLost = false;
};
