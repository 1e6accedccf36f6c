// The custom pause and voice sheets on a document window: what they show, what confirming and
// cancelling do to the marker, and the undo steps they leave.
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/speech/VoiceTable.h"
#include "app/ui/CustomPauseWindowController.h"
#include "app/ui/VoiceWindowController.h"
#include "tests/ui/WindowFixture.h"

#include <QPushButton>
#include <QStandardItemModel>

// Each test opens a document window through the shared fixture, appends a marker to its text,
// opens that marker's sheet and then works the sheet's own controls. Values are put on the marker
// before the sheet opens, and the outcome is read back from the same marker and from the
// document's undo manager. A sheet counts as closed once the window's accessor for it returns
// null, which the tests wait for. The pause tests type into a field and so need an active sheet;
// the voice tests choose from pop-ups and click buttons.
class TestMarkerSheets : public QObject {
    Q_OBJECT

    WindowFixture m_fixture;

    // The marker goes in after the last character, so with "Wait" it sits at index 4. It is put
    // straight into the text storage, without the editor's Add commands. The tests hand the
    // returned pointer to the sheet and later read the results through it.
    static std::shared_ptr<InlineAttachment> insertMarker(VocalyneWindowController* window, qint32 type)
    {
        VocalyneController* controller = window->document()->controller();
        auto marker = std::make_shared<InlineAttachment>(type, controller);
        controller->textStorage()->insertAttachment(controller->textStorage()->length(), marker);
        // The storage was changed behind the editor's back, so the editor is updated before a
        // sheet opens on the marker.
        window->updateEditor();
        return marker;
    }

    // The style joins the document's list directly, without the undoer. Tests call this before
    // opening the sheet, so that the style is there when the pop-up is filled. Each style gets
    // number 1; only the name tells two of them apart.
    static std::shared_ptr<StyleItem> addStyle(VocalyneWindowController* window, const QString& name)
    {
        auto style = std::make_shared<StyleItem>(false, 1);
        style->setStyleName(name);
        WindowFixture::data(window)->userStyles().push_back(style);
        return style;
    }

    // Returns null if the sheet was not created, not shown in time or not made active. Callers
    // check the pointer themselves, because QVERIFY returns without a value and cannot be used in
    // a function that returns one.
    static CustomPauseWindowController* openPauseSheet(VocalyneWindowController* window,
                                                       const std::shared_ptr<InlineAttachment>& marker)
    {
        window->showCustomPauseSheet(marker);
        CustomPauseWindowController* sheet = window->customPauseController();
        if (!sheet || !QTest::qWaitForWindowExposed(sheet))
            return nullptr;
        // Keyboard focus takes effect only in the active window, and the tests depend on the field
        // gaining and losing it.
        QApplication::setActiveWindow(sheet);
        return QTest::qWaitForWindowActive(sheet) ? sheet : nullptr;
    }

    // The title of a voice other than `voiceId`.
    static QString otherVoice(const QComboBox* popup, int voiceId)
    {
        // Language headings carry no item data. Without the isValid test their toInt would give 0,
        // which differs from the marker's voice, and a heading could be returned as a voice.
        for (int i = 0; i < popup->count(); ++i)
            if (popup->itemData(i).isValid() && popup->itemData(i).toInt() != voiceId)
                return popup->itemText(i);
        // With no other voice the title is empty; callers pass it to choose and verify what that
        // returns.
        return QString();
    }

    // Waiting until the sheet is exposed is enough here, as nothing is typed into it. The result
    // is null when there is no sheet or it does not show in time.
    static VoiceWindowController* openVoiceSheet(VocalyneWindowController* window,
                                                 const std::shared_ptr<InlineAttachment>& marker)
    {
        window->showVoiceSheet(marker);
        VoiceWindowController* sheet = window->voiceController();
        return sheet && QTest::qWaitForWindowExposed(sheet) ? sheet : nullptr;
    }

private slots:
    void initTestCase() { m_fixture.start(); }
    // Qt Test runs this after each test function and each data row, failed ones too, so a test may
    // end with its sheet still open.
    void cleanup() { m_fixture.closeAll(); }

    // --- the custom pause sheet ---

    void pauseSheetShowsMarkerLength_data()
    {
        QTest::addColumn<int>("pauseValue");
        // The column is a float, so the rows need the f suffix: Qt Test checks the type of each
        // value against its column, and a plain 0.0 is a double.
        QTest::addColumn<float>("customValue");
        QTest::addColumn<QString>("shown");
        // A marker keeps its length in one of two places: a non-zero pauseValue is a preset in
        // seconds, while 0 means that customValue holds the length.
        QTest::newRow("3-second pause") << 3 << 0.0f << "3.00";
        QTest::newRow("custom 1.25") << 0 << 1.25f << "1.25";
        QTest::newRow("custom beyond the range") << 0 << 25.0f << "10.00";
    }

    // Both values are set before opening, since the field is compared right after the sheet
    // appears. The text has two decimals and stops at 10.00, so a stored 25 reads "10.00".
    void pauseSheetShowsMarkerLength()
    {
        QFETCH(int, pauseValue);
        QFETCH(float, customValue);
        QFETCH(QString, shown);
        VocalyneWindowController* window = m_fixture.newWindow("Wait");
        QVERIFY(window);
        auto marker = insertMarker(window, AttachmentTypePause);
        marker->setPauseValue(pauseValue);
        marker->setCustomPauseValue(customValue);
        CustomPauseWindowController* sheet = openPauseSheet(window, marker);
        QVERIFY(sheet);
        // Window-modal blocks the parent window of the sheet, not the whole application, so other
        // documents stay usable.
        QVERIFY(sheet->isModal() && sheet->windowModality() == Qt::WindowModal);
        QCOMPARE(sheet->pauseField()->text(), shown);
    }

    // The rows pin down how text becomes a length: it is held between 0 and 10, rounded to two
    // decimals, read as 0 when it does not start with a number, and cut off after a leading
    // number.
    void pauseFieldIsClampedWhenLeft_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("above ten") << "12" << "10.00";
        QTest::newRow("negative") << "-4" << "0.00";
        QTest::newRow("letters") << "soon" << "0.00";
        // Rounded rather than cut: 2.345 becomes 2.35, not 2.34.
        QTest::newRow("three decimals") << "2.345" << "2.35";
        QTest::newRow("leading number") << "1.5 s" << "1.50";
    }

    // Leaving the field shows the value as it will be used; the marker is not touched.
    void pauseFieldIsClampedWhenLeft()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        VocalyneWindowController* window = m_fixture.newWindow("Wait");
        QVERIFY(window);
        auto marker = insertMarker(window, AttachmentTypePause);
        marker->setPauseValue(1);
        CustomPauseWindowController* sheet = openPauseSheet(window, marker);
        QVERIFY(sheet);
        sheet->pauseField()->setFocus();
        // The field already shows the marker's length, so it is selected for the typed keys to
        // replace it; otherwise they would be added to that text.
        sheet->pauseField()->selectAll();
        QTest::keyClicks(sheet->pauseField(), typed);
        // Tab moves the focus on, and it is the loss of focus that rewrites the text.
        QTest::keyClick(sheet->pauseField(), Qt::Key_Tab);
        QCOMPARE(sheet->pauseField()->text(), shown);
        // Even where the text was rewritten the marker still has its preset of 1, as only Set
        // writes to it.
        QCOMPARE(marker->pauseValue(), 1);
        QVERIFY(sheet->isVisible());
    }

    // Set makes a custom pause of the length; the step the menu recorded before opening takes
    // it back.
    void confirmingMakesCustomPause()
    {
        VocalyneWindowController* window = m_fixture.newWindow("Wait");
        QVERIFY(window);
        auto marker = insertMarker(window, AttachmentTypePause);
        marker->setPauseValue(2);
        // The values passed are the ones the marker already has, so nothing changes yet. The step
        // is there to hold the state before the sheet, which the undo below returns to.
        window->undoer()->setPauseValue(marker, 2, 0.0f); // as the marker's menu does before opening the sheet
        CustomPauseWindowController* sheet = openPauseSheet(window, marker);
        QVERIFY(sheet);
        sheet->pauseField()->setFocus();
        sheet->pauseField()->selectAll();
        QTest::keyClicks(sheet->pauseField(), "3");
        QTest::mouseClick(sheet->setButton(), Qt::LeftButton);
        // The window lets go of the sheet through the event loop, so the check is repeated until
        // it holds or times out.
        QTRY_VERIFY(!window->customPauseController());
        // Typing 3 does not select the 3-second preset: pauseValue becomes 0 and the length goes
        // into customPauseValue as 3.0.
        QCOMPARE(marker->pauseValue(), 0);
        QCOMPARE(marker->customPauseValue(), 3.0f);
        QVERIFY(window->document()->isDocumentEdited());
        QCOMPARE(WindowFixture::undoManager(window)->undoActionName(), QStringLiteral("Change Pause Value"));
        // One undo is enough to get from a custom 3.0 back to the preset of 2, so confirming must
        // not leave a second step of its own.
        WindowFixture::undoManager(window)->undo();
        QCOMPARE(marker->pauseValue(), 2);
        QCOMPARE(marker->customPauseValue(), 0.0f);
    }

    // Return goes to Set without leaving the field: a value out of range is refused and the
    // sheet stays open; Cancel then leaves the marker as it was.
    void outOfRangeSetAndCancelChangeNothing()
    {
        VocalyneWindowController* window = m_fixture.newWindow("Wait");
        QVERIFY(window);
        auto marker = insertMarker(window, AttachmentTypePause);
        marker->setPauseValue(0);
        marker->setCustomPauseValue(1.25f);
        CustomPauseWindowController* sheet = openPauseSheet(window, marker);
        QVERIFY(sheet);
        sheet->pauseField()->setFocus();
        sheet->pauseField()->selectAll();
        QTest::keyClicks(sheet->pauseField(), "12");
        // With Tab the 12 would first turn into 10.00 and Set would accept it. Return is what
        // brings an out-of-range value to Set.
        QTest::keyClick(sheet->pauseField(), Qt::Key_Return);
        QVERIFY(sheet->isVisible());
        QCOMPARE(window->customPauseController(), sheet);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->customPauseController());
        // Neither the typed 12 nor a clamped 10 may have reached the marker.
        QCOMPARE(marker->pauseValue(), 0);
        QCOMPARE(marker->customPauseValue(), 1.25f);
    }

    // --- the voice sheet ---

    // Voices under disabled language headings; "No Style", then the user styles by name.
    void voiceSheetLists()
    {
        VocalyneWindowController* window = m_fixture.newWindow("Hello");
        QVERIFY(window);
        addStyle(window, "One");
        addStyle(window, "Two");
        auto marker = insertMarker(window, AttachmentTypeVoiceChange);
        VoiceWindowController* sheet = openVoiceSheet(window, marker);
        QVERIFY(sheet);
        QCOMPARE(sheet->voicePopup()->currentData().toInt(), marker->voiceId());
        // Whether an entry is enabled is known to the pop-up's model items, not to the combo box,
        // hence the cast to the standard item model.
        auto* voices = qobject_cast<QStandardItemModel*>(sheet->voicePopup()->model());
        QVERIFY(voices);
        int headings = 0;
        // A heading is a row with text but no voice number. Rows with neither are passed over.
        for (int i = 0; i < voices->rowCount(); ++i)
            if (!voices->item(i)->data(Qt::UserRole).isValid() && !voices->item(i)->text().isEmpty()) {
                QVERIFY(!voices->item(i)->isEnabled());
                ++headings;
            }
        // Without this the loop would also pass if it found no headings at all.
        QVERIFY(headings > 1);
        const auto& styles = WindowFixture::data(window)->userStyles();
        // Index 0 is "No Style" and the user styles start at index 2, which makes two entries
        // besides the styles. The size is read from the document instead of assuming 2, so styles
        // it already holds are counted as well.
        QCOMPARE(sheet->stylePopup()->count(), 2 + int(styles.size()));
        QCOMPARE(sheet->stylePopup()->itemText(0), QStringLiteral("No Style"));
        QCOMPARE(sheet->stylePopup()->itemText(2), styles[0]->styleName());
        QCOMPARE(sheet->stylePopup()->currentIndex(), 0);
    }

    // Set stays disabled until the voice or the style differs from the marker's.
    void setEnabledOnlyOnChange()
    {
        VocalyneWindowController* window = m_fixture.newWindow("Hello");
        QVERIFY(window);
        addStyle(window, "One");
        auto marker = insertMarker(window, AttachmentTypeVoiceChange);
        VoiceWindowController* sheet = openVoiceSheet(window, marker);
        QVERIFY(sheet);
        QVERIFY(!sheet->setButton()->isEnabled());
        // The name is read from the first style in the list, so the test does not depend on "One"
        // being first.
        const QString style = WindowFixture::data(window)->userStyles()[0]->styleName();
        QVERIFY(WindowFixture::choose(sheet->stylePopup(), style));
        QVERIFY(sheet->setButton()->isEnabled());
        // Going back to the first choice disables Set again: the comparison is with the marker's
        // values, not with whether anything was touched.
        QVERIFY(WindowFixture::choose(sheet->stylePopup(), "No Style"));
        QVERIFY(!sheet->setButton()->isEnabled());
        QVERIFY(WindowFixture::choose(sheet->voicePopup(), otherVoice(sheet->voicePopup(), marker->voiceId())));
        QVERIFY(sheet->setButton()->isEnabled());
    }

    // Cancelled, the marker keeps its values but the step is still recorded.
    void cancelStillRecordsVoiceParameters()
    {
        VocalyneWindowController* window = m_fixture.newWindow("Hello");
        QVERIFY(window);
        auto marker = insertMarker(window, AttachmentTypeVoiceChange);
        const qint32 voice = marker->voiceId();
        VoiceWindowController* sheet = openVoiceSheet(window, marker);
        QVERIFY(sheet);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->voiceController());
        QCOMPARE(marker->voiceId(), voice);
        QCOMPARE(marker->voiceStyle(), QString());
        // The test records no step itself, so this one comes from opening or cancelling the sheet,
        // although voice and style are the same before and after.
        QCOMPARE(WindowFixture::undoManager(window)->undoActionName(), QStringLiteral("Voice Parameters"));
    }

    // A chosen style shows in the marker's popover as "S = <name>"; undo brings back the old
    // voice and style, redo the new ones.
    void confirmingSetsVoiceAndStyle()
    {
        VocalyneWindowController* window = m_fixture.newWindow("Hello");
        QVERIFY(window);
        const std::shared_ptr<StyleItem> style = addStyle(window, "Narrator");
        auto marker = insertMarker(window, AttachmentTypeVoiceChange);
        const qint32 oldVoice = marker->voiceId();
        VoiceWindowController* sheet = openVoiceSheet(window, marker);
        QVERIFY(sheet);
        QVERIFY(WindowFixture::choose(sheet->stylePopup(), "Narrator"));
        const QString voiceTitle = otherVoice(sheet->voicePopup(), oldVoice);
        QVERIFY(WindowFixture::choose(sheet->voicePopup(), voiceTitle));
        // The pop-up is chosen from by title, while the marker stores a number, so the number is
        // read back from the selected entry and checked to be a different one.
        const int newVoice = sheet->voicePopup()->currentData().toInt();
        QVERIFY(newVoice != oldVoice);
        QTest::mouseClick(sheet->setButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->voiceController());
        QCOMPARE(marker->voiceId(), newVoice);
        // The marker keeps the style's ID, not its name; the popover text turns it into
        // "Narrator".
        QCOMPARE(marker->voiceStyle(), style->ID());
        QVERIFY(marker->getPopoverDisplayText().contains("S = Narrator"));

        UndoManager* undo = WindowFixture::undoManager(window);
        QCOMPARE(undo->undoActionName(), QStringLiteral("Voice Parameters"));
        // Voice and style go back together, so the sheet has recorded them as a single step.
        undo->undo();
        QCOMPARE(marker->voiceId(), oldVoice);
        QCOMPARE(marker->voiceStyle(), QString());
        undo->redo();
        QCOMPARE(marker->voiceId(), newVoice);
        QCOMPARE(marker->voiceStyle(), style->ID());
    }

    // A marker naming a voice the catalogue lacks shows none selected, and a style that was
    // deleted shows "No Style".
    void unknownVoiceAndStyle()
    {
        VocalyneWindowController* window = m_fixture.newWindow("Hello");
        QVERIFY(window);
        auto marker = insertMarker(window, AttachmentTypeVoiceChange);
        marker->setVoiceId(987654);
        marker->setVoiceStyle("gone");
        VoiceWindowController* sheet = openVoiceSheet(window, marker);
        QVERIFY(sheet);
        // An index of -1 is how a combo box says that nothing is selected.
        QCOMPARE(sheet->voicePopup()->currentIndex(), -1);
        QCOMPARE(sheet->stylePopup()->currentText(), QStringLiteral("No Style"));
        // What the sheet shows differs from what the marker stores, yet this does not count as a
        // change by the user, so Set stays off.
        QVERIFY(!sheet->setButton()->isEnabled());
    }
};

// Supplies main with a QApplication and runs the private slots. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestMarkerSheets)
#include "test_MarkerSheets.moc"
