#pragma once

#include "app/ui/StyleView.h"
#include "platform/TextStorage.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <memory>
#include <optional>
#include <vector>

class ActiveStyleItem;
class EditorTextView;
class StyleItem;
class VocalyneData;
class NamePopoverController;
class QMenu;
class QMessageBox;
class QPainter;
class QTextDocument;
class VocalyneLayoutManager;
class VocalyneWindowController;

// The style bars of one document window and the style-range commands that go with them.
// The styled stretches are read from the text's style marks, and every stretch gets one bar
// per line it touches, in the 28-point band the line layout leaves under a styled line. After
// a refresh of the editor the whole text is read again; after an edit only the stretches the
// edit touched are, and the ones after it move along. The reading waits for the next time the
// bars are needed (painting, a click, the pointer), so a burst of edits costs one and it is
// part of the paint that shows it. A stretch's bars are made when its lines are first drawn
// or hit and kept until its lines are laid out again, so a keystroke costs the bars of its own
// paragraph, not the script's. The document's applied-style table is read from the marks only
// when a bar's item is asked for (a click, a menu command), never for drawing.
//
// The editor's viewport draws the bars; clicks on a bar select it (left) or open its menu
// (right) and never reach the text, so the caret and the selection stay; the pointer resting
// on a bar whose name is cut short shows the whole name in a popover.
class StyleBarsController : public QObject {
    Q_OBJECT
public:
    StyleBarsController(VocalyneWindowController* window, EditorTextView* editor, VocalyneLayoutManager* layout);
    ~StyleBarsController() override;

    // The bars no longer match the text or the table: rebuild them before they are next
    // needed, and draw them again when `redraw`.
    void setNeedsPositioning(bool redraw = true);
    bool needsPositioning() const { return m_needsPositioning; }
    // Reads the styled stretches from the text now; their bars are made
    // when next needed.
    void positionStyleViews();
    // Every bar in text order, rebuilt first when needed.
    std::vector<StyleView*> styleViews();
    // The applied-style item of the bar's stretch; and whether that item is selected, as the
    // table last read from the marks says (drawing reads nothing).
    std::shared_ptr<ActiveStyleItem> itemOf(const StyleView& bar);
    bool isSelected(const StyleView& bar) const;
    // One rectangle per line the range touches, in document coordinates: from the range's
    // first to its last character on that line, as high as the line (without the band).
    std::vector<QRectF> findFragmentRects(TextRange range) const;
    // The bar under a point of the editor's viewport, or null.
    StyleView* styleViewAt(const QPointF& viewportPoint);
    QRectF viewportRect(const StyleView* bar) const;

    // Draws the bars that meet `clip` (viewport coordinates).
    void paint(QPainter& painter, const QRect& clip);

    // --- commands ---
    // The document menu's Delete Style: no style on the selected text.
    void deleteStyleAction();
    // The document menu's Normalize Styles: asks first, then one undo step.
    void normalizeStyleBoundariesAction();
    QMessageBox* normalizeStylesAlert() const;
    // The bar's Delete Style: one undo step, "Delete Active Style".
    void deleteStyleWithUndo(const std::shared_ptr<ActiveStyleItem>& item);
    void relocateStyleToSelection(const std::shared_ptr<ActiveStyleItem>& item);
    bool editorHasSelection() const;

    // The context menu of the last right click while it is open, and the name popover shown.
    QMenu* contextMenu() const;
    NamePopoverController* namePopover() const;
    StyleView* hoveredStyleView() const { return m_hovered; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A stretch of text carrying one style's mark, and its bars once made.
    struct Stretch {
        std::shared_ptr<StyleItem> style;
        TextRange range;
        bool barsBuilt = false;
        std::vector<std::unique_ptr<StyleView>> bars;
    };
    void addStyleBars(Stretch& stretch);
    void ensureBars(Stretch& stretch);
    void dropBars(Stretch& stretch);
    void bringUpToDate();
    std::vector<Stretch>::iterator firstEndingAtOrAfter(int position);
    void textChanged(int from, int removed, int added);
    void readChangedStretches();
    std::vector<Stretch> readStretches(TextRange range) const;
    void linesLaidOut(int from, int to, qreal movedBy);
    void restyle();
    VocalyneData& data() const;
    std::shared_ptr<ActiveStyleItem> itemAt(const QString& styleId, TextRange range);
    std::pair<size_t, size_t> itemsBetween(int from, int to) const;
    std::vector<StyleView*> barsIn(const QRectF& area);
    void deleteBars();
    void mouseEntered(StyleView* bar);
    void mouseExited();
    void openContextMenu(const StyleView* bar, const QPoint& globalPosition);
    void trackPointer(const QPointF& viewportPoint);

    VocalyneWindowController* m_window;
    EditorTextView* m_editor;
    QPointer<QWidget> m_viewport;
    VocalyneLayoutManager* m_layout;
    std::vector<Stretch> m_stretches; // in text order, as last read
    bool m_needsPositioning = true;
    // The editor's text (the document's, which outlives the window's widgets); the span of it
    // (present positions) whose stretches are to be read again, if any; and its length as the
    // stretches know it.
    QTextDocument* m_text = nullptr;
    std::optional<std::pair<int, int>> m_unread;
    int m_knownLength = 0;
    bool m_positioning = false;
    bool m_swallowMouse = false;
    StyleView* m_hovered = nullptr;
    QPointer<NamePopoverController> m_namePopover;
    QPointer<QMenu> m_contextMenu;
    QPointer<QMessageBox> m_normalizeStylesAlert;
};
