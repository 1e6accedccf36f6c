// The style bars under styled lines and the style-range commands, in a document
// window on the offscreen platform, driven with real keys and clicks.
#include "app/model/ActiveStyleItem.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/GlobalResources.h"
#include "app/ui/NamedColors.h"
#include "app/ui/StyleBarsController.h"
#include "app/ui/StyleView.h"
#include "app/ui/VocalyneLayoutManager.h"
#include "app/ui/VocalyneWindowController.h"
#include "framework/ui/NamePopoverController.h"
#include "tests/ui/WindowFixture.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

namespace {

using Spans = QList<std::tuple<QString, int, int>>; // style name, location, length

// Walks every widget the application holds, because an alert is found without knowing its parent.
// Hidden boxes are passed over, so a box that has been answered no longer counts. Null means no
// alert is on screen, which ends the loop in cleanup() and the wait in normalizeStyles().
QMessageBox* openAlert()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Matches the full title exactly and gives the first hit, or null when the menu has no such
// action. The action still belongs to the menu.
QAction* menuItem(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

} // namespace

// Each test opens its own window through the fixture, puts styles on the text, and compares two
// views of the result: the applied items (spans) and the bars drawn for them (barsOf). Tests must
// check the window with QVERIFY before using it, as the static helpers dereference it unchecked.
// cleanup() closes what a test leaves open, so a failed check that returns early does not disturb
// the next row.
class TestStyleBars : public QObject {
    Q_OBJECT

    WindowFixture m_fixture;

    // A new window with the text typed in and the caret at its start.
    VocalyneWindowController* newWindow(const QString& text)
    {
        // The result may be null. QVERIFY cannot be used here, since it returns without a value,
        // so the null is handed on for the calling test to check.
        VocalyneWindowController* window = m_fixture.newWindow(text);
        if (window)
            QTest::keyClick(window->editorView(), Qt::Key_Home, Qt::ControlModifier);
        return window;
    }

    // A reference into the window's controller, to be used only while the window is open.
    static VocalyneData& data(VocalyneWindowController* window) { return *window->document()->controller()->data(); }
    static TextStorage& text(VocalyneWindowController* window)
    {
        return *window->document()->controller()->textStorage();
    }

    // The style is shared with the document's list, so changing it through the returned pointer
    // changes the style the document uses; renamedStyleRelabelsBars() depends on that.
    static std::shared_ptr<StyleItem> addStyle(VocalyneWindowController* window, const QString& name,
                                               const QColor& color = QColor("#4285F4"))
    {
        // The second argument is taken before the push: with n styles in the list the new one gets
        // n + 1, so two styles added in turn get different numbers.
        auto style = std::make_shared<StyleItem>(false, data(window).userStyles().size() + 1);
        style->setStyleName(name);
        style->setStyleColor(color);
        style->updateNameColorForContrast();
        data(window).userStyles().push_back(style);
        return style;
    }

    // Selects [location, location + length) with the keyboard.
    static void select(VocalyneWindowController* window, int location, int length)
    {
        // The caret goes to the document's start first, so location counts from there wherever the
        // caret was. An inline marker takes one step like a character. The shifted steps leave the
        // anchor at location and the caret at location + length; a length of 0 leaves a bare
        // caret.
        QWidget* editor = window->editorView();
        QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < location; ++i)
            QTest::keyClick(editor, Qt::Key_Right);
        for (int i = 0; i < length; ++i)
            QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    }

    // What the styles panel does with a style and the selection.
    static void applyToSelection(VocalyneWindowController* window, const StyleItem& style)
    {
        // The range is read from the window at this moment, so select() has to come before this
        // helper.
        window->document()->controller()->applyStyle(style, window->selectedRange());
        window->updateEditor();
    }

    // The items come in the order of getSortedActiveStyleList(), and the expected lists are
    // written in text order, so a wrong order fails as well. An item without a style gives an
    // empty name, which shows up as a failed comparison and not as a crash.
    static Spans spans(VocalyneWindowController* window)
    {
        Spans result;
        for (const auto& item : appliedItems(window)) {
            const auto style = item->getStyleItem();
            result.append({style ? style->styleName() : QString(), item->range().location, item->range().length});
        }
        return result;
    }

    // The applied-style items once the bars are up to date (placing the bars reads the table
    // again from the text).
    static std::vector<std::shared_ptr<ActiveStyleItem>> appliedItems(VocalyneWindowController* window)
    {
        // Called for its effect, with the returned bars dropped. It has to come before the list is
        // read, or the items could describe the text as it was before the last edit.
        window->styleBars()->styleViews();
        return data(window).getSortedActiveStyleList();
    }

    // Bars are matched by the item's address, so pass an item from appliedItems() with no edit in
    // between. A range that wraps over several lines gives several bars for one item; an empty
    // list means it has none.
    static QList<StyleView*> barsOf(VocalyneWindowController* window, const ActiveStyleItem& item)
    {
        QList<StyleView*> bars;
        for (StyleView* bar : window->styleBars()->styleViews())
            if (bar->activeStyleItem().get() == &item)
                bars.append(bar);
        return bars;
    }

    // Mouse events go to the editor's viewport, so the point has to be in viewport coordinates. A
    // bar's frame() is in document coordinates and would miss once the text is scrolled.
    static QPoint viewportCentre(VocalyneWindowController* window, const StyleView* bar)
    {
        return window->styleBars()->viewportRect(bar).center().toPoint();
    }

private slots:
    void initTestCase() { m_fixture.start(); }

    // Qt Test runs this after each test function and each data row, including failed ones. Alerts
    // and popups are closed before the windows they were opened from.
    void cleanup()
    {
        // done() hides the box, so the next search finds another one or null and the loop ends.
        while (QMessageBox* box = openAlert())
            box->done(0);
        // The active popup is asked for again after each close, because closing one can make
        // another active.
        for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
            popup->close();
        m_fixture.closeAll();
    }

    // --- applying, merging, markers ---

    void applyingStyles_data()
    {
        // In each row the later style wins where ranges overlap, and touching ranges of the same
        // style become one item.
        QTest::addColumn<QString>("text");
        QTest::addColumn<Spans>("applied"); // applied in turn through the selection
        QTest::addColumn<Spans>("items");
        // B covers 3 to 7, so A's 0 to 10 is left with 0 to 3 and 7 to 10: three items from two
        // applications.
        QTest::newRow("B in the middle of A") << "abcdefghij" << Spans{{"A", 0, 10}, {"B", 3, 4}}
                                              << Spans{{"A", 0, 3}, {"B", 3, 4}, {"A", 7, 3}};
        // The first range ends at 4, where the second starts, so they merge into 0 to 7.
        QTest::newRow("A next to A") << "abcdefghij" << Spans{{"A", 0, 4}, {"A", 4, 3}} << Spans{{"A", 0, 7}};
        // The same merge from the other side: 2 to 5 touches 5 to 8 and gives 2 to 8, so the order
        // of applying does not matter.
        QTest::newRow("A before A") << "abcdefghij" << Spans{{"A", 5, 3}, {"A", 2, 3}} << Spans{{"A", 2, 6}};
        // A loses 4 to 6 to B and keeps 0 to 4, while B stays whole at 4 to 10.
        QTest::newRow("B over the end of A") << "abcdefghij" << Spans{{"A", 0, 6}, {"B", 4, 6}}
                                             << Spans{{"A", 0, 4}, {"B", 4, 6}};
    }

    void applyingStyles()
    {
        QFETCH(QString, text);
        QFETCH(Spans, applied);
        QFETCH(Spans, items);
        VocalyneWindowController* window = newWindow(text);
        QVERIFY(window);
        // Keyed by name so that the rows can refer to styles which exist only once the window is
        // open.
        QHash<QString, std::shared_ptr<StyleItem>> styles{{"A", addStyle(window, "A", QColor("#4285F4"))},
                                                          {"B", addStyle(window, "B", QColor("#34A853"))}};
        for (const auto& [name, location, length] : applied) {
            select(window, location, length);
            applyToSelection(window, *styles[name]);
        }
        // Two different styles never merge, so the item count is part of what this comparison
        // checks.
        QCOMPARE(spans(window), items);
        // One bar per item (all on one line), a single shape, under the item's characters.
        for (const auto& item : appliedItems(window)) {
            const QList<StyleView*> bars = barsOf(window, *item);
            QCOMPARE(bars.size(), 1);
            QCOMPARE(bars[0]->styleType(), int(StyleView::Single));
        }
    }

    // A pause inside the range splits it: two items, two bars, none under the marker.
    void styleAcrossPause()
    {
        VocalyneWindowController* window = newWindow("Hello brave world");
        QVERIFY(window);
        auto pause = std::make_shared<InlineAttachment>(AttachmentTypePause, window->document()->controller());
        // The marker takes position 6, between the blank and "brave", and moves the rest of the
        // text one place on. The 17 characters become 18 positions, which is why the selection
        // below is 18 long.
        text(window).insertAttachment(6, pause);
        window->updateEditor();
        const auto a = addStyle(window, "A");
        select(window, 0, 18); // "Hello [pause]brave world"
        applyToSelection(window, *a);
        // The range 0 to 18 without position 6 leaves 0 to 6 and 7 to 18.
        QCOMPARE(spans(window), (Spans{{"A", 0, 6}, {"A", 7, 11}}));
        const auto items = appliedItems(window);
        QCOMPARE(items.size(), size_t(2));
        const QList<StyleView*> first = barsOf(window, *items[0]);
        const QList<StyleView*> second = barsOf(window, *items[1]);
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 1);
        // Counts the bars of the whole window, so a third bar belonging to no item would be
        // noticed too.
        QCOMPARE(window->styleBars()->styleViews().size(), size_t(2));
        const QTextBlock block = text(window).document()->firstBlock();
        const QTextLine line = block.layout()->lineAt(0);
        // cursorToX() measures from the text's left edge, while the bars' frames include the
        // document margin, so the margin is added before they are compared.
        const qreal margin = text(window).document()->documentMargin();
        const qreal markerLeft = margin + line.cursorToX(6);
        const qreal markerRight = margin + line.cursorToX(7);
        // A bar reaches 2 points past its text, so it may overlap the marker by that much; the
        // extra 0.01 allows for rounding.
        QVERIFY(first[0]->frame().right() <= markerLeft + 2.01);
        QVERIFY(second[0]->frame().left() >= markerRight - 2.01);
    }

    // --- the bars' geometry and shapes ---

    void barShapes_data()
    {
        // The numbers in "types" are StyleView shapes by place: 0 for a lone bar, 1 for the first
        // of several, 2 for one in between and 3 for the last.
        QTest::addColumn<int>("firstLine");
        QTest::addColumn<int>("lastLine");
        QTest::addColumn<QList<int>>("types");
        QTest::newRow("one line") << 1 << 1 << QList<int>{0};
        QTest::newRow("two lines") << 0 << 1 << QList<int>{1, 3};
        QTest::newRow("three lines") << 0 << 2 << QList<int>{1, 2, 3};
    }

    // A range from the middle of one line to the middle of another: one bar per line in the
    // band under it, 2 points past the text on either side, 28 high, shaped by its place.
    void barShapes()
    {
        QFETCH(int, firstLine);
        QFETCH(int, lastLine);
        QFETCH(QList<int>, types);
        VocalyneWindowController* window = newWindow(QString("word ").repeated(120));
        QVERIFY(window);
        const QTextBlock block = text(window).document()->firstBlock();
        QVERIFY(block.layout()->lineCount() >= 4);
        // Five characters are one "word " unit, so the range starts at the line's second word and
        // not at its edge.
        const int start = block.layout()->lineAt(firstLine).textStart() + 5;
        const QTextLine lastTextLine = block.layout()->lineAt(lastLine);
        // Stops after the last letter of the line's last word but one. A line that starts at 0 and
        // holds 80 characters would give an end of 74, just before the blank at 74.
        const int end = lastTextLine.textStart() + lastTextLine.textLength() - 6;
        const auto a = addStyle(window, "A");
        select(window, start, end - start);
        applyToSelection(window, *a);
        QCOMPARE(spans(window), (Spans{{"A", start, end - start}}));
        const auto items = appliedItems(window);
        const QList<StyleView*> bars = barsOf(window, *items[0]);
        QList<int> shapes;
        for (const StyleView* bar : bars)
            shapes.append(bar->styleType());
        // This also fixes the number of bars, so the loop below can pair bar i with line firstLine
        // + i.
        QCOMPARE(shapes, types);

        // Lines were laid out again with their bands: each bar fills its line's band.
        VocalyneLayoutManager* layout = window->layoutManager();
        const qreal margin = text(window).document()->documentMargin();
        for (int i = 0; i < bars.size(); ++i) {
            // Fetched again from the block, because a QTextLine taken before the new layout cannot
            // be relied on.
            const QTextLine line = block.layout()->lineAt(firstLine + i);
            const int from = std::max(start, line.textStart());
            const int to = std::min(end, line.textStart() + line.textLength());
            // The top of the slot the line sits in, in document coordinates. The glyphs are
            // lowered until their ascent meets the common baseline: with a baseline at 20 and an
            // ascent of 16 the line starts 4 below its slot, so 4 is taken off again.
            const qreal slotTop = block.layout()->position().y() + line.y() - (layout->baseline() - line.ascent());
            // Both edges are held to the line's width, since the blank at which a line wraps can
            // reach past it.
            const qreal left = std::min(line.cursorToX(from), line.width());
            const qreal right = std::min(line.cursorToX(to), line.width());
            // Moving the left edge out by 2 and widening by 4 gives 2 points on each side: text
            // from 40 to 100 gets a bar from 38 to 102, before the margin.
            const QRectF expected(margin + left - 2, slotTop + layout->lineHeight(), right - left + 4, 28);
            QCOMPARE(bars[i]->frame(), expected);
            // The painted strip in the bar's own coordinates: 2 in from each side, and a tenth of
            // the 28 points (2.8) free above and below, which leaves 22.4.
            QCOMPARE(bars[i]->rectangleFrame(), QRectF(2, 2.8, expected.width() - 4, 22.4));
            // The next line starts below the band.
            if (firstLine + i + 1 < block.layout()->lineCount()) {
                const QTextLine next = block.layout()->lineAt(firstLine + i + 1);
                // Qt's text layout keeps positions in 64ths, so sums of rounded values are
                // compared within two of those steps.
                QVERIFY(qAbs(next.y() - line.y() - layout->lineHeight() - VocalyneLayoutManager::styleBandHeight)
                        < 1.0 / 32);
            }
        }

        // Painted in the style's colour near the strip's right end (clear of the label); the
        // rounded corner of a first or only bar is left unpainted, a square one is painted.
        window->editorView()->verticalScrollBar()->setValue(0);
        const QImage image = window->editorView()->viewport()->grab().toImage();
        const QRectF first = window->styleBars()->viewportRect(bars[0]);
        // 14 is half the bar's height, and 6 from the right edge is past the 2 points of inset.
        const QPoint stripPoint = (first.topLeft() + QPointF(first.width() - 6, 14)).toPoint();
        QCOMPARE(image.pixelColor(stripPoint).name(), a->styleColor().name());
        // The first pixel wholly inside the strip's top left corner.
        const QPoint corner(int(std::ceil(first.left() + 2)), int(std::ceil(first.top() + 2.8)));
        const bool roundedLeft = types.first() == StyleView::Single || types.first() == StyleView::First;
        QCOMPARE(image.pixelColor(corner).name() != a->styleColor().name(), roundedLeft);
    }

    // Bars far down a long script are drawn and hit once scrolled into view.
    void barsAfterScrolling()
    {
        VocalyneWindowController* window = newWindow(QString("line of words\n").repeated(60) + "last styled words");
        QVERIFY(window);
        const auto a = addStyle(window, "A", QColor("#EA4335"));
        // The marks are set straight on the text by style ID, without selection or applyStyle(),
        // so updateEditor() has to follow. One range is at the very start and one in the last
        // paragraph, so only the second is in view after scrolling.
        text(window).setAudioStyle({0, 4}, a->ID());
        text(window).setAudioStyle({text(window).length() - 11, 6}, a->ID());
        window->updateEditor();
        QScrollBar* scroller = window->editorView()->verticalScrollBar();
        QTest::keyClick(scroller, Qt::Key_End);
        QWidget* viewport = window->editorView()->viewport();
        // A value above 0 proves that the text is taller than the viewport; without that the test
        // would pass with no scrolling at all.
        QVERIFY(scroller->value() > 0);
        QCOMPARE(scroller->value(), scroller->maximum());
        // Grabbed before any call asks for the bars, so painting alone has to bring them up to
        // date.
        const QImage image = viewport->grab().toImage();
        const auto items = appliedItems(window);
        QCOMPARE(items.size(), size_t(2));
        // value(0) gives null for an empty list, which the next check reports, where an index
        // would be out of range.
        StyleView* last = barsOf(window, *items[1]).value(0);
        QVERIFY(last);
        const QRectF rect = window->styleBars()->viewportRect(last);
        // The whole bar has to be visible, or the pixel and the click below could fall outside the
        // viewport.
        QVERIFY(QRectF(viewport->rect()).contains(rect));
        QCOMPARE(image.pixelColor(QPointF(rect.right() - 6, rect.center().y()).toPoint()).name(),
                 a->styleColor().name());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rect.center().toPoint());
        QVERIFY(items[1]->selected());
        QVERIFY(!items[0]->selected());
    }

    // Edits read the marks again only where they changed, and keep or move the bars already
    // made elsewhere: the bars after each row's edits are exactly the bars a reading of the
    // whole text makes. "look" asks for the bars between edits; edits without one pile up.
    void barsFollowEdits_data()
    {
        // An edit is a command and its arguments, split at blanks: "type" position text, "delete"
        // position length, "backspace" position count, "enter" position, "style" position length
        // name. Positions count in the text as earlier edits of the row left it.
        QTest::addColumn<QStringList>("edits");
        QTest::newRow("typing inside a stretch") << QStringList{"look", "type 100 xyz"};
        // 150 is where A ends and B starts, so the typed letter lands on the border of two styles.
        QTest::newRow("typing at a stretch's start") << QStringList{"look", "type 150 q"};
        QTest::newRow("typing at a stretch's end") << QStringList{"look", "type 160 q"};
        // Removes 140 to 155: the last ten characters of A and the first five of B.
        QTest::newRow("deleting across two stretches") << QStringList{"look", "delete 140 15"};
        // Removes 299 to 306, the stretch at 300 to 305 with one plain character on either side.
        QTest::newRow("deleting a whole stretch") << QStringList{"look", "delete 299 7"};
        QTest::newRow("new paragraph above the bars") << QStringList{"look", "enter 3"};
        // Position 619 starts the third paragraph, so one backspace removes the break at 618,
        // which lies inside the stretch from 605 to 625.
        QTest::newRow("joining the paragraphs a stretch crosses") << QStringList{"look", "backspace 619 1"};
        // After "ab" the text from 2 on has moved by two, so 622 was 620 at first, and the
        // deletion at 302 takes the first two characters of the stretch that began at 300.
        QTest::newRow("edits far apart, then a look") << QStringList{"type 2 ab", "type 622 cd", "delete 302 2"};
        QTest::newRow("typing undone") << QStringList{"look", "type 100 xyz", "look", "undo"};
        QTest::newRow("a style over two stretches") << QStringList{"look", "style 145 20 A"};
        // 160 to 300 fills the gap up to the stretch of A at 300, so the two become one, and the
        // undo has to part them again.
        QTest::newRow("a style joining two stretches") << QStringList{"look", "style 160 140 A", "look", "undo"};
    }

    void barsFollowEdits()
    {
        QFETCH(QStringList, edits);
        VocalyneWindowController* window =
            newWindow(QString("word ").repeated(120) + "\nshort second line\nthird line of words");
        QVERIFY(window);
        QHash<QString, std::shared_ptr<StyleItem>> styles{{"A", addStyle(window, "A", QColor("#4285F4"))},
                                                          {"B", addStyle(window, "B", QColor("#34A853"))}};
        // The stretches are 5 to 150 and 150 to 160, which touch, then 300 to 305, 605 to 625
        // across the paragraph break at 618, and 630 to 636. The first paragraph is 600 characters
        // long and wraps, so the first stretch can have several bars.
        for (const auto& [name, location, length] :
             Spans{{"A", 5, 145}, {"B", 150, 10}, {"A", 300, 5}, {"B", 605, 20}, {"A", 630, 6}})
            text(window).setAudioStyle({location, length}, styles[name]->ID());
        window->updateEditor();
        QTextEdit* editor = window->editorView();
        auto caretAt = [&](int position, int selected = 0) { m_fixture.selectText(window, position, selected); };
        for (const QString& edit : edits) {
            const QStringList word = edit.split(' ');
            if (word[0] == "look") {
                // Asking for the bars is the step itself, as it brings them up to date at this
                // point. The check also proves that there were bars for the next edit to keep or
                // move.
                QVERIFY(!window->styleBars()->styleViews().empty());
            } else if (word[0] == "type") {
                caretAt(word[1].toInt());
                QTest::keyClicks(editor, word[2]);
            } else if (word[0] == "delete") {
                caretAt(word[1].toInt(), word[2].toInt());
                QTest::keyClick(editor, Qt::Key_Delete);
            } else if (word[0] == "backspace") {
                caretAt(word[1].toInt());
                for (int i = 0; i < word[2].toInt(); ++i)
                    QTest::keyClick(editor, Qt::Key_Backspace);
            } else if (word[0] == "enter") {
                caretAt(word[1].toInt());
                QTest::keyClick(editor, Qt::Key_Return);
            } else if (word[0] == "undo") {
                QTest::keySequence(editor, QKeySequence::Undo);
            } else if (word[0] == "style") {
                // Wrapped in a named snapshot step so that a later "undo" in the same row has this
                // change to take back.
                window->document()->controller()->recordSnapshotStep(QStringLiteral("Apply Style"), [&] {
                    window->document()->controller()->applyStyle(*styles[word[3]], {word[1].toInt(), word[2].toInt()});
                });
            }
        }
        using Bar = std::tuple<QString, int, int, int, QRectF>; // style, stretch, shape, frame
        // Copies values and keeps no pointers, because the bars of the first reading may be gone
        // by the time of the second.
        auto bars = [window] {
            QList<Bar> all;
            for (const StyleView* bar : window->styleBars()->styleViews())
                all.append({bar->styleId(), bar->range().location, bar->range().length, bar->styleType(), bar->frame()});
            return all;
        };
        const QList<Bar> followed = bars();
        // Guards against a comparison of two empty or nearly empty lists, which would pass and
        // prove nothing.
        QVERIFY(followed.size() >= 4);
        // The bars kept through the edits must be recorded before this call, since the next
        // reading starts from the whole text.
        window->styleBars()->setNeedsPositioning(false);
        QCOMPARE(followed, bars());
    }

    // --- selecting with the mouse ---

    // A left click on a bar toggles its item's selection, deselects the others and leaves the
    // caret where it was; the selected bar is outlined in "SelectionColor".
    void leftClickSelects()
    {
        VocalyneWindowController* window = newWindow("alpha beta gamma delta");
        QVERIFY(window);
        const auto a = addStyle(window, "A", QColor("#4285F4"));
        const auto b = addStyle(window, "B", QColor("#34A853"));
        select(window, 0, 5);
        applyToSelection(window, *a);
        select(window, 11, 5);
        applyToSelection(window, *b);
        // End drops the selection and puts the caret behind the text, a place that a click on
        // either bar would change if the editor took it as a click in the text.
        QTest::keyClick(window->editorView(), Qt::Key_End);
        const int caret = window->editorView()->textCursor().position();
        const auto items = appliedItems(window);
        QCOMPARE(items.size(), size_t(2));
        StyleView* barA = barsOf(window, *items[0]).value(0);
        StyleView* barB = barsOf(window, *items[1]).value(0);
        QVERIFY(barA && barB);
        QWidget* viewport = window->editorView()->viewport();

        QTest::mouseClick(viewport, Qt::LeftButton, {}, viewportCentre(window, barA));
        QVERIFY(items[0]->selected());
        QVERIFY(!items[1]->selected());
        QCOMPARE(window->editorView()->textCursor().position(), caret);
        QImage image = viewport->grab().toImage();
        const QColor selection = namedColor("SelectionColor");
        const QRectF rect = window->styleBars()->viewportRect(barA);
        // The strip starts 2.8 below the bar's top, so 3 down is on its upper edge, where the
        // outline runs. The middle of the bar keeps clear of the rounded corners.
        QCOMPARE(image.pixelColor(QPointF(rect.center().x(), rect.top() + 3).toPoint()).name(), selection.name());

        QTest::mouseClick(viewport, Qt::LeftButton, {}, viewportCentre(window, barB));
        QVERIFY(!items[0]->selected());
        QVERIFY(items[1]->selected());
        // A second click on the same bar takes its selection off, so nothing is selected
        // afterwards.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, viewportCentre(window, barB));
        QVERIFY(!items[1]->selected());
        QCOMPARE(window->editorView()->textCursor().position(), caret);
        // A fresh picture is needed, as the first still shows the outline around A.
        image = viewport->grab().toImage();
        QVERIFY(image.pixelColor(QPointF(rect.center().x(), rect.top() + 3).toPoint()).name() != selection.name());
    }

    // --- the bar's menu ---

    void contextMenu_data()
    {
        QTest::addColumn<bool>("withSelection");
        QTest::newRow("nothing selected") << false;
        QTest::newRow("text selected") << true;
    }

    // A right click selects the item and opens "Delete Style", "Relocate Style to Selection"
    // (only with a selection) and a separator; the text's selection stays as it was.
    void contextMenu()
    {
        QFETCH(bool, withSelection);
        VocalyneWindowController* window = newWindow("alpha beta gamma");
        QVERIFY(window);
        const auto a = addStyle(window, "A");
        select(window, 0, 5);
        applyToSelection(window, *a);
        // Both branches replace the selection left from applying the style: the first selects
        // "gamma" (11 to 16), the second leaves only a caret.
        if (withSelection)
            select(window, 11, 5);
        else
            QTest::keyClick(window->editorView(), Qt::Key_End);
        // textCursor() returns a copy, so it keeps the old selection even if the click changes the
        // editor's.
        const QTextCursor before = window->editorView()->textCursor();
        // One item on one line has one bar, so the front one is the bar meant.
        StyleView* bar = window->styleBars()->styleViews().front();
        QTest::mouseClick(window->editorView()->viewport(), Qt::RightButton, {}, viewportCentre(window, bar));
        // Asked for after the click, because the click is what opens the menu. Its appearance is
        // then waited for, as it may need the event loop.
        QMenu* menu = window->styleBars()->contextMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->text(), QString("Delete Style"));
        QVERIFY(actions[0]->isEnabled());
        QCOMPARE(actions[1]->text(), QString("Relocate Style to Selection"));
        QCOMPARE(actions[1]->isEnabled(), withSelection);
        QVERIFY(actions[2]->isSeparator());
        QVERIFY(appliedItems(window).front()->selected());
        QCOMPARE(window->editorView()->textCursor().selectionStart(), before.selectionStart());
        QCOMPARE(window->editorView()->textCursor().selectionEnd(), before.selectionEnd());
        menu->close();
    }

    // Delete Style from the bar's menu is one step, "Delete Active Style"; undoing it brings
    // the range back, redoing takes it away again.
    void deleteFromBarMenuAndUndo()
    {
        VocalyneWindowController* window = newWindow("alpha beta gamma");
        QVERIFY(window);
        const auto a = addStyle(window, "A");
        select(window, 6, 4);
        applyToSelection(window, *a);
        QCOMPARE(spans(window), (Spans{{"A", 6, 4}}));
        UndoManager* undo = window->document()->undoManager();
        // Whatever name the undo manager shows after applying the style. The same name must return
        // after the undo, which proves that just the deletion was taken back.
        const QString previousName = undo->undoActionName();
        // Set up after the style was applied, so it counts only the steps made by the menu
        // command.
        QSignalSpy steps(undo, &UndoManager::stepAdded);
        StyleView* bar = window->styleBars()->styleViews().front();
        QTest::mouseClick(window->editorView()->viewport(), Qt::RightButton, {}, viewportCentre(window, bar));
        QMenu* menu = window->styleBars()->contextMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QAction* remove = menuItem(menu, "Delete Style");
        QVERIFY(remove);
        // A real click at the action's place in the menu goes through the menu's own handling,
        // which trigger() would skip.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
        QCOMPARE(spans(window), Spans{});
        // Position 7 is inside the former range 6 to 10. The text's own mark is checked as well as
        // the item table, since the table is read from the text.
        QVERIFY(text(window).audioStyleAt(7).isNull());
        QCOMPARE(undo->undoActionName(), QString("Delete Active Style"));
        QCOMPARE(steps.count(), 1);
        QTest::keySequence(window->editorView(), QKeySequence::Undo);
        QCOMPARE(spans(window), (Spans{{"A", 6, 4}}));
        QCOMPARE(text(window).audioStyleAt(7), a->ID());
        QCOMPARE(undo->undoActionName(), previousName);
        // The bar has to come back along with the range.
        QCOMPARE(window->styleBars()->styleViews().size(), size_t(1));
        QTest::keySequence(window->editorView(), QKeySequence::Redo);
        QCOMPARE(spans(window), Spans{});
    }

    // Relocate Style to Selection moves the item's style to the selected text.
    void relocateFromBarMenu()
    {
        VocalyneWindowController* window = newWindow("alpha beta gamma");
        QVERIFY(window);
        const auto a = addStyle(window, "A");
        select(window, 0, 5);
        applyToSelection(window, *a);
        // The new selection is made before the right click, as the command is enabled only when
        // text is selected.
        select(window, 11, 5);
        StyleView* bar = window->styleBars()->styleViews().front();
        QTest::mouseClick(window->editorView()->viewport(), Qt::RightButton, {}, viewportCentre(window, bar));
        QMenu* menu = window->styleBars()->contextMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QAction* relocate = menuItem(menu, "Relocate Style to Selection");
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(relocate).center());
        // A single item at 11 to 16 also proves that "alpha" lost the style.
        QCOMPARE(spans(window), (Spans{{"A", 11, 5}}));
        QCOMPARE(window->document()->undoManager()->undoActionName(), QString("Relocate Active Style"));
    }

    // --- the document menu's commands ---

    // Delete Style takes the style off the selected text only.
    void deleteStyleMenuCommand()
    {
        VocalyneWindowController* window = newWindow("alpha beta gamma");
        QVERIFY(window);
        const auto a = addStyle(window, "A");
        select(window, 0, 16);
        applyToSelection(window, *a);
        // Selects "beta", 6 to 10, out of the styled 0 to 16. What remains is 0 to 6 and 10 to 16.
        // No bar is clicked, so the command has only the text selection to go by.
        select(window, 6, 4);
        QAction* command = window->findChild<QAction*>("deleteStyleAction");
        QVERIFY(command);
        QCOMPARE(command->text(), QString("Delete Style"));
        command->trigger();
        QCOMPARE(spans(window), (Spans{{"A", 0, 6}, {"A", 10, 6}}));
    }

    void normalizeStyles_data()
    {
        // The text is "ab cdef gh", with words at 0 to 2, 3 to 7 and 8 to 10. "step" tells whether
        // an undo step is expected.
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<Spans>("items");
        QTest::addColumn<bool>("step");
        // 4 to 6 is "de", which grows to "cdef", 3 to 7.
        QTest::newRow("inside a word") << 4 << 2 << true << Spans{{"A", 3, 4}} << true;
        QTest::newRow("cancelled") << 4 << 2 << false << Spans{{"A", 4, 2}} << false;
        QTest::newRow("whole word already") << 3 << 4 << true << Spans{{"A", 3, 4}} << false;
        // 1 to 4 holds "b", the blank and "c". Each end grows to the edge of its own word, so the
        // result is 0 to 7 with the blank still inside.
        QTest::newRow("over a blank") << 1 << 3 << true << Spans{{"A", 0, 7}} << true;
    }

    // Normalize Styles beeps, asks, and on "Normalize" grows every style to whole words in one
    // step, "Style Normalization"; a document it does not change gets no step.
    void normalizeStyles()
    {
        QFETCH(int, location);
        QFETCH(int, length);
        QFETCH(bool, confirm);
        QFETCH(Spans, items);
        QFETCH(bool, step);
        VocalyneWindowController* window = newWindow("ab cdef gh");
        QVERIFY(window);
        const auto a = addStyle(window, "A");
        select(window, location, length);
        applyToSelection(window, *a);
        UndoManager* undo = window->document()->undoManager();
        const QString previousName = undo->undoActionName();
        // Connected after the style is in place, so applying it is not counted.
        QSignalSpy steps(undo, &UndoManager::stepAdded);

        QAction* command = window->findChild<QAction*>("normalizeStyleBoundariesAction");
        QVERIFY(command);
        // trigger() returns while the alert is still open, so the test can look at the alert and
        // answer it.
        command->trigger();
        QMessageBox* alert = window->styleBars()->normalizeStylesAlert();
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->text(), QString("Normalize Styles"));
        QCOMPARE(alert->informativeText(),
                 QString("Are you sure you want to normalize your styles to extend to word boundaries?"));
        QList<QString> titles;
        for (QAbstractButton* button : alert->buttons())
            titles.append(button->text());
        QVERIFY(titles.contains("Cancel") && titles.contains("Normalize"));
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == (confirm ? "Normalize" : "Cancel"))
                QTest::mouseClick(button, Qt::LeftButton);
        // The answer has taken effect only once the box is gone, so the results are read after
        // this wait.
        QTRY_VERIFY(!openAlert());
        QCOMPARE(spans(window), items);
        QCOMPARE(steps.count(), step ? 1 : 0);
        QCOMPARE(undo->undoActionName(), step ? QString("Style Normalization") : previousName);
        // Undo is tried only when the command made a step; otherwise the key would not be undoing
        // this command.
        if (step) {
            QTest::keySequence(window->editorView(), QKeySequence::Undo);
            QCOMPARE(spans(window), (Spans{{"A", location, length}}));
        }
    }

    // --- the name label and its popover ---

    // A style renamed or recoloured shows at once on its bars, which keep their place.
    void renamedStyleRelabelsBars()
    {
        VocalyneWindowController* window = newWindow("alpha beta gamma");
        QVERIFY(window);
        const auto style = addStyle(window, "Old");
        select(window, 0, 16);
        applyToSelection(window, *style);
        StyleView* bar = window->styleBars()->styleViews().front();
        QCOMPARE(bar->nameLabelText(), QString("Old"));
        // The style is changed directly through the shared pointer; updateAllActiveStyles() then
        // passes the change on to the bars.
        style->setStyleName("New name");
        style->setStyleColor(QColor("#34A853"));
        window->document()->controller()->updateAllActiveStyles();
        // The same address means the bar was relabelled in place and not made anew.
        QCOMPARE(window->styleBars()->styleViews().front(), bar);
        QCOMPARE(bar->nameLabelText(), QString("New name"));
        const QImage image = window->editorView()->viewport()->grab().toImage();
        const QRectF rect = window->styleBars()->viewportRect(bar);
        // QColor::name() writes its hex digits in lower case, so the expected text does too.
        QCOMPARE(image.pixelColor(QPointF(rect.right() - 6, rect.center().y()).toPoint()).name(), QString("#34a853"));
    }

    void namePopover_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("short name") << "A" << false;
        QTest::newRow("long name") << "Narrator speaking slowly and softly" << true;
    }

    // A name longer than its bar is cut at its tail, and the pointer over the bar shows it
    // whole above the bar; a name that fits shows no popover.
    void namePopover()
    {
        QFETCH(QString, name);
        QFETCH(bool, truncated);
        VocalyneWindowController* window = newWindow("alpha beta gamma");
        QVERIFY(window);
        const auto style = addStyle(window, name);
        // Four letters make a narrow bar, with room for "A" but not for the long name.
        select(window, 6, 4);
        applyToSelection(window, *style);
        StyleView* bar = window->styleBars()->styleViews().front();
        QCOMPARE(bar->isNameTruncated(), truncated);
        QCOMPARE(bar->nameLabelText() == name, !truncated);
        // The label must end at least 8 points before the bar's right edge, in the bar's own
        // coordinates; 0.01 allows for rounding.
        QVERIFY(bar->nameLabelFrame().right() <= bar->frame().width() - 8 + 0.01);
        if (truncated)
            QVERIFY(bar->nameLabelText().endsWith(QStringLiteral("…")));
        QWidget* viewport = window->editorView()->viewport();
        QTest::mouseMove(viewport, viewportCentre(window, bar));
        // Retried, since the hover is known only after the mouse move has been handled. Only then
        // does a null popover below mean that none was wanted.
        QTRY_COMPARE(window->styleBars()->hoveredStyleView(), bar);
        NamePopoverController* popover = window->styleBars()->namePopover();
        QCOMPARE(popover != nullptr, truncated);
        if (truncated) {
            QVERIFY(popover->popover() && popover->popover()->isVisible());
            QCOMPARE(popover->name(), name);
            QCOMPARE(popover->preferredEdge(), int(NamePopoverController::MaxYEdge));
            // The frame is rounded outward to whole pixels and then grown by one on each side: a
            // bar from 10.5 to 50.2 is widened to 10 to 51, then to 9 to 52.
            const QRect rect = window->styleBars()->viewportRect(bar).toAlignedRect().adjusted(-1, -1, 1, 1);
            // The popover's frame is in screen coordinates, so the top left corner is mapped from
            // the viewport while the size stays as it is.
            QCOMPARE(popover->proxyFrame(), QRect(viewport->mapToGlobal(rect.topLeft()), rect.size()));
        }
        // Off the bar, the popover goes.
        QTest::mouseMove(viewport, QPoint(viewport->width() - 5, viewport->height() - 5));
        QTRY_VERIFY(!window->styleBars()->namePopover());
        QVERIFY(!window->styleBars()->hoveredStyleView());
    }
};

// Creates the QApplication that widgets need and runs the private slots, taking the rows for each
// test from the slot of the same name with "_data" added. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStyleBars)
#include "test_StyleBars.moc"
