// The Pronunciation sheet on a document window, driven with real keys and clicks: its menu
// command, adding, changing, moving and deleting entries as one named undo step each, the
// problems shown inline, and a name for every control.
#include "app/ui/PronunciationSheet.h"
#include "tests/ui/WindowFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

// Each test opens the sheet from the editor by its keyboard shortcut, works the controls and then
// compares three things: the table, the lexicon in the document's data and the name of the latest
// undo step. The lexicon is the state that counts, and the table has to follow it, also when undo
// or redo changes it from outside the sheet. Tests that need entries from the start put a lexicon
// into the document before the sheet opens. Mouse clicks on its buttons are checked at once, while
// mnemonics and the closing of the sheet are waited for.
class TestPronunciationSheet : public QObject {
    Q_OBJECT

    WindowFixture m_fixture;

    // The menu command's keys, Ctrl+Shift+P, go to the editor, so a missing or changed shortcut
    // shows up as a null result in each test. Null also means that the sheet did not show or
    // become active in time.
    static PronunciationSheet* openSheet(VocalyneWindowController* window)
    {
        QTest::keyClick(window->editorView(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        PronunciationSheet* sheet = window->pronunciationSheet();
        if (!sheet || !QTest::qWaitForWindowExposed(sheet))
            return nullptr;
        // Focus checks and Alt mnemonics work only in the active window.
        QApplication::setActiveWindow(sheet);
        return QTest::qWaitForWindowActive(sheet) ? sheet : nullptr;
    }

    // Each row becomes one string with its cells joined by bars, in the order written form, says,
    // kind, problem. An entry without a problem therefore ends in a bar, as in "W3C|World Wide Web
    // Consortium|Alias|". Each cell must have an item, because the text is read without a null
    // check.
    static QStringList rows(const QTableWidget* table)
    {
        QStringList out;
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column)
                cells << table->item(row, column)->text();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // Reads the document's own entries rather than the table, so a change that only reached the
    // display would not pass.
    static QStringList graphemes(VocalyneWindowController* window)
    {
        QStringList out;
        for (const LexiconEntry& entry : WindowFixture::data(window)->lexicon().entries())
            out << entry.grapheme;
        return out;
    }

    // Key presses for the text, beyond ASCII too (as an input method delivers IPA symbols).
    static void type(QWidget* field, const QString& text)
    {
        // Goes through the text by UTF-16 unit, which suits the IPA symbols used here: each of
        // them is a single unit.
        for (const QChar c : text) {
            // ASCII characters have key codes, so they go in as ordinary key clicks.
            if (c.unicode() < 0x80) {
                QTest::keyClick(field, c.toLatin1());
                continue;
            }
            // The other characters have no key code in Qt Test. The event names an unknown key and
            // carries the character as its text, and that text is what a line edit inserts.
            QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // Types into the focused field as a user does: everything selected, then replaced.
    static void retype(QWidget* field, const QString& text)
    {
        // Clears the field first, so the result does not depend on what it held or where its
        // cursor was.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        type(field, text);
    }

private slots:
    void initTestCase() { m_fixture.start(); }
    void cleanup() { m_fixture.closeAll(); }

    // Everything with the keyboard alone: Tab through the form, Return to add or change,
    // mnemonics for the buttons, Delete in the table.
    void keyboardOnlyEditing()
    {
        VocalyneWindowController* window = m_fixture.newWindow(QStringLiteral("W3C and SSML"));
        QVERIFY(window);
        UndoManager* undo = WindowFixture::undoManager(window);
        PronunciationSheet* sheet = openSheet(window);
        QVERIFY(sheet);
        // With no entries yet the focus starts in the table, and a single Tab leads from there to
        // the form.
        QVERIFY(sheet->table()->hasFocus());
        QCOMPARE(sheet->table()->rowCount(), 0);
        // A new document speaks with Brian, in British English.
        QCOMPARE(sheet->languageLabel()->text(), QStringLiteral("Language: en-GB (the voice's)"));
        // A screen reader gets the same words as the eye, so the two must not drift apart.
        QCOMPARE(sheet->languageLabel()->accessibleName(), sheet->languageLabel()->text());

        QTest::keyClick(sheet->table(), Qt::Key_Tab);
        QVERIFY(sheet->writtenField()->hasFocus());
        QTest::keyClicks(sheet->writtenField(), QStringLiteral("W3C"));
        QTest::keyClick(sheet->writtenField(), Qt::Key_Tab);
        QVERIFY(sheet->kindPopup()->hasFocus());
        // Kind is passed over without a choice, which leaves it at Alias, as the finished row
        // shows.
        QTest::keyClick(sheet->kindPopup(), Qt::Key_Tab);
        QTest::keyClicks(sheet->saysField(), QStringLiteral("World Wide Web Consortium"));
        // The table is empty, so Return adds an entry. Further down, with an entry selected, the
        // same key changes that entry instead.
        QTest::keyClick(sheet->saysField(), Qt::Key_Return);
        QCOMPARE(rows(sheet->table()), QStringList{"W3C|World Wide Web Consortium|Alias|"});
        QCOMPARE(undo->undoActionName(), QStringLiteral("Add Pronunciation"));
        QVERIFY(window->document()->isDocumentEdited());

        // A second entry through the Add button's mnemonic, as a phoneme.
        sheet->writtenField()->setFocus();
        retype(sheet->writtenField(), QStringLiteral("SSML"));
        QVERIFY(WindowFixture::choose(sheet->kindPopup(), QStringLiteral("Phoneme")));
        sheet->saysField()->setFocus();
        retype(sheet->saysField(), QStringLiteral("ˈɛs.ɛs.ɛm.ɛl"));
        // A mnemonic presses its button as a click does, shown for a moment first.
        QTest::keyClick(sheet->saysField(), Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(graphemes(window), QStringList({"W3C", "SSML"}));
        // The new entry goes to the end and becomes the selected one, which the move below relies
        // on.
        QCOMPARE(sheet->selectedRow(), 1);

        QTest::keyClick(sheet->saysField(), Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(graphemes(window), QStringList({"SSML", "W3C"}));
        QCOMPARE(undo->undoActionName(), QStringLiteral("Move Pronunciation"));
        // The selection moves along with the entry, from row 1 to row 0, so the edit that follows
        // still applies to SSML.
        QCOMPARE(sheet->selectedRow(), 0);

        // Return in the form changes the selected entry.
        sheet->saysField()->setFocus();
        retype(sheet->saysField(), QStringLiteral("ˈɛs.ɛs.ɛm.ɛɫ"));
        QTest::keyClick(sheet->saysField(), Qt::Key_Return);
        QCOMPARE(WindowFixture::data(window)->lexicon().entries().at(0).phoneme, QStringLiteral("ˈɛs.ɛs.ɛm.ɛɫ"));
        QCOMPARE(undo->undoActionName(), QStringLiteral("Edit Pronunciation"));
        // Still two entries: Return has replaced the selected one and not added a third.
        QCOMPARE(WindowFixture::data(window)->lexicon().entries().size(), 2);

        // The focus has to be in the table, because in a text field Delete would remove characters
        // instead of the entry.
        sheet->table()->setFocus();
        QTest::keyClick(sheet->table(), Qt::Key_Delete);
        QCOMPARE(graphemes(window), QStringList{"W3C"});
        QCOMPARE(undo->undoActionName(), QStringLiteral("Delete Pronunciation"));

        // Each was one step: undone in turn, back to nothing, and the table follows.
        undo->undo();
        // There are five steps by now: add, add, move, edit, delete. This first undo brings SSML
        // back in its old place at the top.
        QCOMPARE(graphemes(window), QStringList({"SSML", "W3C"}));
        QCOMPARE(sheet->table()->rowCount(), 2);
        // The second undo takes back the edit, so the phoneme ends in plain l again while the
        // order stays as moved.
        undo->undo();
        QCOMPARE(WindowFixture::data(window)->lexicon().entries().at(0).phoneme, QStringLiteral("ˈɛs.ɛs.ɛm.ɛl"));
        // Three steps are left: the move, the second add and the first add.
        undo->undo();
        undo->undo();
        undo->undo();
        QVERIFY(WindowFixture::data(window)->lexicon().isEmpty());
        QCOMPARE(sheet->table()->rowCount(), 0);
        // Redo starts with the oldest step again, the first add, and the open table shows its row
        // without any action in the sheet.
        undo->redo();
        QCOMPARE(rows(sheet->table()), QStringList{"W3C|World Wide Web Consortium|Alias|"});

        QTest::keyClick(sheet->table(), Qt::Key_Escape);
        QTRY_VERIFY(!window->pronunciationSheet());
    }

    // Here the mouse does the work, on three entries written straight into the document's data
    // before the sheet opens.
    void clicksSelectAndMove()
    {
        VocalyneWindowController* window = m_fixture.newWindow(QStringLiteral("a b c"));
        QVERIFY(window);
        PronunciationLexicon lexicon;
        lexicon.setEntries({LexiconEntry::withAlias("a", "alpha"), LexiconEntry::withAlias("b", "bravo"),
                            LexiconEntry::withAlias("c", "charlie")});
        WindowFixture::data(window)->setLexicon(lexicon);
        PronunciationSheet* sheet = openSheet(window);
        QVERIFY(sheet);
        // With entries present the first one is selected on opening, and as it cannot move further
        // up its button is off.
        QCOMPARE(sheet->selectedRow(), 0);
        QVERIFY(!sheet->upButton()->isEnabled());

        QTableWidget* table = sheet->table();
        // visualRect answers in the coordinates of the viewport, so the click goes to the viewport
        // and not to the table, whose own area includes the headers.
        const QRect third = table->visualRect(table->model()->index(2, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(sheet->selectedRow(), 2);
        // Selecting a row fills the form from its entry; being the last one, it also turns Move
        // Down off.
        QCOMPARE(sheet->saysField()->text(), QStringLiteral("charlie"));
        QVERIFY(!sheet->downButton()->isEnabled());
        QVERIFY(!sheet->changeButton()->isEnabled()); // nothing changed yet
        // Two clicks carry "c" from row 2 to row 0: a b c, then a c b, then c a b. The second
        // click works only because the selection followed the first move.
        QTest::mouseClick(sheet->upButton(), Qt::LeftButton);
        QTest::mouseClick(sheet->upButton(), Qt::LeftButton);
        QCOMPARE(graphemes(window), QStringList({"c", "a", "b"}));
        QCOMPARE(WindowFixture::undoManager(window)->undoActionName(), QStringLiteral("Move Pronunciation"));
        // The selected entry is still "c", now in row 0, so that is the one deleted.
        QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
        QCOMPARE(graphemes(window), QStringList({"a", "b"}));
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->pronunciationSheet());
    }

    // What the service would refuse or get wrong shows beside the entry, and under the form
    // while it is typed; changing the alphabet is a step of its own and changes the verdicts.
    void problemsShownInline()
    {
        VocalyneWindowController* window = m_fixture.newWindow(QStringLiteral("church"));
        QVERIFY(window);
        PronunciationLexicon lexicon;
        // Each entry has a problem of its own kind: a phoneme written in X-SAMPA while the lexicon
        // is in IPA, a missing written form, and an alias of 101 letters, one above the limit of
        // 100.
        lexicon.setEntries({LexiconEntry::withPhoneme("church", "\"tS3:tS"), LexiconEntry::withAlias("", "nothing"),
                            LexiconEntry::withAlias("long", QString(101, QLatin1Char('o')))});
        WindowFixture::data(window)->setLexicon(lexicon);
        PronunciationSheet* sheet = openSheet(window);
        QVERIFY(sheet);
        // Fetches the item from the table at each call, so the text read after the alphabet
        // changes is the current one.
        const auto problem = [sheet](int row) { return sheet->table()->item(row, 3)->text(); };
        // On failure the message found in the cell is printed, which a plain QVERIFY would not
        // show.
        QVERIFY2(problem(0).contains(QStringLiteral("IPA alphabet has no")), qPrintable(problem(0)));
        QVERIFY(problem(1).contains(QStringLiteral("written form is empty")));
        QVERIFY(problem(2).contains(QStringLiteral("at most 100")));
        QVERIFY(!sheet->table()->item(0, 3)->icon().isNull());

        QVERIFY(WindowFixture::choose(sheet->alphabetPopup(), QStringLiteral("X-SAMPA")));
        QCOMPARE(WindowFixture::data(window)->lexicon().alphabet(), PronunciationLexicon::xSampa);
        QCOMPARE(WindowFixture::undoManager(window)->undoActionName(), QStringLiteral("Pronunciation Alphabet"));
        // The entry itself was not edited; the same phoneme text has become valid because the
        // alphabet it is judged by has changed.
        QCOMPARE(problem(0), QString());

        sheet->saysField()->setFocus();
        // Now the reverse case: the first row, a phoneme, is selected since opening, and an IPA
        // symbol is typed under X-SAMPA. The message comes before anything is added or changed.
        retype(sheet->saysField(), QStringLiteral("tʃ"));
        QVERIFY2(sheet->problemLabel()->text().contains(QStringLiteral("X-SAMPA")),
                 qPrintable(sheet->problemLabel()->text()));
        QCOMPARE(sheet->problemLabel()->accessibleName(), sheet->problemLabel()->text());
    }

    // The first column is a key into the table of widgets built by the test, the second the name a
    // screen reader should get, the third the accessible role, passed as a plain int.
    void everyControlHasAName_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::newRow("table") << "table" << "Pronunciations" << int(QAccessible::Table);
        QTest::newRow("alphabet") << "alphabet" << "Phoneme alphabet" << int(QAccessible::ComboBox);
        QTest::newRow("written form") << "written" << "Written form" << int(QAccessible::EditableText);
        QTest::newRow("kind") << "kind" << "Kind" << int(QAccessible::ComboBox);
        QTest::newRow("says") << "says" << "Says" << int(QAccessible::EditableText);
        QTest::newRow("add") << "add" << "Add" << int(QAccessible::Button);
        QTest::newRow("change") << "change" << "Change" << int(QAccessible::Button);
        QTest::newRow("delete") << "delete" << "Delete" << int(QAccessible::Button);
        QTest::newRow("up") << "up" << "Move Up" << int(QAccessible::Button);
        QTest::newRow("down") << "down" << "Move Down" << int(QAccessible::Button);
        QTest::newRow("listen") << "listen" << "Listen" << int(QAccessible::Button);
        QTest::newRow("done") << "done" << "Done" << int(QAccessible::Button);
    }
    void everyControlHasAName()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(int, role);
        VocalyneWindowController* window = m_fixture.newWindow();
        QVERIFY(window);
        PronunciationSheet* sheet = openSheet(window);
        QVERIFY(sheet);
        // Each data row opens its own sheet and picks one widget out of this map.
        const QHash<QString, QWidget*> controls{
            {"table", sheet->table()},       {"alphabet", sheet->alphabetPopup()}, {"written", sheet->writtenField()},
            {"kind", sheet->kindPopup()},    {"says", sheet->saysField()},         {"add", sheet->addButton()},
            {"change", sheet->changeButton()}, {"delete", sheet->deleteButton()},  {"up", sheet->upButton()},
            {"down", sheet->downButton()},   {"listen", sheet->listenButton()},    {"done", sheet->doneButton()}};
        // A key missing from the map gives a null widget, for which Qt returns a null interface,
        // so a mistyped row fails at the check below.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(controls.value(control));
        QVERIFY(accessible);
        QCOMPARE(int(accessible->role()), role);
        // On Linux a pop-up's own name is its current item; its label comes through its
        // "labelled by" relation.
        QString spoken = accessible->text(QAccessible::Name);
        if (accessible->role() == QAccessible::ComboBox) {
            const auto labels = accessible->relations(QAccessible::Label);
            // Exactly one label must point at the pop-up; with none, the first() below would have
            // nothing to return.
            QCOMPARE(labels.size(), 1);
            spoken = labels.first().first->text(QAccessible::Name);
            // A label such as "Kind:" is cut to "Kind", so the pop-ups compare with the same plain
            // names as the other controls.
            spoken.chop(1); // the colon
        }
        // An ampersand only marks the mnemonic letter in a title and is not part of the name.
        QCOMPARE(spoken.remove(QLatin1Char('&')), name);
    }

    // Listen is not available yet, and its tip says so.
    void listenIsOffWithAReason()
    {
        VocalyneWindowController* window = m_fixture.newWindow();
        QVERIFY(window);
        PronunciationSheet* sheet = openSheet(window);
        QVERIFY(sheet);
        // Both halves matter: a button that is off but has no tip would leave the user without an
        // explanation.
        QVERIFY(!sheet->listenButton()->isEnabled() && !sheet->listenButton()->toolTip().isEmpty());
    }
};

// Builds the test program's main around a QApplication, which the widgets need before the first
// window is made.
QTEST_MAIN(TestPronunciationSheet)
#include "test_PronunciationSheet.moc"
