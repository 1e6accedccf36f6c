// The attributes panel of a document window: its pop-ups and fields, their formatting, which
// controls the current style enables, and the undo step each change leaves.
#include "app/model/StyleItem.h"
#include "app/speech/VoiceTable.h"
#include "app/ui/AttributesViewController.h"
#include "app/ui/StyleTableView.h"
#include "app/ui/StylesViewController.h"
#include "tests/ui/WindowFixture.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItemModel>
#include <functional>

// What the user picks in the styles panel.
using StylePick = std::function<void(StylesViewController*)>;

// Drives the attributes panel of real document windows with clicks and keys, then compares what
// the controls show, what the style or document stores, and which undo step is on top. The fixture
// is started once for the run; each test makes its own window, and cleanup closes it again. Since
// the panel acts on the current style, a test first makes a style current through the styles
// panel, or stays with the new document as it is to reach the voice pop-up. Data-driven tests
// build a widget's object name from the row, so those names are part of what is tested.
class TestAttributesPanel : public QObject {
    Q_OBJECT

    WindowFixture m_fixture;

    static AttributesViewController* panel(VocalyneWindowController* window)
    {
        return window->attributesViewController();
    }

    // A window whose first user style is selected.
    VocalyneWindowController* windowWithUserStyle()
    {
        VocalyneWindowController* window = m_fixture.newWindow("Hello there");
        // The tests that use this helper count on the click making the new style current, and read
        // it back through currentStyleData(). A null window is passed on for the caller to check.
        if (window)
            QTest::mouseClick(window->stylesViewController()->addStyleItemButton(), Qt::LeftButton);
        return window;
    }

    // A window with two user styles, the first of them extra loud.
    VocalyneWindowController* windowWithTwoUserStyles()
    {
        VocalyneWindowController* window = m_fixture.newWindow("Hello");
        if (!window)
            return nullptr;
        StylesViewController* styles = window->stylesViewController();
        QTest::mouseClick(styles->addStyleItemButton(), Qt::LeftButton);
        QTest::mouseClick(styles->addStyleItemButton(), Qt::LeftButton);
        // The volume is written straight to the style, not through the pop-up. Callers pick a
        // style afterwards and only then read the panel. The second style keeps its initial
        // volume, so the two can be told apart.
        WindowFixture::data(window)->userStyles()[0]->setVolume(5);
        return window;
    }

    // Clicks the name of a row of the user style table.
    static void clickUserStyle(StylesViewController* styles, int row, Qt::KeyboardModifiers modifiers = {})
    {
        StyleTableView* table = styles->userStyleTable();
        // visualRect() answers in the viewport's coordinates, so the click has to go to the
        // viewport and not to the table itself. Column 2 holds the name.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                          table->visualRect(table->model()->index(row, 2)).center());
    }

    // The voice pop-up has a flag of its own because a user style switches it off while the other
    // controls stay on. The five others are a sample of the panel's controls. A failed comparison
    // returns from this helper only; the test is marked as failed but the caller runs on.
    static void verifyEnabled(AttributesViewController* attributes, bool voiceEnabled, bool othersEnabled)
    {
        QCOMPARE(attributes->voicePopup()->isEnabled(), voiceEnabled);
        for (QWidget* control : QList<QWidget*>{attributes->volumePopup(), attributes->languagePopup(),
                                                attributes->whisperPopup(), attributes->durationField(),
                                                attributes->timbreField()})
            QCOMPARE(control->isEnabled(), othersEnabled);
    }

private slots:
    void initTestCase() { m_fixture.start(); }
    // Runs after each test and after each data row, also when one failed. It waits until the
    // delegate lists no window, so the next test starts from an empty list.
    void cleanup() { m_fixture.closeAll(); }

    // Each coded pop-up: "Inherited" (0), a separator, then its items with their codes.
    void popupsStartWithInherited()
    {
        VocalyneWindowController* window = m_fixture.newWindow();
        QVERIFY(window);
        AttributesViewController* attributes = panel(window);
        // The voice pop-up is left out here because its first item is a language heading and not
        // "Inherited"; it is checked at the end.
        const QList<QComboBox*> popups = {attributes->languagePopup(), attributes->volumePopup(),
                                          attributes->ratePopup(), attributes->compressionPopup(),
                                          attributes->emphasisPopup(), attributes->pitchPopup(),
                                          attributes->speakSoftlyPopup(), attributes->whisperPopup(),
                                          attributes->voiceStylePopup()};
        for (QComboBox* popup : popups) {
            QCOMPARE(popup->itemText(0), QStringLiteral("Inherited"));
            QCOMPARE(popup->itemData(0).toInt(), 0);
            // An invalid variant would also convert to 0, the code of "Inherited", so the test
            // asks for validity and not for a number.
            QVERIFY(!popup->itemData(1).isValid() && popup->itemText(1).isEmpty()); // separator
        }
        // The separator takes position 1, so an item's position is its code plus one: "Loud" has
        // code 4 and stands at 5.
        QCOMPARE(attributes->volumePopup()->itemText(5), QStringLiteral("Loud"));
        QCOMPARE(attributes->volumePopup()->itemData(5).toInt(), 4);
        QCOMPARE(attributes->ratePopup()->itemText(2), QStringLiteral("Extra Slow"));
        QCOMPARE(attributes->emphasisPopup()->itemText(4), QStringLiteral("Reduced"));
        QCOMPARE(attributes->voiceStylePopup()->itemText(2), QStringLiteral("Newscaster"));
        const QList<LanguageTableItem>& languages = VoiceTable::shared().languageList();
        // The 2 counts "Inherited" and the separator, which puts the first language at position 2.
        // Its code is compared with the table's entry, as language codes need not follow the
        // positions.
        QCOMPARE(attributes->languagePopup()->count(), 2 + languages.size());
        QCOMPARE(attributes->languagePopup()->itemData(2).toInt(), languages.first().languageCode());

        // The voice pop-up: voices under disabled language headings, the document's voice chosen.
        auto* voices = qobject_cast<QStandardItemModel*>(attributes->voicePopup()->model());
        // The item flags are reached through the standard item model; with another kind of model
        // the cast gives null and the test stops here.
        QVERIFY(voices);
        QVERIFY(!voices->item(0)->isEnabled());
        QCOMPARE(attributes->voicePopup()->currentData().toInt(), WindowFixture::data(window)->voice());
    }

    // The voice belongs to the document style alone; the panel shows the current style.
    void enablingFollowsCurrentStyle_data()
    {
        // The row carries a function, so each row brings its own way of making a style current and
        // the test body stays the same.
        QTest::addColumn<StylePick>("pick");
        QTest::addColumn<bool>("voiceEnabled");
        QTest::addColumn<bool>("othersEnabled");
        QTest::addColumn<QString>("volume");
        QTest::newRow("document style")
            << StylePick([](StylesViewController* styles) {
                   QTest::mouseClick(styles->documentStyleButton(), Qt::LeftButton);
               })
            << true << true << "Inherited";
        // Only the first user style was given volume 5. "Extra Loud" therefore shows that the
        // panel followed the click to row 0; the document style and the second user style would
        // show "Inherited".
        QTest::newRow("one user style") << StylePick([](StylesViewController* styles) { clickUserStyle(styles, 0); })
                                        << false << true << "Extra Loud";
    }

    void enablingFollowsCurrentStyle()
    {
        QFETCH(StylePick, pick);
        QFETCH(bool, voiceEnabled);
        QFETCH(bool, othersEnabled);
        QFETCH(QString, volume);
        VocalyneWindowController* window = windowWithTwoUserStyles();
        QVERIFY(window);
        // The pick has to come before the panel is read, because it decides which style the
        // controls show and which of them are enabled.
        pick(window->stylesViewController());
        AttributesViewController* attributes = panel(window);
        verifyEnabled(attributes, voiceEnabled, othersEnabled);
        QCOMPARE(attributes->volumePopup()->currentText(), volume);
    }

    // With two rows selected nothing is current: every control is off and shows defaults.
    void twoUserStylesLeaveNoneCurrent()
    {
        VocalyneWindowController* window = windowWithTwoUserStyles();
        QVERIFY(window);
        clickUserStyle(window->stylesViewController(), 0);
        // The Control key adds row 1 to the selection; a plain click would move the selection
        // there and leave one style current.
        clickUserStyle(window->stylesViewController(), 1, Qt::ControlModifier);
        AttributesViewController* attributes = panel(window);
        verifyEnabled(attributes, false, false);
        QVERIFY(!WindowFixture::data(window)->currentStyleData());
        // Row 0 alone would show "Extra Loud", so "Inherited" proves that the panel dropped the
        // earlier value when the second row joined the selection.
        QCOMPARE(attributes->volumePopup()->currentText(), QStringLiteral("Inherited"));
        QCOMPARE(attributes->durationField()->text(), QStringLiteral("0.00s"));
        QCOMPARE(attributes->timbreField()->text(), QStringLiteral("0%"));
    }

    // "shown" is the field's text after Return, "stored" the style's own value as text, and
    // "recorded" tells whether a step called "stepName" must be on top of the undo stack.
    void fieldsAreFormatted_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("stepName");
        QTest::addColumn<bool>("recorded");
        // Letters and a negative number both end as 0.00s, which the field showed before, so no
        // step is expected.
        QTest::newRow("duration letters") << "duration" << "abc" << "0.00s" << "" << "Duration" << false;
        QTest::newRow("duration negative") << "duration" << "-3" << "0.00s" << "" << "Duration" << false;
        // Durations are rounded to two decimals: 1.239 becomes 1.24s. The unit may be typed or
        // left out, and it is part of the stored text.
        QTest::newRow("duration rounded") << "duration" << "1.239" << "1.24s" << "1.24s" << "Duration" << true;
        QTest::newRow("duration with unit") << "duration" << "2.5s" << "2.50s" << "2.50s" << "Duration" << true;
        // Timbre is held between -50 and 100, so 150 ends as 100 and -80 as -50. The percent sign
        // is shown but not stored, and letters count as 0.
        QTest::newRow("timbre above") << "timbre" << "150" << "100%" << "100" << "Timbre" << true;
        QTest::newRow("timbre below") << "timbre" << "-80" << "-50%" << "-50" << "Timbre" << true;
        QTest::newRow("timbre letters") << "timbre" << "big" << "0%" << "0" << "Timbre" << false;
        QTest::newRow("timbre in range") << "timbre" << "20%" << "20%" << "20" << "Timbre" << true;
    }

    // The text shown is what is stored; a value that shows as before records no step.
    void fieldsAreFormatted()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QFETCH(QString, stepName);
        QFETCH(bool, recorded);
        VocalyneWindowController* window = windowWithUserStyle();
        QVERIFY(window);
        const std::shared_ptr<StyleItem> style = WindowFixture::data(window)->currentStyleData();
        // Makes sure that the helper's click really left a user style current, so that the edit
        // does not go to the document style.
        QVERIFY(style && !style->isDocumentStyle());
        UndoManager* undo = WindowFixture::undoManager(window);
        // Adding the style may have left a step of its own, so an edit without effect is
        // recognised by this name staying on top, not by an empty stack.
        const QString before = undo->undoActionName();
        // The row's "duration" leads to the widget named "durationField". A renamed widget stops
        // the test at the next line.
        auto* edit = panel(window)->findChild<QLineEdit*>(field + "Field");
        QVERIFY(edit);
        WindowFixture::typeAndReturn(edit, typed);
        QCOMPARE(edit->text(), shown);
        // Read after the edit, from the style held since before it. Timbre is a number and is
        // turned into text so that both fields can share one column.
        const QMap<QString, QString> values{{"duration", style->duration()},
                                            {"timbre", QString::number(style->timbre())}};
        QCOMPARE(values.value(field), stored);
        QCOMPARE(undo->undoActionName(), recorded ? stepName : before);
    }

    // "Loud" stores code 4 as a step named Volume; undo selects the style again with its old
    // value, redo brings the new one.
    void choosingLoudStoresCode4()
    {
        VocalyneWindowController* window = windowWithUserStyle();
        QVERIFY(window);
        const std::shared_ptr<StyleItem> style = WindowFixture::data(window)->currentStyleData();
        QVERIFY(style);
        QVERIFY(WindowFixture::choose(panel(window)->volumePopup(), "Loud"));
        QCOMPARE(style->volume(), 4);
        UndoManager* undo = WindowFixture::undoManager(window);
        QCOMPARE(undo->undoActionName(), QStringLiteral("Volume"));
        QVERIFY(window->document()->isDocumentEdited());

        // Moves the selection away from the user style first; otherwise the check after undo could
        // not tell whether undo had selected that style again.
        QTest::mouseClick(window->stylesViewController()->documentStyleButton(), Qt::LeftButton);
        undo->undo();
        QCOMPARE(style->volume(), 0);
        // Compares pointers: undo has to work on the same style object, not on an equal copy.
        QCOMPARE(WindowFixture::data(window)->currentStyleData(), style);
        QCOMPARE(panel(window)->volumePopup()->currentText(), QStringLiteral("Inherited"));
        undo->redo();
        QCOMPARE(style->volume(), 4);
        QCOMPARE(panel(window)->volumePopup()->currentText(), QStringLiteral("Loud"));
    }

    // The object name is the first column plus "Popup", and "code" is the number the style must
    // hold after the choice.
    void choosingEachAttribute_data()
    {
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("stepName");
        QTest::addColumn<int>("code");
        QTest::newRow("rate") << "rate" << "Fast" << "Rate" << 4;
        QTest::newRow("pitch") << "pitch" << "Extra Low" << "Pitch" << 1;
        QTest::newRow("emphasis") << "emphasis" << "Moderate" << "Emphasis" << 2;
        // The codes are not true and false: 0 means "Inherited", so "On" is 1 in the rows below
        // and "Off" is 2 here.
        QTest::newRow("compression") << "compression" << "Off" << "Compression" << 2;
        QTest::newRow("speak softly") << "speakSoftly" << "On" << "Speak Softly" << 1;
        QTest::newRow("whisper") << "whisper" << "On" << "Whisper" << 1;
        QTest::newRow("voice style") << "voiceStyle" << "Newscaster" << "Voice Style" << 1;
    }

    void choosingEachAttribute()
    {
        QFETCH(QString, popup);
        QFETCH(QString, title);
        QFETCH(QString, stepName);
        QFETCH(int, code);
        VocalyneWindowController* window = windowWithUserStyle();
        QVERIFY(window);
        auto* control = panel(window)->findChild<QComboBox*>(popup + "Popup");
        QVERIFY(control);
        QVERIFY(WindowFixture::choose(control, title));
        const std::shared_ptr<StyleItem> style = WindowFixture::data(window)->currentStyleData();
        const QMap<QString, int> stored{{"rate", style->rate()},
                                        {"pitch", style->pitch()},
                                        {"emphasis", style->emphasis()},
                                        {"compression", style->compression()},
                                        {"speakSoftly", style->speakSoftly()},
                                        {"whisper", style->whisper()},
                                        {"voiceStyle", style->voiceStyle()}};
        QCOMPARE(stored.value(popup), code);
        QCOMPARE(WindowFixture::undoManager(window)->undoActionName(), stepName);
        // Choosing the value again is no change.
        WindowFixture::undoManager(window)->undo();
        // Undo has put the attribute back to "Inherited". Were the same choice recorded again, its
        // step name would be back on top, which the next line rules out.
        QVERIFY(WindowFixture::choose(control, "Inherited"));
        QVERIFY(WindowFixture::undoManager(window)->undoActionName() != stepName);
    }

    // The document voice: one "Document Voice" step; the voice already in use records none.
    void documentVoice()
    {
        // No user style is added, because the voice pop-up is enabled for the document style only
        // and choose() gives up on a disabled pop-up.
        VocalyneWindowController* window = m_fixture.newWindow("Hello");
        QVERIFY(window);
        VocalyneData* data = WindowFixture::data(window);
        QComboBox* voices = panel(window)->voicePopup();
        const qint32 old = data->voice();
        QVERIFY(WindowFixture::choose(voices, voices->currentText()));
        QVERIFY(WindowFixture::undoManager(window)->undoActionName() != QStringLiteral("Document Voice"));
        int other = -1;
        // Takes the first entry that carries a voice other than the current one. Entries without
        // data are passed over.
        for (int i = 0; i < voices->count() && other < 0; ++i)
            if (voices->itemData(i).isValid() && voices->itemData(i).toInt() != old)
                other = i;
        QVERIFY(WindowFixture::choose(voices, voices->itemText(other)));
        QCOMPARE(data->voice(), voices->itemData(other).toInt());
        QCOMPARE(WindowFixture::undoManager(window)->undoActionName(), QStringLiteral("Document Voice"));
        WindowFixture::undoManager(window)->undo();
        QCOMPARE(data->voice(), old);
        QCOMPARE(voices->currentData().toInt(), old);
    }

    // A new voice catalogue reaches the pop-up, which keeps the document's voice chosen.
    void voicesUpdatedRebuildsVoicePopup()
    {
        VocalyneWindowController* window = m_fixture.newWindow();
        QVERIFY(window);
        QComboBox* voices = panel(window)->voicePopup();
        const int count = voices->count();
        // Emptying the pop-up first means that the entries counted below can only come from
        // reloadVoices(). An equal count shows that the list was filled once, with nothing missing
        // or doubled.
        voices->clear();
        panel(window)->reloadVoices();
        QCOMPARE(voices->count(), count);
        QCOMPARE(voices->currentData().toInt(), WindowFixture::data(window)->voice());
    }
};

// The main made here creates a QApplication, which the widgets need. The moc output is included
// after the class because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestAttributesPanel)
#include "test_AttributesPanel.moc"
