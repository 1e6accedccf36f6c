#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

// A document's undo and redo history.
//
// A step is a typed function and the object it belongs to. Undoing a step runs the
// function; the function records how to reverse what it did by registering a step of its own,
// and because the manager is undoing at that moment the step becomes a redo step (and one
// registered while redoing becomes an undo step). Any other registration clears the redo
// steps. The undo registrar works this way with its applying operations, the text bridge
// (TextUndoBridge) with the text's own undo, so model changes and typing form one history.
//
// Steps gather into groups, and a group is what one Undo or Redo command takes back: a
// registration outside beginUndoGrouping/endUndoGrouping is a group of its own, and
// everything an undo registers forms the one redo group (and the other way round).
//
// After each undo and redo the manager emits didUndo() or didRedo(); isUndoing() and
// isRedoing() are false again by then. The Edit menu reads canUndo(), canRedo() and the menu
// item titles when changed() tells it to.
//
// Main thread only.
class UndoManager : public QObject {
    Q_OBJECT
public:
    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    // Registers a step that runs `action`; `target` is what removeAllActionsWithTarget
    // matches and what must still exist for the action to run. The action holds what it needs
    // (hold model objects as std::shared_ptr in it, so they live as long as the step).
    void registerUndo(QObject* target, std::function<void()> action);

    // Names the current group: the open group (while undoing, the redo group being formed;
    // while redoing, the undo group), else the last undo group. An undone group's name goes to
    // the redo group it forms unless the undo names that itself.
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo <name>" and "Redo <name>", or plain "Undo" and "Redo" when the name is empty.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    bool canUndo() const;
    bool canRedo() const;
    // While suspended, undo and redo do nothing and canUndo/canRedo answer false; the
    // history itself is kept (the document's sound is being built from the current text).
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }
    bool isUndoing() const { return m_state == State::Undoing; }
    bool isRedoing() const { return m_state == State::Redoing; }

    // Groups nest; only the outermost one becomes a step of the history, and an empty one is
    // dropped. Undo and redo do nothing while a group is open.
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const;

    // Both stacks, and whatever the open groups have gathered so far.
    void removeAllActions();
    // Every step with this target, wherever it is; groups left empty are dropped.
    void removeAllActionsWithTarget(QObject* target);
    // The redo stack: what the text bridge does when the text changes outside an undo.
    void removeAllRedoActions();

public slots:
    void undo();
    void redo();

signals:
    // canUndo, canRedo or an action name may have changed.
    void changed();
    // A new undo group is complete: a registration outside any group, or the end of an
    // outermost group holding steps. Never emitted while undoing or redoing. The change
    // count counts these.
    void stepAdded();
    // A step was registered, or a group opened or closed. The text bridge ends the text's
    // current undo level here, so that text edits on either side stay apart.
    void checkpoint();
    void didUndo();
    void didRedo();

private:
    enum class State { Idle, Undoing, Redoing };

    struct Step {
        QPointer<QObject> target;
        std::function<void()> call;
    };
    struct Group {
        std::vector<Step> steps;
        QString actionName;
    };

    void addStep(Step step);
    void perform(Group group, State state);
    static void run(const Step& step);

    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    // Groups being built, outermost first; while undoing or redoing the outermost one is the
    // group that undo or redo forms.
    std::vector<Group> m_openGroups;
    State m_state = State::Idle;
    bool m_suspended = false;
};
