/*
 * Sets up the table of styles and routes its keyboard commands, clipboard traffic and row drags to
 * the panel. A key is first claimed as a shortcut override, then arrives as a key press, is mapped
 * to a command and is checked before it runs. The panel is held weakly, and without one the
 * clipboard and delete methods do nothing.
 */
#include "app/ui/StyleTableView.h"

#include "app/ui/StylePasteboard.h"
#include "app/ui/StyleTableModel.h"
#include "app/ui/StylesViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

StyleTableView::StyleTableView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Drops insert between rows instead of replacing the cells under the pointer.
    setDragDropOverwriteMode(false);
    setDefaultDropAction(Qt::MoveAction);
    setShowGrid(false);
    setWordWrap(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Equals the minimum height the delegate's sizeHint gives, so the two should change together.
    verticalHeader()->setDefaultSectionSize(30);
    // Selected rows look the same whether or not the table has the focus.
    QPalette colors = palette();
    colors.setColor(QPalette::Inactive, QPalette::Highlight, colors.color(QPalette::Active, QPalette::Highlight));
    colors.setColor(QPalette::Inactive, QPalette::HighlightedText,
                    colors.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colors);
}

void StyleTableView::setPanel(StylesViewController* panel)
{
    m_panel = panel;
}

bool StyleTableView::validateCommand(Command command) const
{
    const bool selected = selectionModel() && selectionModel()->hasSelection();
    switch (command) {
    case Command::Cut:
    case Command::Copy:
    case Command::Delete:
        return selected;
    // Looks only for non-empty data of the style type; whether it decodes is found out when it is
    // pasted.
    case Command::Paste: {
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        return mime && !mime->data(StylePasteboard::type).isEmpty();
    }
    case Command::SelectAll:
        return true;
    }
    return false;
}

void StyleTableView::perform(Command command)
{
    // Checked again here because a key press reaches this point without any earlier validation.
    if (!validateCommand(command)) {
        QApplication::beep();
        return;
    }
    switch (command) {
    case Command::Cut:
        cut();
        break;
    case Command::Copy:
        copy();
        break;
    case Command::Paste:
        paste();
        break;
    case Command::Delete:
        deleteStyles();
        break;
    case Command::SelectAll:
        selectAll();
        break;
    }
}

void StyleTableView::copy()
{
    if (!m_panel)
        return;
    auto* mime = new QMimeData;
    mime->setData(StylePasteboard::type, StylePasteboard::encodeAudioStyleSelection(m_panel->selectedStyles()));
    // The clipboard takes ownership of the mime data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(mime);
}

void StyleTableView::cut()
{
    // Copying has to come first, since it reads the selected styles that the next call deletes.
    copy();
    deleteStyles();
}

void StyleTableView::deleteStyles()
{
    if (m_panel)
        m_panel->deleteStyleButton();
}

void StyleTableView::paste()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const QByteArray data = mime ? mime->data(StylePasteboard::type) : QByteArray();
    // Repeats the check for data because paste can also be called directly, without going through
    // perform.
    if (m_panel && !data.isEmpty())
        m_panel->pasteAudioStyleData(data);
}

std::optional<StyleTableView::Command> StyleTableView::commandForKey(const QKeyEvent* key) const
{
    if (key->matches(QKeySequence::Cut))
        return Command::Cut;
    if (key->matches(QKeySequence::Copy))
        return Command::Copy;
    if (key->matches(QKeySequence::Paste))
        return Command::Paste;
    if (key->matches(QKeySequence::SelectAll))
        return Command::SelectAll;
    // A bare Backspace deletes as well as the platform's own Delete key; with a modifier it is not
    // taken.
    if (key->matches(QKeySequence::Delete) || (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier))
        return Command::Delete;
    return std::nullopt;
}

// The window's Edit menu acts on the editor; while the table has the focus (and no name is
// being edited) these keys are the table's.
bool StyleTableView::event(QEvent* event)
{
    // Accepting the override makes Qt deliver the key as an ordinary press to this table instead
    // of triggering the window's shortcut. The event type is tested first because the cast to
    // QKeyEvent is valid only for key events.
    if (event->type() == QEvent::ShortcutOverride && state() != QAbstractItemView::EditingState
        && commandForKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void StyleTableView::keyPressEvent(QKeyEvent* event)
{
    if (state() != QAbstractItemView::EditingState) {
        // A recognised command ends the handling even when it cannot run, in which case perform
        // beeps.
        if (const std::optional<Command> command = commandForKey(event)) {
            perform(*command);
            return;
        }
        const QModelIndex current = currentIndex();
        const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter;
        // The name column is left out, so these keys keep the base table's behaviour there.
        if (press && m_panel && current.isValid() && current.column() != StyleTableModel::NameColumn) {
            if (current.column() == StyleTableModel::ApplyColumn)
                m_panel->applyStyleAction(current.row());
            else
                m_panel->openColorWell(current.row());
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// The rows are remembered for the drop and forgotten when the drag ends; the move itself is
// the drop's, so nothing is removed here afterwards.
void StyleTableView::startDrag(Qt::DropActions)
{
    if (!m_panel || !selectionModel())
        return;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // The panel must be told before exec, which does not return until the drag is over: the
    // model's drop methods run inside that call. The end is reported only after it, also when the
    // drag was cancelled.
    m_panel->beginDraggingRows();
    auto* drag = new QDrag(this);
    drag->setMimeData(model()->mimeData(rows));
    drag->exec(Qt::MoveAction);
    m_panel->endDraggingRows();
}
