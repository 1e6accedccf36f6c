// The script editor on the offscreen platform: typing into styles, markers and their menus,
// the pasteboard, and one undo history for every operation, driven with real keys and clicks.
#include "app/model/ActiveStyleItem.h"
#include "app/model/EditorContents.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/StyleRanges.h"
#include "app/model/Undoer.h"
#include "app/model/VocalyneData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/VoiceTable.h"
#include "app/speech/VoiceTableItem.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/GlobalResources.h"
#include "app/ui/InlineAttachmentCell.h"
#include "app/ui/NamedImages.h"
#include "app/ui/VocalyneWindowController.h"
#include "platform/TextStorage.h"
#include "platform/UndoManager.h"
#include "tests/ui/WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QtTest>
#include <functional>

namespace {

// Each test opens a window with some text, acts on it through keys, clicks, menus or the undoer,
// and then reads the result from the text storage, the active style items and the undo manager.
// Small lookups find menu items, the open pop-up menu and the marker at a text position. One
// data-driven test puts a long list of operations through the same cycle of do, undo and redo,
// comparing the document's bytes at each stage. The clipboard and open menus belong to the
// application rather than to one window, so paste tests fill the clipboard themselves and menus
// are closed after each test.
QAction* menuItem(QWidget* window, const QString& title)
{
    // An ampersand marks the mnemonic in a title and is stripped for the comparison. This works on
    // a copy of the text, so the item itself is not changed.
    for (QAction* item : window->findChildren<QAction*>())
        if (item->text().remove('&') == title)
            return item;
    // Callers use the result without a null check, so a renamed item stops the test at that point.
    return nullptr;
}

// The Edit menu's Undo item: its title names the step to undo.
QAction* undoItem(QWidget* window)
{
    // The title changes with each step, so it cannot be searched for as a whole. The standard Undo
    // shortcut tells this item from others whose titles start the same way.
    for (QAction* item : window->findChildren<QAction*>())
        if (item->text().startsWith("Undo") && item->shortcut() == QKeySequence(QKeySequence::Undo))
            return item;
    return nullptr;
}

// The same search for Redo. Its shortcut is the first of the platform's standard keys for the
// command, since that is the one QKeySequence takes from a standard key.
QAction* redoItem(QWidget* window)
{
    for (QAction* item : window->findChildren<QAction*>())
        if (item->text().startsWith("Redo") && item->shortcut() == QKeySequence(QKeySequence::Redo))
            return item;
    return nullptr;
}

// A pop-up menu is a top-level window of its own, not a child one could find from the editor.
// Hidden menus are passed over, and null means that none is open.
QMenu* openMenu()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// The first checked item, or null when none is checked, which the voice marker's menu is expected
// to give.
QAction* checkedItem(const QMenu* menu)
{
    for (QAction* item : menu->actions())
        if (item->isChecked())
            return item;
    return nullptr;
}

// Null both where the position holds plain text and where an attachment of another type sits, so a
// QVERIFY on the result checks for a marker of this kind.
std::shared_ptr<InlineAttachment> markerAt(const TextStorage* text, int position)
{
    return std::dynamic_pointer_cast<InlineAttachment>(text->attachmentAt(position));
}

using Operation = std::function<void(VocalyneWindowController*)>;

} // namespace

// Lets a std::function be stored as a test data column. The macro specialises a Qt template and so
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class TestScriptEditor : public QObject {
    Q_OBJECT

    WindowFixture m_fixture;

    VocalyneWindowController* newWindow(const QString& text) { return m_fixture.newWindow(text); }

    static VocalyneController* controllerOf(VocalyneWindowController* window)
    {
        return window->document()->controller();
    }

    // Without an anchor this only sets the caret. With one, the text between the two is selected
    // and the caret ends at position: (5, 1) selects characters 1 to 4.
    static void placeCaret(VocalyneWindowController* window, int position, int anchor = -1)
    {
        QTextCursor cursor = window->editorView()->textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        // textCursor returned a copy, so moving it has no effect on the editor until it is set
        // back.
        window->editorView()->setTextCursor(cursor);
    }

    // A user style applied to the range as the styles panel applies it: one step.
    static std::shared_ptr<StyleItem> applyNewStyle(VocalyneWindowController* window, TextRange range,
                                                    quint64 number = 1)
    {
        VocalyneController* controller = controllerOf(window);
        auto style = std::make_shared<StyleItem>(false, number);
        // Adding the style to the list, applying it and updating the editor all happen inside one
        // recorded step, so a single undo takes back the lot. Tests that already have styles pass
        // another number.
        controller->recordSnapshotStep("Apply Style", [&] {
            controller->data()->userStyles().push_back(style);
            controller->applyStyle(*style, range);
            window->updateEditor();
        });
        return style;
    }

    // Opens a marker's menu the way a user does, at the middle of the area where the marker is
    // drawn.
    static void shiftClick(VocalyneWindowController* window, const std::shared_ptr<InlineAttachment>& marker)
    {
        EditorTextView* editor = window->editorView();
        // The cell's frame is read after a forced repaint, so that it matches the layout at this
        // moment and not an earlier one. It is used as viewport coordinates.
        editor->viewport()->repaint();
        const QRectF frame = static_cast<InlineAttachmentCell*>(marker->attachmentCell())->cellFrame();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ShiftModifier, frame.center().toPoint());
    }

private slots:
    void initTestCase() { m_fixture.start(); }

    void cleanup()
    {
        // An open pop-up holds on to mouse and keyboard, so menus go before the windows. The loop
        // covers more than one being open, for instance a submenu, or a menu left behind when a
        // check failed.
        while (QMenu* menu = openMenu())
            menu->close();
        m_fixture.closeAll();
    }

    // --- typing into a style ---

    void typingInsideAStyle_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("styled");
        // In "Hello world" the w has index 6 and the text ends at 11. Position 5 lies before the
        // space, so a letter typed there stays outside the style.
        QTest::newRow("at the start") << 6 << true;
        QTest::newRow("inside") << 8 << true;
        QTest::newRow("at the end, as any text edit continues a run") << 11 << true;
        QTest::newRow("before it") << 5 << false;
    }

    // "world" (6..11) carries a style: a letter typed from its start up to, not including, its
    // end takes the style (at its start the text edit alone would continue the plain run
    // before it); the style stays one item; one undo takes the letter back.
    void typingInsideAStyle()
    {
        QFETCH(int, position);
        QFETCH(bool, styled);
        VocalyneWindowController* window = newWindow("Hello world");
        QVERIFY(window);
        const auto style = applyNewStyle(window, {6, 5});
        TextStorage* text = controllerOf(window)->textStorage();
        placeCaret(window, position);
        QTest::keyClick(window->editorView(), Qt::Key_X);
        QCOMPARE(text->characterAt(position), QChar('x'));
        // Compares two booleans, so the same line checks that the letter has the style in three
        // rows and lacks it in the fourth.
        QCOMPARE(text->audioStyleAt(position) == style->ID(), styled);
        QCOMPARE(window->editorView()->textCursor().position(), position + 1);
        // Inside the style, the one item has to grow from length 5 to 6 rather than be split in
        // two. The row at the end is left out of this check.
        if (styled && position < 11) {
            QCOMPARE(controllerOf(window)->data()->activeStyleItems().size(), 1);
            QCOMPARE(controllerOf(window)->data()->findActiveStyleItemWithLocation(6)->range(), TextRange({6, 6}));
        }
        // Typing gets no step name, so the menu shows the bare word.
        QCOMPARE(undoItem(window)->text(), QStringLiteral("Undo"));
        // Only the typing is undone. The style applied before it is a step of its own and is still
        // there, back at its old range.
        window->document()->undoManager()->undo();
        QCOMPARE(text->string(), QStringLiteral("Hello world"));
        QCOMPARE(controllerOf(window)->data()->findActiveStyleItemWithLocation(6)->range(), TextRange({6, 5}));
    }

    // --- markers ---

    void addMarkerCommands_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("allowedWithSelection");
        // The last column says whether the command stays available while text is selected, which
        // is so for voice markers alone.
        QTest::newRow("pause") << "Add Pause" << int(Qt::Key_1) << int(AttachmentTypePause) << false;
        QTest::newRow("breath") << "Add Breath" << int(Qt::Key_2) << int(AttachmentTypeBreath) << false;
        QTest::newRow("voice") << "Add Voice" << int(Qt::Key_3) << int(AttachmentTypeVoiceChange) << true;
    }

    // The shortcut puts the marker at the caret as one named step; undo takes it out, redo
    // brings it back at the same index. A selection disables pauses and breaths.
    void addMarkerCommands()
    {
        QFETCH(QString, title);
        QFETCH(int, key);
        QFETCH(int, type);
        QFETCH(bool, allowedWithSelection);
        VocalyneWindowController* window = newWindow("one two");
        QVERIFY(window);
        TextStorage* text = controllerOf(window)->textStorage();
        UndoManager* undo = window->document()->undoManager();
        // The caret stands between "one" and the space. The marker takes index 3 as one character,
        // and the caret moves on to 4.
        placeCaret(window, 3);
        QTest::keyClick(window->editorView(), Qt::Key(key), Qt::ControlModifier);
        const auto marker = markerAt(text, 3);
        QVERIFY(marker);
        QCOMPARE(marker->attachmentType(), type);
        QCOMPARE(window->editorView()->textCursor().position(), 4);
        QCOMPARE(window->editorView()->attachments().size(), size_t(1));
        QCOMPARE(undoItem(window)->text(), "Undo " + title);

        // The text must match exactly, so the marker's placeholder character has to go along with
        // the marker.
        undo->undo();
        QCOMPARE(text->string(), QStringLiteral("one two"));
        QCOMPARE(redoItem(window)->text(), "Redo " + title);
        undo->redo();
        // The marker is looked up again by position, as nothing here requires redo to bring back
        // the same object.
        QVERIFY(markerAt(text, 3));
        QCOMPARE(markerAt(text, 3)->attachmentType(), type);

        // Selects characters 1 to 4, the marker among them.
        placeCaret(window, 5, 1);
        QCOMPARE(menuItem(window, title)->isEnabled(), allowedWithSelection);
        QTest::keyClick(window->editorView(), Qt::Key(key), Qt::ControlModifier);
        // Seven letters and one marker make 8 characters, so 9 means that a second marker went in.
        // For a voice it also shows that the selected text was kept: replacing the four characters
        // would leave 5.
        QCOMPARE(text->length() == 9, allowedWithSelection);
    }

    // Shift-click opens the marker's menu with its value checked; a plain click places the
    // caret. Choosing an item changes the value as one step; "Custom Pause" records the step
    // at once and asks the window for a length.
    void pauseMenu()
    {
        VocalyneWindowController* window = newWindow("ab");
        QVERIFY(window);
        placeCaret(window, 1);
        QTest::keyClick(window->editorView(), Qt::Key_1, Qt::ControlModifier);
        const auto pause = markerAt(controllerOf(window)->textStorage(), 1);
        QVERIFY(pause);

        shiftClick(window, pause);
        QMenu* menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(checkedItem(menu)->text(), QStringLiteral("1 Second"));
        // "Custom Pause" comes first and a separator second, which shifts the presets: the item at
        // index 4 stands for 3 seconds.
        QCOMPARE(menu->actions().size(), 12);
        QVERIFY(menu->actions().at(1)->isSeparator());
        // trigger runs the item's action but leaves the pop-up on screen, so the menu is closed by
        // hand.
        menu->actions().at(4)->trigger(); // "3 Seconds"
        menu->close();
        QCOMPARE(pause->pauseValue(), 3);
        QCOMPARE(undoItem(window)->text(), QStringLiteral("Undo Change Pause Value"));

        // The spy has to be connected before the menu item is triggered, or it would miss the
        // signal.
        QSignalSpy asked(window->editorView(), &EditorTextView::customPauseRequested);
        shiftClick(window, pause);
        menu = openMenu();
        QCOMPARE(checkedItem(menu)->text(), QStringLiteral("3 Seconds"));
        menu->actions().at(0)->trigger(); // "Custom Pause"
        menu->close();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(pause->pauseValue(), 3); // the sheet decides
        // Set directly on the marker, without the undoer, so no further step is added to the
        // history.
        pause->setPauseValue(0);           // as the sheet sets a custom length
        pause->setCustomPauseValue(1.25f);
        shiftClick(window, pause);
        menu = openMenu();
        // With pauseValue at 0 the check mark moves from the preset to "Custom Pause".
        QCOMPARE(checkedItem(menu)->text(), QStringLiteral("Custom Pause"));
        menu->close();

        // This step was recorded when "Custom Pause" was chosen, while the marker still had 3, so
        // undo returns to 3 although the length was set later. The next undo takes back the first
        // choice, from 3 to 1.
        window->document()->undoManager()->undo();
        QCOMPARE(pause->pauseValue(), 3);
        window->document()->undoManager()->undo();
        QCOMPARE(pause->pauseValue(), 1);

        QTest::mouseClick(window->editorView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          static_cast<InlineAttachmentCell*>(pause->attachmentCell())->cellFrame().center().toPoint());
        QVERIFY(!openMenu());
    }

    // A breath marker has two values, so its menu holds two submenus, each with its own check
    // mark. Both start at Medium.
    void breathMenu()
    {
        VocalyneWindowController* window = newWindow("ab");
        QVERIFY(window);
        placeCaret(window, 1);
        QTest::keyClick(window->editorView(), Qt::Key_2, Qt::ControlModifier);
        const auto breath = markerAt(controllerOf(window)->textStorage(), 1);
        shiftClick(window, breath);
        QMenu* menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QMenu* duration = menu->actions().at(0)->menu();
        QMenu* volume = menu->actions().at(1)->menu();
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Duration"));
        QCOMPARE(checkedItem(duration)->text(), QStringLiteral("Medium"));
        QCOMPARE(checkedItem(volume)->text(), QStringLiteral("Medium"));
        // Here the index is the value itself: the item at 4 sets a volume of 4, without the shift
        // of the pause menu.
        volume->actions().at(4)->trigger();
        menu->close();
        QCOMPARE(breath->breathVolume(), 4);
        QCOMPARE(undoItem(window)->text(), QStringLiteral("Undo Change Breath Volume Value"));
    }

    // The numbers are passed to editorTextSizeAction as they are; two sizes show that the badge
    // grows with the text and has no fixed width.
    void voiceBadgeWidth_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("medium") << 2;
        QTest::newRow("large") << 3;
    }

    // The badge is the icon at the line's height, the name at the size minus 3, and 5 on each
    // side of the name.
    void voiceBadgeWidth()
    {
        QFETCH(int, tag);
        VocalyneWindowController* window = newWindow("ab");
        QVERIFY(window);
        // The size is chosen before the marker is added, so the badge is measured with the new
        // line height from the start.
        window->editorTextSizeAction(tag);
        placeCaret(window, 1);
        QTest::keyClick(window->editorView(), Qt::Key_3, Qt::ControlModifier);
        const auto voice = markerAt(controllerOf(window)->textStorage(), 1);
        const VoiceTableItem* item = VoiceTable::shared().lookupVoice(voice->voiceId());
        QVERIFY(item);
        const qreal height = voice->bounds().height();
        QCOMPARE(height, window->currentLineHeight());
        // Only the proportions of this size are used; the 512 is a generous upper bound for the
        // icon.
        const QSizeF icon = namedImage("VoiceIcon").actualSize(QSize(512, 512));
        const qreal expected = height * icon.width() / icon.height() + 5
                               + item->calculateNameWidth(window->getEditorSizeType() - 3) + 5;
        // The widths are sums of floating-point values, so they may differ by a tiny amount; the
        // message prints both if they differ by more.
        QVERIFY2(qAbs(voice->bounds().width() - expected) < 0.01,
                 qPrintable(QString("%1 vs %2").arg(voice->bounds().width()).arg(expected)));
        shiftClick(window, voice);
        QMenu* menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Set Voice Parameters"));
        // The only item is a command, not a value, so there is nothing to check.
        QVERIFY(!checkedItem(menu));
    }

    // --- the pasteboard ---

    // Cutting a selection with a pause puts plain text and the editor's own type on the
    // pasteboard; pasting it back brings the marker with its value as one step, which undo
    // takes back whole.
    void cutAndPasteKeepMarkers()
    {
        VocalyneWindowController* window = newWindow("one two");
        QVERIFY(window);
        TextStorage* text = controllerOf(window)->textStorage();
        placeCaret(window, 3);
        QTest::keyClick(window->editorView(), Qt::Key_1, Qt::ControlModifier);
        // A value other than the default 1, so the paste below cannot pass by simply creating a
        // new pause.
        markerAt(text, 3)->setPauseValue(7);
        // With the marker at 3 the text has 8 characters, and the style covers the last four, the
        // space and "two".
        const auto style = applyNewStyle(window, {4, 4});
        // Selects from index 2 to the end: the "e", the marker and the styled text. Cutting these
        // six characters leaves "on".
        placeCaret(window, 8, 2);
        QTest::keyClick(window->editorView(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(text->string(), QStringLiteral("on"));
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        QVERIFY(copied->hasText());
        QVERIFY(copied->hasFormat(EditorTextView::pasteboardType));
        // All of the styled text was cut, so its item must go too and not stay behind with an
        // empty range.
        QCOMPARE(controllerOf(window)->data()->activeStyleItems().size(), 0);

        // Taken after the cut, so undoing the paste has to lead back to "on" and not to the full
        // text.
        const QByteArray before = controllerOf(window)->data()->getData();
        QTest::keyClick(window->editorView(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text->length(), 8);
        // Both the marker's own value and, at index 5, the style of the text have come through the
        // pasteboard.
        QCOMPARE(markerAt(text, 3)->pauseValue(), 7);
        QCOMPARE(text->audioStyleAt(5), style->ID());
        QCOMPARE(window->editorView()->textCursor().position(), 8);
        QCOMPARE(undoItem(window)->text(), QStringLiteral("Undo Vocalyne Paste"));
        const QByteArray after = controllerOf(window)->data()->getData();
        window->document()->undoManager()->undo();
        // Comparing the bytes covers text, markers and style items at once, so a leftover of any
        // saved part would be noticed.
        QCOMPARE(controllerOf(window)->data()->getData(), before);
        window->document()->undoManager()->redo();
        QCOMPARE(controllerOf(window)->data()->getData(), after);
    }

    // Text from another program comes in plain: no fonts or colours, one run, and the text
    // edit's own undo step.
    void plainPasteFromElsewhere()
    {
        VocalyneWindowController* window = newWindow("ab");
        QVERIFY(window);
        // The clipboard takes ownership of the data object, so it is not deleted here.
        auto* data = new QMimeData;
        data->setText("red text");
        // The HTML offers a colour, a font and a size, so a paste that took the rich text instead
        // of the plain would be seen in the checks below.
        data->setHtml("<span style='color:red;font-family:Courier;font-size:40pt'>red text</span>");
        QApplication::clipboard()->setMimeData(data);
        placeCaret(window, 1);
        QTest::keyClick(window->editorView(), Qt::Key_V, Qt::ControlModifier);
        TextStorage* text = controllerOf(window)->textStorage();
        QCOMPARE(text->string(), QStringLiteral("ared textb"));
        const std::vector<TextRun> runs = text->runs();
        // The letters around the insertion and the pasted words share one format, hence a single
        // run.
        QCOMPARE(runs.size(), size_t(1));
        QVERIFY(!text->document()->toHtml().contains("Courier"));
        QCOMPARE(undoItem(window)->text(), QStringLiteral("Undo"));
    }

    void damagedPasteChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each piece is a line with a kind letter, a colon and its content in base64. In the first
        // three rows the damage comes after a t line, so a paste that inserted piece by piece
        // would leave the first one behind.
        QTest::newRow("bad base64") << QByteArray("t:aGVsbG8=\ni:@@@@\n");
        QTest::newRow("unknown kind") << QByteArray("t:aGVsbG8=\nz:aGVsbG8=\n");
        QTest::newRow("marker not an archive") << QByteArray("t:aGVsbG8=\ni:aGVsbG8=\n");
        QTest::newRow("no separator") << QByteArray("a:aGVsbG8=\nhello\n");
    }

    // Another program may claim the editor's type with damaged data: nothing is pasted, no
    // step is left.
    void damagedPasteChangesNothing()
    {
        QFETCH(QByteArray, bytes);
        VocalyneWindowController* window = newWindow("ab");
        QVERIFY(window);
        // The window's text may already have left a step, so the state is compared with what it
        // was before, not with an empty history.
        const int stepsBefore = window->document()->undoManager()->canUndo();
        const QString undoTitle = undoItem(window)->text();
        auto* data = new QMimeData;
        // Plain text is offered next to the damaged data, so falling back to it would also be
        // caught: the text has to stay "ab".
        data->setText("hello");
        data->setData(EditorTextView::pasteboardType, bytes);
        QApplication::clipboard()->setMimeData(data);
        QTest::keyClick(window->editorView(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(controllerOf(window)->textStorage()->string(), QStringLiteral("ab"));
        QCOMPARE(int(window->document()->undoManager()->canUndo()), stepsBefore);
        QCOMPARE(undoItem(window)->text(), undoTitle);
    }

    // --- one history ---

    void everyStepUndoesAndRedoes_data()
    {
        // The name column is both the row's title in the report and the step name the Edit menu
        // must show. Each operation is stored here and run later, on the window the test opens.
        QTest::addColumn<QString>("name");
        QTest::addColumn<Operation>("operation");
        // These helpers are captured by value in the rows that use them, as the local variables
        // are gone by the time an operation runs.
        auto undoer = [](VocalyneWindowController* w) { return controllerOf(w)->undoer(); };
        auto firstStyle = [](VocalyneWindowController* w) { return controllerOf(w)->data()->userStyles().front(); };

        QTest::newRow("Add Pause") << "Add Pause" << Operation([](auto* w) { placeCaret(w, 2); w->editorView()->addPauseAction(); });
        QTest::newRow("Add Breath") << "Add Breath" << Operation([](auto* w) { placeCaret(w, 2); w->editorView()->addBreathAction(); });
        QTest::newRow("Add Voice") << "Add Voice" << Operation([](auto* w) { placeCaret(w, 2); w->editorView()->addVoiceAction(); });
        QTest::newRow("Change Pause Value") << "Change Pause Value" << Operation([=](auto* w) {
            // The test places a pause at index 9, a breath at 10 and a voice marker at 11, which
            // the rows below rely on.
            const auto pause = markerAt(controllerOf(w)->textStorage(), 9);
            // The present custom length is passed along, so only the preset changes.
            undoer(w)->setPauseValue(pause, 5, pause->customPauseValue());
        });
        QTest::newRow("Change Breath Duration Value") << "Change Breath Duration Value" << Operation([=](auto* w) {
            const auto breath = markerAt(controllerOf(w)->textStorage(), 10);
            undoer(w)->setBreathDuration(breath, 4);
        });
        QTest::newRow("Change Breath Volume Value") << "Change Breath Volume Value" << Operation([=](auto* w) {
            const auto breath = markerAt(controllerOf(w)->textStorage(), 10);
            undoer(w)->setBreathVolume(breath, 0);
        });
        QTest::newRow("Voice Parameters") << "Voice Parameters" << Operation([=](auto* w) {
            const auto voice = markerAt(controllerOf(w)->textStorage(), 11);
            undoer(w)->setVoiceParameters(voice, 9, controllerOf(w)->data()->userStyles().front()->ID());
            // The badge shows the voice's name and its width depends on it, so the editor is
            // updated once the voice has changed.
            w->updateEditor();
        });
        QTest::newRow("Vocalyne Paste") << "Vocalyne Paste" << Operation([](auto* w) {
            // Copies four characters, one letter and all three markers, and pastes them near the
            // start, so the step has to restore every kind of marker.
            placeCaret(w, 12, 8);
            w->editorView()->copy();
            placeCaret(w, 1);
            w->editorView()->paste();
        });
        QTest::newRow("Delete Text") << "Delete Text" << Operation([](auto* w) {
            // The deletion runs from index 1 to 5 and takes the first letter of the style at 5 and
            // 6, so undo must restore the style's range as well as the text.
            placeCaret(w, 6, 1);
            w->editorView()->deleteAction();
        });
        // Numbers 1 and 2 are in use by the styles the test sets up, so this one gets 3.
        QTest::newRow("Apply Style") << "Apply Style" << Operation([](auto* w) { applyNewStyle(w, {0, 3}, 3); });
        QTest::newRow("Style Normalization") << "Style Normalization" << Operation([](auto* w) {
            controllerOf(w)->recordSnapshotStep("Style Normalization", [w] {
                // Something must be there to normalise: the style starts at index 5, in the middle
                // of "two". The editor is only updated when a boundary has moved.
                if (StyleRanges::normalizeAllActiveStyleBoundaries(*controllerOf(w)->data())) {
                    controllerOf(w)->applyAllActiveStyles();
                    w->updateEditor();
                }
            });
        });
        QTest::newRow("Relocate Active Style") << "Relocate Active Style" << Operation([](auto* w) {
            placeCaret(w, 3, 0);
            // A QVERIFY in here returns from the operation alone. The failure is still recorded,
            // but the test function goes on.
            QVERIFY(controllerOf(w)->data()->findActiveStyleItemWithLocation(5)->relocateStyleToSelection(false));
        });
        QTest::newRow("Delete Active Style") << "Delete Active Style" << Operation([=](auto* w) {
            const auto item = controllerOf(w)->data()->findActiveStyleItemWithLocation(5);
            // The deletion and the update are passed as one function and so count as one step.
            undoer(w)->deleteActiveStyle([&] {
                controllerOf(w)->deleteActiveStyleItem(item.get());
                w->updateEditor();
            });
        });
        QTest::newRow("Document Voice") << "Document Voice" << Operation([=](auto* w) {
            undoer(w)->setDocumentVoice(12);
        });
        QTest::newRow("Volume") << "Volume" << Operation([=](auto* w) {
            VocalyneData* data = controllerOf(w)->data();
            // The style is made the current one before changeCurrentStyle is called. The change
            // itself is the function passed in, which fetches the style again when it runs.
            data->setCurrentStyleToUserStyle(firstStyle(w));
            undoer(w)->changeCurrentStyle("Volume", [=] { firstStyle(w)->setVolume(4); });
        });
        QTest::newRow("Style Color") << "Style Color" << Operation([=](auto* w) {
            undoer(w)->setStyleColor(*firstStyle(w), Qt::darkBlue);
        });
        QTest::newRow("Style Name") << "Style Name" << Operation([=](auto* w) {
            undoer(w)->setStyleName(*firstStyle(w), "Narrator");
        });
        QTest::newRow("Add Style") << "Add Style" << Operation([=](auto* w) {
            // Works on a copy of the list and hands it over whole; the document's own list is left
            // for the undoer to replace.
            StyleList styles = controllerOf(w)->data()->userStyles();
            styles.push_back(std::make_shared<StyleItem>(false, 7));
            undoer(w)->setUserStyles("Add Style", styles);
        });
        QTest::newRow("Delete Styles") << "Delete Styles" << Operation([=](auto* w) {
            VocalyneData* data = controllerOf(w)->data();
            // Removing the active items and emptying the list of styles are separate changes.
            // Grouped like this they are undone together, under the name given to setUserStyles.
            undoer(w)->inOneStep([&] {
                for (const auto& item : data->activeStyleItems().items())
                    controllerOf(w)->deleteActiveStyleItem(item.get());
                undoer(w)->setUserStyles("Delete Styles", {});
                w->updateEditor();
            });
        });
        QTest::newRow("Reorder Styles") << "Reorder Styles" << Operation([=](auto* w) {
            StyleList styles = controllerOf(w)->data()->userStyles();
            // Needs two styles, as a list of one is the same when reversed and the test demands a
            // difference.
            std::reverse(styles.begin(), styles.end());
            undoer(w)->setUserStyles("Reorder Styles", styles);
        });
    }

    // Each operation leaves one step under its name; undo brings back the document bytes from
    // before it, redo those from after it, and the Edit menu names the step both ways.
    void everyStepUndoesAndRedoes()
    {
        QFETCH(QString, name);
        QFETCH(Operation, operation);
        VocalyneWindowController* window = newWindow("one two three");
        QVERIFY(window);
        VocalyneController* controller = controllerOf(window);
        // Covers the last two letters of "two", deliberately out of line with the word, which
        // gives the normalisation row something to do.
        applyNewStyle(window, {5, 2});
        // Added without a step; the row that reorders styles needs this second one.
        controller->data()->userStyles().push_back(std::make_shared<StyleItem>(false, 2));
        // Each added marker moves the caret on by one, so the three land at 9, 10 and 11.
        placeCaret(window, 9);
        window->editorView()->addPauseAction();
        window->editorView()->addBreathAction();
        window->editorView()->addVoiceAction();
        UndoManager* undo = window->document()->undoManager();
        // Taken once the whole set-up is done, so only the operation lies between the two
        // snapshots.
        const QByteArray before = controller->data()->getData();

        operation(window);
        const QByteArray after = controller->data()->getData();
        // Guards against an operation that does nothing, for which the comparisons after undo and
        // redo would hold without proving anything.
        QVERIFY(after != before);
        QCOMPARE(undoItem(window)->text(), "Undo " + name);

        undo->undo();
        // Equal bytes also require that the document is written in the same way each time,
        // whatever route led to its state.
        QCOMPARE(controller->data()->getData(), before);
        QCOMPARE(redoItem(window)->text(), "Redo " + name);
        undo->redo();
        QCOMPARE(controller->data()->getData(), after);
        // After redo the step is back on the undo side of the menu under the same name.
        QCOMPARE(undoItem(window)->text(), "Undo " + name);
    }

    // Undoing every step of an edited document leaves it unedited; another open document's
    // history and text are left alone.
    void undoingEverythingAndOtherDocuments()
    {
        VocalyneWindowController* first = newWindow("first");
        VocalyneWindowController* second = newWindow("second");
        QVERIFY(first && second);
        // Ctrl+Z has to reach this window and not the one opened last, so it is made active before
        // any key is sent.
        QApplication::setActiveWindow(first);
        QVERIFY(QTest::qWaitForWindowActive(first));
        first->editorView()->setFocus();
        placeCaret(first, 2);
        QTest::keyClick(first->editorView(), Qt::Key_1, Qt::ControlModifier);
        applyNewStyle(first, {0, 2});
        QVERIFY(first->document()->isDocumentEdited());
        const QString secondText = controllerOf(second)->textStorage()->string();
        // Undoes with the real shortcut until nothing is left, whatever the number of steps.
        while (first->document()->undoManager()->canUndo())
            QTest::keyClick(first->editorView(), Qt::Key_Z, Qt::ControlModifier);
        // Empty, not "first": the text the window was opened with is a step in the history too.
        QCOMPARE(controllerOf(first)->textStorage()->string(), QString());
        QVERIFY(!first->document()->isDocumentEdited());
        QCOMPARE(controllerOf(second)->textStorage()->string(), secondText);
        // The second document still has its own step and its edited mark, so the keys acted on one
        // history only.
        QVERIFY(second->document()->undoManager()->canUndo());
        QVERIFY(second->document()->isDocumentEdited());
    }
};

// Runs the private slots as tests, each data row as a run of its own with cleanup after it.
QTEST_MAIN(TestScriptEditor)
#include "test_ScriptEditor.moc"
