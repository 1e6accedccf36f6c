// The styles panel of a document window: selection and the current style, adding, deleting,
// applying, renaming, recolouring, reordering, copying and pasting styles, with their undo
// steps; every control of the panels and sheets named for screen readers; and a script built
// from an empty document through the window alone, checked in the saved file.
#include "app/model/StyleItem.h"
#include "app/ui/AttributesViewController.h"
#include "app/ui/CustomPauseWindowController.h"
#include "app/ui/StylePasteboard.h"
#include "app/ui/StyleTableModel.h"
#include "app/ui/StyleTableView.h"
#include "app/ui/StylesViewController.h"
#include "app/ui/VoiceWindowController.h"
#include "app/model/InlineAttachment.h"
#include "app/ui/InlineAttachmentCell.h"
#include "tests/common/CliProcess.h"
#include "tests/ui/WindowFixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

namespace {

// Joins the identifiers with commas in list order, so one QCOMPARE checks both which styles are
// there and how they are ordered, and a failure prints the two lists side by side. An empty list
// gives an empty string.
QString ids(const std::vector<std::shared_ptr<StyleItem>>& styles)
{
    QStringList list;
    for (const auto& style : styles)
        list << style->ID();
    return list.join(',');
}

} // namespace

// Each test opens its own window through m_fixture, drives it mostly with simulated clicks and
// keys, and then compares the document's data, the text runs and the name of the next undo step.
// Windows last for one test function or data row, so no pointer taken from them may be kept in the
// class. The clipboard belongs to the whole application and is not cleared in between, which is
// why the tests that read it copy or cut first.
class TestStylesPanel : public QObject {
    Q_OBJECT

    WindowFixture m_fixture;

    static StyleTableView* table(VocalyneWindowController* window)
    {
        return window->stylesViewController()->userStyleTable();
    }

    static void clickCell(VocalyneWindowController* window, int row, int column,
                          Qt::KeyboardModifiers modifiers = {})
    {
        // visualRect() answers in viewport coordinates, so the click has to go to the viewport and
        // not to the view itself. The row must be laid out and visible for its centre to hit the
        // cell.
        StyleTableView* view = table(window);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                          view->visualRect(view->model()->index(row, column)).center());
    }

    static std::vector<int> selectedRows(VocalyneWindowController* window)
    {
        return window->stylesViewController()->selectedRows();
    }

    // A window with `count` styles made with the add button.
    VocalyneWindowController* windowWithStyles(int count, const QString& text = "alpha beta gamma delta")
    {
        VocalyneWindowController* window = m_fixture.newWindow(text);
        // A null window skips the loop and is handed back, so callers check the result before
        // using it. Each click adds one style and moves the selection to it: with count 3 the rows
        // are "Untitled 1" to "Untitled 3", and row 2 is left selected and current.
        for (int i = 0; window && i < count; ++i)
            QTest::mouseClick(window->stylesViewController()->addStyleItemButton(), Qt::LeftButton);
        return window;
    }

    // What a screen reader names the control by. On Linux a pop-up's own name is its current
    // item; the label that names it comes through its "labelled by" relation.
    static QString spokenName(QWidget* widget)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // A control that has no accessible interface or is hidden counts as unnamed, so the
        // comparison in controlsAreNamed() fails for it.
        if (!accessible || accessible->state().invisible)
            return QString();
        if (accessible->role() != QAccessible::ComboBox)
            return accessible->text(QAccessible::Name);
        // The loop returns in its first pass, so the first label found decides the name and
        // further labels are ignored.
        for (const auto& [label, relation] : accessible->relations(QAccessible::Label)) {
            QString text = label->text(QAccessible::Name);
            // A visible label such as "Volume:" carries a colon that is not part of the expected
            // name, so one trailing colon is cut off.
            if (text.endsWith(':'))
                text.chop(1);
            return text;
        }
        // A pop-up without a label reports an empty name here. Returning its own text instead
        // would let its current item pass for a name.
        return QString();
    }

    // Shift-clicks the marker and chooses the item of its menu.
    static bool chooseFromMarkerMenu(VocalyneWindowController* window, const std::shared_ptr<InlineAttachment>& marker,
                                     const QString& title)
    {
        EditorTextView* editor = window->editorView();
        // repaint() paints at once instead of waiting for the event loop, so the cell's frame is
        // read after the viewport has been drawn with the present text.
        editor->viewport()->repaint();
        // The cast is unchecked: the marker's cell must be an InlineAttachmentCell. Its frame is
        // used as viewport coordinates in the click below.
        const QRectF frame = static_cast<InlineAttachmentCell*>(marker->attachmentCell())->cellFrame();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ShiftModifier, frame.center().toPoint());
        QMenu* menu = nullptr;
        // The menu opens while events are processed, so the wait polls the top-level widgets. The
        // cast overwrites menu for each widget looked at, leaving null for other kinds; when the
        // lambda returns true, menu is the visible one. On a timeout the function returns before
        // menu is used.
        if (!QTest::qWaitFor([&menu] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if ((menu = qobject_cast<QMenu*>(widget)) && menu->isVisible())
                        return true;
                return false;
            }))
            return false;
        for (QAction* item : menu->actions())
            if (item->text() == title) {
                // actionGeometry() is relative to the menu, so the click is sent to the menu
                // widget at that point.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                return true;
            }
        // Without the wanted item the menu is closed before reporting failure, because an open
        // pop-up would go on taking the mouse input of whatever follows.
        menu->close();
        return false;
    }

    static QString stylesOfText(VocalyneWindowController* window)
    {
        // Builds one mark per styled run, written as location+length:style and separated by
        // spaces. With "two" styled in "one two three" the result is "4+3:" followed by the
        // style's identifier; text without styles gives an empty string.
        QStringList marks;
        TextStorage* text = window->document()->controller()->textStorage();
        text->enumerateRuns({0, text->length()}, [&](const TextRun& run) {
            // Unstyled runs have a null audioStyle and are left out, so the marks list just the
            // styled stretches.
            if (!run.audioStyle.isNull())
                marks << QStringLiteral("%1+%2:%3").arg(run.range.location).arg(run.range.length).arg(run.audioStyle);
            // Returning true lets the walk go on to the next run; all the marks are needed, not
            // the first one alone.
            return true;
        });
        return marks.join(' ');
    }

private slots:
    // Qt Test calls this once, before the first test.
    void initTestCase() { m_fixture.start(); }
    // Runs after each test function and after each row of a data-driven one, also when a check has
    // failed, so the next test starts without leftover windows.
    void cleanup() { m_fixture.closeAll(); }

    // --- selection and the current style ---

    // New styles are named from 1 in every window; the new row is selected and current.
    void addSelectsNewStyle()
    {
        VocalyneWindowController* window = windowWithStyles(2);
        QVERIFY(window);
        VocalyneData* data = WindowFixture::data(window);
        QCOMPARE(data->userStyles().size(), size_t(2));
        QCOMPARE(data->userStyles()[0]->styleName(), QStringLiteral("Untitled 1"));
        QCOMPARE(data->userStyles()[1]->styleName(), QStringLiteral("Untitled 2"));
        // Rows count from 0, so the second style, "Untitled 2", is row 1.
        QCOMPARE(selectedRows(window), std::vector<int>{1});
        QCOMPARE(data->currentStyleData(), data->userStyles()[1]);
        QVERIFY(!window->stylesViewController()->documentStyleButton()->isChecked());
        QVERIFY(window->stylesViewController()->deleteStyleItemButton()->isEnabled());
        QCOMPARE(WindowFixture::undoManager(window)->undoActionName(), QStringLiteral("Add Style"));
        // Undoing the second add leaves nothing selected and no current style; the selection does
        // not fall back to the remaining row.
        WindowFixture::undoManager(window)->undo();
        QCOMPARE(data->userStyles().size(), size_t(1));
        QVERIFY(selectedRows(window).empty());
        QVERIFY(!data->currentStyleData());
    }

    void selectionDecidesCurrentStyle_data()
    {
        QTest::addColumn<QList<int>>("clicks"); // rows clicked, -1 the document style button
        QTest::addColumn<int>("current");       // the current style's row, -1 document, -2 none
        QTest::addColumn<bool>("deleteEnabled");
        QTest::newRow("one row") << QList<int>{1} << 1 << true;
        // Two selected rows leave no single style to edit, so there is no current style, yet both
        // can still be deleted.
        QTest::newRow("two rows") << QList<int>{0, 2} << -2 << true;
        // The document button clears the row selection, and since the document style cannot be
        // deleted from here the delete button goes off.
        QTest::newRow("document button after rows") << QList<int>{0, 2, -1} << -1 << false;
        QTest::newRow("row after document button") << QList<int>{-1, 2} << 2 << true;
    }

    // Rows after the first are added with Ctrl held.
    void selectionDecidesCurrentStyle()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(int, current);
        QFETCH(bool, deleteEnabled);
        VocalyneWindowController* window = windowWithStyles(3);
        QVERIFY(window);
        StylesViewController* styles = window->stylesViewController();
        // Tells whether the next row click starts a selection or extends it. For the clicks 0, 2,
        // -1 row 0 is clicked plainly, row 2 with Ctrl, and the button then sets the flag again.
        bool first = true;
        for (int row : clicks) {
            if (row < 0) {
                QTest::mouseClick(styles->documentStyleButton(), Qt::LeftButton);
                first = true;
                continue;
            }
            clickCell(window, row, StyleTableModel::NameColumn, first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
        VocalyneData* data = WindowFixture::data(window);
        // Maps the test's code to a style: 0 or more is a row of the table, -1 the document style,
        // and -2 gives null for no current style.
        const std::shared_ptr<StyleItem> expected = current >= 0 ? data->userStyles()[size_t(current)]
            : current == -1                                       ? data->documentStyle()
                                                                  : nullptr;
        QCOMPARE(data->currentStyleData(), expected);
        QCOMPARE(styles->documentStyleButton()->isChecked(), current == -1);
        if (current == -1)
            QVERIFY(selectedRows(window).empty());
        QCOMPARE(styles->deleteStyleItemButton()->isEnabled(), deleteEnabled);
    }

    // --- deleting ---

    // Rows 1 and 3 go with every stretch styled with them, as one step that undo takes back.
    void deleteRowsOneAndThree()
    {
        VocalyneWindowController* window = windowWithStyles(4);
        QVERIFY(window);
        VocalyneData* data = WindowFixture::data(window);
        // A copy of the list, not a reference: it keeps the deleted styles alive and in their old
        // order, so their identifiers can still be compared after the deletion.
        const auto all = data->userStyles();
        // Start and length of the four words of the default text: "alpha" 0+5, "beta" 6+4, "gamma"
        // 11+5 and "delta" 17+5. Row n is applied to word n, so every style is in use before the
        // deletion.
        const int words[4][2] = {{0, 5}, {6, 4}, {11, 5}, {17, 5}};
        for (int row = 0; row < 4; ++row) {
            WindowFixture::selectText(window, words[row][0], words[row][1]);
            clickCell(window, row, StyleTableModel::ApplyColumn);
        }
        const QString marksBefore = stylesOfText(window);
        // Marks are separated by single spaces, so three spaces mean four marks.
        QCOMPARE(marksBefore.count(' ') + 1, 4);
        // The count follows the styles in use in the text: 4 here, 2 once two styles are deleted,
        // and 4 again after undo.
        QCOMPARE(data->activeStyleItems().size(), 4);

        clickCell(window, 1, StyleTableModel::NameColumn);
        clickCell(window, 3, StyleTableModel::NameColumn, Qt::ControlModifier);
        QTest::mouseClick(window->stylesViewController()->deleteStyleItemButton(), Qt::LeftButton);
        QCOMPARE(ids(data->userStyles()), ids({all[0], all[2]}));
        // "beta" and "delta" lose their marks while the other two words keep theirs at unchanged
        // positions, since deleting a style does not touch the characters.
        QCOMPARE(stylesOfText(window), QStringLiteral("0+5:%1 11+5:%2").arg(all[0]->ID(), all[2]->ID()));
        QCOMPARE(data->activeStyleItems().size(), 2);
        QVERIFY(!data->currentStyleData());
        // With no current style there is nothing for the attribute controls to change, so the
        // volume pop-up is disabled.
        QVERIFY(!window->attributesViewController()->volumePopup()->isEnabled());

        UndoManager* undo = WindowFixture::undoManager(window);
        QCOMPARE(undo->undoActionName(), QStringLiteral("Delete Styles"));
        undo->undo();
        QCOMPARE(ids(data->userStyles()), ids(all));
        QCOMPARE(stylesOfText(window), marksBefore);
        QCOMPARE(data->activeStyleItems().size(), 4);
        // One undo brought back the rows and the marks together, and the step beneath it is the
        // last apply. A deletion split into several steps would leave another of its own steps on
        // top here.
        QCOMPARE(undo->undoActionName(), QStringLiteral("Apply Style"));
        undo->redo();
        QCOMPARE(ids(data->userStyles()), ids({all[0], all[2]}));
        QCOMPARE(stylesOfText(window), QStringLiteral("0+5:%1 11+5:%2").arg(all[0]->ID(), all[2]->ID()));
    }

    // --- applying ---

    void applyButtonsFollowTextSelection()
    {
        VocalyneWindowController* window = windowWithStyles(1, "one two");
        QVERIFY(window);
        StyleTableModel* model = window->stylesViewController()->tableModel();
        const QModelIndex apply = model->index(0, StyleTableModel::ApplyColumn);
        // A length of 0 places the caret at 2 without selecting anything, which must leave the
        // apply button disabled.
        WindowFixture::selectText(window, 2, 0);
        QVERIFY(!apply.data(StyleTableModel::ApplyEnabledRole).toBool());
        clickCell(window, 0, StyleTableModel::ApplyColumn); // a disabled button takes no click
        QCOMPARE(stylesOfText(window), QString());
        // Selects "two", and the same model index now has to report the button as enabled.
        WindowFixture::selectText(window, 4, 3);
        QVERIFY(apply.data(StyleTableModel::ApplyEnabledRole).toBool());
    }

    // The selection survives applying; the step takes the marks and the table back.
    void applyKeepsSelection()
    {
        VocalyneWindowController* window = windowWithStyles(1, "one two three");
        QVERIFY(window);
        const std::shared_ptr<StyleItem> style = WindowFixture::data(window)->userStyles()[0];
        WindowFixture::selectText(window, 4, 3);
        clickCell(window, 0, StyleTableModel::ApplyColumn);
        // Read after the click, so a selection dropped or moved by applying would show in the two
        // checks below.
        const QTextCursor cursor = window->editorView()->textCursor();
        QCOMPARE(cursor.selectionStart(), 4);
        QCOMPARE(cursor.selectionEnd(), 7);
        QCOMPARE(stylesOfText(window), QStringLiteral("4+3:") + style->ID());
        QCOMPARE(WindowFixture::undoManager(window)->undoActionName(), QStringLiteral("Apply Style"));
        WindowFixture::undoManager(window)->undo();
        QCOMPARE(stylesOfText(window), QString());
        // Undo has to release the style as well as clear the mark: it remains in the table but is
        // no longer counted as in use.
        QCOMPARE(WindowFixture::data(window)->activeStyleItems().size(), 0);
    }

    void applyIgnoresRowsOutsideTable_data()
    {
        QTest::addColumn<int>("row");
        // The table holds one row, so 0 is its sole valid row and -1 and 1 are its nearest
        // neighbours on either side.
        QTest::newRow("negative") << -1;
        QTest::newRow("past the end") << 1;
    }

    void applyIgnoresRowsOutsideTable()
    {
        QFETCH(int, row);
        VocalyneWindowController* window = windowWithStyles(1, "one two");
        QVERIFY(window);
        WindowFixture::selectText(window, 0, 3);
        // With a word selected, a valid row would push a step named "Apply Style", so an unchanged
        // name shows that nothing was recorded.
        const QString before = WindowFixture::undoManager(window)->undoActionName();
        // Called directly because a click cannot name a row that the table does not have.
        window->stylesViewController()->applyStyleAction(row);
        QCOMPARE(stylesOfText(window), QString());
        QCOMPARE(WindowFixture::undoManager(window)->undoActionName(), before);
    }

    // --- naming and colouring ---

    void renameThroughTheNameCell()
    {
        VocalyneWindowController* window = windowWithStyles(1);
        QVERIFY(window);
        StyleTableView* view = table(window);
        const QModelIndex name = view->model()->index(0, StyleTableModel::NameColumn);
        clickCell(window, 0, StyleTableModel::NameColumn); // the row was selected: this starts editing
        QLineEdit* editor = nullptr;
        // The view creates its line edit while events are processed, so the test waits until one
        // appears among the view's children.
        QVERIFY(QTest::qWaitFor([&] { return (editor = view->findChild<QLineEdit*>()) != nullptr; }));
        // Selects the old name so that typing replaces it rather than adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, "Narrator");
        QTest::keyClick(editor, Qt::Key_Return);
        const std::shared_ptr<StyleItem> style = WindowFixture::data(window)->userStyles()[0];
        QTRY_COMPARE(style->styleName(), QStringLiteral("Narrator")); // the editor commits queued
        QCOMPARE(WindowFixture::undoManager(window)->undoActionName(), QStringLiteral("Style Name"));
        WindowFixture::undoManager(window)->undo();
        // The same step must restore the style itself and the text the table shows for it.
        QCOMPARE(style->styleName(), QStringLiteral("Untitled 1"));
        QCOMPARE(name.data().toString(), QStringLiteral("Untitled 1"));
    }

    // One step per colour the dialog reports; the name colour follows for contrast.
    void recolourThroughTheWell()
    {
        VocalyneWindowController* window = windowWithStyles(1);
        QVERIFY(window);
        const std::shared_ptr<StyleItem> style = WindowFixture::data(window)->userStyles()[0];
        const QColor old = style->styleColor();
        clickCell(window, 0, StyleTableModel::ColorColumn);
        QColorDialog* well = window->stylesViewController()->colorWell();
        QVERIFY(well);
        // The dialog is window-modal and does not block in a nested event loop, so the test can go
        // on and drive it from here.
        QVERIFY(well->windowModality() == Qt::WindowModal);
        // Choosing the colour and then accepting the dialog must leave one step for this colour,
        // because the single undo below has to bring back the old one.
        well->setCurrentColor(QColor(250, 250, 200));
        well->accept();
        QCOMPARE(style->styleColor(), QColor(250, 250, 200));
        // 250, 250, 200 is a very light colour, so the name drawn on it has to be black to stay
        // readable.
        QCOMPARE(style->nameColor(), QColor(Qt::black));
        UndoManager* undo = WindowFixture::undoManager(window);
        QCOMPARE(undo->undoActionName(), QStringLiteral("Style Color"));
        undo->undo();
        QCOMPARE(style->styleColor(), old);
    }

    // --- reordering ---

    // Row 0 dropped below row 2 lands there selected; undo restores the order.
    void dragRowZeroBelowRowTwo()
    {
        VocalyneWindowController* window = windowWithStyles(3);
        QVERIFY(window);
        VocalyneData* data = WindowFixture::data(window);
        const auto before = data->userStyles();
        StylesViewController* styles = window->stylesViewController();
        StyleTableModel* model = styles->tableModel();
        clickCell(window, 0, StyleTableModel::NameColumn);
        // mimeData() hands ownership to the caller, hence the unique_ptr.
        std::unique_ptr<QMimeData> mime(model->mimeData({model->index(0, 0)}));
        QVERIFY(!model->canDropMimeData(mime.get(), Qt::MoveAction, 3, 0, {})); // no drag from this table
        // From here until endDraggingRows() the model takes its own rows as a drop; the same data
        // was refused just before this call.
        styles->beginDraggingRows();
        // Row and column -1 with a valid parent is how Qt describes a drop onto an item. Rows can
        // be dropped between others but not onto one.
        QVERIFY(!model->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, model->index(1, 0))); // onto a row
        // Row 3 with an invalid parent means the gap after the last of three rows. Taking row 0
        // out moves the others up, so the dragged style ends at row 2: the order 0, 1, 2 becomes
        // 1, 2, 0.
        QVERIFY(model->dropMimeData(mime.get(), Qt::MoveAction, 3, 0, {}));
        styles->endDraggingRows();
        QCOMPARE(ids(data->userStyles()), ids({before[1], before[2], before[0]}));
        QCOMPARE(selectedRows(window), std::vector<int>{2});
        QCOMPARE(data->currentStyleData(), before[0]);
        QCOMPARE(WindowFixture::undoManager(window)->undoActionName(), QStringLiteral("Reorder Styles"));
        WindowFixture::undoManager(window)->undo();
        QCOMPARE(ids(data->userStyles()), ids(before));

        // Another table's rows, or any other data, are refused.
        QMimeData foreign;
        foreign.setData("vocalyne.audio.style.type", QByteArray());
        // The drag is switched on again so that the refusal comes from the data itself and not
        // from the lack of a drag.
        styles->beginDraggingRows();
        QVERIFY(!model->canDropMimeData(&foreign, Qt::MoveAction, 0, 0, {}));
        styles->endDraggingRows();
    }

    // --- the clipboard ---

    // Two styles copied and pasted come back at the end with new identifiers, and exactly
    // those rows are selected.
    void copyTwoPasteTwo()
    {
        VocalyneWindowController* window = windowWithStyles(3);
        QVERIFY(window);
        VocalyneData* data = WindowFixture::data(window);
        // A volume and a name that differ from those of a new style show that the copies carry the
        // attributes and not just default values.
        data->userStyles()[0]->setVolume(4);
        data->userStyles()[2]->setStyleName("Whisper");
        clickCell(window, 0, StyleTableModel::NameColumn);
        clickCell(window, 2, StyleTableModel::NameColumn, Qt::ControlModifier);
        StyleTableView* view = table(window);
        // The key events are handled as commands for the styles while the table has the focus, so
        // the focus is set first.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        const QByteArray copied = QApplication::clipboard()->mimeData()->data(StylePasteboard::type);
        // The clipboard data holds one line per style, separated by a carriage return, so two
        // styles split into two parts.
        QCOMPARE(QString::fromUtf8(copied).split('\r').size(), 2);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        // Bound as a reference on purpose: the size check after the undo at the end looks at the
        // live list, not at a copy of five.
        const auto& styles = data->userStyles();
        QCOMPARE(styles.size(), size_t(5));
        QCOMPARE(styles[3]->styleName(), styles[0]->styleName());
        QCOMPARE(styles[3]->volume(), 4);
        QCOMPARE(styles[4]->styleName(), QStringLiteral("Whisper"));
        // The copies need identifiers of their own, because text runs and voice changes refer to a
        // style by its identifier.
        QVERIFY(styles[3]->ID() != styles[0]->ID() && styles[4]->ID() != styles[2]->ID());
        QCOMPARE(selectedRows(window), (std::vector<int>{3, 4}));
        // The paste is one step that takes both back.
        WindowFixture::undoManager(window)->undo();
        QCOMPARE(styles.size(), size_t(3));
    }

    // Cut is copy and delete; the keys belong to the table only while it has the focus.
    void cutAndSelectAll()
    {
        VocalyneWindowController* window = windowWithStyles(2);
        QVERIFY(window);
        StyleTableView* view = table(window);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selectedRows(window), (std::vector<int>{0, 1}));
        QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
        QVERIFY(WindowFixture::data(window)->userStyles().empty());
        // Copying needs selected rows and none are left, while pasting depends on the clipboard,
        // which still holds the two styles that were cut.
        QVERIFY(!view->validateCommand(StyleTableView::Command::Copy));
        QVERIFY(view->validateCommand(StyleTableView::Command::Paste));
        QCOMPARE(QString::fromUtf8(QApplication::clipboard()->mimeData()->data(StylePasteboard::type)).split('\r').size(), 2);
    }

    // The Edit menu's commands chosen with the mouse act on the styles while the list has the
    // focus, and on the text otherwise.
    void editMenuFollowsFocus()
    {
        VocalyneWindowController* window = windowWithStyles(2, "text");
        QVERIFY(window);
        // Finds an action by its exact text anywhere below the menu bar and returns null if there
        // is none, which is checked before the first use. The cast in the last return gives both
        // returns the same type, as the lambda's deduced return type requires.
        auto command = [window](const QString& title) {
            for (QAction* action : window->menuBar()->findChildren<QAction*>())
                if (action->text() == title)
                    return action;
            return static_cast<QAction*>(nullptr);
        };
        QVERIFY(command("Copy") && command("Paste") && command("Select All"));
        table(window)->setFocus();
        // trigger() runs the action without opening the menu, so the focus stays on the table.
        command("Select All")->trigger();
        QCOMPARE(selectedRows(window), (std::vector<int>{0, 1}));
        command("Copy")->trigger();
        command("Paste")->trigger();
        QCOMPARE(WindowFixture::data(window)->userStyles().size(), size_t(4));
        // The text must be untouched by the Select All that went to the table.
        QVERIFY(!window->editorView()->textCursor().hasSelection());

        window->editorView()->setFocus();
        command("Select All")->trigger();
        QCOMPARE(window->editorView()->textCursor().selectedText(), QStringLiteral("text"));
        // The two pasted rows stay selected, which shows that the second Select All reached the
        // text alone.
        QCOMPARE(selectedRows(window), (std::vector<int>{2, 3}));
    }

    void pasteSkipsLinesThatDoNotDecode_data()
    {
        QTest::addColumn<QStringList>("lines"); // "GOOD" stands for a copied style's line
        QTest::addColumn<int>("added");
        QTest::newRow("not Base64") << QStringList{"%%%", "GOOD"} << 1;
        QTest::newRow("Base64 of no archive") << QStringList{QByteArray("hello").toBase64(), "GOOD"} << 1;
        QTest::newRow("empty line between") << QStringList{"GOOD", "", "GOOD"} << 2;
        QTest::newRow("only garbage") << QStringList{"%%%", "!!!"} << 0;
    }

    // Data from elsewhere that does not decode adds nothing for its line (and beeps); the
    // lines that do decode are added.
    void pasteSkipsLinesThatDoNotDecode()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, added);
        VocalyneWindowController* window = windowWithStyles(1);
        QVERIFY(window);
        VocalyneData* data = WindowFixture::data(window);
        // The valid line can be made only now, from the style of this window, so the data rows
        // carry a placeholder for it.
        const QString good = QString::fromUtf8(StylePasteboard::encodeAudioStyleSelection({data->userStyles()[0]}));
        // The anchors limit the replacement to entries that are exactly the placeholder.
        lines.replaceInStrings(QRegularExpression("^GOOD$"), good);
        // Hands over the lines joined by carriage returns, as a copy would write them, without
        // going through the clipboard.
        window->stylesViewController()->pasteAudioStyleData(lines.join('\r').toUtf8());
        QCOMPARE(int(data->userStyles().size()), 1 + added);
        // Starts after the style the window began with, so it checks the pasted ones; with nothing
        // added it does not run.
        for (size_t i = 1; i < data->userStyles().size(); ++i)
            QCOMPARE(data->userStyles()[i]->styleName(), data->userStyles()[0]->styleName());
    }

    // Reverting lists the styles of the file, not the ones listed before, and leaves no current
    // style that is not among them.
    void revertShowsSavedStyles()
    {
        VocalyneWindowController* window = windowWithStyles(1);
        QVERIFY(window);
        const QString file = m_fixture.path("revert.vocalyne");
        QString error;
        QVERIFY2(window->document()->saveToFile(file, &error), qPrintable(error));
        // This second style is added after saving, so it is what reverting has to remove.
        QTest::mouseClick(window->stylesViewController()->addStyleItemButton(), Qt::LeftButton);
        QCOMPARE(table(window)->model()->rowCount(), 2);
        window->revertDocumentToSaved();
        QMessageBox* alert = nullptr;
        // The confirmation does not block, so the test polls for a visible message box before
        // pressing a button.
        QVERIFY(QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    alert = box;
            return alert != nullptr;
        }));
        // The first button is the one that confirms the revert; the list would otherwise stay at
        // two styles.
        alert->buttons().first()->click();
        VocalyneData* data = WindowFixture::data(window);
        QTRY_COMPARE(data->userStyles().size(), size_t(1));
        // The header keeps its own count of rows, updated by the model's signals. If the model
        // changed without telling the view, this would still be 2 even though the data is right.
        QCOMPARE(table(window)->verticalHeader()->count(), 1); // the rows the view shows
        const std::shared_ptr<StyleItem> current = data->currentStyleData();
        // Accepts no current style, the document style, or one that is found in the reloaded list.
        // A style left over from before the revert satisfies none of these.
        QVERIFY(!current || current->isDocumentStyle() || data->findUserStyleRow(current->ID()) >= 0);
    }

    // --- accessibility ---

    // Every control of both panels and both sheets has the name a screen reader announces.
    void controlsAreNamed()
    {
        VocalyneWindowController* window = windowWithStyles(1);
        QVERIFY(window);
        StylesViewController* styles = window->stylesViewController();
        AttributesViewController* attributes = window->attributesViewController();
        const QList<std::pair<QWidget*, QString>> controls = {
            {styles->documentStyleButton(), "Document Style"},
            {styles->addStyleItemButton(), "Add Style"},
            {styles->deleteStyleItemButton(), "Delete Style"},
            {styles->userStyleTable(), "User Styles"},
            {attributes->voicePopup(), "Voice"},
            {attributes->languagePopup(), "Language"},
            {attributes->volumePopup(), "Volume"},
            {attributes->ratePopup(), "Rate"},
            {attributes->pitchPopup(), "Pitch"},
            {attributes->emphasisPopup(), "Emphasis"},
            {attributes->durationField(), "Duration"},
            {attributes->timbreField(), "Timbre"},
            {attributes->compressionPopup(), "Compression"},
            {attributes->speakSoftlyPopup(), "Speak Softly"},
            {attributes->whisperPopup(), "Whisper"},
            {attributes->voiceStylePopup(), "Voice Style"},
        };
        for (const auto& [widget, name] : controls)
            QCOMPARE(spokenName(widget), name);

        // The row's cells: the apply control is "Apply", the well "Style Color", then the name.
        QAccessibleInterface* tableAccess = QAccessible::queryAccessibleInterface(styles->userStyleTable());
        // Screen readers reach the cells through the table interface, so it has to exist before
        // cellAt() can be used.
        QVERIFY(tableAccess && tableAccess->tableInterface());
        QCOMPARE(tableAccess->tableInterface()->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("Apply"));
        QCOMPARE(tableAccess->tableInterface()->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("Style Color"));
        QCOMPARE(tableAccess->tableInterface()->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral("Untitled 1"));

        // The sheets.
        VocalyneController* controller = window->document()->controller();
        auto pause = std::make_shared<InlineAttachment>(AttachmentTypePause, controller);
        auto voice = std::make_shared<InlineAttachment>(AttachmentTypeVoiceChange, controller);
        // Both markers go in at 0, so the voice change ends up ahead of the pause. Their order
        // does not matter here, since each sheet is opened with its marker and not with a
        // position.
        controller->textStorage()->insertAttachment(0, pause);
        controller->textStorage()->insertAttachment(0, voice);
        window->showCustomPauseSheet(pause);
        window->showVoiceSheet(voice);
        QVERIFY(window->customPauseController() && window->voiceController());
        const QList<std::pair<QWidget*, QString>> sheetControls = {
            {window->customPauseController()->pauseField(), "Pause"},
            {window->customPauseController()->setButton(), "Set"},
            {window->customPauseController()->cancelButton(), "Cancel"},
            {window->voiceController()->voicePopup(), "Voice"},
            {window->voiceController()->stylePopup(), "Style"},
            {window->voiceController()->setButton(), "Set"},
            {window->voiceController()->cancelButton(), "Cancel"},
        };
        for (const auto& [widget, name] : sheetControls)
            QCOMPARE(spokenName(widget), name);
    }

    // --- end to end ---

    // A script made from an empty document through the window alone, saved, and read back by
    // the command-line tool: the document and the requests a build would send.
    void buildScriptThroughTheWindow()
    {
        // The text is 26 characters long, which fixes the offsets used below: the second sentence
        // starts at 13, and the first marker added at the end lands at 26.
        VocalyneWindowController* window = m_fixture.newWindow("Hello there. Speak up now.");
        QVERIFY(window);
        EditorTextView* editor = window->editorView();

        // A style made loud, applied to the second sentence.
        StylesViewController* styles = window->stylesViewController();
        QTest::mouseClick(styles->addStyleItemButton(), Qt::LeftButton);
        // The style just added is the current one, so the pop-up changes it and not the document
        // style. "Loud" is later read back from the file as volume 4.
        QVERIFY(WindowFixture::choose(window->attributesViewController()->volumePopup(), "Loud"));
        // The range ends at 25, before the full stop, so the saved run is 13+12 and the full stop
        // stays unstyled.
        WindowFixture::selectText(window, 13, 12); // "Speak up now"
        clickCell(window, 0, StyleTableModel::ApplyColumn);
        const QString styleId = WindowFixture::data(window)->userStyles()[0]->ID();

        // A pause of 2.5 seconds at the end, then a voice change to another voice in that style.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        editor->setFocus();
        // Moves the caret behind the last character, so the pause is inserted at the end and not
        // inside the text.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_1, Qt::ControlModifier); // Add Pause
        // The pause occupies the first position after the 26 characters. The cast gives null if
        // something else, or nothing, is attached there.
        auto pause = std::dynamic_pointer_cast<InlineAttachment>(
            window->document()->controller()->textStorage()->attachmentAt(26));
        QVERIFY(pause);
        QVERIFY(chooseFromMarkerMenu(window, pause, "Custom Pause"));
        CustomPauseWindowController* pauseSheet = window->customPauseController();
        QVERIFY(pauseSheet);
        pauseSheet->pauseField()->setFocus();
        // Selects the value shown so that the typed number replaces it.
        pauseSheet->pauseField()->selectAll();
        QTest::keyClicks(pauseSheet->pauseField(), "2.5");
        QTest::mouseClick(pauseSheet->setButton(), Qt::LeftButton);
        // The window drops its controller once the sheet is done, which may take a few events;
        // going on earlier would leave the sheet in the way of the next keys.
        QTRY_VERIFY(!window->customPauseController());

        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_3, Qt::ControlModifier); // Add Voice
        // The voice change follows the pause, one character further on.
        auto voice = std::dynamic_pointer_cast<InlineAttachment>(
            window->document()->controller()->textStorage()->attachmentAt(27));
        QVERIFY(voice);
        // Puts the caret after the voice change, so "Goodbye." starts at 28 and is spoken by the
        // new voice.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, "Goodbye.");
        QVERIFY(chooseFromMarkerMenu(window, voice, "Set Voice Parameters"));
        VoiceWindowController* voiceSheet = window->voiceController();
        QVERIFY(voiceSheet);
        QComboBox* voices = voiceSheet->voicePopup();
        // Finds the first entry that carries a voice number different from the marker's present
        // one; entries without data are skipped. The steps after this rely on the list offering
        // such a voice.
        int other = -1;
        for (int i = 0; i < voices->count() && other < 0; ++i)
            if (voices->itemData(i).isValid() && voices->itemData(i).toInt() != voice->voiceId())
                other = i;
        // Taken now because the pop-up belongs to the sheet, which is gone by the time the saved
        // file is checked.
        const int voiceId = voices->itemData(other).toInt();
        QVERIFY(QTest::qWaitForWindowExposed(voiceSheet));
        QApplication::setActiveWindow(voiceSheet);
        QVERIFY(QTest::qWaitForWindowActive(voiceSheet));
        QVERIFY(WindowFixture::choose(voices, voices->itemText(other)));
        // The sheet lists the user style by its name, while the file is expected to hold its
        // identifier.
        QVERIFY(WindowFixture::choose(voiceSheet->stylePopup(), "Untitled 1"));
        QTest::mouseClick(voiceSheet->setButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->voiceController());

        const QString file = m_fixture.path("script.vocalyne");
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The document has no file yet, so saving has to ask for one, and the wait below looks for
        // that dialog.
        QTest::keySequence(window, QKeySequence::Save);
        QFileDialog* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible())
                    dialog = found;
            return dialog != nullptr;
        }));
        // Keeps a question about replacing an existing file from holding up the test.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(file);
        // accept() is protected in QFileDialog but public in QDialog, so it is called through the
        // base class; being virtual, it still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
        // The edited flag clears when the document has been saved, and only then is the file ready
        // for the command-line tool.
        QTRY_VERIFY(!window->document()->isDocumentEdited());

        const CliRun info = runCli({"info", file});
        QCOMPARE(info.exitCode, 0);
        const QJsonObject document = QJsonDocument::fromJson(info.out).object();
        // Each marker stands in the text as one object replacement character, so two of them sit
        // between the sentences and "Goodbye."
        const QString marker = QString(QChar(0xFFFC));
        QCOMPARE(document["text"].toString(), "Hello there. Speak up now." + marker + marker + "Goodbye.");
        const QJsonArray users = document["userStyles"].toArray();
        QCOMPARE(users.size(), 1);
        QCOMPARE(users[0]["name"].toString(), QStringLiteral("Untitled 1"));
        QCOMPARE(users[0]["volume"].toInt(), 4);
        QCOMPARE(users[0]["id"].toString(), styleId);
        const QJsonArray applied = document["appliedStyles"].toArray();
        // The style given to the voice change is stored with its marker, so the text itself has
        // just the one styled run.
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied[0]["location"].toInt(), 13);
        QCOMPARE(applied[0]["length"].toInt(), 12);
        QCOMPARE(applied[0]["styleId"].toString(), styleId);
        const QJsonArray markers = document["markers"].toArray();
        QCOMPARE(markers.size(), 2);
        QCOMPARE(markers[0]["type"].toInt(), int(AttachmentTypePause));
        // A custom length is kept in its own field, with the preset value at 0.
        QCOMPARE(markers[0]["pauseValue"].toInt(), 0);
        QCOMPARE(markers[0]["customPauseValue"].toDouble(), 2.5);
        QCOMPARE(markers[1]["type"].toInt(), int(AttachmentTypeVoiceChange));
        QCOMPARE(markers[1]["voiceId"].toInt(), voiceId);
        QCOMPARE(markers[1]["voiceStyle"].toString(), styleId);

        const CliRun ssml = runCli({"ssml", file, "--build-id", "e2e"});
        QCOMPARE(ssml.exitCode, 0);
        const QJsonArray requests = QJsonDocument::fromJson(ssml.out).array();
        // The voice change starts a new request, so there are at least two: the text before it and
        // the text after it.
        QVERIFY(requests.size() >= 2);
        // Joins the text of all requests but the last, so the checks hold however many requests
        // the first voice's part is divided into.
        QString before;
        for (qsizetype i = 0; i + 1 < requests.size(); ++i)
            before += requests[i]["text"].toString();
        const QJsonObject last = requests.last().toObject();
        QVERIFY2(before.contains("<prosody volume=\"loud\">Speak up now"), qPrintable(before));
        // The loud stretch must begin at the second sentence and not take in the first.
        QVERIFY2(!before.contains("<prosody volume=\"loud\">Hello"), qPrintable(before));
        // The pause is written with two decimals, so 2.5 seconds appears as 2.50s.
        QVERIFY2(before.contains("<break time=\"2.50s\"/>"), qPrintable(before));
        // After the voice change the other voice speaks in the loud style.
        QCOMPARE(last["voiceId"].toInt(), voiceId);
        // (The segment starts with the voice change's own character.)
        const QString spoken = last["text"].toString();
        // Checked in two parts, because the voice change's own character can stand between the
        // opening of the loud stretch and "Goodbye."
        QVERIFY2(spoken.contains("<prosody volume=\"loud\">") && spoken.contains("Goodbye.</prosody>"), qPrintable(spoken));
    }
};

// Supplies main(), which creates the QApplication and runs the private slots. The include after it
// is needed because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestStylesPanel)
#include "test_StylesPanel.moc"
