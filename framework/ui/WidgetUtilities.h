#pragma once

#include "framework/data/Range.h"

#include <QRect>

class QAbstractItemView;
class QFont;
class QIcon;
class QPixmap;
class QTextDocumentFragment;
class QTextEdit;
class QWidget;

// Small extensions of Qt's widgets that window code calls as free functions.

// Text views. Positions are UTF-16 units of the text.
// Whether the selection is not empty.
bool hasSelection(const QTextEdit* textView);
// Where the selection starts (the caret when it is empty).
int insertionPoint(const QTextEdit* textView);
// An empty selection at `position`, kept within the text.
void setInsertionPoint(QTextEdit* textView, int position);
// Replaces the selection with `text`, or inserts it at the caret when nothing is selected,
// keeping its formats (style marks, attachments), and returns where it now stands (start,
// length of the text). The edit goes to the view's document through a cursor of its own, as
// one edit block: one undo level of the text, which a TextUndoBridge makes one step of the
// document's history, to be grouped with whatever step the caller registers for it. The
// view's caret ends after the text.
Range pasteAttributedString(QTextEdit* textView, const QTextDocumentFragment& text);
// Makes `font` the font of the view and of its document's text (the document's default
// font), also when the view already had it: the document's own font may have been changed
// on its own.
void forceFontSizeUpdate(QTextEdit* textView, const QFont& font);

// Tables and lists: selections of whole rows, without moving the current index.
// Deselects everything, then selects `row` when it is a row of the model (none when negative).
void selectRow(QAbstractItemView* view, int row);
// Deselects everything, then selects the rows of the range that exist.
void selectRowRange(QAbstractItemView* view, const Range& rows);

// The widget's rectangle in global (screen) coordinates; a null QRect for a widget that is
// not shown, since it has no place on the screen.
QRect getScreenRect(const QWidget* widget);

// Hover tracking: the widget receives mouse moves without a button held and enter, leave and
// hover events, over whatever area it covers at the time (Qt keeps that area up to date).
void enableHoverTracking(QWidget* widget);

// Takes the close, minimise and zoom (maximise) buttons off a top-level window's title bar,
// each when its flag is set; the others stay. A shown window is shown again.
void removeTitlebarButtons(QWidget* window, bool close, bool miniaturize, bool zoom);

// Images drawn by the application are never cached on their own account: Qt renders a
// QIcon (an SVG one in particular) for each size asked and does not put icons or pixmaps in
// QPixmapCache unless told to, so there is nothing to switch off. Kept so image loading
// reads as it does wherever a cache has to be switched off.
inline void noCache(const QIcon&) {}
inline void noCache(const QPixmap&) {}
