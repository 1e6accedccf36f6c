/*
 * Keeps history as two stacks of groups and lets the current state decide where a new step lands.
 * A registration joins the innermost open group, or becomes an undo group of its own when none is
 * open. Undo and redo pop a group and hand it to perform(), which runs its steps while a fresh
 * open group collects what they register, then pushes that group onto the opposite stack. Signals
 * that report a finished change wait until the manager is idle again.
 */
#include "platform/UndoManager.h"

#include "platform/Diagnostics.h"

#include <algorithm>
#include <iterator>


UndoManager::UndoManager(QObject* parent)
    : QObject(parent)
{
}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(QObject* target, std::function<void()> action)
{
    // Dropped without a signal, so run() only has to check for a target destroyed since.
    if (!target || !action)
        return;
    addStep({target, std::move(action)});
}

void UndoManager::addStep(Step step)
{
    // Steps registered by a running redo must not clear the redo stack: after two undos, the first
    // redo would otherwise throw away the second.
    const bool idle = m_state == State::Idle;
    if (idle)
        m_redoStack.clear();
    // perform() keeps a group open throughout, so the code past this block is reached only when
    // idle.
    if (!m_openGroups.empty()) {
        m_openGroups.back().steps.push_back(std::move(step));
        emit checkpoint();
        if (idle)
            emit changed();
        return;
    }
    m_undoStack.push_back({{std::move(step)}, {}});
    emit checkpoint();
    emit stepAdded();
    emit changed();
}

void UndoManager::setActionName(const QString& name)
{
    // Nested groups belong to the outermost one, which is what Undo takes back.
    if (!m_openGroups.empty())
        m_openGroups.front().actionName = name;
    else if (!m_undoStack.empty())
        m_undoStack.back().actionName = name;
    else
        return;
    if (m_state == State::Idle)
        emit changed();
}

QString UndoManager::undoActionName() const
{
    return m_undoStack.empty() ? QString() : m_undoStack.back().actionName;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back().actionName;
}

QString UndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + name;
}

QString UndoManager::redoMenuItemTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + name;
}

bool UndoManager::canUndo() const
{
    return !m_suspended && !m_undoStack.empty();
}

bool UndoManager::canRedo() const
{
    return !m_suspended && !m_redoStack.empty();
}

void UndoManager::setSuspended(bool suspended)
{
    // Suspension blocks undo and redo only; addStep() still accepts registrations.
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    emit changed();
}

void UndoManager::beginUndoGrouping()
{
    m_openGroups.emplace_back();
    emit checkpoint();
}

void UndoManager::endUndoGrouping()
{
    // While undoing or redoing, the outermost open group is the one the undo or redo forms;
    // only perform() closes it.
    const std::size_t floor = m_state == State::Idle ? 0 : 1;
    if (m_openGroups.size() <= floor) {
        qCWarning(lcVocalyne, "undo: endUndoGrouping without a matching beginUndoGrouping");
        return;
    }
    Group group = std::move(m_openGroups.back());
    m_openGroups.pop_back();
    emit checkpoint();
    // Appending keeps registration order: an outer group holding A that takes in B and C is undone
    // as C, B, A.
    if (!m_openGroups.empty()) {
        std::vector<Step>& outer = m_openGroups.back().steps;
        outer.insert(outer.end(), std::make_move_iterator(group.steps.begin()),
                     std::make_move_iterator(group.steps.end()));
        return;
    }
    if (group.steps.empty())
        return;
    // Reached only when idle, and addStep() already cleared the redo stack when the steps came in.
    m_undoStack.push_back(std::move(group));
    emit stepAdded();
    emit changed();
}

int UndoManager::groupingLevel() const
{
    // The group perform() opened is left out, so an action starts at level 0.
    return int(m_openGroups.size()) - (m_state == State::Idle ? 0 : 1);
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    // The groups stay open, because their endUndoGrouping() calls are still to come.
    for (Group& group : m_openGroups)
        group.steps.clear();
    if (m_state == State::Idle)
        emit changed();
}

void UndoManager::removeAllActionsWithTarget(QObject* target)
{
    // Steps whose target is gone go too: they could only do nothing.
    const auto matches = [target](const Step& step) { return step.target.isNull() || step.target == target; };
    for (std::vector<Group>* stack : {&m_undoStack, &m_redoStack}) {
        for (Group& group : *stack)
            std::erase_if(group.steps, matches);
        std::erase_if(*stack, [](const Group& group) { return group.steps.empty(); });
    }
    for (Group& group : m_openGroups)
        std::erase_if(group.steps, matches);
    if (m_state == State::Idle)
        emit changed();
}

void UndoManager::removeAllRedoActions()
{
    if (m_redoStack.empty())
        return;
    m_redoStack.clear();
    if (m_state == State::Idle)
        emit changed();
}

void UndoManager::undo()
{
    if (!canUndo() || m_state != State::Idle || !m_openGroups.empty())
        return;
    // Taken off the stack before it runs, so an action that clears the history cannot destroy the
    // steps being run.
    Group group = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    perform(std::move(group), State::Undoing);
}

void UndoManager::redo()
{
    if (!canRedo() || m_state != State::Idle || !m_openGroups.empty())
        return;
    Group group = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    perform(std::move(group), State::Redoing);
}

void UndoManager::perform(Group group, State state)
{
    m_state = state;
    // Steps A, B run as B, A and leave their reversals here in that order; the opposite command
    // walks them backwards, so A is replayed before B.
    m_openGroups.push_back({{}, group.actionName});
    // The last step registered is taken back first.
    for (auto step = group.steps.rbegin(); step != group.steps.rend(); ++step)
        run(*step);
    // An action that left groups open: what they gathered belongs to this step.
    while (m_openGroups.size() > 1)
        endUndoGrouping();
    Group formed = std::move(m_openGroups.front());
    m_openGroups.clear();
    // Idle again before the signals, so a slot may register steps or undo.
    m_state = State::Idle;

    const bool undoing = state == State::Undoing;
    if (!formed.steps.empty())
        (undoing ? m_redoStack : m_undoStack).push_back(std::move(formed));
    if (undoing)
        emit didUndo();
    else
        emit didRedo();
    emit changed();
}

void UndoManager::run(const Step& step)
{
    // A step whose target is gone is skipped; the rest of its group still runs.
    if (step.target)
        step.call();
}
