#include "platform/TextUndoBridge.h"

#include "platform/Diagnostics.h"

#include <QTextCursor>
#include <algorithm>

TextUndoBridge::TextUndoBridge(QTextDocument* document, UndoManager* undoManager, QObject* parent)
    : QObject(parent), m_document(document), m_undoManager(undoManager)
{
    if (!document || !undoManager)
        return;
    m_commands = document->availableUndoSteps();
    connect(document, &QTextDocument::undoCommandAdded, this, &TextUndoBridge::textStepAdded);
    connect(document, &QTextDocument::contentsChange, this, &TextUndoBridge::textChanged);
    // clear() announces no change of the undo state, clearUndoRedoStacks() no change of the
    // contents: listen to both.
    connect(document, &QTextDocument::undoAvailable, this, &TextUndoBridge::clearWhenHistoryWiped);
    connect(document, &QTextDocument::redoAvailable, this, &TextUndoBridge::clearWhenHistoryWiped);
    connect(document, &QObject::destroyed, this, [this] {
        if (m_undoManager)
            m_undoManager->removeAllActionsWithTarget(this);
    });
    connect(undoManager, &UndoManager::checkpoint, this, [this] {
        if (!m_registering)
            breakUndoCoalescing();
    });
}

TextUndoBridge::~TextUndoBridge()
{
    if (m_undoManager)
        m_undoManager->removeAllActionsWithTarget(this);
}

void TextUndoBridge::breakUndoCoalescing()
{
    // The text joins an edit to its last level only while it counts as modified.
    if (m_document)
        m_document->setModified(false);
}

void TextUndoBridge::joinPreviousEditBlock(const std::function<void()>& edits)
{
    if (!m_document) {
        edits();
        return;
    }
    const bool wasJoining = m_joining;
    m_joining = m_joining || m_document->isUndoAvailable();
    QTextCursor cursor(m_document);
    cursor.joinPreviousEditBlock();
    edits();
    cursor.endEditBlock();
    m_joining = wasJoining;
}

bool TextUndoBridge::undoManagerBusy() const
{
    return m_undoManager->isUndoing() || m_undoManager->isRedoing();
}

void TextUndoBridge::textStepAdded()
{
    if (!m_undoManager || !m_document)
        return;
    const int commands = m_document->availableUndoSteps();
    // Joined edits belong to the step before; an announcement that brings no new command is
    // the end of a joined block again.
    if (m_joining || commands == m_commands) {
        m_commands = commands;
        return;
    }
    if (undoManagerBusy() && !m_performing)
        qCWarning(lcVocalyne, "undo: the text was edited while undoing or redoing a step that is not the "
                              "text's own; its history and the document's may no longer match");
    const int before = std::min(m_commands, commands - 1);
    m_commands = commands;
    registerTextStep(true, before);
}

void TextUndoBridge::textChanged()
{
    if (!m_undoManager || !m_document || undoManagerBusy())
        return;
    // Any announcement of this edit came before the change itself.
    m_commands = m_document->availableUndoSteps();
    m_undoManager->removeAllRedoActions();
    clearWhenHistoryWiped();
}

void TextUndoBridge::clearWhenHistoryWiped()
{
    if (!m_undoManager || !m_document || undoManagerBusy())
        return;
    if (m_document->isUndoAvailable() || m_document->isRedoAvailable())
        return;
    m_commands = 0;
    if (m_undoManager->canUndo() || m_undoManager->canRedo())
        m_undoManager->removeAllActions();
}

// An undo step takes the text back to `commands` undo commands, a redo step forward to them.
void TextUndoBridge::registerTextStep(bool undo, int commands)
{
    m_registering = true;
    m_undoManager->registerUndo(this, [this, undo, commands] { perform(undo, commands); });
    m_registering = false;
}

void TextUndoBridge::perform(bool undo, int commands)
{
    if (!m_document)
        return;
    const int start = m_document->availableUndoSteps();
    m_performing = true;
    int now = start;
    while (undo ? now > commands && m_document->isUndoAvailable() : now < commands && m_document->isRedoAvailable()) {
        if (undo)
            m_document->undo();
        else
            m_document->redo();
        const int after = m_document->availableUndoSteps();
        if (after == now)
            break;
        now = after;
    }
    m_performing = false;
    m_commands = now;
    // The manager is undoing or redoing now, so this lands on the other stack.
    registerTextStep(!undo, start);
}
