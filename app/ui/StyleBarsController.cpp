#include "app/ui/StyleBarsController.h"

#include "app/model/ActiveStyleItem.h"
#include "app/model/StyleItem.h"
#include "app/model/StyleRanges.h"
#include "app/model/Undoer.h"
#include "app/model/VocalyneData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/StyleView.h"
#include "app/ui/VocalyneLayoutManager.h"
#include "app/ui/VocalyneWindowController.h"
#include "framework/ui/Menus.h"
#include "framework/ui/NamePopoverController.h"
#include "framework/ui/Sheets.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <utility>

StyleBarsController::StyleBarsController(VocalyneWindowController* window, EditorTextView* editor,
                                         VocalyneLayoutManager* layout)
    : QObject(window), m_window(window), m_editor(editor), m_layout(layout)
{
    // The layout has the lines it changed drawn again, bands and all; the bars elsewhere look
    // the same after the rebuild.
    connect(m_layout, &VocalyneLayoutManager::layoutCompleted, this, [this] { setNeedsPositioning(false); });
    m_viewport = m_editor->viewport();
    m_viewport->installEventFilter(this);
}

StyleBarsController::~StyleBarsController()
{
    mouseExited();
    deleteBars();
}

QMessageBox* StyleBarsController::normalizeStylesAlert() const
{
    return m_normalizeStylesAlert;
}

QMenu* StyleBarsController::contextMenu() const
{
    return m_contextMenu;
}

NamePopoverController* StyleBarsController::namePopover() const
{
    return m_namePopover;
}

// --- the bars ---

void StyleBarsController::setNeedsPositioning(bool redraw)
{
    if (m_positioning)
        return;
    m_needsPositioning = true;
    if (redraw)
        m_editor->viewport()->update();
}

void StyleBarsController::deleteBars()
{
    std::vector<StyleView*> bars;
    bars.swap(m_bars);
    for (StyleView* bar : bars) {
        if (!bar)
            continue;
        if (bar == m_actingBar)
            bar->deleteLater(); // its menu command is still running
        else
            delete bar;
    }
}

// positionStyleViews: the old items and their bars go and the table is read again from the
// text's marks. Items get their bars when they are first drawn or looked at (bars for every
// item: styleViews()), so a layout costs the bars of the lines in view, not of the script.
void StyleBarsController::positionStyleViews()
{
    m_positioning = true;
    mouseExited();
    deleteBars();
    m_needsPositioning = false;
    VocalyneData& data = *m_window->document()->controller()->data();
    StyleRanges::syncActiveStylesFromStorage(data);
    m_items.clear();
    m_items.reserve(data.activeStyleItems().entries().size());
    for (const auto& entry : data.activeStyleItems().entries())
        m_items.push_back({entry.second, false});
    m_positioning = false;
}

// addStyleBar:audioAttribute: — one bar per line the item touches, shaped by its place.
void StyleBarsController::addStyleBar(const std::shared_ptr<ActiveStyleItem>& item)
{
    const std::vector<QRectF> fragments = findFragmentRects(item->range());
    if (fragments.empty())
        return;
    item->clearStyleViews();
    const size_t n = fragments.size();
    for (size_t i = 0; i < n; ++i) {
        const QRectF& f = fragments[i];
        const int type = n == 1 ? StyleView::Single : i == 0 ? StyleView::First : i == n - 1 ? StyleView::Last
                                                                                              : StyleView::Middle;
        // In the band under the line, reaching 2 points past the text on either side.
        const QRectF frame(f.x() - 2, f.bottom(), f.width() + 4, StyleView::barHeight);
        item->addStyleView(new StyleView(frame, item, type, item->range(), this));
    }
    const bool positioning = std::exchange(m_positioning, true); // drawn by whoever asked
    item->addStylesToView(m_editor->viewport());
    m_positioning = positioning;
}

void StyleBarsController::ensureBars(PlacedItem& placed)
{
    if (placed.barsBuilt)
        return;
    placed.barsBuilt = true;
    addStyleBar(placed.item);
}

// The items whose text lies in [from, to], in text order (indexes into m_items).
std::pair<size_t, size_t> StyleBarsController::itemsBetween(int from, int to) const
{
    const auto first = std::partition_point(m_items.begin(), m_items.end(), [&](const PlacedItem& placed) {
        const TextRange range = placed.item->range();
        return range.location + range.length < from;
    });
    auto last = first;
    while (last != m_items.end() && last->item->range().location <= to)
        ++last;
    return {size_t(first - m_items.begin()), size_t(last - m_items.begin())};
}

// The bars of the items on the lines that meet the rectangle (document coordinates), built
// where missing.
std::vector<StyleView*> StyleBarsController::barsIn(const QRectF& area)
{
    if (m_needsPositioning)
        positionStyleViews();
    std::vector<StyleView*> bars;
    if (m_items.empty())
        return bars;
    // A line's band lies below its text: the line above the area may own bars inside it.
    const qreal reach = m_layout->lineHeight() + VocalyneLayoutManager::styleBandHeight;
    const int from = m_layout->hitTest(QPointF(0, std::max<qreal>(0, area.top() - reach)), Qt::FuzzyHit);
    const int to = m_layout->hitTest(QPointF(1e6, area.bottom() + reach), Qt::FuzzyHit);
    const auto [first, last] = itemsBetween(from, to);
    for (size_t i = first; i < last; ++i) {
        ensureBars(m_items[i]);
        if (const auto* list = m_items[i].item->styleViewList())
            for (const QPointer<QObject>& bar : *list)
                if (auto* view = qobject_cast<StyleView*>(bar.data()); view && view->frame().intersects(area))
                    bars.push_back(view);
    }
    return bars;
}

std::vector<QRectF> StyleBarsController::findFragmentRects(TextRange range) const
{
    std::vector<QRectF> rects;
    const QTextDocument* document = m_editor->document();
    const int end = range.location + range.length;
    if (range.length <= 0)
        return rects;
    const qreal baseline = m_layout->baseline();
    const qreal lineHeight = m_layout->lineHeight();
    for (QTextBlock block = document->findBlock(range.location); block.isValid() && block.position() < end;
         block = block.next()) {
        const QTextLayout* layout = block.layout();
        const int blockStart = block.position();
        const int from = std::max(range.location, blockStart) - blockStart;
        const int to = std::min(end, blockStart + block.length() - 1) - blockStart; // the separator has no glyph
        if (to <= from || layout->lineCount() == 0)
            continue;
        // The first line holding `from`: lines are in text order.
        int lo = 0;
        int hi = layout->lineCount() - 1;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (layout->lineAt(mid).textStart() <= from)
                lo = mid;
            else
                hi = mid - 1;
        }
        for (int i = lo; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = line.textStart();
            const int lineEnd = lineStart + line.textLength();
            if (lineStart >= to)
                break;
            const int a = std::max(from, lineStart);
            const int b = std::min(to, lineEnd);
            if (b <= a)
                continue;
            // Blanks where a line wraps take no room past the line's width.
            const qreal x1 = std::min(line.cursorToX(a), line.width());
            const qreal x2 = std::min(line.cursorToX(b), line.width());
            const qreal top = layout->position().y() + line.y() - (baseline - line.ascent());
            rects.emplace_back(layout->position().x() + std::min(x1, x2), top, std::abs(x2 - x1), lineHeight);
        }
    }
    return rects;
}

std::vector<StyleView*> StyleBarsController::styleViews()
{
    if (m_needsPositioning)
        positionStyleViews();
    std::vector<StyleView*> bars;
    for (PlacedItem& placed : m_items) {
        ensureBars(placed);
        if (const auto* list = placed.item->styleViewList())
            for (const QPointer<QObject>& bar : *list)
                if (auto* view = qobject_cast<StyleView*>(bar.data()))
                    bars.push_back(view);
    }
    return bars;
}

void StyleBarsController::addStyleBarToView(StyleView* bar)
{
    m_bars.push_back(bar);
    if (!m_positioning) // bars made for a paint are drawn by it
        m_editor->viewport()->update(viewportRect(bar).toAlignedRect().adjusted(-3, -3, 3, 3));
}

void StyleBarsController::updateStyleBar(StyleView* bar)
{
    m_editor->viewport()->update(viewportRect(bar).toAlignedRect().adjusted(-3, -3, 3, 3));
}

// The item let go of the bar (it was deleted, or the table was replaced): the bars no longer
// match the table.
void StyleBarsController::removeStyleBar(StyleView* bar)
{
    const auto at = std::find(m_bars.begin(), m_bars.end(), bar);
    if (at != m_bars.end())
        *at = nullptr;
    if (bar == m_hovered)
        mouseExited();
    bar->deleteLater();
    setNeedsPositioning();
}

void StyleBarsController::barDestroyed(StyleView* bar)
{
    if (bar == m_hovered)
        mouseExited();
}

QRectF StyleBarsController::viewportRect(const StyleView* bar) const
{
    return bar->frame().translated(-m_editor->horizontalScrollBar()->value(), -m_editor->verticalScrollBar()->value());
}

StyleView* StyleBarsController::styleViewAt(const QPointF& viewportPoint)
{
    const QPointF point = viewportPoint
        + QPointF(m_editor->horizontalScrollBar()->value(), m_editor->verticalScrollBar()->value());
    for (StyleView* bar : barsIn(QRectF(point, QSizeF(0.01, 0.01))))
        if (bar->frame().contains(point))
            return bar;
    return nullptr;
}

void StyleBarsController::paint(QPainter& painter, const QRect& clip)
{
    const QPointF offset(m_editor->horizontalScrollBar()->value(), m_editor->verticalScrollBar()->value());
    const QRectF area = QRectF(clip).translated(offset).adjusted(-2, -2, 2, 2); // the selection outline
    const std::vector<StyleView*> bars = barsIn(area);
    if (bars.empty())
        return;
    painter.save();
    painter.translate(-offset);
    for (StyleView* bar : bars)
        bar->draw(painter);
    painter.restore();
}

// --- the pointer over the bars ---

// The viewport is compared with the one remembered: while the editor is being torn down its
// viewport still reports events, and the editor can no longer be asked for it.
bool StyleBarsController::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_viewport || watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        StyleView* bar = styleViewAt(mouse->position());
        m_swallowMouse = bar != nullptr;
        if (!bar)
            return false;
        const std::shared_ptr<ActiveStyleItem> item = bar->activeStyleItem();
        if (!item)
            return true;
        if (mouse->button() == Qt::LeftButton) {
            m_window->selectActiveStyle(item.get(), !item->selected());
        } else if (mouse->button() == Qt::RightButton && event->type() == QEvent::MouseButtonPress) {
            m_window->selectActiveStyle(item.get(), true);
            openContextMenu(bar, mouse->globalPosition().toPoint());
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        // The rest of a press that went to a bar (a menu may have taken the release).
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_swallowMouse && (event->type() == QEvent::MouseButtonRelease || mouse->buttons() != Qt::NoButton)) {
            if (mouse->buttons() == Qt::NoButton)
                m_swallowMouse = false;
            return true;
        }
        m_swallowMouse = false;
        if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton)
            trackPointer(mouse->position());
        return false;
    }
    case QEvent::ContextMenu: {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        return menu->reason() == QContextMenuEvent::Mouse && styleViewAt(menu->pos());
    }
    case QEvent::Leave:
        mouseExited();
        return false;
    default:
        return false;
    }
}

void StyleBarsController::trackPointer(const QPointF& viewportPoint)
{
    StyleView* bar = styleViewAt(viewportPoint);
    if (bar == m_hovered)
        return;
    mouseExited();
    if (bar)
        mouseEntered(bar);
}

// Over a bar whose name is cut short (in the active window) the whole name shows above it.
void StyleBarsController::mouseEntered(StyleView* bar)
{
    m_hovered = bar;
    if (!bar->isNameTruncated() || !m_editor->window()->isActiveWindow())
        return;
    if (m_namePopover)
        m_namePopover->hideNamePopover();
    const QRect local = viewportRect(bar).toAlignedRect().adjusted(-1, -1, 1, 1);
    const QRect screen(m_editor->viewport()->mapToGlobal(local.topLeft()), local.size());
    m_namePopover = new NamePopoverController(bar->styleName(), screen, NamePopoverController::MaxYEdge, this);
    m_namePopover->showNamePopover();
}

void StyleBarsController::mouseExited()
{
    m_hovered = nullptr;
    if (NamePopoverController* popover = m_namePopover) {
        m_namePopover = nullptr;
        popover->hideNamePopover();
        popover->deleteLater();
    }
}

// Built anew for every right click; its commands go to the bar.
void StyleBarsController::openContextMenu(StyleView* bar, const QPoint& globalPosition)
{
    if (m_editor->isReadOnly())
        return; // the styles are part of a script that is being built
    if (m_contextMenu)
        m_contextMenu->close();
    QMenu* menu = createMenuWithName(QStringLiteral("Style"), m_editor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("Style Bar Menu"));
    const QPointer<StyleView> target(bar);
    auto onBar = [target](void (StyleView::*command)()) {
        return [target, command] {
            if (target)
                (target->*command)();
        };
    };
    addMenuItem(menu, QStringLiteral("Delete Style"), onBar(&StyleView::deleteStyle), true);
    QAction* relocate = addMenuItem(menu, QStringLiteral("Relocate Style to Selection"),
                                    onBar(&StyleView::relocateStyleToSelection), editorHasSelection());
    if (const std::shared_ptr<ActiveStyleItem> item = bar->activeStyleItem())
        relocate->setData(item->getStyleHash());
    menu->addSeparator();
    m_contextMenu = menu;
    menu->popup(globalPosition);
}

bool StyleBarsController::editorHasSelection() const
{
    return m_editor->textCursor().hasSelection();
}

// --- commands ---

void StyleBarsController::deleteStyleWithUndo(const std::shared_ptr<ActiveStyleItem>& item)
{
    if (m_editor->isReadOnly())
        return;
    auto run = [&] {
        if (Undoer* undoer = m_window->undoer())
            undoer->undoWithDeleteActiveStyle(item->styleItemId());
        m_window->deleteActiveStyleItem(item.get());
        m_window->updateEditor();
    };
    if (Undoer* undoer = m_window->undoer())
        undoer->inOneStep(run);
    else
        run();
}

void StyleBarsController::relocateStyleToSelection(const std::shared_ptr<ActiveStyleItem>& item)
{
    if (m_editor->isReadOnly())
        return;
    item->relocateStyleToSelection(false);
}

void StyleBarsController::deleteStyleAction()
{
    if (m_editor->isReadOnly())
        return;
    TextStorage& storage = *m_window->document()->controller()->textStorage();
    const QTextCursor cursor = m_editor->textCursor();
    storage.beginEditing();
    if (cursor.hasSelection())
        StyleRanges::removeAudioAttributes(storage,
                                           {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()});
    storage.endEditing();
    m_window->updateEditor();
}

void StyleBarsController::normalizeStyleBoundariesAction()
{
    if (m_editor->isReadOnly())
        return;
    QApplication::beep();
    QPointer<StyleBarsController> self(this);
    m_normalizeStylesAlert = alertSheet(
        m_window, QStringLiteral("Normalize Styles"),
        QStringLiteral("Are you sure you want to normalize your styles to extend to word boundaries?"),
        QStringLiteral("Cancel"), QStringLiteral("Normalize"), [self](int response) {
            if (!self || response != AlertSecondButtonReturn)
                return;
            VocalyneWindowController* window = self->m_window;
            VocalyneController* controller = window->document()->controller();
            controller->recordSnapshotStep(QStringLiteral("Style Normalization"), [&] {
                if (StyleRanges::normalizeAllActiveStyleBoundaries(*controller->data())) {
                    window->applyAllActiveStyles();
                    window->updateEditor();
                }
            });
        });
    m_window->updateEditor();
}
