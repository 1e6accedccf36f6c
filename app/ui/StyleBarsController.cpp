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
    connect(m_window->document()->controller(), &DocumentHost::appliedStylesRestyled, this, &StyleBarsController::restyle);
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
    mouseExited();
    for (Stretch& stretch : m_stretches) {
        stretch.bars.clear();
        stretch.barsBuilt = false;
    }
}

VocalyneData& StyleBarsController::data() const
{
    return *m_window->document()->controller()->data();
}

// The old stretches and their bars go and the stretches are read again
// from the text's marks. Stretches get their bars when they are first drawn or looked at
// (bars for every stretch: styleViews()), so a layout costs the bars of the lines in view,
// not of the script.
void StyleBarsController::positionStyleViews()
{
    m_positioning = true;
    mouseExited();
    m_stretches.clear();
    m_needsPositioning = false;
    VocalyneData& document = data();
    if (const TextStorage* storage = document.getTextStorage()) {
        QHash<QString, std::shared_ptr<StyleItem>> styles; // looked up once per style
        for (auto& [styleId, range] : StyleRanges::appliedStretches(*storage)) {
            auto found = styles.find(styleId);
            if (found == styles.end())
                found = styles.insert(styleId, document.findStyleItem(styleId));
            if (*found) // a mark naming no style of the document shows nothing
                m_stretches.push_back({*found, range, false, {}});
        }
    }
    m_positioning = false;
}

// One bar per line the stretch touches, shaped by its place.
void StyleBarsController::addStyleBars(Stretch& stretch)
{
    const std::vector<QRectF> fragments = findFragmentRects(stretch.range);
    const size_t n = fragments.size();
    for (size_t i = 0; i < n; ++i) {
        const QRectF& f = fragments[i];
        const int type = n == 1 ? StyleView::Single : i == 0 ? StyleView::First : i == n - 1 ? StyleView::Last
                                                                                              : StyleView::Middle;
        // In the band under the line, reaching 2 points past the text on either side.
        const QRectF frame(f.x() - 2, f.bottom(), f.width() + 4, StyleView::barHeight);
        stretch.bars.push_back(std::make_unique<StyleView>(frame, stretch.style, type, stretch.range, this));
    }
}

void StyleBarsController::ensureBars(Stretch& stretch)
{
    if (stretch.barsBuilt)
        return;
    stretch.barsBuilt = true;
    addStyleBars(stretch);
}

// A style was renamed or recoloured, or an item selected: the bars keep their places.
void StyleBarsController::restyle()
{
    for (Stretch& stretch : m_stretches)
        for (const auto& bar : stretch.bars)
            bar->update();
    m_editor->viewport()->update();
}

std::shared_ptr<ActiveStyleItem> StyleBarsController::itemAt(const QString& styleId, TextRange range)
{
    const std::shared_ptr<ActiveStyleItem> item = data().activeStyleItems().value(styleHashOf(range));
    return item && item->styleItemId() == styleId ? item : nullptr;
}

std::shared_ptr<ActiveStyleItem> StyleBarsController::itemOf(const StyleView& bar)
{
    return itemAt(bar.styleId(), bar.range());
}

bool StyleBarsController::isSelected(const StyleView& bar) const
{
    const std::shared_ptr<ActiveStyleItem> item = data().activeStyleItemsAsLastRead().value(styleHashOf(bar.range()));
    return item && item->selected() && item->styleItemId() == bar.styleId();
}

// The stretches whose text lies in [from, to], in text order (indexes into m_stretches).
std::pair<size_t, size_t> StyleBarsController::itemsBetween(int from, int to) const
{
    const auto first = std::partition_point(m_stretches.begin(), m_stretches.end(), [&](const Stretch& stretch) {
        return stretch.range.location + stretch.range.length < from;
    });
    auto last = first;
    while (last != m_stretches.end() && last->range.location <= to)
        ++last;
    return {size_t(first - m_stretches.begin()), size_t(last - m_stretches.begin())};
}

// The bars of the stretches on the lines that meet the rectangle (document coordinates), built
// where missing.
std::vector<StyleView*> StyleBarsController::barsIn(const QRectF& area)
{
    if (m_needsPositioning)
        positionStyleViews();
    std::vector<StyleView*> bars;
    if (m_stretches.empty())
        return bars;
    // A line's band lies below its text: the line above the area may own bars inside it.
    const qreal reach = m_layout->lineHeight() + VocalyneLayoutManager::styleBandHeight;
    const int from = m_layout->hitTest(QPointF(0, std::max<qreal>(0, area.top() - reach)), Qt::FuzzyHit);
    const int to = m_layout->hitTest(QPointF(1e6, area.bottom() + reach), Qt::FuzzyHit);
    const auto [first, last] = itemsBetween(from, to);
    for (size_t i = first; i < last; ++i) {
        ensureBars(m_stretches[i]);
        for (const auto& bar : m_stretches[i].bars)
            if (bar->frame().intersects(area))
                bars.push_back(bar.get());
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
    for (Stretch& stretch : m_stretches) {
        ensureBars(stretch);
        for (const auto& bar : stretch.bars)
            bars.push_back(bar.get());
    }
    return bars;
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
        DocumentHost* document = m_window->document()->controller();
        if (mouse->button() == Qt::LeftButton) {
            document->selectActiveStyle(item.get(), !item->selected());
        } else if (mouse->button() == Qt::RightButton && event->type() == QEvent::MouseButtonPress) {
            document->selectActiveStyle(item.get(), true);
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

// Built anew for every right click; its commands go to the bar's stretch, found again when
// chosen (the bars may have been made anew meanwhile).
void StyleBarsController::openContextMenu(const StyleView* bar, const QPoint& globalPosition)
{
    if (m_editor->isReadOnly())
        return; // the styles are part of a script that is being built
    if (m_contextMenu)
        m_contextMenu->close();
    QMenu* menu = createMenuWithName(QStringLiteral("Style"), m_editor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("Style Bar Menu"));
    const QPointer<StyleBarsController> self(this);
    auto onStretch = [self, styleId = bar->styleId(),
                      range = bar->range()](void (StyleBarsController::*command)(const std::shared_ptr<ActiveStyleItem>&)) {
        return [self, styleId, range, command] {
            if (!self)
                return;
            if (const std::shared_ptr<ActiveStyleItem> item = self->itemAt(styleId, range))
                (self->*command)(item);
        };
    };
    addMenuItem(menu, QStringLiteral("Delete Style"), onStretch(&StyleBarsController::deleteStyleWithUndo), true);
    QAction* relocate = addMenuItem(menu, QStringLiteral("Relocate Style to Selection"),
                                    onStretch(&StyleBarsController::relocateStyleToSelection), editorHasSelection());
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
        m_window->document()->controller()->deleteActiveStyleItem(item.get());
        m_window->updateEditor();
    };
    if (Undoer* undoer = m_window->undoer())
        undoer->deleteActiveStyle(run);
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
                    controller->applyAllActiveStyles();
                    window->updateEditor();
                }
            });
        });
    m_window->updateEditor();
}
