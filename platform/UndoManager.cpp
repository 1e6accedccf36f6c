#include "platform/UndoManager.h"

#include "platform/Diagnostics.h"
#include "platform/NotificationCenter.h"

#include <QMetaMethod>
#include <algorithm>
#include <iterator>

const QString UndoManager::DidUndoChangeNotification = QStringLiteral("NSUndoManagerDidUndoChangeNotification");
const QString UndoManager::DidRedoChangeNotification = QStringLiteral("NSUndoManagerDidRedoChangeNotification");

namespace {

// The method `name` of `meta` best able to take `object`: one taking the object's own type,
// then one the object converts to, then one taking a QVariant, then one taking nothing.
int findAction(const QMetaObject* meta, const QByteArray& name, const QVariant& object)
{
    int best = -1;
    int bestRank = 0;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if ((method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method)
            || method.name() != name)
            continue;
        int rank = 0;
        if (method.parameterCount() == 0) {
            rank = 1;
        } else if (method.parameterCount() == 1) {
            const QMetaType type = method.parameterMetaType(0);
            if (object.isValid() && object.metaType() == type)
                rank = 4;
            else if (object.isValid() && QMetaType::canConvert(object.metaType(), type))
                rank = 3;
            else if (type == QMetaType::fromType<QVariant>())
                rank = 2;
        }
        if (rank > bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    return best;
}

} // namespace

UndoManager::UndoManager(QObject* parent)
    : QObject(parent)
{
}

UndoManager::~UndoManager() = default;

bool UndoManager::registerUndo(QObject* target, const QByteArray& action, const QVariant& object)
{
    if (!target)
        return false;
    QByteArray name = action;
    if (name.endsWith(':'))
        name.chop(1);
    const int method = findAction(target->metaObject(), name, object);
    if (method < 0) {
        // Found now rather than when the user chooses Undo, where it would silently do nothing.
        qCWarning(lcVocalyne, "undo: %s has no method %s taking %s", target->metaObject()->className(),
                  name.constData(), object.metaType().name() ? object.metaType().name() : "nothing");
        return false;
    }
    addStep({target, target->metaObject()->method(method).methodSignature(), object, {}});
    return true;
}

void UndoManager::registerUndo(QObject* target, std::function<void()> action)
{
    if (!target || !action)
        return;
    addStep({target, {}, {}, std::move(action)});
}

void UndoManager::addStep(Step step)
{
    const bool idle = m_state == State::Idle;
    if (idle)
        m_redoStack.clear();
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
    if (!m_openGroups.empty()) {
        std::vector<Step>& outer = m_openGroups.back().steps;
        outer.insert(outer.end(), std::make_move_iterator(group.steps.begin()),
                     std::make_move_iterator(group.steps.end()));
        return;
    }
    if (group.steps.empty())
        return;
    m_undoStack.push_back(std::move(group));
    emit stepAdded();
    emit changed();
}

int UndoManager::groupingLevel() const
{
    return int(m_openGroups.size()) - (m_state == State::Idle ? 0 : 1);
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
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
    m_openGroups.push_back({{}, group.actionName});
    // The last step registered is taken back first.
    for (auto step = group.steps.rbegin(); step != group.steps.rend(); ++step)
        run(*step);
    // An action that left groups open: what they gathered belongs to this step.
    while (m_openGroups.size() > 1)
        endUndoGrouping();
    Group formed = std::move(m_openGroups.front());
    m_openGroups.clear();
    m_state = State::Idle;

    const bool undoing = state == State::Undoing;
    if (!formed.steps.empty())
        (undoing ? m_redoStack : m_undoStack).push_back(std::move(formed));
    NotificationCenter::defaultCenter()->post(undoing ? DidUndoChangeNotification : DidRedoChangeNotification, this);
    if (undoing)
        emit didUndo();
    else
        emit didRedo();
    emit changed();
}

void UndoManager::run(const Step& step)
{
    QObject* target = step.target.data();
    if (!target)
        return;
    if (step.call) {
        step.call();
        return;
    }
    const QMetaObject* meta = target->metaObject();
    const QMetaMethod method = meta->method(meta->indexOfMethod(step.signature.constData()));
    if (method.parameterCount() == 0) {
        method.invoke(target, Qt::DirectConnection);
        return;
    }
    const QMetaType type = method.parameterMetaType(0);
    if (type == QMetaType::fromType<QVariant>() && step.object.metaType() != type) {
        method.invoke(target, Qt::DirectConnection, Q_ARG(QVariant, step.object));
        return;
    }
    QVariant argument = step.object;
    if (argument.metaType() != type)
        argument.convert(type);
    method.invoke(target, Qt::DirectConnection,
                  QGenericArgument(method.parameterTypes().constFirst().constData(), argument.constData()));
}
