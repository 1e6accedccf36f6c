#pragma once

#include "platform/UndoManager.h"

#include <QObject>
#include <QPointer>
#include <QTextDocument>
#include <functional>

// Puts a QTextDocument's own undo into a document's UndoManager, so that typing and the
// application's own steps form one history in the order they happened.
//
// Each new undo level of the text (QTextDocument::undoCommandAdded) becomes a step of the
// manager whose undo runs the text's undo() and registers the matching redo step, and the
// other way round; the text keeps doing its own work, so typing groups as in any QTextEdit.
// A step remembers how many undo commands the text had before it (availableUndoSteps counts
// commands, not levels) and undoes down to that number, so anything the text later adds to
// the step's level, or puts beside it through joinPreviousEditBlock, goes with the step.
// To keep the two histories in step:
// - When the application registers a step of its own or opens or closes a group, the bridge
//   breaks the text's undo coalescing (QTextDocument::setModified(false)); without that, an
//   edit after the step would join the text's level from before it (typing and plain cursor
//   insertions merge) and undo would run out of order. The document's modified flag
//   therefore means nothing: ask ChangeCount whether the document is edited.
// - Every change of the text outside an undo or redo clears the manager's redo steps: after
//   an undo the text may join new typing to an older level without announcing a new one.
// - When the text's history is wiped (setPlainText, setHtml, clear, clearUndoRedoStacks, an
//   edit with undo switched off), the manager's history goes as well.
//
// What the window and the editor must do:
// - Route every undo and redo through the manager, never the text's own: in the editor's
//   event handling, a key event matching QKeySequence::Undo calls undoManager->undo() and one
//   matching QKeySequence::Redo calls redo(), both accepted without reaching QTextEdit (also
//   accept the ShortcutOverride event for them, so no other shortcut takes the keys); the
//   context menu and the Edit menu show undoMenuItemTitle()/redoMenuItemTitle() and call the
//   manager.
// - Name a text step right after the edit that made it, with setActionName ("Delete Text").
// - A step that goes with a change of the text (a paste with markers, a style applied) is
//   registered in one group with that change (beginUndoGrouping, the edit, the registration,
//   endUndoGrouping), and its undo restores only what lies outside the text: the text's own
//   step, undone in the same group, restores the text. A step's undo that edited the text
//   itself would put a new level on the text's history in the middle of an undo, and the two
//   histories would no longer match (reported as a diagnostic).
// - Edits that belong to the text's previous step (the style given to a character just typed)
//   go through joinPreviousEditBlock.
// - After a save, breakUndoCoalescing (see ChangeCount).
//
// Main thread only. The bridge's steps end with it or with the document.
class TextUndoBridge : public QObject {
    Q_OBJECT
public:
    TextUndoBridge(QTextDocument* document, UndoManager* undoManager, QObject* parent = nullptr);
    ~TextUndoBridge() override;

    QTextDocument* document() const { return m_document; }
    UndoManager* undoManager() const { return m_undoManager; }

    // The next edit of the text starts an undo step of its own instead of joining the last one.
    void breakUndoCoalescing();

    // Runs `edits` as part of the text's last undo step (QTextCursor::joinPreviousEditBlock),
    // so that one undo takes back both. Needed because the text announces a join like a new
    // level, and after typing (which makes no edit block) it even makes a new level: either
    // way the bridge counts the edits to the step before. Call it outside any open edit block.
    // When the text has no undo step yet, the edits make a new one.
    void joinPreviousEditBlock(const std::function<void()>& edits);

private:
    void textStepAdded();
    void textChanged();
    void clearWhenHistoryWiped();
    void registerTextStep(bool undo, int commands);
    void perform(bool undo, int commands);
    bool undoManagerBusy() const;

    QPointer<QTextDocument> m_document;
    QPointer<UndoManager> m_undoManager;
    // The text's undo commands that the registered steps account for.
    int m_commands = 0;
    bool m_registering = false;
    bool m_performing = false;
    bool m_joining = false;
};
