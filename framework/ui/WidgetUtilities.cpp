/*
 * Free functions that act on the widget passed in and keep no state of their own. Text calls work
 * through cursors on the view's document, row calls through the view's selection model under its
 * root index. Those other than getScreenRect need a widget that is not null.
 */
#include "framework/ui/WidgetUtilities.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>

bool hasSelection(const QTextEdit* textView)
{
    return textView->textCursor().hasSelection();
}

int insertionPoint(const QTextEdit* textView)
{
    return textView->textCursor().selectionStart();
}

void setInsertionPoint(QTextEdit* textView, int position)
{
    QTextCursor cursor = textView->textCursor();
    // characterCount includes the final paragraph separator, which no caret can pass: "abc" counts
    // 4, so the last position is 3.
    const int last = textView->document()->characterCount() - 1;
    cursor.setPosition(std::clamp(position, 0, std::max(last, 0)));
    textView->setTextCursor(cursor);
}

Range pasteAttributedString(QTextEdit* textView, const QTextDocumentFragment& text)
{
    const QTextCursor selection = textView->textCursor();
    QTextCursor cursor(textView->document());
    cursor.setPosition(selection.selectionStart());
    cursor.setPosition(selection.selectionEnd(), QTextCursor::KeepAnchor);
    // Taken before the edit, since removing and inserting move the cursor. Replacing positions 5
    // to 8 with four characters leaves the cursor at 9 and returns start 5, length 4.
    const int start = cursor.selectionStart();
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    cursor.insertFragment(text);
    cursor.endEditBlock();
    return {quint64(start), quint64(cursor.position() - start)};
}

void forceFontSizeUpdate(QTextEdit* textView, const QFont& font)
{
    textView->setFont(font);
    textView->document()->setDefaultFont(font);
}

void selectRow(QAbstractItemView* view, int row)
{
    QItemSelectionModel* selection = view->selectionModel();
    // A view without a model has no selection model, so this also keeps view->model() below from
    // being null.
    if (!selection)
        return;
    // clearSelection, not clear, which would reset the current index as well.
    selection->clearSelection();
    const QModelIndex index = row < 0 ? QModelIndex() : view->model()->index(row, 0, view->rootIndex());
    if (index.isValid())
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void selectRowRange(QAbstractItemView* view, const Range& rows)
{
    QItemSelectionModel* selection = view->selectionModel();
    if (!selection)
        return;
    selection->clearSelection();
    const int rowCount = view->model()->rowCount(view->rootIndex());
    // Also covers an empty model, and ensures that the casts to int and the subtraction below stay
    // in range.
    if (rows.length == 0 || rows.location >= quint64(rowCount))
        return;
    const int first = int(rows.location);
    // The end is exclusive: location 3 and length 10 in a model of 5 rows select rows 3 and 4.
    const int last = int(std::min<quint64>(rows.end(), quint64(rowCount)) - 1);
    const QModelIndex top = view->model()->index(first, 0, view->rootIndex());
    const QModelIndex bottom = view->model()->index(last, 0, view->rootIndex());
    selection->select(QItemSelection(top, bottom), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QRect getScreenRect(const QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return QRect();
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

void enableHoverTracking(QWidget* widget)
{
    widget->setMouseTracking(true);
    widget->setAttribute(Qt::WA_Hover);
}

void removeTitlebarButtons(QWidget* window, bool close, bool miniaturize, bool zoom)
{
    Qt::WindowFlags flags = window->windowFlags();
    if (!flags.testFlag(Qt::CustomizeWindowHint)) {
        // Customising drops every button not named: name the ones a normal window has.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    }
    if (close)
        flags &= ~Qt::WindowCloseButtonHint;
    if (miniaturize)
        flags &= ~Qt::WindowMinimizeButtonHint;
    if (zoom)
        flags &= ~Qt::WindowMaximizeButtonHint;
    // Setting the flags hides a visible window, so it is skipped when nothing would change.
    if (flags == window->windowFlags())
        return;
    // Must be read before setWindowFlags, after which the window is hidden whatever it was before.
    const bool shown = window->isVisible();
    window->setWindowFlags(flags);
    if (shown)
        window->show();
}
