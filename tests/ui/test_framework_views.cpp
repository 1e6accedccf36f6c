/*
 * Covers the smaller view helpers: screen sizes, pasting into text views, table row selection,
 * stacked layout, clipped drawing, titlebar buttons, font lookup and the name popover. Most cases
 * come from data functions whose rows hold the input and the expected result. The tests build real
 * widgets or images, call a helper and read the outcome back from Qt's own state, such as cursors,
 * geometry, window flags or pixels. The popover tests also follow the lifetime of its widget
 * through show, hide and destruction of the controller.
 */
#include "framework/ui/Drawing.h"
#include "framework/ui/Fonts.h"
#include "framework/ui/KeyboardAndScreens.h"
#include "framework/ui/NamePopoverController.h"
#include "framework/ui/VerticalStackView.h"
#include "framework/ui/WidgetUtilities.h"
#include "tests/common/PostedEvents.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

// Qt Test stores column values as variants, so Range must be a registered meta type before it can
// be a column.
Q_DECLARE_METATYPE(Range)
// A selection call made on a table view.
using TableSelection = std::function<void(QTableView*)>;

class TestFrameworkViews : public QObject {
    Q_OBJECT

private slots:
    void minimumScreenDimensions_data();
    void minimumScreenDimensions();
    void pasteAttributedString_data();
    void pasteAttributedString();
    void pasteKeepsFormats();
    void rowSelection_data();
    void rowSelection();
    void stackPlacement_data();
    void stackPlacement();
    void roundRectBorderIsInnerHalfAndClipStays();
    void titlebarButtons();
    void fontsByFamily_data();
    void fontsByFamily();
    void namePopoverPlacement_data();
    void namePopoverPlacement();
    void namePopoverNeverTakesFocus();
};

void TestFrameworkViews::minimumScreenDimensions_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QSize>("expected");
    // Width and height are minimised separately: min(1920, 1280) = 1280 and min(1080, 1440) =
    // 1080. The result is the size of neither screen.
    QTest::newRow("each dimension from another screen")
        << QList<QRect>{{0, 0, 1920, 1080}, {1920, 0, 1280, 1440}} << QSize(1280, 1080);
    QTest::newRow("one screen") << QList<QRect>{{0, 0, 1440, 900}} << QSize(1440, 900);
    // With an empty list nothing lowers the starting values, so a caller gets a huge size and not
    // zero.
    QTest::newRow("no screen: the starting values") << QList<QRect>{} << QSize(123455676, 1234567);
}

void TestFrameworkViews::minimumScreenDimensions()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QSize, expected);
    QCOMPARE(findMinimumScreenDimensions(screens), expected);
}

void TestFrameworkViews::pasteAttributedString_data()
{
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<Range>("range");
    QTest::addColumn<QString>("text");

    QTest::newRow("replaces 5 selected by 3") << 6 << 5 << "Sun" << Range{6, 3} << "Hello Sun.";
    // The anchor is at 11 and the caret at 6, yet the returned range starts at the lower end, just
    // as for the forward selection.
    QTest::newRow("selection made backwards") << 11 << -5 << "Sun" << Range{6, 3} << "Hello Sun.";
    QTest::newRow("inserts at the caret") << 5 << 0 << ", dear" << Range{5, 6} << "Hello, dear world.";
    // The line break counts as one character, so "\nBye" gives length 4. Position 12 is the end of
    // "Hello world.".
    QTest::newRow("two lines at the end") << 12 << 0 << "\nBye" << Range{12, 4} << "Hello world.\nBye";
}

// The range tells the caller what to style; the caret ends after the text; one undo takes
// the whole paste back.
void TestFrameworkViews::pasteAttributedString()
{
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, pasted);
    QFETCH(Range, range);
    QFETCH(QString, text);

    QTextEdit view;
    view.setPlainText("Hello world.");
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(selectionStart);
    // KeepAnchor holds the first position as the anchor. A negative length puts the caret before
    // it, and length 0 leaves a bare caret.
    cursor.setPosition(selectionStart + selectionLength, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    QCOMPARE(hasSelection(&view), selectionLength != 0);
    // For a selection the insertion point is its lower end, whichever way it was made: 11 and -5
    // give 6.
    QCOMPARE(insertionPoint(&view), std::min(selectionStart, selectionStart + selectionLength));

    // The leading :: is needed because this member function has the same name and would hide the
    // free one.
    QCOMPARE(::pasteAttributedString(&view, QTextDocumentFragment::fromPlainText(pasted)), range);
    QCOMPARE(view.toPlainText(), text);
    QVERIFY(!hasSelection(&view));
    // The end is start plus length: after replacing "world" by "Sun" the range is 6 and 3, so the
    // caret stands at 9.
    QCOMPARE(insertionPoint(&view), int(range.end()));

    // setPlainText() cleared the undo history, so the paste is the one step to undo. Removing the
    // selected text and inserting the new text must therefore form a single step.
    view.document()->undo();
    QCOMPARE(view.toPlainText(), QString("Hello world."));
}

void TestFrameworkViews::pasteKeepsFormats()
{
    // Custom format properties start at UserProperty; a lower id could collide with one of Qt's
    // own.
    constexpr int styleProperty = QTextFormat::UserProperty + 1;
    QTextDocument source;
    QTextCursor writer(&source);
    QTextCharFormat styled;
    styled.setProperty(styleProperty, QString("STYLE-1"));
    writer.insertText("loud", styled);

    QTextEdit view;
    view.setPlainText("be quiet");
    // Position 3 lies between "be " and "quiet", so the four pasted letters take positions 3 to 6.
    setInsertionPoint(&view, 3);
    const Range range = ::pasteAttributedString(&view, QTextDocumentFragment(&source));
    QCOMPARE(range, (Range{3, 4}));
    QTextCursor reader(view.document());
    reader.setPosition(4); // the format of the character before position 4: the pasted 'l'
    QCOMPARE(reader.charFormat().property(styleProperty).toString(), QString("STYLE-1"));

    // A position past the end is cut back to the end. The text is now "be loudquiet", so 500
    // becomes 12.
    setInsertionPoint(&view, 500);
    QCOMPARE(insertionPoint(&view), view.toPlainText().size());
}

void TestFrameworkViews::rowSelection_data()
{
    // Each lambda packs one selection call with its argument, so that the test can run either
    // helper in the same way.
    const auto row = [](int row) { return TableSelection([row](QTableView* view) { selectRow(view, row); }); };
    const auto range = [](Range rows) {
        return TableSelection([rows](QTableView* view) { selectRowRange(view, rows); });
    };
    QTest::addColumn<TableSelection>("call");
    QTest::addColumn<QList<int>>("selected");

    QTest::newRow("one row") << row(2) << QList<int>{2};
    // The model has rows 0 to 4. A row outside them clears the earlier selection instead of
    // leaving it in place.
    QTest::newRow("-1: none") << row(-1) << QList<int>{};
    QTest::newRow("past the end: none") << row(5) << QList<int>{};
    // A Range is a start and a length, so {1, 3} means rows 1, 2 and 3.
    QTest::newRow("range") << range(Range{1, 3}) << QList<int>{1, 2, 3};
    // The range would run from 3 to 12 and is cut to the rows that exist, 3 and 4.
    QTest::newRow("range past the end: the rows there are") << range(Range{3, 10}) << QList<int>{3, 4};
    QTest::newRow("empty range: none") << range(Range{1, 0}) << QList<int>{};
}

// Every call starts from an earlier selection of row 0 and must replace it.
void TestFrameworkViews::rowSelection()
{
    QFETCH(TableSelection, call);
    QFETCH(QList<int>, selected);

    QStandardItemModel model(5, 2);
    QTableView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Sets a current cell outside column 0. The last check needs it: the helpers may change the
    // selection but must not move the current cell.
    view.setCurrentIndex(model.index(0, 1));
    selectRow(&view, 0);

    call(&view);

    QList<int> rowsSelected;
    // selectedRows() lists rows selected across all columns, so a single selected cell would not
    // count.
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        rowsSelected << index.row();
    // The selection model promises no order for the rows, so they are sorted before the
    // comparison.
    std::sort(rowsSelected.begin(), rowsSelected.end());
    QCOMPARE(rowsSelected, selected);
    QCOMPARE(view.currentIndex(), model.index(0, 1));
}

// The hidden child keeps its place. When the view sizes to fit, its width is the widest child,
// 100, and its height is 20 + 8 + 30 + 8 + 10 = 76. The tops are then 0, 20 + 8 = 28 and 28 + 30 +
// 8 = 66.
void TestFrameworkViews::stackPlacement_data()
{
    QTest::addColumn<bool>("sizeToFit");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QList<QPoint>>("positions");

    // Children 100x20, 60x30 and 80x10 (the last hidden), spacing 8.
    QTest::newRow("fit, left") << true << 0 << QSize(100, 76) << QList<QPoint>{{0, 0}, {0, 28}, {0, 66}};
    // Centring halves the space left over: (100 - 60) / 2 = 20 and (100 - 80) / 2 = 10.
    QTest::newRow("fit, centred") << true << 1 << QSize(100, 76) << QList<QPoint>{{0, 0}, {20, 28}, {10, 66}};
    // Right alignment uses all of the free width: 100 - 60 = 40 and 100 - 80 = 20.
    QTest::newRow("fit, right") << true << 2 << QSize(100, 76) << QList<QPoint>{{0, 0}, {40, 28}, {20, 66}};
    // 120 high: (120 - 60) / 3 = 20 between and after the children.
    QTest::newRow("spread, right") << false << 2 << QSize(200, 120) << QList<QPoint>{{100, 0}, {140, 40}, {120, 90}};
}

void TestFrameworkViews::stackPlacement()
{
    QFETCH(bool, sizeToFit);
    QFETCH(int, alignment);
    QFETCH(QSize, viewSize);
    QFETCH(QList<QPoint>, positions);

    QWidget window;
    auto* stack = new VerticalStackView(&window);
    // The defaults are checked before they are changed: spacing 8, size to fit, left alignment.
    QCOMPARE(stack->itemSpacing(), 8.0f);
    QVERIFY(stack->sizeToFit());
    QCOMPARE(stack->alignment(), 0);
    stack->move(15, 25);
    // This size survives only in the spread case. With size to fit the view shrinks to 100x76,
    // while its position stays.
    stack->resize(200, 120);
    const QList<QSize> sizes{{100, 20}, {60, 30}, {80, 10}};
    QList<QWidget*> children;
    for (const QSize& size : sizes) {
        auto* child = new QWidget(stack);
        child->resize(size);
        children << child;
    }
    // Hidden explicitly, so showing the window does not bring it back, yet a position is still
    // expected for it.
    children.last()->hide();
    stack->setSizeToFit(sizeToFit);
    stack->setAlignment(alignment);

    window.show(); // arranged before it is first shown
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(stack->pos(), QPoint(15, 25));
    QCOMPARE(stack->size(), viewSize);
    for (int i = 0; i < children.size(); ++i) {
        QCOMPARE(children[i]->pos(), positions[i]);
        // Arranging moves the children but must not resize them.
        QCOMPARE(children[i]->size(), sizes[i]);
    }
}

void TestFrameworkViews::roundRectBorderIsInnerHalfAndClipStays()
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The 4-pixel line is centred on the edge x = 10 and so covers 8 to 12. Clipping to the shape
    // leaves 10 and 11, and the clip stays set on the painter for later drawing.
    drawRoundRectBorder(painter, Qt::black, 4, 0, QRectF(10, 10, 20, 20));
    painter.fillRect(image.rect(), Qt::red); // after the helper: only inside the shape
    painter.end();

    QCOMPARE(image.pixelColor(9, 20), QColor(Qt::white)); // the outer half is cut away
    QCOMPARE(image.pixelColor(10, 20), QColor(Qt::red));  // the line, painted over inside the clip
    QCOMPARE(image.pixelColor(20, 20), QColor(Qt::red));
    QCOMPARE(image.pixelColor(35, 35), QColor(Qt::white));

    // The same border without the red fill, so that the line itself can be measured.
    QImage filled(40, 40, QImage::Format_RGB32);
    filled.fill(Qt::white);
    QPainter fill(&filled);
    drawRoundRectBorder(fill, Qt::black, 4, 0, QRectF(10, 10, 20, 20));
    fill.end();
    QCOMPARE(filled.pixelColor(9, 20), QColor(Qt::white));
    QCOMPARE(filled.pixelColor(10, 20), QColor(Qt::black));
    QCOMPARE(filled.pixelColor(11, 20), QColor(Qt::black));
    QCOMPARE(filled.pixelColor(12, 20), QColor(Qt::white)); // 2 of the 4 pixels show

    QImage round(40, 40, QImage::Format_RGB32);
    round.fill(Qt::white);
    QPainter rounded(&round);
    drawRoundRect(rounded, Qt::blue, 6, QRectF(10, 10, 20, 20));
    // The red covers the blue inside the shape, so the checks below are about the clip that the
    // helper left behind.
    rounded.fillRect(round.rect(), Qt::red);
    rounded.end();
    // The corner arc has its centre at (16, 16) and radius 6. The middle of this pixel is about
    // 7.8 away and so falls outside.
    QCOMPARE(round.pixelColor(10, 10), QColor(Qt::white)); // the rounded corner stays out
    QCOMPARE(round.pixelColor(20, 20), QColor(Qt::red));
    QCOMPARE(round.pixelColor(5, 20), QColor(Qt::white));
}

void TestFrameworkViews::titlebarButtons()
{
    QWidget window;
    window.show();
    // The first flag removes the close button and the third the maximise button. False means leave
    // as it is, not put back.
    removeTitlebarButtons(&window, false, false, true);
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    // Qt hides a window when its flags change, so the helper has to show a visible window again.
    QVERIFY(window.isVisible());

    removeTitlebarButtons(&window, true, false, false);
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint)); // gone before stays gone
    QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

// These rows depend on the fonts and the fontconfig setup of the machine: DejaVu Sans must be
// installed and Arial must have its usual substitute.
void TestFrameworkViews::fontsByFamily_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("found");
    QTest::newRow("installed") << "DejaVu Sans" << true;
    // Not installed, but fontconfig gives Liberation Sans, with Arial's widths.
    QTest::newRow("metric-compatible alias") << "Arial" << true;
    QTest::newRow("unknown: fontconfig's last resort does not count") << "Vocalyne Missing Face" << false;
    QTest::newRow("empty") << "" << false;
}

void TestFrameworkViews::fontsByFamily()
{
    QFETCH(QString, family);
    QFETCH(bool, found);

    // An unknown family gives an empty optional and not a fallback font, so callers have to test
    // it before use.
    const std::optional<QFont> font = getFont(family, true, true, 13.5);
    QCOMPARE(font.has_value(), found);
    const QTextCharFormat withColor = createStringAttributes(family, Qt::blue, false, false, 12);
    QCOMPARE(withColor.foreground().color(), QColor(Qt::blue));
    // Colour and font are independent: a missing family still gives the colour, but leaves the
    // family property unset.
    QCOMPARE(withColor.hasProperty(QTextFormat::FontFamilies), found);
    // An invalid colour sets no foreground at all, so the text keeps the colour of its
    // surroundings.
    QVERIFY(!createStringAttributes(family, QColor(), false, false, 12).hasProperty(QTextFormat::ForegroundBrush));
    // Without a font there is nothing to measure, and the width is not above zero.
    QCOMPARE(stringWidth("Céline", family, 12) > 0, found);
    // The checks below read the optional's value, which does not exist for a family that was not
    // found.
    if (!found)
        return;
    QVERIFY(font->bold());
    QVERIFY(font->italic());
    QCOMPARE(font->pointSizeF(), 13.5);
    QVERIFY(!getFont(family, false, false, 12)->bold());
    QCOMPARE(withColor.font().pointSizeF(), 12.0);
}

void TestFrameworkViews::namePopoverPlacement_data()
{
    QTest::addColumn<int>("edge");
    QTest::addColumn<QString>("side"); // where the popover stands next to the frame
    QTest::newRow("0: left") << 0 << "left";
    QTest::newRow("1: below") << 1 << "below";
    QTest::newRow("2: right") << 2 << "right";
    QTest::newRow("3: above") << 3 << "above";
}

void TestFrameworkViews::namePopoverPlacement()
{
    QFETCH(int, edge);
    QFETCH(QString, side);

    const QRect frame(300, 200, 100, 20);
    NamePopoverController controller("Narrator (whispering)", frame, edge);
    // The popover widget is made on showing, so until then the controller returns null.
    QVERIFY(!controller.popover());
    controller.showNamePopover();
    QWidget* popover = controller.popover();
    QVERIFY(popover && popover->isVisible());

    QLabel* field = controller.nameField();
    QCOMPARE(field->text(), QString("Narrator (whispering)"));
    QCOMPARE(field->pos(), QPoint(10, 5));
    // The margins of 10 at the sides and 5 above and below, counted twice, give the extra 20 by
    // 10.
    QCOMPARE(popover->size(), field->size() + QSize(20, 10));
    QVERIFY(field->alignment().testFlag(Qt::AlignHCenter));
    QCOMPARE(field->textInteractionFlags(), Qt::NoTextInteraction);

    const QRect shown = popover->geometry();
    if (side == "left" || side == "right") {
        // Centring works in whole pixels, so odd and even heights can put the centres one pixel
        // apart.
        QVERIFY(qAbs(shown.center().y() - frame.center().y()) <= 1);
        // QRect::right() is the last pixel inside, here 300 + 100 - 1 = 399. A popover on the
        // right therefore starts at 400, and one on the left ends at 299, touching the frame
        // without overlap.
        QCOMPARE(side == "left" ? shown.right() + 1 : shown.left(), side == "left" ? frame.left() : frame.right() + 1);
    } else {
        QVERIFY(qAbs(shown.center().x() - frame.center().x()) <= 1);
        // The same rule downwards: the frame's bottom is 219, so a popover below starts at 220 and
        // one above ends at 199.
        QCOMPARE(side == "below" ? shown.top() : shown.bottom() + 1, side == "below" ? frame.bottom() + 1 : frame.top());
    }
}

void TestFrameworkViews::namePopoverNeverTakesFocus()
{
    QWidget window;
    auto* field = new QLineEdit("Typing goes on", &window);
    window.show();
    window.activateWindow();
    // The window must be active before the popover appears, or the later focus checks would prove
    // nothing.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    field->selectAll();

    auto controller = std::make_unique<NamePopoverController>("A long style name", getScreenRect(field), 3);
    controller->showNamePopover();
    QPointer<QWidget> first = controller->popover();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QVERIFY(first->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(first->testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(first->focusPolicy(), Qt::NoFocus);
    // Lets queued events run first, so that a delayed change of focus or activation would show up
    // in the checks below.
    flushPostedEvents();
    QCOMPARE(QApplication::activeWindow(), &window);
    QCOMPARE(QApplication::focusWidget(), field);
    QVERIFY(field->hasSelectedText());
    // End drops the selection and puts the caret after the text; otherwise "!" would replace all
    // of it.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, "!");
    QCOMPARE(field->text(), QString("Typing goes on!"));

    // The old popover is deleted within the call, not by a posted event, so its pointer is null
    // right after.
    controller->showNamePopover(); // shown again: the old one goes
    QVERIFY(first.isNull());
    QPointer<QWidget> second = controller->popover();
    controller->hideNamePopover();
    QVERIFY(second.isNull());
    QVERIFY(!controller->popover());

    controller->showNamePopover();
    second = controller->popover();
    // The controller owns its popover: destroying it while the popover is showing deletes the
    // popover at once.
    controller.reset();
    QVERIFY(second.isNull());
}

QTEST_MAIN(TestFrameworkViews)
#include "test_framework_views.moc"
