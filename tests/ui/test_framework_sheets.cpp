/*
 * Checks alerts, save dialogs, menus and the console log window by acting as the user would. The
 * dialog helpers return at once with the dialog open; the test sends a click or key, and a
 * callback records the answer in a local list that is compared afterwards. Closed dialogs are
 * deleted by posted events, so these are delivered explicitly before a QPointer is expected to be
 * null. The alert test runs once per row of its data function, and a row carries the user's action
 * as a function.
 */
#include "framework/ui/Console.h"
#include "framework/ui/ConsoleWindowController.h"
#include "framework/ui/Menus.h"
#include "framework/ui/Sheets.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

// Compares the full button text and returns the first match, or null if there is none. clickOn()
// hands the result straight to the mouse click, so its title must be one the alert shows.
QPushButton* buttonTitled(QWidget* parent, const QString& title)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// Objects released with deleteLater() live until an event loop gets to them. This delivers the
// pending deletions for all objects at once, without handling other events.
void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// How the user answers an open alert.
using AlertAnswer = std::function<void(QMessageBox*)>;

// The title is captured by value because the click happens later, in the test function, long after
// the data row was built.
AlertAnswer clickOn(const QString& title)
{
    return [title](QMessageBox* alert) { QTest::mouseClick(buttonTitled(alert, title), Qt::LeftButton); };
}

// The key goes to the message box and not to a button, so the box's own default and escape buttons
// decide the answer.
AlertAnswer press(Qt::Key key)
{
    return [key](QMessageBox* alert) { QTest::keyClick(alert, key); };
}

} // namespace

class TestFrameworkSheets : public QObject {
    Q_OBJECT

private slots:
    void alertAnswers_data();
    void alertAnswers();
    void saveSheet();
    void menuItemsReachTheirHandlers();
    void consoleLogsAndCollectsLines();
};

void TestFrameworkSheets::alertAnswers_data()
{
    // The values streamed into a row must follow the order and types of these columns; the test
    // function fetches them by the same names.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("shownButtons");
    QTest::addColumn<AlertAnswer>("answer");
    QTest::addColumn<int>("expected");

    QTest::newRow("first clicked") << "Cancel" << "Delete" << QStringList{"Cancel", "Delete"} << clickOn("Cancel")
                                   << 1000;
    QTest::newRow("second clicked") << "Cancel" << "Delete" << QStringList{"Cancel", "Delete"} << clickOn("Delete")
                                    << 1001;
    // Return reaches the default button, which is the first one even when it is titled Cancel.
    QTest::newRow("Return: the first") << "Cancel" << "Delete" << QStringList{"Cancel", "Delete"}
                                       << press(Qt::Key_Return) << 1000;
    // Escape goes by title and not by position: Cancel is the second button here, so the answer is
    // 1001 and not 1000.
    QTest::newRow("Escape: the button titled Cancel") << "Normalize" << "Cancel" << QStringList{"Normalize", "Cancel"}
                                                      << press(Qt::Key_Escape) << 1001;
    // A null second title leaves the second button out, and Escape then gives the code of the one
    // that remains.
    QTest::newRow("one button: Escape takes it") << "Close" << QString() << QStringList{"Close"}
                                                 << press(Qt::Key_Escape) << 1000;
    QTest::newRow("no title: OK") << QString() << QString() << QStringList{"OK"} << clickOn("OK") << 1000;
}

// The response codes are what callers act on: 1000 for the first button, 1001 for the second.
void TestFrameworkSheets::alertAnswers()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, shownButtons);
    QFETCH(AlertAnswer, answer);
    QFETCH(int, expected);

    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<int> responses;
    QPointer<QMessageBox> alert =
        alertSheet(&window, "Delete AWS Credentials", "Are you sure?", first, second,
                   [&](int response) { responses << response; });

    QVERIFY(alert->isVisible());
    // Window modality blocks the parent window while the alert is open and leaves other windows
    // usable.
    QCOMPARE(alert->windowModality(), Qt::WindowModal);
    QCOMPARE(alert->parentWidget(), &window);
    QCOMPARE(alert->icon(), QMessageBox::Warning);
    QCOMPARE(alert->text(), QString("Delete AWS Credentials"));
    QCOMPARE(alert->informativeText(), QString("Are you sure?"));
    QStringList titles;
    for (QAbstractButton* button : alert->buttons())
        titles << button->text();
    QCOMPARE(titles, shownButtons);
    QVERIFY(responses.isEmpty()); // opened, not run: the caller went on

    answer(alert);

    // Comparing the whole list also proves that the callback ran exactly once.
    QCOMPARE(responses, QList<int>{expected});
    // The alert is hidden as soon as it is answered, but the object itself goes away with the
    // deferred deletion that follows.
    QVERIFY(!alert->isVisible());
    processDeferredDeletes();
    QVERIFY(alert.isNull());
}

void TestFrameworkSheets::saveSheet()
{
    QTemporaryDir folder;
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // One call of the callback: response 1 with the chosen path when accepted, 0 with a null path
    // when cancelled.
    struct Answer {
        int response;
        QString path;
    };
    QList<Answer> answers;
    auto record = [&](int response, const QString& path) { answers << Answer{response, path}; };

    QPointer<QFileDialog> dialog = showSaveSheet(&window, "Export", "Export the Speech", "wav", "Speech", record);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->nameFilters(), QStringList{"*.wav"});
    QCOMPARE(dialog->defaultSuffix(), QString("wav"));
    QCOMPARE(dialog->labelText(QFileDialog::Accept), QString("Export"));
    QCOMPARE(dialog->windowTitle(), QString("Export the Speech"));
    // This is the object name of the name field in Qt's own dialog. A native platform dialog would
    // offer no such child to type into.
    auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(nameField);
    QCOMPARE(nameField->text(), QString("Speech"));

    // A name typed without the file type gets it.
    dialog->setDirectory(folder.path());
    // The field still holds the suggested name "Speech", which would otherwise mix with the typed
    // keys.
    nameField->clear();
    QTest::keyClicks(nameField, "take one");
    QTest::keyClick(nameField, Qt::Key_Return);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].response, 1);
    QCOMPARE(answers[0].path, folder.filePath("take one.wav"));
    processDeferredDeletes();
    QVERIFY(dialog.isNull());

    // With a list of types, the one chosen gives a bare name its suffix; a name with one of
    // the offered suffixes keeps it, and one with another suffix gets the chosen one added.
    const QList<SaveSheetFileType> types{{"WAV", "wav"}, {"MP3", "mp3"}};
    // The suffix match ignores case: "take two.WAV" counts as wav and stays as typed, although mp3
    // is the chosen type. In "take two.v2" the part after the dot is no offered type, so .mp3 is
    // appended to the full name.
    for (const auto& [typed, expected] : {std::pair{"take two", "take two.mp3"}, {"take two.WAV", "take two.WAV"},
                                          {"take two.v2", "take two.v2.mp3"}}) {
        dialog = showSaveSheet(&window, "Export", QString(), types, QString(), record);
        QCOMPARE(dialog->nameFilters(), (QStringList{"WAV (*.wav)", "MP3 (*.mp3)"}));
        dialog->setDirectory(folder.path());
        // The list starts at the first type, WAV, so one step down chooses MP3. The default suffix
        // must follow at once, before the name is accepted.
        QTest::keyClick(dialog->findChild<QComboBox*>("fileTypeCombo"), Qt::Key_Down);
        QCOMPARE(dialog->defaultSuffix(), QString("mp3"));
        nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
        nameField->setText(QString::fromUtf8(typed));
        QTest::keyClick(nameField, Qt::Key_Return);
        // Answers pile up in one list over the whole test, so the newest is the last one.
        QCOMPARE(answers.last().path, folder.filePath(QString::fromUtf8(expected)));
        processDeferredDeletes();
    }

    // Cancelled, and without the optional texts: the dialog keeps its own.
    dialog = showSaveSheet(&window, QString(), QString(), QString(), QString(), record);
    QVERIFY(dialog->nameFilters() != QStringList{"*.wav"});
    QVERIFY(dialog->defaultSuffix().isEmpty());
    // Four answers are recorded by now, one from the first dialog and three from the loop;
    // cancelling must add exactly one more.
    const qsizetype before = answers.size();
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCOMPARE(answers.size(), before + 1);
    QCOMPARE(answers.last().response, 0);
    QVERIFY(answers.last().path.isNull());
}

void TestFrameworkSheets::menuItemsReachTheirHandlers()
{
    // The caller owns the returned menu, and the unique_ptr deletes it when the test ends.
    std::unique_ptr<QMenu> menu(createMenuWithName("Breath"));
    QCOMPARE(menu->title(), QString("Breath"));
    QMenu* volume = addSubmenu(menu.get(), "Volume");
    QCOMPARE(volume->title(), QString("Volume"));
    // A submenu appears in its parent as its menu action, and nothing else may have been added.
    QCOMPARE(menu->actions(), QList<QAction*>{volume->menuAction()});
    QVERIFY(volume->menuAction()->isEnabled());

    QStringList calls;
    // The last argument sets whether the item is enabled. Each handler adds its own word, so the
    // list shows which one ran and how often.
    QAction* soft = addMenuItem(volume, "Soft", [&] { calls << "soft"; }, true);
    QAction* loud = addMenuItem(volume, "Loud", [&] { calls << "loud"; }, false);
    QVERIFY(soft->shortcut().isEmpty());
    QVERIFY(!loud->isEnabled());

    soft->trigger();
    QCOMPARE(calls, QStringList{"soft"});
    loud->trigger(); // disabled: nothing
    QCOMPARE(calls, QStringList{"soft"});
}

void TestFrameworkSheets::consoleLogsAndCollectsLines()
{
    // This call has to come first: it makes the console window that the next line looks up and
    // requires to exist.
    console(QString()); // makes the window, logs nothing
    ConsoleWindowController* window = ConsoleWindowController::existing();
    QVERIFY(window);
    QVERIFY(window->text().isEmpty());

    // Each line goes to Qt's message log as well as to the window. The expectation is set before
    // the call, and the test fails if the message does not come.
    QTest::ignoreMessage(QtInfoMsg, "Request 1 of 3 sent");
    console("Request 1 of 3 sent");
    QTest::ignoreMessage(QtInfoMsg, "Request 2 of 3 sent");
    console("Request 2 of 3 sent");
    QCOMPARE(ConsoleWindowController::shared(), window);
    // The newline stands between lines and not after the last one.
    QCOMPARE(window->text(), QString("Request 1 of 3 sent\nRequest 2 of 3 sent"));
    QVERIFY(!window->isVisible()); // a log line for the application, not a window

    // The console is shown before the click so that the button is in an exposed window when the
    // mouse event arrives.
    window->showConsole();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::mouseClick(window->clearButton(), Qt::LeftButton);
    QVERIFY(window->text().isEmpty());
    window->hideConsole();
}

QTEST_MAIN(TestFrameworkSheets)
#include "test_framework_sheets.moc"
