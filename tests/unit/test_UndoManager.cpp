#include "platform/ChangeCount.h"
#include "platform/TextUndoBridge.h"
#include "platform/UndoManager.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>
#include <memory>

namespace {

struct Record {
    QString value;
};

// A model value undone the way the undo registrar does it: the step's object is a record of
// the value to bring back, and applying it registers a record of the value it replaces.
class Model : public QObject {
    Q_OBJECT
public:
    explicit Model(UndoManager* undoManager) : m_undoManager(undoManager) {}

    QString value;
    std::weak_ptr<Record> lastRecord;
    QStringList applyStates; // what the manager said it was doing, per apply

    void set(const QString& newValue, const QString& actionName = {})
    {
        record();
        if (!actionName.isEmpty())
            m_undoManager->setActionName(actionName);
        value = newValue;
    }

    void undoValue(const std::shared_ptr<Record>& item)
    {
        applyStates << (m_undoManager->isUndoing() ? "undoing" : m_undoManager->isRedoing() ? "redoing" : "idle");
        record();
        value = item->value;
    }

private:
    void record()
    {
        auto item = std::make_shared<Record>(Record{value});
        lastRecord = item;
        m_undoManager->registerUndo(this, [this, item] { undoValue(item); });
    }

    UndoManager* m_undoManager;
};

// Counts the manager's notifications as the registrar receives them: from its signals.
class Observer : public QObject {
    Q_OBJECT
public:
    explicit Observer(UndoManager* undoManager) : m_undoManager(undoManager)
    {
        connect(undoManager, &UndoManager::didUndo, this, [this] { count(undos); });
        connect(undoManager, &UndoManager::didRedo, this, [this] { count(redos); });
    }

    int undos = 0;
    int redos = 0;
    bool busyWhenNotified = false;

private:
    void count(int& counter)
    {
        ++counter;
        busyWhenNotified |= m_undoManager->isUndoing() || m_undoManager->isRedoing();
    }
    UndoManager* m_undoManager;
};

// How the editor routes Undo and Redo keys: to the manager, never to QTextEdit's own undo.
class UndoKeys : public QObject {
public:
    explicit UndoKeys(UndoManager* undoManager) : m_undoManager(undoManager) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        if (!undo && !key->matches(QKeySequence::Redo))
            return false;
        event->accept();
        if (event->type() == QEvent::KeyPress)
            undo ? m_undoManager->undo() : m_undoManager->redo();
        return true;
    }

private:
    UndoManager* m_undoManager;
};

// One document's editor: the text, its undo manager with the bridge, the change count, a
// model value and the key routing.
struct Editor {
    QTextEdit edit;
    UndoManager undoManager;
    TextUndoBridge bridge{edit.document(), &undoManager};
    ChangeCount changes{&undoManager};
    Model model{&undoManager};
    UndoKeys keys{&undoManager};

    Editor()
    {
        edit.installEventFilter(&keys);
        edit.show();
    }
    QTextDocument* document() { return edit.document(); }
    QString text() { return edit.toPlainText(); }
    void type(const QString& text) { QTest::keyClicks(&edit, text); }
    void undo() { QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier); }
    void redo() { QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    void save()
    {
        changes.updateChangeCount(ChangeCount::ChangeCleared);
        bridge.breakUndoCoalescing();
    }
};

// A text edit made as a program makes it, not by typing: its own undo level.
void markAllText(QTextDocument* document)
{
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setProperty(QTextFormat::UserProperty + 1, QStringLiteral("S"));
    cursor.mergeCharFormat(format);
}

} // namespace

class TestUndoManager : public QObject {
    Q_OBJECT

private slots:
    void semantics_data();
    void semantics();
    void stepsHoldObjectsAndTargets();
    void changeCount_data();
    void changeCount();

    void textAndModelStepsShareOneHistory();
    void textStepsCarryNames();
    void textChangeAndModelStepInOneGroup();
    void typingAfterUndoDropsRedo();
    void editedStateFollowsTheHistory();
    void joinedEditsStayOneStep_data();
    void joinedEditsStayOneStep();
    void wipedTextHistoryClearsTheManager_data();
    void wipedTextHistoryClearsTheManager();
    void documentsKeepTheirOwnHistories();
};

// Script words: +v sets the model to v ("+v/Name" also names the step), u undo, r redo,
// ( and ) group, =Name setActionName, x removeAllActions. The trace is the model value
// after each u and r ("-" when empty).
void TestUndoManager::semantics_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("undoTitle");
    QTest::addColumn<QString>("redoTitle");
    QTest::addColumn<int>("undos");
    QTest::addColumn<int>("redos");

    QTest::newRow("a step registered while undoing is a redo step")
        << "+a/Alpha u" << "-" << "Undo" << "Redo Alpha" << 1 << 0;
    QTest::newRow("a step registered while redoing is an undo step")
        << "+a/Alpha u r" << "-,a" << "Undo Alpha" << "Redo" << 1 << 1;
    QTest::newRow("undo and redo walk the history in order")
        << "+a +b +c u u u r r r" << "b,a,-,a,b,c" << "Undo" << "Redo" << 3 << 3;
    QTest::newRow("a new registration clears redo")
        << "+a +b u +c r u u" << "a,c,a,-" << "Undo" << "Redo" << 3 << 0;
    QTest::newRow("the name goes to the step just registered")
        << "+a/Alpha +b =Beta" << "" << "Undo Beta" << "Redo" << 0 << 0;
    QTest::newRow("an undone step's name goes to its redo step")
        << "+a/Alpha +b/Beta u" << "a" << "Undo Alpha" << "Redo Beta" << 1 << 0;
    QTest::newRow("a group undoes as one step, last step first")
        << "( +a +b =Both ) u" << "-" << "Undo" << "Redo Both" << 1 << 0;
    QTest::newRow("what one undo registers redoes as one step")
        << "( +a +b =Both ) u r u" << "-,b,-" << "Undo" << "Redo Both" << 2 << 1;
    QTest::newRow("nested groups make one step")
        << "+a ( +b ( +c =Inner ) +d ) u" << "a" << "Undo" << "Redo Inner" << 1 << 0;
    QTest::newRow("an empty group is no step")
        << "+a/Alpha ( ( ) )" << "" << "Undo Alpha" << "Redo" << 0 << 0;
    QTest::newRow("nothing to undo or redo: no notification")
        << "u r" << "-,-" << "Undo" << "Redo" << 0 << 0;
    QTest::newRow("no undo inside an open group")
        << "( +a u ) u" << "a,-" << "Undo" << "Redo" << 1 << 0;
    QTest::newRow("removeAllActions empties both stacks")
        << "+a +b u x u r" << "a,a,a" << "Undo" << "Redo" << 1 << 0;
}

void TestUndoManager::semantics()
{
    QFETCH(QString, script);
    UndoManager undoManager;
    Model model(&undoManager);
    Observer observer(&undoManager);
    QSignalSpy didUndo(&undoManager, &UndoManager::didUndo);
    QSignalSpy didRedo(&undoManager, &UndoManager::didRedo);

    QStringList trace;
    for (const QString& word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1Char('+'))) {
            const QStringList parts = word.mid(1).split(QLatin1Char('/'));
            model.set(parts[0], parts.value(1));
        } else if (word.startsWith(QLatin1Char('='))) {
            undoManager.setActionName(word.mid(1));
        } else if (word == QLatin1String("(")) {
            undoManager.beginUndoGrouping();
        } else if (word == QLatin1String(")")) {
            undoManager.endUndoGrouping();
        } else if (word == QLatin1String("x")) {
            undoManager.removeAllActions();
        } else {
            word == QLatin1String("u") ? undoManager.undo() : undoManager.redo();
            trace << (model.value.isEmpty() ? QStringLiteral("-") : model.value);
        }
    }

    QTEST(trace.join(QLatin1Char(',')), "trace");
    QTEST(undoManager.undoMenuItemTitle(), "undoTitle");
    QTEST(undoManager.redoMenuItemTitle(), "redoTitle");
    QTEST(observer.undos, "undos");
    QTEST(observer.redos, "redos");
    QCOMPARE(didUndo.count(), observer.undos);
    QCOMPARE(didRedo.count(), observer.redos);
    QVERIFY(!observer.busyWhenNotified);
    for (const QString& state : model.applyStates)
        QVERIFY(state != QLatin1String("idle"));
}

void TestUndoManager::stepsHoldObjectsAndTargets()
{
    UndoManager undoManager;
    Model first(&undoManager);
    Model second(&undoManager);

    // The step keeps its object alive, and lets it go with the step.
    first.set(QStringLiteral("a"));
    std::weak_ptr<Record> held = first.lastRecord;
    QVERIFY(!held.expired());
    undoManager.removeAllActions();
    QVERIFY(held.expired());
    QVERIFY(!undoManager.canUndo());

    // Removing one target's steps leaves the other's, and drops the groups it empties.
    first.value.clear();
    first.set(QStringLiteral("a"));
    second.set(QStringLiteral("x"));
    undoManager.beginUndoGrouping();
    first.set(QStringLiteral("b"));
    second.set(QStringLiteral("y"));
    undoManager.endUndoGrouping();
    undoManager.removeAllActionsWithTarget(&second);
    undoManager.undo();
    QCOMPARE(first.value, QStringLiteral("a"));
    QCOMPARE(second.value, QStringLiteral("y"));
    undoManager.undo();
    QCOMPARE(first.value, QString());
    QVERIFY(!undoManager.canUndo());

    // A step whose target is gone does nothing.
    {
        Model gone(&undoManager);
        gone.set(QStringLiteral("g"));
    }
    QVERIFY(undoManager.canUndo());
    undoManager.undo();
    QVERIFY(!undoManager.canRedo());
}

// Script words: s a step, u undo, r redo, ( and ) group, save (cleared), done (a change
// registering no step).
void TestUndoManager::changeCount_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("edited");

    QTest::newRow("fresh") << "" << false;
    QTest::newRow("a step") << "s" << true;
    QTest::newRow("undoing every step") << "s s u u" << false;
    QTest::newRow("a group counts once") << "( s s ) u" << false;
    QTest::newRow("a save clears") << "s s save" << false;
    QTest::newRow("redo after save") << "s u save r" << true;
    QTest::newRow("undo after save") << "s save u" << true;
    QTest::newRow("back to the save by undo") << "s save s u" << false;
    QTest::newRow("back to the save by redo") << "s save u r" << false;
    QTest::newRow("undone past the save, then changed") << "s save u s" << true;
    QTest::newRow("a change without a step") << "done" << true;
    QTest::newRow("a change without a step, saved") << "done save" << false;
}

void TestUndoManager::changeCount()
{
    QFETCH(QString, script);
    QFETCH(bool, edited);
    UndoManager undoManager;
    ChangeCount changes(&undoManager);
    Model model(&undoManager);
    QSignalSpy editedChanged(&changes, &ChangeCount::documentEditedChanged);

    int serial = 0;
    for (const QString& word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QLatin1String("s"))
            model.set(QString::number(++serial));
        else if (word == QLatin1String("u"))
            undoManager.undo();
        else if (word == QLatin1String("r"))
            undoManager.redo();
        else if (word == QLatin1String("("))
            undoManager.beginUndoGrouping();
        else if (word == QLatin1String(")"))
            undoManager.endUndoGrouping();
        else if (word == QLatin1String("save"))
            changes.updateChangeCount(ChangeCount::ChangeCleared);
        else
            changes.updateChangeCount(ChangeCount::ChangeDone);
    }
    QCOMPARE(changes.isDocumentEdited(), edited);
    QCOMPARE(editedChanged.isEmpty() ? false : editedChanged.last().first().toBool(), edited);
}

// "abc", a model change, "d": three undos and three redos pass through every state, and
// undoing everything leaves the document unedited.
void TestUndoManager::textAndModelStepsShareOneHistory()
{
    Editor editor;
    editor.type(QStringLiteral("abc"));
    editor.model.set(QStringLiteral("m"), QStringLiteral("Volume"));
    editor.type(QStringLiteral("d"));
    QVERIFY(editor.changes.isDocumentEdited());

    const QList<QPair<QString, QString>> states{
        {"abcd", "m"}, {"abc", "m"}, {"abc", ""}, {"", ""}};
    const QStringList redoTitles{"Redo", "Redo Volume", "Redo"};
    for (int i = 1; i < states.size(); ++i) {
        editor.undo();
        QCOMPARE(editor.text(), states[i].first);
        QCOMPARE(editor.model.value, states[i].second);
        QCOMPARE(editor.undoManager.redoMenuItemTitle(), redoTitles[i - 1]);
    }
    QVERIFY(!editor.undoManager.canUndo());
    QVERIFY(!editor.changes.isDocumentEdited());

    for (int i = states.size() - 2; i >= 0; --i) {
        editor.redo();
        QCOMPARE(editor.text(), states[i].first);
        QCOMPARE(editor.model.value, states[i].second);
    }
    QVERIFY(!editor.undoManager.canRedo());
    QVERIFY(editor.changes.isDocumentEdited());
    // Both histories are still in step: the whole way back once more.
    for (int i = 1; i < states.size(); ++i)
        editor.undo();
    QCOMPARE(editor.text(), QString());
    QCOMPARE(editor.model.value, QString());
}

// The editor names a text step itself; the name follows it to redo and back.
void TestUndoManager::textStepsCarryNames()
{
    Editor editor;
    editor.type(QStringLiteral("abc"));
    QTest::keyClick(&editor.edit, Qt::Key_Backspace);
    editor.undoManager.setActionName(QStringLiteral("Delete Text"));
    QCOMPARE(editor.undoManager.undoMenuItemTitle(), QStringLiteral("Undo Delete Text"));
    editor.undo();
    QCOMPARE(editor.text(), QStringLiteral("abc"));
    QCOMPARE(editor.undoManager.redoMenuItemTitle(), QStringLiteral("Redo Delete Text"));
    QCOMPARE(editor.undoManager.undoMenuItemTitle(), QStringLiteral("Undo"));
    editor.redo();
    QCOMPARE(editor.text(), QStringLiteral("ab"));
    QCOMPARE(editor.undoManager.undoMenuItemTitle(), QStringLiteral("Undo Delete Text"));
}

// A step that goes with a change of the text: the change and the step in one group, which
// undoes and redoes as one, the text by its own undo.
void TestUndoManager::textChangeAndModelStepInOneGroup()
{
    Editor editor;
    editor.type(QStringLiteral("ab"));
    editor.undoManager.beginUndoGrouping();
    QTextCursor cursor(editor.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("<pasted>"));
    editor.model.set(QStringLiteral("m"), QStringLiteral("Vocalyne Paste"));
    editor.undoManager.endUndoGrouping();
    editor.type(QStringLiteral("c"));

    editor.undo();
    QCOMPARE(editor.text(), QStringLiteral("ab<pasted>"));
    editor.undo();
    QCOMPARE(editor.text(), QStringLiteral("ab"));
    QCOMPARE(editor.model.value, QString());
    QCOMPARE(editor.undoManager.redoMenuItemTitle(), QStringLiteral("Redo Vocalyne Paste"));
    editor.redo();
    QCOMPARE(editor.text(), QStringLiteral("ab<pasted>"));
    QCOMPARE(editor.model.value, QStringLiteral("m"));
    editor.redo();
    QCOMPARE(editor.text(), QStringLiteral("ab<pasted>c"));
}

void TestUndoManager::typingAfterUndoDropsRedo()
{
    Editor editor;
    editor.type(QStringLiteral("ab"));
    markAllText(editor.document());
    editor.undo();
    QVERIFY(editor.undoManager.canRedo());
    // The text joins this typing to the level of "ab" without announcing anything.
    editor.type(QStringLiteral("x"));
    QVERIFY(!editor.undoManager.canRedo());
    editor.undo();
    QCOMPARE(editor.text(), QString());
    QVERIFY(!editor.undoManager.canUndo());
    editor.redo();
    QCOMPARE(editor.text(), QStringLiteral("abx"));

    // With every text step undone the text keeps only redo levels; typing then is a new
    // start for the text, not a wiped history: the model's step stays.
    Editor other;
    other.model.set(QStringLiteral("m"));
    other.type(QStringLiteral("a"));
    other.undo();
    other.type(QStringLiteral("y"));
    other.undo();
    other.undo();
    QCOMPARE(other.text(), QString());
    QCOMPARE(other.model.value, QString());
}

void TestUndoManager::editedStateFollowsTheHistory()
{
    Editor editor;
    editor.type(QStringLiteral("abc"));
    editor.save();
    QVERIFY(!editor.changes.isDocumentEdited());
    // Typing right after the save is a step of its own, so it counts and undoes to the save.
    editor.type(QStringLiteral("d"));
    QVERIFY(editor.changes.isDocumentEdited());
    editor.undo();
    QCOMPARE(editor.text(), QStringLiteral("abc"));
    QVERIFY(!editor.changes.isDocumentEdited());
    editor.undo();
    QCOMPARE(editor.text(), QString());
    QVERIFY(editor.changes.isDocumentEdited());
    // Saved with everything undone: redo makes it edited again.
    editor.save();
    editor.redo();
    QCOMPARE(editor.text(), QStringLiteral("abc"));
    QVERIFY(editor.changes.isDocumentEdited());
    // The text's own modified flag is the bridge's tool, not the edited state.
    editor.model.set(QStringLiteral("m"));
    QVERIFY(!editor.document()->isModified());
    QVERIFY(editor.changes.isDocumentEdited());
}

// Edits joined to the text's last step are undone with it, in one undo, whether that step
// is typing (no edit block: the text makes the join a level of its own) or a programmatic
// edit block (the text announces the level it joined once more). A plain join that adds
// nothing is no step either.
void TestUndoManager::joinedEditsStayOneStep_data()
{
    using EditorStep = std::function<void(Editor&)>;
    const EditorStep typing = [](Editor& editor) { editor.type(QStringLiteral("ab")); };
    const EditorStep editBlock = [](Editor& editor) {
        QTextCursor cursor(editor.document());
        cursor.beginEditBlock();
        cursor.insertText(QStringLiteral("ab"));
        cursor.endEditBlock();
    };
    const EditorStep bridgeJoin = [](Editor& editor) {
        editor.bridge.joinPreviousEditBlock([&] {
            QTextCursor cursor(editor.document());
            cursor.movePosition(QTextCursor::End);
            // A format of its own, so the text cannot merge it into the earlier insertion.
            QTextCharFormat marked;
            marked.setProperty(QTextFormat::UserProperty + 1, QStringLiteral("S"));
            cursor.insertText(QStringLiteral("!"), marked);
        });
    };
    const EditorStep plainJoin = [](Editor& editor) {
        QTextCursor cursor(editor.document());
        cursor.joinPreviousEditBlock();
        cursor.endEditBlock();
    };
    QTest::addColumn<EditorStep>("edit");
    QTest::addColumn<EditorStep>("join");
    QTest::addColumn<QString>("joined");
    QTest::newRow("after typing") << typing << bridgeJoin << "ab!";
    QTest::newRow("after an edit block") << editBlock << bridgeJoin << "ab!";
    QTest::newRow("a plain join adding nothing") << editBlock << plainJoin << "ab";
}

void TestUndoManager::joinedEditsStayOneStep()
{
    QFETCH(std::function<void(Editor&)>, edit);
    QFETCH(std::function<void(Editor&)>, join);
    QFETCH(QString, joined);
    Editor editor;
    editor.model.set(QStringLiteral("m"));
    edit(editor);
    join(editor);
    QCOMPARE(editor.text(), joined);
    editor.undo();
    QCOMPARE(editor.text(), QString());
    QCOMPARE(editor.model.value, QStringLiteral("m"));
    editor.undo();
    QCOMPARE(editor.model.value, QString());
    QVERIFY(!editor.undoManager.canUndo());
    editor.redo();
    editor.redo();
    QCOMPARE(editor.text(), joined);
    QCOMPARE(editor.model.value, QStringLiteral("m"));
    QVERIFY(!editor.undoManager.canRedo());
}

void TestUndoManager::wipedTextHistoryClearsTheManager_data()
{
    using Wipe = std::function<void(QTextDocument*)>;
    QTest::addColumn<Wipe>("wipe");
    QTest::addColumn<bool>("afterUndo");
    const std::pair<const char*, Wipe> wipes[] = {
        {"setPlainText", [](QTextDocument* document) { document->setPlainText(QStringLiteral("new")); }},
        {"setHtml", [](QTextDocument* document) { document->setHtml(QStringLiteral("<p>new</p>")); }},
        {"clear", [](QTextDocument* document) { document->clear(); }},
        {"clearUndoRedoStacks", [](QTextDocument* document) { document->clearUndoRedoStacks(); }},
    };
    for (const auto& [name, wipe] : wipes) {
        QTest::addRow("%s", name) << wipe << false;
        QTest::addRow("%s with redo steps", name) << wipe << true;
    }
}

void TestUndoManager::wipedTextHistoryClearsTheManager()
{
    QFETCH(std::function<void(QTextDocument*)>, wipe);
    QFETCH(bool, afterUndo);
    Editor editor;
    editor.type(QStringLiteral("ab"));
    editor.model.set(QStringLiteral("m"));
    editor.type(QStringLiteral("c"));
    if (afterUndo)
        editor.undo();

    wipe(editor.document());
    QVERIFY(!editor.undoManager.canUndo());
    QVERIFY(!editor.undoManager.canRedo());

    // A fresh history that works.
    const QString before = editor.text();
    editor.type(QStringLiteral("z"));
    editor.undo();
    QCOMPARE(editor.text(), before);
    QVERIFY(!editor.undoManager.canUndo());
}

void TestUndoManager::documentsKeepTheirOwnHistories()
{
    Editor first;
    Editor second;
    Observer firstObserver(&first.undoManager);
    first.type(QStringLiteral("one"));
    first.model.set(QStringLiteral("m"));
    second.type(QStringLiteral("two"));

    second.undo();
    QCOMPARE(second.text(), QString());
    QCOMPARE(first.text(), QStringLiteral("one"));
    QCOMPARE(first.model.value, QStringLiteral("m"));
    QVERIFY(!first.undoManager.canRedo());
    QCOMPARE(firstObserver.undos, 0);

    first.undo();
    first.undo();
    QCOMPARE(first.text(), QString());
    second.redo();
    QCOMPARE(second.text(), QStringLiteral("two"));
    QVERIFY(first.undoManager.canRedo());
    QCOMPARE(firstObserver.undos, 2);
}

QTEST_MAIN(TestUndoManager)
#include "test_UndoManager.moc"
