// The document window on the offscreen platform against polly-local: its layout measured from
// the real line layout, and building, playing, stopping and exporting through its controls with
// real clicks and keys.
#include "app/service/AWSPolly.h"
#include "app/service/PollyThread.h"
#include "app/audio/AudioData.h"
#include "app/audio/AudioPlayer.h"
#include "app/audio/LoudnessMeter.h"
#include "app/model/VocalyneData.h"
#include "app/service/CredentialStore.h"
#include "app/service/SpeechCache.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/BuildControlsView.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/GlobalResources.h"
#include "app/ui/StyleTableModel.h"
#include "app/ui/StyleTableView.h"
#include "app/ui/StylesViewController.h"
#include "app/ui/InlineAttachmentCell.h"
#include "app/ui/PronunciationSheet.h"
#include "app/ui/SpokenWordHighlighter.h"
#include "framework/ui/NamePopoverController.h"
#include "app/model/InlineAttachment.h"
#include "app/speech/VoiceTable.h"
#include "app/speech/VoiceTableItem.h"
#include "app/ui/VocalyneLayoutManager.h"
#include "app/ui/VocalyneWindowController.h"
#include "platform/DocumentController.h"
#include "platform/TextStorage.h"
#include "platform/UndoManager.h"
#include "tests/common/AudioServer.h"
#include "tests/common/MissingTool.h"
#include "tests/integration/PollyLocalProcess.h"
#include "tests/common/PostedEvents.h"

#include <QAccessible>
#include <QTableWidget>
#include <QApplication>
#include <QClipboard>
#include <QToolButton>
#include <QComboBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>

// What a table row does to a document window. A failed check inside it fails the test, which
// the test function then looks at before going on.
using WindowStep = std::function<void(VocalyneWindowController*)>;

namespace {

// What the build controls show.
struct ControlState {
    // The title shows which action a press takes: "Build" when idle, "Stop" while a build runs.
    // The play title changes the same way while the sound plays.
    QString build;
    bool buildEnabled;
    QString play;
    bool playEnabled;
    bool exportEnabled;
    // True when the icon's "imageName" property names the available image, so the check goes by
    // the name and not by pixels.
    bool icon;
    bool duration; // a duration rather than "Duration ---"
};

// Reads the widgets and not the document behind them, so a control that was not refreshed after a
// change shows up as a difference. The values are listed in the order of the fields of
// ControlState; five of the seven are bools, so a changed order would still compile and mix them
// up.
ControlState controlState(VocalyneWindowController* window)
{
    BuildControlsView* controls = window->buildControls();
    const QString duration = controls->durationField()->text();
    return {controls->buildButton()->text(),
            controls->buildButton()->isEnabled(),
            controls->playButton()->text(),
            controls->playButton()->isEnabled(),
            controls->exportButton()->isEnabled(),
            controls->recordingAvailableIcon()->property("imageName").toString() == "RecordingAvailableIcon",
            duration != "Duration ---"};
}

// Gives one line of text for a state, which controlStates() compares and also prints, so a failure
// shows both whole states at once. The row "text, no sound", for example, gives "Build/1 Play/1
// export 0 icon 0 duration 0".
QString describe(const ControlState& s)
{
    return QStringLiteral("%1/%2 %3/%4 export %5 icon %6 duration %7")
        .arg(s.build)
        .arg(s.buildEnabled)
        .arg(s.play)
        .arg(s.playEnabled)
        .arg(s.exportEnabled)
        .arg(s.icon)
        .arg(s.duration);
}

// Finds an alert on the screen, or nullptr. Tests use it both ways: to read the alert they expect,
// and to show that none came up. Hidden boxes are passed over, so an alert closed with done(0) no
// longer counts even while its object still exists.
QMessageBox* openAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    // The second pass reaches a box that is shown inside another window and so is missing from the
    // top-level list.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// The editor's mark of the word being spoken, as [start, end); nothing when no word is marked.
std::optional<std::pair<int, int>> spokenMark(const QTextEdit* editor)
{
    std::optional<std::pair<int, int>> mark;
    for (const QTextEdit::ExtraSelection& selection : editor->extraSelections()) {
        // Extra selections may serve other purposes too; the property tells the spoken word's mark
        // from them.
        if (!selection.format.hasProperty(SpokenWordHighlighter::MarkProperty))
            continue;
        // Two marks give the range (-1, -1), which is no word's place in a text, so a caller that
        // looks the mark up among the words fails instead of quietly taking the first one.
        if (mark)
            return std::pair(-1, -1); // never more than one
        mark = std::pair(selection.cursor.selectionStart(), selection.cursor.selectionEnd());
    }
    return mark;
}

// The ranges of the located words of the timing list, in its order.
QList<std::pair<int, int>> timedWords(const AudioData& audio)
{
    // Breaths, pauses and words without a place in the text are left out, since no mark can stand
    // for them. The end of a timing item is its last character, so one is added to get the
    // half-open range that spokenMark() gives: a five-letter word at the start of the text has 0
    // and 4 and becomes [0, 5).
    QList<std::pair<int, int>> words;
    for (const TimingItem& item : audio.timingList())
        if (!item.isBreath() && !item.isPause() && item.wordStart() != TimingItem::notLocated)
            words.append({int(item.wordStart()), int(item.wordEnd()) + 1});
    return words;
}

// The script as the sound is made from it: its characters, their style marks and every
// marker's values.
QString scriptState(VocalyneWindowController* window)
{
    // The result is a single string, so two moments of the script can be compared with one check.
    // Plain text alone would miss a style applied or a pause made longer, as neither changes a
    // character.
    TextStorage* text = window->document()->controller()->textStorage();
    QStringList state{text->string()};
    // A styled run adds its start, length and style: the first five characters in style S1 add
    // "0+5:S1". Runs without a style add nothing.
    text->enumerateRuns({0, text->length()}, [&](const TextRun& run) {
        if (!run.audioStyle.isNull())
            state << QStringLiteral("%1+%2:%3").arg(run.range.location).arg(run.range.length).arg(run.audioStyle);
        return true;
    });
    // Positions without an attachment, and attachments of another type, give a null cast and are
    // passed over. The position is part of the entry, so a marker that moved counts as a change.
    for (int position = 0; position < text->length(); ++position)
        if (auto marker = std::dynamic_pointer_cast<InlineAttachment>(text->attachmentAt(position)))
            state << QStringLiteral("%1:%2/%3").arg(position).arg(marker->pauseValue()).arg(marker->customPauseValue());
    return state.join(' ');
}

// Looks through the window's menu bar and returns nullptr when the menu or the item is not there.
// The mnemonic "&" is taken out of the menu's title but not out of the item's, so itemTitle must
// match the item's text exactly, the single character "…" included. The window must have a menu
// bar.
QAction* menuItem(QWidget* window, const QString& menuTitle, const QString& itemTitle)
{
    for (QAction* menu : window->findChild<QMenuBar*>()->actions())
        if (menu->menu() && menu->text().remove('&') == menuTitle)
            for (QAction* item : menu->menu()->actions())
                if (item->text() == itemTitle)
                    return item;
    return nullptr;
}

// Returns the visible file dialog or nullptr. It searches Qt's own widgets, which the tests also
// rely on when they type into the dialog's "fileNameEdit" field.
QFileDialog* openFileDialog()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

// All tests share one local speech service, one set of resources and one application object, made
// in initTestCase(). Around each test or table row, init() clears the service's faults and the
// speech cache, and cleanup() closes what was left open, so a test may count requests and take the
// last window as its own.
class TestDocumentWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    PollyLocalProcess m_polly;
    // Members are destroyed in reverse order: m_app, which is built from the preferences and help
    // of m_resources, goes before them, and the temporary home that holds their files goes last.
    // Keep this order of declaration.
    std::unique_ptr<GlobalResources> m_resources;
    std::unique_ptr<AppDelegate> m_app;

    // Opens a window and enters the text with key events, as a user would, pressing Return for
    // each '\n'. The typing therefore leaves steps that can be undone, which the "Ctrl+Z" row of
    // editsDuringABuild relies on. An empty text types nothing. Returns nullptr when the window
    // does not become active, so callers check it.
    VocalyneWindowController* newWindow(const QString& text)
    {
        m_app->newDocumentAction();
        VocalyneWindowController* window = m_app->windows().back();
        // Keys and shortcuts go to the active window, so nothing is typed until the activation has
        // come through.
        QApplication::setActiveWindow(window);
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        window->editorView()->setFocus();
        const QStringList lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(window->editorView(), Qt::Key_Return);
            QTest::keyClicks(window->editorView(), lines[i]);
        }
        // The caret goes back to the start because playing begins from the caret's place; tests
        // that play expect to hear the script from its first word.
        QTest::keyClick(window->editorView(), Qt::Key_Home, Qt::ControlModifier);
        return window;
    }

    // A disabled button would swallow the click without a word, so that is checked first. A failed
    // check returns from this helper only: the test is marked as failed, but the caller runs on
    // unless it asks QTest::currentTestFailed().
    static void click(QPushButton* button)
    {
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Waits for the window's build to end (or to be given up).
    static bool waitForBuild(VocalyneWindowController* window)
    {
        // Returns at once when no build is running, so it works only if the click or key before it
        // has already put the window into the building state. A build that succeeded, failed or
        // was stopped ends the wait alike; the limit is 20 seconds.
        return QTest::qWaitFor([window] { return !window->isBuilding(); }, 20000);
    }

    // The end of a build says nothing about its success, so the sound itself is asked for too: a
    // build that failed gives false. The Build button must be enabled, which it is not while the
    // sound is up to date.
    bool buildAndWait(VocalyneWindowController* window)
    {
        click(window->buildControls()->buildButton());
        return waitForBuild(window) && window->document()->controller()->audioData()
            && window->document()->controller()->audioData()->audioAvailable();
    }

    // The count is kept by the service and not by the application, so it shows what was really
    // sent; answers taken from the speech cache do not raise it.
    int requestsSeen() { return m_polly.stats().value("requests").toInt(); }

    static bool isPlaying(VocalyneWindowController* window)
    {
        // Before the first build there may be no audio data or no player; both count as not
        // playing.
        const auto& audio = window->document()->controller()->audioData();
        return audio && audio->player() && audio->player()->isPlaying();
    }

    // Starts a build that the service answers slowly, so that it is still running.
    void startSlowBuild(VocalyneWindowController* window)
    {
        BuildControlsView* controls = window->buildControls();
        // The answer is held back for 10 seconds, far longer than the checks below take. They
        // follow the click without waiting, so the read-only editor and the progress display must
        // be in place when the click returns. The delay stays set until the next init().
        QVERIFY(m_polly.setFaults({{"latencyMs", 10000}}));
        click(controls->buildButton());
        QVERIFY(window->editorView()->isReadOnly());
        QVERIFY(controls->progressIndicator()->isVisible());
        QVERIFY(controls->progressText()->text().startsWith("Building"));
    }

    // Plays from the start with the shortcut, which builds first.
    static void buildAndPlay(VocalyneWindowController* window)
    {
        // The caret must be at the start, where newWindow() leaves it. The build is given 20
        // seconds by waitForBuild(); the sound may start a little after the build's end, so the
        // last check tries again for a while.
        QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_Return));
        QVERIFY(waitForBuild(window));
        QTRY_VERIFY(isPlaying(window));
    }

    // A window playing a built sentence, with a word marked.
    VocalyneWindowController* windowMarkingAWord()
    {
        // The sentence is long so that the sound is still playing when the caller acts on it. A
        // failure on the way gives nullptr; otherwise a mark was present a moment ago, and the
        // caller may read it at once.
        VocalyneWindowController* window = newWindow("A sentence long enough to keep playing for a while, word by word.");
        if (!window || !buildAndWait(window))
            return nullptr;
        click(window->buildControls()->playButton());
        return QTest::qWaitFor([window] { return spokenMark(window->editorView()).has_value(); }) ? window : nullptr;
    }

    // The keys are those of the running service, so m_polly must have been started. Called for the
    // whole run by initTestCase() and again by cleanup() after a test that deleted the
    // credentials.
    void storeTestCredentials()
    {
        QVERIFY(storeCredentials(*VocalynePreferenceData::shared(), QString::fromLatin1(m_polly.accessKeyId()),
                                 QString::fromLatin1(m_polly.secretAccessKey())));
    }

private slots:
    void initTestCase()
    {
        // Many tests wait for a sound that really plays, so an audio server is asked for before
        // anything is started, and its absence is reported as a missing tool and not as a row of
        // failed tests.
        const QString problem = audioServerProblem();
        if (!problem.isEmpty())
            VOCALYNE_MISSING_TOOL(problem);
        QVERIFY2(m_polly.start(), qPrintable(m_polly.errorText()));
        // The environment must be complete before GlobalResources and AppDelegate are made below.
        // Settings, data and cache then go to the temporary home and leave the user's own alone.
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("VOCALYNE_CREDENTIAL_KEYS", "VGVzdEtleTE=,S2V5VHdvISE=");
        // This variable directs the Polly client to the local process, so the tests neither reach
        // the public service nor cost anything. The address is known only after m_polly.start(),
        // which is why that comes first.
        qputenv("AWS_ENDPOINT_URL_POLLY", m_polly.endpoint().toString().toUtf8());
        qputenv("AWS_REGION", "us-east-1");
        m_resources = std::make_unique<GlobalResources>();
        m_app = std::make_unique<AppDelegate>(m_resources->preferences(), m_resources->help());
        storeTestCredentials();
    }

    // Every build starts with nothing paid for yet.
    void init()
    {
        // A test may leave a delay or a failure rule behind, and a kept answer would let a build
        // finish without a request. Both would change the counts and the timing of the next test.
        QVERIFY(m_polly.setFaults({}));
        QVERIFY(SpeechCache::shared()->clear());
    }

    // Runs after failed tests too, so it cannot assume that a test closed its own dialogs or
    // stopped its build.
    void cleanup()
    {
        // The loop ends because a box that is done is hidden, and openAlert() returns visible
        // boxes only. The file dialogs below go the same way.
        while (QMessageBox* box = openAlert())
            box->done(0);
        while (QFileDialog* dialog = openFileDialog())
            dialog->reject();
        for (VocalyneWindowController* window : m_app->windows()) {
            // With its changes marked as cleared the document closes without asking whether to
            // save, a question nobody would answer here.
            window->document()->updateChangeCount(ChangeCount::ChangeCleared);
            window->close();
        }
        // The next test takes windows().back() as the window it has just opened, so the list has
        // to be empty before it starts.
        QTRY_VERIFY(m_app->windows().empty());
        // The "no credentials" row deletes them; the tests that follow need them to build.
        if (!VocalynePreferenceData::shared()->hasCredentials())
            storeTestCredentials();
    }

    // --- the line layout ---

    void editorSizes_data()
    {
        // The expected line height is 1.33 times the font size: 14 gives 18.62, 21 gives 27.93 and
        // 28 gives 37.24. The tag is both the digit of the shortcut and the index that the window
        // reports.
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<double>("lineHeight");
        QTest::newRow("small") << 1 << 14 << 18.62;
        QTest::newRow("medium") << 2 << 21 << 27.93;
        QTest::newRow("large") << 3 << 28 << 37.24;
    }

    // Each size gives its line height to every line: a paragraph's last line one line height
    // more, a styled line the 28-point band more, and a marker a line-height square.
    void editorSizes()
    {
        QFETCH(int, tag);
        QFETCH(int, fontSize);
        QFETCH(double, lineHeight);
        VocalyneWindowController* window = newWindow("plain\nstyled\nlast");
        QVERIFY(window);
        // Ctrl+Shift with 1, 2 or 3 picks the size, so the test goes through the shortcut and not
        // through the window's methods.
        QKeySequence key(Qt::CTRL | Qt::SHIFT | (tag == 1 ? Qt::Key_1 : tag == 2 ? Qt::Key_2 : Qt::Key_3));
        QTest::keySequence(window, key);
        QCOMPARE(window->currentEditorSizeIndex(), tag);
        QCOMPARE(window->currentFont().pixelSize(), fontSize);
        QVERIFY(QFontInfo(window->currentFont()).family().contains("Liberation Sans")
                || QFontInfo(window->currentFont()).family() == "Arial");
        QVERIFY(qFuzzyCompare(window->currentLineHeight(), lineHeight));

        TextStorage* text = window->document()->controller()->textStorage();
        // "plain" and its line break take positions 0 to 5, so the six characters from 6 on are
        // "styled".
        text->setAudioStyle({6, 6}, "S1");
        text->insertAttachment(text->length(), std::make_shared<TextAttachment>());
        VocalyneLayoutManager* layout = window->layoutManager();
        const QTextDocument* document = text->document();
        // The first paragraph has one line and ends with a break, so it is two line heights tall:
        // 37.24 at the small size.
        QCOMPARE(layout->blockBoundingRect(document->findBlockByNumber(0)).height(), 2 * lineHeight);
        // The styled paragraph is the same with the band on top: 37.24 + 28 = 65.24 at the small
        // size.
        QCOMPARE(layout->blockBoundingRect(document->findBlockByNumber(1)).height(),
                 2 * lineHeight + VocalyneLayoutManager::styleBandHeight);
        const QTextBlock last = document->lastBlock();
        // The last paragraph has no break after it and gets no extra line height. The marker in it
        // must not make the line taller either.
        QCOMPARE(layout->blockBoundingRect(last).height(), lineHeight);
        const QTextLine line = last.layout()->lineAt(0);
        // The line holds "last" and the marker, whose width is one line height. The allowance of
        // one point covers the rounding of the text's width.
        QVERIFY(qAbs(line.naturalTextWidth() - (QFontMetricsF(window->currentFont()).horizontalAdvance("last") + lineHeight)) < 1);
        QCOMPARE(line.y() + line.ascent(), window->currentBaseline()); // the marker leaves the baseline alone

        // Only the chosen size carries the check mark.
        for (QAction* action : window->findChildren<QAction*>())
            if (action->data().toInt() >= 1 && action->isCheckable())
                QCOMPARE(action->isChecked(), action->data().toInt() == tag);
    }

    // Lines inside a wrapped paragraph are one line height apart; the paragraph's end adds one.
    void wrappedParagraph()
    {
        // 200 times "word " makes 1000 characters without a break, which must wrap; the line after
        // it gives the paragraph an end to measure.
        VocalyneWindowController* window = newWindow(QString("word ").repeated(200) + "\nnext");
        QVERIFY(window);
        const QTextBlock block = window->document()->controller()->textStorage()->document()->firstBlock();
        QTextLayout* layout = block.layout();
        // With more than three lines there are several inner distances to compare, and not just
        // the first.
        QVERIFY(layout->lineCount() > 3);
        const qreal height = window->currentLineHeight();
        // Line positions are kept in 1/64ths of a point.
        for (int i = 1; i < layout->lineCount(); ++i)
            QVERIFY(qAbs(layout->lineAt(i).y() - layout->lineAt(i - 1).y() - height) <= 1.0 / 64);
        // All lines and the extra one at the paragraph's end: ten lines of 18.62 make 11 * 18.62 =
        // 204.82.
        QCOMPARE(window->layoutManager()->blockBoundingRect(block).height(), (layout->lineCount() + 1) * height);
    }

    // A blue pilcrow at the end of every line break, typed as LF or pasted as CR, and nowhere else.
    void pilcrowsAtLineEnds()
    {
        VocalyneWindowController* window = newWindow("one");
        QVERIFY(window);
        // The text goes straight into the storage because newWindow() can only press Return, and
        // the CR has to arrive as it is. Both breaks must start a new paragraph, giving "one",
        // "two" and "three".
        window->document()->controller()->textStorage()->insertText(3, "\ntwo\rthree");
        QTextEdit* editor = window->editorView();
        const QImage image = editor->viewport()->grab().toImage();
        QList<QRectF> marks;
        for (QTextBlock block = editor->document()->firstBlock(); block.isValid(); block = block.next()) {
            // A paragraph that no break follows reports a null point, so of the three paragraphs
            // two give a mark. Each mark is taken as a square of one line height from its
            // position.
            const QPointF at = window->layoutManager()->lineEndMarkPosition(block);
            if (!at.isNull())
                marks.append(QRectF(at, QSizeF(window->currentLineHeight(), window->currentLineHeight())));
        }
        QCOMPARE(marks.size(), 2);
        QList<int> bluePerMark(marks.size(), 0);
        int blueElsewhere = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Antialiased edges of the glyph are paler or darker; the limits take in its
                // clearly blue pixels and leave out text and background.
                if (!(c.blue() > 180 && c.red() < 100 && c.green() < 100))
                    continue;
                // The pixel's centre is tested, so a pixel on the border of a square goes to the
                // side where most of it lies. When no square holds it, the index equals
                // marks.size() and the pixel counts as stray.
                const qsizetype at = std::find_if(marks.begin(), marks.end(),
                                                  [&](const QRectF& r) { return r.contains(x + 0.5, y + 0.5); })
                    - marks.begin();
                if (at < marks.size())
                    ++bluePerMark[at];
                else
                    ++blueElsewhere;
            }
        // More than ten pixels show that a glyph was drawn at each mark and not a single stray
        // dot.
        QVERIFY(bluePerMark[0] > 10 && bluePerMark[1] > 10);
        QCOMPARE(blueElsewhere, 0);
    }

    // Pause and breath markers are squares as high as the font; a voice change is a badge with
    // the voice's name at the editor size minus 3, composed again when the size changes.
    void markerCells()
    {
        QVERIFY(m_app->openFile(qEnvironmentVariable("VOCALYNE_SOURCE_DIR") + "/app/resources/examples/welcome.vocalyne"));
        VocalyneWindowController* window = m_app->windows().back();
        TextStorage* text = window->document()->controller()->textStorage();
        // The same document is checked at two sizes one after the other. The second pass would
        // fail if the cells kept the measures they were given for the first.
        for (int tag : {2, 3}) {
            window->editorTextSizeAction(tag);
            const QFontMetricsF metrics(window->currentFont());
            const qreal height = metrics.ascent() + metrics.descent();
            QSet<int> kinds;
            for (const TextRun& run : text->runs()) {
                auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment);
                if (!marker)
                    continue;
                auto* cell = dynamic_cast<InlineAttachmentCell*>(marker->attachmentCell());
                QVERIFY(cell);
                kinds.insert(marker->attachmentType());
                // The marker takes one character of its line, so the distance between the cursor's
                // place before it and after it is the width that the layout really gives it.
                // Comparing that with the cell shows that layout and drawing agree.
                const QTextBlock block = text->document()->findBlock(run.range.location);
                const QTextLine line = block.layout()->lineForTextPosition(run.range.location - block.position());
                const qreal left = line.cursorToX(run.range.location - block.position());
                const qreal right = line.cursorToX(run.range.location - block.position() + 1);
                if (marker->attachmentType() == AttachmentTypeVoiceChange) {
                    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(marker->voiceId());
                    QVERIFY(voice);
                    // The badge's width depends on the voice's name, so it is checked against the
                    // name's own measure: more than 10 wider, which leaves room around the text.
                    const qreal nameWidth = voice->calculateNameWidth(window->getEditorSizeType() - 3);
                    QVERIFY(marker->bounds().width() > nameWidth + 10);
                    QCOMPARE(cell->cellSize(), QSizeF(marker->bounds().width(), height));
                    QVERIFY(qAbs(right - left - marker->bounds().width()) < 0.1);
                } else {
                    QCOMPARE(cell->cellSize(), QSizeF(height, height));
                    QVERIFY(qAbs(right - left - height) < 0.1);
                }
            }
            // The example must hold three different kinds of marker. With fewer, one of the
            // branches above could pass without having run.
            QCOMPARE(kinds.size(), 3);
        }
    }

    // Resting on a marker shows its description below it; moving straight onto the next marker
    // leaves the first once and enters the second once. A click inside a selection places the
    // caret. The caret is as tall as the font.
    void markerHoverAndClicks()
    {
        VocalyneWindowController* window = newWindow("ab");
        QVERIFY(window);
        VocalyneController* controller = window->document()->controller();
        TextStorage* text = controller->textStorage();
        auto pause = std::make_shared<InlineAttachment>(AttachmentTypePause, controller);
        auto breath = std::make_shared<InlineAttachment>(AttachmentTypeBreath, controller);
        // Both go in at position 1, and the second pushes the first along: the text becomes a,
        // pause, breath, b, with the two markers side by side.
        text->insertAttachment(1, breath);
        text->insertAttachment(1, pause);
        window->updateEditor();
        EditorTextView* editor = window->editorView();
        // repaint() draws at once, without waiting for the event loop, so the cells have been
        // drawn at their present places before their frames are read.
        editor->viewport()->repaint();
        auto frameOf = [](const std::shared_ptr<InlineAttachment>& marker) {
            return static_cast<InlineAttachmentCell*>(marker->attachmentCell())->cellFrame();
        };
        // The move is sent to the viewport directly and handled before the call returns, so the
        // signals can be counted on the next line. The real pointer plays no part.
        auto moveTo = [editor](QPointF at) {
            QMouseEvent move(QEvent::MouseMove, at, editor->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(editor->viewport(), &move);
        };
        QSignalSpy entered(editor, &EditorTextView::attachmentEntered);
        QSignalSpy exited(editor, &EditorTextView::attachmentExited);

        moveTo(frameOf(pause).center());
        QCOMPARE(entered.size(), 1);
        auto* cell = static_cast<InlineAttachmentCell*>(pause->attachmentCell());
        QVERIFY(cell->namePopover() && cell->namePopover()->popover()->isVisible());
        QCOMPARE(cell->namePopover()->nameField()->text(), pause->getPopoverDisplayText());
        // Compared in screen coordinates: the popover may begin at the marker's lower edge or
        // further down, but must not cover the marker.
        QVERIFY(cell->namePopover()->popover()->geometry().top()
                >= editor->viewport()->mapToGlobal(frameOf(pause).bottomLeft()).y());

        // Nothing lies between the two markers, so this one move must leave the pause and enter
        // the breath: two entries and one exit in all, with the pause's popover gone.
        moveTo(frameOf(breath).center());
        QCOMPARE(entered.size(), 2);
        QCOMPARE(exited.size(), 1);
        QVERIFY(!cell->namePopover());
        // Half a pixel further on is still the same marker, which must not be entered again.
        moveTo(frameOf(breath).center() + QPointF(0.5, 0));
        QCOMPARE(entered.size(), 2);
        // The lower right corner is far from the short text, so this is a move to no marker at
        // all.
        moveTo(QPointF(editor->viewport()->width() - 5, editor->viewport()->height() - 5));
        QCOMPARE(exited.size(), 2);
        QVERIFY(!editor->currentAttachment());

        editor->selectAll();
        // Three pixels left of the pause lies the letter a, which selectAll() has selected. The
        // press lands on selected text, where an editor could take it for the start of a drag and
        // keep the selection.
        const QPoint onA = frameOf(pause).topLeft().toPoint() + QPoint(-3, 4);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, onA);
        QVERIFY(!editor->textCursor().hasSelection());

        const QFontMetricsF metrics(window->currentFont());
        const QRectF caret = window->layoutManager()->caretRect(text->document()->firstBlock(), 0);
        QCOMPARE(caret.height(), metrics.ascent() + metrics.descent());
    }

    // Loading fills the text storage just as editing does, so the test makes sure that this does
    // not count as a change by the user and that the caret waits at the start.
    void openingLeavesTheDocumentUnedited()
    {
        const QString path = m_home.filePath("opened.vocalyne");
        // The document is opened from a copy, so the fixture itself cannot be written to.
        QFile::copy(qEnvironmentVariable("VOCALYNE_FIXTURES") + "/speech/worked-example.vocalyne", path);
        QVERIFY(m_app->openFile(path));
        VocalyneWindowController* window = m_app->windows().back();
        QVERIFY(!window->document()->isDocumentEdited());
        QCOMPARE(window->editorView()->textCursor().position(), 0);
        QVERIFY(!window->isWindowModified());

        // A selection is noted in the document data; a collapsed one clears it.
        VocalyneData* data = window->document()->controller()->data();
        QVERIFY(!data->userTextSelected());
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Shift+Right selects one character; the plain Right after it collapses the selection
        // again.
        QTest::keyClick(window->editorView(), Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(data->userTextSelected());
        QTest::keyClick(window->editorView(), Qt::Key_Right);
        QVERIFY(!data->userTextSelected());
    }

    // --- building, playing, stopping ---

    void controlStates_data()
    {
        const QString text = QStringLiteral("Hello there. How are you?");
        // The steps are stored in the table and run later by the test function. Those that need
        // the service or the helpers capture this, which outlives the table.
        const WindowStep nothing = [](VocalyneWindowController*) {};
        const WindowStep withoutCredentials = [](VocalyneWindowController* window) {
            // Deleting alone would leave the window with what it knew before, so it is told to
            // look again. cleanup() stores the credentials anew.
            QVERIFY(deleteCredentials(*VocalynePreferenceData::shared()));
            window->useStoredCredentials();
        };
        const WindowStep built = [this](VocalyneWindowController* window) { QVERIFY(buildAndWait(window)); };
        const WindowStep building = [this](VocalyneWindowController* window) { startSlowBuild(window); };
        const WindowStep stopped = [this](VocalyneWindowController* window) {
            const int before = requestsSeen();
            startSlowBuild(window);
            if (QTest::currentTestFailed())
                return;
            // Stopping before the request has gone out would be an easier case. The wait makes
            // sure the service has the request and is holding its answer back.
            QTRY_VERIFY(requestsSeen() > before);
            click(window->buildControls()->buildButton());
            QVERIFY(!window->editorView()->isReadOnly());
            // The abandoned work still reports its end, and that late signal must not bring up an
            // alert. It has to come within 5 seconds although the answer is held back for 10, so
            // the stop must cut the waiting short.
            QSignalSpy delivered(window->document()->controller(), &VocalyneController::audioSynthesisComplete);
            QVERIFY(delivered.wait(5000));
            flushPostedEvents();
            QVERIFY(!openAlert());
        };
        const WindowStep failed = [this](VocalyneWindowController* window) {
            // The service answers with status 400, so the build ends by a refusal. The alert's
            // texts are compared word for word and have to be changed here together with the
            // application.
            QVERIFY(m_polly.setFaults({{"fail", QJsonArray{failRule(0, 400, "ValidationException", 1000)}}}));
            click(window->buildControls()->buildButton());
            QVERIFY(waitForBuild(window));
            QMessageBox* alert = openAlert();
            QVERIFY(alert);
            QCOMPARE(alert->text(), QString("Unable to Build the Sound"));
            QCOMPARE(alert->informativeText(),
                     QString("Either you stopped the build, your AWS credentials were incorrect or the internet "
                             "connection was unavailable."));
            QVERIFY(!isPlaying(window));
            alert->done(0);
        };
        const WindowStep playing = [](VocalyneWindowController* window) { buildAndPlay(window); };
        // A typed character makes the sound differ from the script, so playing ends at once and
        // the sound is no longer offered for export.
        const WindowStep typingWhilePlaying = [](VocalyneWindowController* window) {
            buildAndPlay(window);
            QTest::keyClicks(window->editorView(), "x");
            QVERIFY(!isPlaying(window));
        };
        // Unlike typing, a style on "Hello" adds and removes no character, and the sound goes on
        // playing.
        const WindowStep styledWhilePlaying = [](VocalyneWindowController* window) {
            buildAndPlay(window);
            window->document()->controller()->textStorage()->setAudioStyle({0, 5}, "S1");
            QVERIFY(isPlaying(window));
        };

        // Each row gives its values in the order of these columns; the four bools at the end are
        // Play enabled, export, icon and duration.
        QTest::addColumn<QString>("text");
        QTest::addColumn<WindowStep>("step");
        QTest::addColumn<QString>("build");
        QTest::addColumn<bool>("buildEnabled");
        QTest::addColumn<QString>("play");
        QTest::addColumn<bool>("playEnabled");
        QTest::addColumn<bool>("exportEnabled");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("duration");
        // How the rows read: Build is enabled only when there is something to build and
        // credentials to do it with, or when it serves as "Stop". Play is enabled for a text
        // without a sound too, as it builds first. Export, icon and duration go together: all
        // three are there with a sound that matches the script, and none without.
        QTest::newRow("no credentials") << text << withoutCredentials << "Build" << false << "Play" << false << false << false << false;
        QTest::newRow("empty document") << QString() << nothing << "Build" << false << "Play" << false << false << false << false;
        QTest::newRow("text, no sound") << text << nothing << "Build" << true << "Play" << true << false << false << false;
        QTest::newRow("built") << text << built << "Build" << false << "Play" << true << true << true << true;
        QTest::newRow("building") << text << building << "Stop" << true << "Play" << false << false << false << false;
        QTest::newRow("stopped build") << text << stopped << "Build" << true << "Play" << true << false << false << false;
        QTest::newRow("failed build") << text << failed << "Build" << true << "Play" << true << false << false << false;
        QTest::newRow("play without a sound") << text << playing << "Build" << false << "Stop" << true << true << true << true;
        QTest::newRow("typing while playing") << text << typingWhilePlaying << "Build" << true << "Play" << true << false << false << false;
        QTest::newRow("style applied while playing") << text << styledWhilePlaying << "Build" << false << "Stop" << true << true << true << true;
    }

    // Opens a window with the row's text, brings it into the row's state and compares everything
    // the controls show. The accessible names and the menu items are then held against the
    // controls, so they cannot drift apart from the buttons.
    void controlStates()
    {
        QFETCH(QString, text);
        QFETCH(WindowStep, step);
        QFETCH(QString, build);
        QFETCH(bool, buildEnabled);
        QFETCH(QString, play);
        QFETCH(bool, playEnabled);
        QFETCH(bool, exportEnabled);
        QFETCH(bool, icon);
        QFETCH(bool, duration);

        VocalyneWindowController* window = newWindow(text);
        QVERIFY(window);
        BuildControlsView* controls = window->buildControls();
        // The step's checks return only from the step, so a failure there has to be asked for
        // before going on; otherwise the states below would be compared for a window that never
        // got into its state.
        step(window);
        if (QTest::currentTestFailed())
            return;

        const ControlState state = controlState(window);
        const ControlState expected{build, buildEnabled, play, playEnabled, exportEnabled, icon, duration};
        QVERIFY2(describe(state) == describe(expected), qPrintable(describe(state) + " != " + describe(expected)));
        // A screen reader hears the state: names follow the titles and the texts shown.
        for (QWidget* widget : {static_cast<QWidget*>(controls->buildButton()), static_cast<QWidget*>(controls->playButton())})
            QCOMPARE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name),
                     static_cast<QPushButton*>(widget)->text());
        QCOMPARE(QAccessible::queryAccessibleInterface(controls->durationField())->text(QAccessible::Name),
                 controls->durationField()->text());
        // The Sound menu's items follow the buttons.
        QAction* playItem = menuItem(window, "Sound", "Play");
        QAction* exportItem = menuItem(window, "Sound", "Export…");
        QVERIFY(playItem && exportItem);
        // The play item is held against the button and the export item against the row's expected
        // value.
        QCOMPARE(playItem->isEnabled(), controls->playButton()->isEnabled());
        QCOMPARE(exportItem->isEnabled(), exportEnabled);
        // Some rows leave the sound playing; it ends here and does not run on into the closing of
        // the window.
        window->stopAudio();
    }

    // While a build runs the script stays as the build read it, whatever way the user tries
    // to change it; the sound that comes back is the sound of the script shown.
    void editsDuringABuild_data()
    {
        const WindowStep nothing = [](VocalyneWindowController*) {};
        // Makes a step that presses one key. The combination is captured by value, as the step
        // runs long after this function has returned.
        const auto key = [](QKeyCombination combination) {
            return WindowStep([combination](VocalyneWindowController* window) {
                QTest::keyClick(window->editorView(), combination.key(), combination.keyboardModifiers());
            });
        };
        // Inserts a pause and undoes it, which leaves a step that could be redone. Without it the
        // "redo" row would have nothing to try.
        const WindowStep pauseTakenBack = [](VocalyneWindowController* window) {
            QTest::keyClick(window->editorView(), Qt::Key_1, Qt::ControlModifier);
            QTest::keyClick(window->editorView(), Qt::Key_Z, Qt::ControlModifier);
        };
        // Goes through the menu item. If the item is disabled while a build runs, trigger() does
        // nothing, which is as good an outcome as an editor that refuses the paste.
        const WindowStep paste = [](VocalyneWindowController* window) {
            QAction* paste = menuItem(window, "Edit", "Paste");
            QVERIFY(paste);
            paste->trigger();
        };
        // The new style becomes row 0 of the table, the row that applyStyle clicks.
        const WindowStep addStyle = [](VocalyneWindowController* window) {
            QTest::mouseClick(window->stylesViewController()->addStyleItemButton(), Qt::LeftButton);
            QCOMPARE(window->document()->controller()->data()->userStyles().size(), size_t(1));
        };
        // Selects the first five characters, "Hello", and clicks the apply cell of the first
        // style. The click goes to the table's viewport, at the centre of the cell, as a user's
        // would.
        const WindowStep applyStyle = [](VocalyneWindowController* window) {
            EditorTextView* editor = window->editorView();
            QTextCursor selection(editor->document());
            selection.setPosition(0);
            selection.setPosition(5, QTextCursor::KeepAnchor);
            editor->setTextCursor(selection);
            auto* table = window->stylesViewController()->findChild<StyleTableView*>();
            QVERIFY(table);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualRect(table->model()->index(0, StyleTableModel::ApplyColumn)).center());
        };
        // "Hello there. How are you?" has 25 characters, at positions 0 to 24, so a pause added at
        // the end stands at position 25.
        const WindowStep pauseAtTheEnd = [](VocalyneWindowController* window) {
            QTest::keyClick(window->editorView(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(window->editorView(), Qt::Key_1, Qt::ControlModifier);
            QVERIFY(std::dynamic_pointer_cast<InlineAttachment>(
                window->document()->controller()->textStorage()->attachmentAt(25)));
        };
        // No menu at all is accepted, since that also keeps the marker from being changed. When
        // there is one, the entry is picked by its place, so a change in the menu's order has to
        // be followed here.
        const WindowStep pauseOfThreeSeconds = [](VocalyneWindowController* window) {
            QMenu* menu = window->editorView()->createAttachmentMenu(std::dynamic_pointer_cast<InlineAttachment>(
                window->document()->controller()->textStorage()->attachmentAt(25)));
            if (menu) {
                menu->actions().at(4)->trigger(); // "3 Seconds"
                menu->deleteLater();
            }
        };

        // "before" prepares the window ahead of the build; "edit" is the change tried while it
        // runs.
        QTest::addColumn<WindowStep>("before");
        QTest::addColumn<WindowStep>("edit");
        QTest::newRow("Ctrl+Z") << nothing << key(Qt::ControlModifier | Qt::Key_Z);
        QTest::newRow("redo") << pauseTakenBack << key(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z);
        QTest::newRow("paste") << nothing << paste;
        QTest::newRow("style applied") << addStyle << applyStyle;
        QTest::newRow("marker changed") << pauseAtTheEnd << pauseOfThreeSeconds;
    }

    // The order matters: the preparation may change the script, so the snapshot is taken after it,
    // and the edit is tried only once the build is running. The script must then equal the
    // snapshot twice, right after the edit and again after the build.
    void editsDuringABuild()
    {
        QFETCH(WindowStep, before);
        QFETCH(WindowStep, edit);
        VocalyneWindowController* window = newWindow("Hello there. How are you?");
        QVERIFY(window);
        EditorTextView* editor = window->editorView();
        before(window);
        if (QTest::currentTestFailed())
            return;
        // The word must not occur in the script, so a paste that got through would show in the
        // snapshot.
        QApplication::clipboard()->setText("pasted");
        const QString script = scriptState(window);

        // A delay of 1.5 seconds leaves time for the edit and for the checks that the build is
        // still running, and stays well under the limit of waitForBuild().
        QVERIFY(m_polly.setFaults({{"latencyMs", 1500}}));
        click(window->buildControls()->buildButton());
        QVERIFY(window->isBuilding());
        edit(window);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(scriptState(window), script);
        QVERIFY(window->isBuilding());
        QCOMPARE(window->buildControls()->buildButton()->text(), QString("Stop"));
        QVERIFY(editor->isReadOnly());

        QVERIFY(waitForBuild(window));
        // Compared again because an edit could have been held back and carried out when the editor
        // was freed.
        QCOMPARE(scriptState(window), script);
        // Export and duration are shown only for a sound that matches the script, so this also
        // shows that the attempted edit did not make the new sound out of date.
        const ControlState built = controlState(window);
        QVERIFY2(built.exportEnabled && built.duration, qPrintable(describe(built)));
    }

    // Build does nothing while the sound is up to date; Force Build sends every request again.
    void buildTwiceThenForceBuild()
    {
        // "One sentence." has 13 characters and "And another one." 16; with the space between them
        // that makes the 30 of the cost line.
        VocalyneWindowController* window = newWindow("One sentence. And another one.");
        QVERIFY(window);
        const int before = requestsSeen();
        // Next to Build: what it would bill now; after the build every answer is kept.
        QLabel* cost = window->buildControls()->costField();
        // One request of 30 characters, billed in both passes at the neural price.
        QTRY_COMPARE(cost->text(), QString("60 characters to bill, about USD 0.0010; 0 of 1 requests cached"));
        QVERIFY(buildAndWait(window));
        QTRY_COMPARE(cost->text(), QString("0 characters to bill, about USD 0.0000; 1 of 1 requests cached"));
        QCOMPARE(QAccessible::queryAccessibleInterface(cost)->text(QAccessible::Name), cost->text());
        // From here on counts are compared by their differences, so the test does not depend on
        // how many requests one build needs.
        const int afterFirst = requestsSeen();
        QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_B));
        // Proving that nothing was sent takes a wait: running speech threads are given time to
        // finish and posted events are delivered before the count is read.
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(10)));
        flushPostedEvents();
        QCOMPARE(requestsSeen(), afterFirst);
        QVERIFY(!window->isBuilding());
        QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
        QVERIFY(window->isBuilding());
        QVERIFY(waitForBuild(window));
        // A forced build sends as many requests as the first one did, although every answer is
        // kept. If the count went from 0 to 2 with the first build, it must now be 2 + (2 - 0) =
        // 4.
        QCOMPARE(requestsSeen(), afterFirst + (afterFirst - before));

        // An edit taken back leaves the same script: Build finds every answer kept.
        QTest::keyClicks(window->editorView(), "x");
        // The typing makes the sound out of date, which enables Build again; buildAndWait() needs
        // that for its click.
        QTest::keyClick(window->editorView(), Qt::Key_Backspace);
        const int beforeCached = requestsSeen();
        QVERIFY(buildAndWait(window));
        QCOMPARE(requestsSeen(), beforeCached);
    }

    // A script the service would refuse is not sent: the places are shown and nothing is billed.
    void refusedScriptIsNotSent()
    {
        VocalyneWindowController* window = newWindow("Fine.");
        QVERIFY(window);
        // "Fine." ends at position 5, so the long word makes up the second line. A single word of
        // 4000 characters leaves no place to divide it.
        window->document()->controller()->textStorage()->insertText(5, "\n" + QString("a").repeated(4000));
        const int before = requestsSeen();
        click(window->buildControls()->buildButton());
        // The alert is looked for without waiting: the script is examined within the click, before
        // any build begins.
        QMessageBox* alert = openAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), QString("The Speech Service Would Refuse This Script"));
        // The place is given as line and column, so "2:1: " is the start of the second line. The
        // line break in front makes sure that the entry begins a line of the list.
        QVERIFY2(alert->informativeText().contains("\n2:1: "), qPrintable(alert->informativeText()));
        alert->done(0);
        QVERIFY(!window->isBuilding());
        QCOMPARE(requestsSeen(), before);
        const ControlState state = controlState(window);
        QCOMPARE(state.build, QString("Build"));
        // Both buttons are enabled again, so the user can correct the script and try once more.
        QVERIFY(state.buildEnabled && state.playEnabled && !state.exportEnabled);
        QVERIFY(!window->editorView()->isReadOnly());
    }

    // The service refusing the script's lexicon ends the build before any speech is asked
    // for; the alert says why and names the entry.
    void refusedLexiconNamesTheEntry()
    {
        VocalyneWindowController* window = newWindow("Vocalyne speaks.");
        QVERIFY(window);
        PronunciationLexicon lexicon;
        lexicon.setEntries({LexiconEntry::withAlias("Vocalyne", "Vocal Line")});
        window->document()->controller()->data()->setLexicon(lexicon);
        // The rule names the operation, so only the storing of the lexicon is refused; a request
        // for speech would be answered.
        QVERIFY(m_polly.setFaults({{"fail", QJsonObject{{"operation", "PutLexicon"}, {"request", 0}, {"status", 400},
                                                        {"code", "InvalidLexiconException"}}}}));
        click(window->buildControls()->buildButton());
        QVERIFY(waitForBuild(window));
        QMessageBox* alert = openAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), QString("Unable to Build the Sound"));
        // The alert has to carry both the service's own error code and the word of the entry, set
        // in curly quotes.
        QVERIFY2(alert->informativeText().contains("InvalidLexiconException")
                     && alert->informativeText().contains("\u201CVocalyne\u201D"),
                 qPrintable(alert->informativeText()));
        alert->done(0);
        // These are absolute values and not differences, so they hold only if the service's
        // statistics begin again with the setFaults() call above; earlier tests have sent
        // requests.
        QCOMPARE(requestsSeen(), 0);
        QCOMPARE(m_polly.stats().value("characters").toInt(), 0);
    }

    // The sheet's Listen button says the selected entry: one request, its cost on the button.
    void listenToAnEntry()
    {
        VocalyneWindowController* window = newWindow("Anything.");
        QVERIFY(window);
        PronunciationLexicon lexicon;
        lexicon.setEntries({LexiconEntry::withAlias("Vocalyne", "Vocal Line")});
        window->document()->controller()->data()->setLexicon(lexicon);
        window->showPronunciationSheet();
        PronunciationSheet* sheet = window->pronunciationSheet();
        QVERIFY(sheet);
        // The button speaks the selected entry, so a row has to be selected before the button is
        // checked.
        sheet->table()->selectRow(0);
        QPushButton* listen = sheet->listenButton();
        QVERIFY(listen->isEnabled());
        // "Vocalyne" has 8 characters; neither the speak tags around it nor the longer alias count
        // towards the cost.
        QVERIFY2(listen->toolTip().contains("8 billed characters"), qPrintable(listen->toolTip()));
        QCOMPARE(QAccessible::queryAccessibleInterface(listen)->text(QAccessible::Description), listen->toolTip());
        click(listen);
        // The request goes out in the background, so the service's count is asked again and again
        // for up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(m_polly.stats().value("succeeded").toInt(), 1, 20000);
        // The word itself is sent and not its alias "Vocal Line": the replacement is left to the
        // lexicon, which is just what the user wants to hear tried.
        QCOMPARE(m_polly.stats().value("lastRequest").toObject().value("Text").toString(),
                 QStringLiteral("<speak>Vocalyne</speak>"));
        sheet->done(0);
    }

    void volumeWhilePlaying()
    {
        VocalyneWindowController* window = newWindow("A sentence long enough to keep playing for a while.");
        QVERIFY(window);
        QCOMPARE(window->buildControls()->volumeField()->text(),
                 QString("%1%").arg(VocalynePreferenceData::shared()->defaultSoundVolume()));
        // There is no sound yet, so Play builds first and the waiting comes in two parts, the
        // build and then the start of the sound.
        click(window->buildControls()->playButton());
        QVERIFY(waitForBuild(window));
        QTRY_VERIFY(isPlaying(window));
        QSlider* slider = window->buildControls()->volumeSlider();
        slider->setFocus();
        // The value is set to 31 so that one step with the Left key gives 30. The key takes the
        // path of a user's change, which has to reach the text, the accessible name, the window
        // and the playing sound.
        slider->setValue(31);
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(window->buildControls()->volumeField()->text(), QString("30%"));
        QCOMPARE(QAccessible::queryAccessibleInterface(window->buildControls()->volumeField())->text(QAccessible::Name),
                 QString("30%"));
        QCOMPARE(window->currentVolume(), 30);
        // The player takes a fraction where the window keeps a percentage: 30 becomes 0.30.
        QCOMPARE(window->document()->controller()->audioData()->player()->volume(), 0.30f);
        QCOMPARE(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Name), QString("Volume"));
        window->stopAudio();
    }

    // --- the spoken word ---

    // While the sound plays, the words marked one after the other are words of the timing
    // list in its order; the mark goes with the end of the sound, and neither the text, nor
    // its history, nor the document's edited state learns of it.
    void spokenWordFollowsTheTimingList()
    {
        VocalyneWindowController* window = newWindow("Seven short words are spoken here.\nThen three more.");
        QVERIFY(window);
        QVERIFY(buildAndWait(window));
        Document* document = window->document();
        TextStorage* text = document->controller()->textStorage();
        const QList<std::pair<int, int>> words = timedWords(*document->controller()->audioData());
        // The text has nine words, six and three; one may go without a place in the timing list.
        QVERIFY(words.size() >= 8);
        const QString before = text->string();
        // Everything that the marking could disturb is noted before playing, and the two spies
        // catch a step that was added and taken back in between, which equal counts would hide.
        const int textUndoSteps = text->document()->availableUndoSteps();
        const QString undoName = document->undoManager()->undoActionName();
        const bool canUndo = document->undoManager()->canUndo();
        const bool edited = document->isDocumentEdited();
        QSignalSpy textSteps(text->document(), &QTextDocument::undoCommandAdded);
        QSignalSpy modelSteps(document->undoManager(), &UndoManager::stepAdded);

        QTextEdit* editor = window->editorView();
        click(window->buildControls()->playButton());
        QList<std::pair<int, int>> seen;
        // Starts with a range that is no answer, so the check after the loop passes only if the
        // end of the sound was really observed and no mark was there.
        std::optional<std::pair<int, int>> atEnd{{-2, -2}};
        // The condition also does the sampling: each time it runs it notes the present mark, until
        // the sound has ended. The sound must already be playing after the click, or the first
        // look would end the wait with nothing seen.
        QVERIFY(QTest::qWaitFor([&] {
            const std::optional<std::pair<int, int>> mark = spokenMark(editor);
            if (!isPlaying(window)) {
                atEnd = mark;
                return true;
            }
            // A word stays marked over several samples, so a mark is noted only when it differs
            // from the one before.
            if (mark && (seen.isEmpty() || seen.back() != *mark))
                seen.append(*mark);
            return false;
        }, 30000));
        QVERIFY2(!atEnd, "a word is still marked when the sound has ended");
        // Each mark is searched for after the place of the one before. Very short words may fall
        // between two samples, so gaps are allowed: words 0, 1 and 3 move next to 1, 2 and 4. A
        // step back, or the (-1, -1) of a double mark, is not found and fails.
        qsizetype next = 0;
        for (const std::pair<int, int>& mark : std::as_const(seen)) {
            const qsizetype at = words.indexOf(mark, next);
            QVERIFY2(at >= 0, qPrintable(QString("[%1, %2) out of order or not a word of the timing list")
                                             .arg(mark.first).arg(mark.second)));
            next = at + 1;
        }
        QVERIFY2(seen.size() >= 2, qPrintable(QString("%1 words marked").arg(seen.size())));
        // Four poll intervals give a tick that was still to come the time to set a mark again.
        QTest::qWait(4 * SpokenWordHighlighter::pollMilliseconds);
        QVERIFY(!spokenMark(editor));

        QCOMPARE(text->string(), before);
        QCOMPARE(text->document()->availableUndoSteps(), textUndoSteps);
        QCOMPARE(textSteps.count(), 0);
        QCOMPARE(modelSteps.count(), 0);
        QCOMPARE(document->undoManager()->canUndo(), canUndo);
        QCOMPARE(document->undoManager()->undoActionName(), undoName);
        QCOMPARE(document->isDocumentEdited(), edited);
    }

    // Whatever ends the playing ends the mark at once, and no later tick brings it back.
    void spokenWordEndsWithPlaying_data()
    {
        // Three ways to end the playing: by the button, which reads "Stop" while the sound plays,
        // by changing the script, and by starting a new build.
        QTest::addColumn<WindowStep>("action");
        QTest::newRow("stop") << WindowStep([](VocalyneWindowController* window) {
            click(window->buildControls()->playButton());
        });
        QTest::newRow("typing") << WindowStep([](VocalyneWindowController* window) {
            QTest::keyClicks(window->editorView(), "x");
        });
        QTest::newRow("force build") << WindowStep([](VocalyneWindowController* window) {
            QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
            QVERIFY(window->isBuilding());
        });
    }

    void spokenWordEndsWithPlaying()
    {
        QFETCH(WindowStep, action);
        VocalyneWindowController* window = windowMarkingAWord();
        QVERIFY(window);
        QTextEdit* editor = window->editorView();
        action(window);
        if (QTest::currentTestFailed())
            return;
        // Checked without waiting: the mark has to be gone when the action returns, not at the
        // highlighter's next tick.
        QVERIFY(!spokenMark(editor));
        // Matters for the forced build, which is still running here; for the other two rows it
        // returns at once. The new sound must not start to play by itself, nor bring a mark with
        // it.
        QVERIFY(waitForBuild(window));
        QTest::qWait(4 * SpokenWordHighlighter::pollMilliseconds);
        QVERIFY(!spokenMark(editor));
        QVERIFY(!isPlaying(window));
    }

    // A style applied while playing changes no position, so the mark goes on.
    void spokenWordGoesOnThroughAStyle()
    {
        VocalyneWindowController* window = windowMarkingAWord();
        QVERIFY(window);
        QTextEdit* editor = window->editorView();
        // windowMarkingAWord() has just seen a mark, so the optional holds a value.
        const std::pair<int, int> first = *spokenMark(editor);
        window->document()->controller()->textStorage()->setAudioStyle({0, 5}, "S1");
        QVERIFY(isPlaying(window));
        // It is not enough that a mark is still there, as it could have stopped moving; it has to
        // reach another word.
        QTRY_VERIFY(spokenMark(editor) && *spokenMark(editor) != first);
        window->stopAudio();
        QVERIFY(!spokenMark(editor));
    }

    // A word spoken out of view brings the view to it, and the mark reads over the user's
    // selection, which it leaves as it was.
    void spokenWordInViewAndOverTheSelection()
    {
        VocalyneWindowController* window = newWindow("Start here.");
        QVERIFY(window);
        QStringList lines;
        for (int line = 1; line <= 30; ++line)
            lines.append(QString("Line %1 is here.").arg(line));
        // "Start here." has 11 characters, so the thirty lines are added after it. They make the
        // text taller than the view, which the check of the scroll bar below confirms.
        window->document()->controller()->textStorage()->insertText(11, "\n" + lines.join('\n'));
        QVERIFY(buildAndWait(window));
        QTextEdit* editor = window->editorView();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        const QTextCursor selection = editor->textCursor();
        QVERIFY(selection.hasSelection());
        QScrollBar* bar = editor->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Scrolled to the end, the first words are out of view, and marking them has to bring them
        // back.
        bar->setValue(bar->maximum());

        click(window->buildControls()->playButton()); // from the start: the caret is at the end
        QTRY_VERIFY(spokenMark(editor));
        QVERIFY(bar->value() < bar->maximum());
        const auto [start, end] = *spokenMark(editor);
        QTextCursor word(editor->document());
        word.setPosition(start);
        const QRect first = editor->cursorRect(word);
        word.setPosition(end);
        // The cursor's rectangles before and after the word are joined, so the whole word has to
        // be in view and not just its beginning.
        QVERIFY(editor->viewport()->rect().contains(first.united(editor->cursorRect(word))));
        QVERIFY(editor->textCursor() == selection);

        // In this format each pixel is opaque, so it can be compared directly with the colour of
        // the mark's background.
        const QImage shown = editor->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb yellow = SpokenWordHighlighter::markFormat().background().color().rgb();
        // Everything is selected, so the mark's own colour can be found only if it is drawn over
        // the selection's.
        int marked = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                marked += shown.pixel(x, y) == yellow;
        QVERIFY2(marked > 0, "the mark is hidden under the selection");
        window->stopAudio();
    }

    // Export proposes the document's name as a WAV file and writes the image that plays; a
    // failed write keeps the old file and says why. The format list sets the extension.
    void exportWritesTheSound()
    {
        VocalyneWindowController* window = newWindow("Export me.");
        QVERIFY(window);
        QVERIFY(buildAndWait(window));
        const QString path = m_home.filePath("exported.wav");
        // The first pass writes the file, and the second tries to write it again and fails. Both
        // end with the same comparison, which in the second pass shows that the earlier file is
        // still whole.
        for (bool failing : {false, true}) {
            QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_E));
            QFileDialog* dialog = openFileDialog();
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("Export the Speech"));
            QCOMPARE(dialog->labelText(QFileDialog::Accept), QString("Export"));
            QCOMPARE(dialog->nameFilters(), (QStringList{"WAV (*.wav)", "FLAC (*.flac)", "MP3 (*.mp3)",
                                                         "Ogg Vorbis (*.ogg)", "Ogg Opus (*.opus)"}));
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            // "[*]" is Qt's placeholder in a window title for the sign of unsaved changes and does
            // not belong to the document's name.
            QCOMPARE(name->text(), window->windowTitle().remove("[*]"));
            dialog->setDirectory(m_home.path());
            // In the second pass the file exists, and the question about replacing it would stand
            // in the way.
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
            name->setText("exported.wav");
            rlimit saved{};
            // With files limited to 100 bytes the write must fail. Going over the limit raises
            // SIGXFSZ, which would end the process, so it is ignored and the write returns an
            // error instead. Only the soft limit is lowered, so it can be raised again afterwards.
            if (failing) {
                getrlimit(RLIMIT_FSIZE, &saved);
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit small = saved;
                small.rlim_cur = 100;
                setrlimit(RLIMIT_FSIZE, &small);
            }
            QTest::keyClick(name, Qt::Key_Return);
            // Restored before the first check that could leave the function; otherwise the limit
            // would stay in force for the tests that follow.
            if (failing)
                setrlimit(RLIMIT_FSIZE, &saved);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Read right after the key press, so the export has to be finished when the dialog
            // closes.
            QCOMPARE(file.readAll(), window->document()->controller()->audioData()->audio());
            if (failing) {
                QMessageBox* alert = openAlert();
                QVERIFY(alert);
                QVERIFY(alert->text().contains("exported.wav"));
                QVERIFY(!alert->informativeText().isEmpty());
                alert->done(0);
            } else {
                QVERIFY(!openAlert());
            }
        }

        // Chosen from the list, Ogg Opus gives the name its extension and the file its format.
        QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_E));
        QFileDialog* opusDialog = openFileDialog();
        QVERIFY(opusDialog);
        opusDialog->setDirectory(m_home.path());
        auto* types = opusDialog->findChild<QComboBox*>("fileTypeCombo");
        QVERIFY(types);
        // From WAV four steps down lead past FLAC, MP3 and Ogg Vorbis to Ogg Opus.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(opusDialog->selectedNameFilter(), QString("Ogg Opus (*.opus)"));
        auto* opusName = opusDialog->findChild<QLineEdit*>("fileNameEdit");
        // Typed without an extension, so the one in the file's name can only come from the chosen
        // format.
        opusName->setText("exported");
        QTest::keyClick(opusName, Qt::Key_Return);
        QFile opus(m_home.filePath("exported.opus"));
        QVERIFY(opus.open(QIODevice::ReadOnly));
        // An Ogg page begins with a header of 27 bytes and, here, one byte for its single segment,
        // so "OpusHead" stands at byte 28, well within the first 64.
        QVERIFY(opus.read(64).contains("OpusHead"));

        // The loudness of the built sound shows beside its duration.
        QTRY_VERIFY(window->findChild<QLabel*>("loudnessField")->text().contains(" LUFS, true peak "));

        // Captions go the same way, in the format the file name asks for.
        // The offscreen platform gives the window no activation back when a file dialog closes.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
        QFileDialog* dialog = openFileDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Export the Captions"));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QCOMPARE(name->text(), window->windowTitle().remove("[*]") + ".srt");
        dialog->setDirectory(m_home.path());
        // The proposed name ends in ".srt"; the ".vtt" typed over it decides the format, which the
        // signature "WEBVTT" at the start of the file confirms.
        name->setText("exported.vtt");
        QTest::keyClick(name, Qt::Key_Return);
        QFile captions(m_home.filePath("exported.vtt"));
        QVERIFY(captions.open(QIODevice::ReadOnly));
        const QByteArray vtt = captions.readAll();
        QVERIFY(vtt.startsWith("WEBVTT"));
        QVERIFY(vtt.contains("Export me."));
    }

    // With "Normalize loudness" on, export brings the built sound to the target by the sound's
    // own measurement, waited for when the export comes before it is done.
    void exportNormalisesLoudness()
    {
        VocalynePreferenceData* preferences = VocalynePreferenceData::shared();
        // The preferences are shared by all tests, and a failed check leaves the function early,
        // so they are put back by a guard. The old target is captured before it is changed below.
        const auto restore = qScopeGuard([preferences, target = preferences->exportLoudnessTarget()] {
            preferences->setExportNormalizeLoudness(false);
            preferences->setExportLoudnessTarget(target);
        });
        preferences->setExportNormalizeLoudness(true);
        preferences->setExportLoudnessTarget(-30);
        VocalyneWindowController* window = newWindow("Export me at a steady loudness.");
        QVERIFY(window);
        QVERIFY(buildAndWait(window));
        // Pressed right after the build, when the sound's loudness may still be being measured.
        QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_E));
        QFileDialog* dialog = openFileDialog();
        QVERIFY(dialog);
        dialog->setDirectory(m_home.path());
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        name->setText("normalised.wav");
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(!openAlert());

        const std::optional<LoudnessMeter::Measurement> built =
            window->document()->controller()->audioData()->loudness().result();
        // The built sound must be more than 1 away from the target of -30; otherwise an export
        // that changed nothing could pass. A sound at -20 gives |-20 + 30| = 10.
        QVERIFY(built && built->integrated && std::abs(*built->integrated + 30) > 1);
        QString error;
        // The written file is measured afresh, so the result does not rest on the value that the
        // export worked with.
        const std::optional<LoudnessMeter::Measurement> exported =
            LoudnessMeter::measureFile(m_home.filePath("normalised.wav"), &error);
        QVERIFY2(exported && exported->integrated, qPrintable(error));
        // Within 0.1 of the target: -30.05 gives 0.05 and passes, -29.8 gives 0.2 and fails.
        QVERIFY2(std::abs(*exported->integrated + 30) <= 0.1, qPrintable(QString::number(*exported->integrated)));
    }
};

// Makes the main function with a QApplication and runs the private slots as tests. The class is
// declared in a source file, so the code that moc generates for it is included below.
QTEST_MAIN(TestDocumentWindow)
#include "test_DocumentWindow.moc"
