// Pictures of the windows for a person to look at: a document window with the welcome
// script (as opened, while building against polly-local, with its sound, with a user style and
// with the document style selected), the voice and custom pause sheets, the pronunciation
// sheet, markers at two sizes
// and a marker's menu, the offer of scripts left by a crash, the bar of a file another program
// changed or removed, the preferences window and the credentials sheet. Nothing is compared
// with them.
// They go to VOCALYNE_SCREENSHOT_DIR (a temporary folder when unset); scripts/screenshots
// runs this under Xvfb with a real X server.
#include "app/service/CredentialStore.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/ui/AWSCredentialsController.h"
#include "app/model/InlineAttachment.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/BuildControlsView.h"
#include "app/ui/CustomPauseWindowController.h"
#include "app/ui/PronunciationSheet.h"
#include "app/ui/StyleTableView.h"
#include "app/ui/StylesViewController.h"
#include "app/ui/VoiceWindowController.h"
#include "framework/ui/WidgetUtilities.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/FileChangedBar.h"
#include "app/ui/InlineAttachmentCell.h"
#include "app/ui/RecoveryDialog.h"
#include "app/ui/App_PreferencesController.h"
#include "app/ui/GlobalResources.h"
#include "app/ui/VocalyneWindowController.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/StyleBarsController.h"
#include "app/ui/StyleView.h"
#include "framework/ui/NamePopoverController.h"
#include "tests/integration/PollyLocalProcess.h"

#include <QApplication>
#include <QPainter>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// Drives the real application from one state to the next and writes a PNG of each; a run fails
// when a state cannot be reached or a picture cannot be taken or saved. Qt Test calls the slots in
// the order they are declared, and that order matters: documentWindow leaves the welcome script
// open, panelsAndSheets and pronunciationSheet work on that same window, and styleBars closes it.
// The slots after that open what they need themselves. The local speech process, the shared
// resources and the application object are members, so they live through all the slots.
class TestScreenshots : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Filled by initTestCase. The default folder lies inside m_home, which is deleted with the
    // test object, so pictures are kept only when the environment names another folder.
    QString m_folder;
    // Members are destroyed in reverse order, so the application and its resources go before this
    // process and the temporary home they use.
    PollyLocalProcess m_polly;
    // Must stay declared before m_app, which is built from the preferences and help objects held
    // here and so has to be destroyed first.
    std::unique_ptr<GlobalResources> m_resources;
    std::unique_ptr<AppDelegate> m_app;

    // Takes the top-level window the widget belongs to, drawn by Qt itself, so a child widget
    // gives a picture of its whole window. Other top-level windows are not in it. A failed check
    // returns from this helper alone: the failure is recorded, but the calling slot carries on.
    void save(QWidget* widget, const QString& name)
    {
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        // Keeps the event loop running, so that layouts and repaints still queued after the window
        // appeared get done before the picture.
        QTest::qWait(200);
        const QPixmap picture = widget->window()->grab();
        QVERIFY(!picture.isNull());
        QVERIFY(picture.save(QDir(m_folder).filePath(name + QStringLiteral(".png"))));
    }

    // The whole screen, so a sheet shows over the window it belongs to.
    void saveScreen(QWidget* widget, const QString& name)
    {
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        QTest::qWait(200);
        // Window id 0 asks for the whole screen. This reads what is displayed, so anything lying
        // over the widget is in the picture as well.
        const QPixmap picture = widget->screen()->grabWindow(0);
        QVERIFY(!picture.isNull());
        QVERIFY(picture.save(QDir(m_folder).filePath(name + QStringLiteral(".png"))));
    }

private slots:
    // Runs once before the other slots, and Qt Test skips them all if it fails. The environment is
    // set before the resources and the application are made, so that whatever they read from it is
    // already in place.
    void initTestCase()
    {
        // Points settings, data and cache into the temporary home, so a run neither reads nor
        // changes those of the person running it.
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("VOCALYNE_CREDENTIAL_KEYS", "VGVzdEtleTE=,S2V5VHdvISE=");
        // The process must be running before its endpoint is asked for. The endpoint then goes
        // into the environment, which sends Polly requests to this machine instead of AWS.
        QVERIFY2(m_polly.start(), qPrintable(m_polly.errorText()));
        qputenv("AWS_ENDPOINT_URL_POLLY", m_polly.endpoint().toString().toUtf8());
        qputenv("AWS_REGION", "us-east-1");
        m_folder = qEnvironmentVariable("VOCALYNE_SCREENSHOT_DIR", m_home.filePath("shots"));
        // Makes missing parent folders too and accepts one that exists. The result is not looked
        // at: a folder that could not be made shows up when the first picture is saved.
        QDir().mkpath(m_folder);
        m_resources = std::make_unique<GlobalResources>();
        m_app = std::make_unique<AppDelegate>(m_resources->preferences(), m_resources->help());
        // The keys come from the local process itself, so the requests of the build are made with
        // credentials it knows.
        QVERIFY(storeCredentials(*VocalynePreferenceData::shared(), QString::fromLatin1(m_polly.accessKeyId()),
                                 QString::fromLatin1(m_polly.secretAccessKey())));
    }

    // Opens the welcome script, builds it against the slowed local process and leaves the window
    // open with its sound for the next two slots.
    void documentWindow()
    {
        // VOCALYNE_SOURCE_DIR must be set: without it the path would start at the root of the file
        // system.
        const QString welcome = qEnvironmentVariable("VOCALYNE_SOURCE_DIR") + "/app/resources/examples/welcome.vocalyne";
        QVERIFY(m_app->openFile(welcome));
        // With exactly one window open, front() here and in the next slots is the welcome script.
        QCOMPARE(m_app->windows().size(), size_t(1));
        VocalyneWindowController* window = m_app->windows().front();
        save(window, QStringLiteral("document-window"));

        // The delay holds the build open for its picture. That is taken about 1200 ms after the
        // click, 1000 here and 200 in save, well inside the 2500 ms.
        QVERIFY(m_polly.setFaults({{"latencyMs", 2500}}));
        window->buildControls()->buildButton()->click();
        QTest::qWait(1000);
        save(window, QStringLiteral("document-window-building"));
        // Handles events while it waits, so the build can go on, and gives up after a minute. The
        // limit is wide because the delay set above still applies.
        QVERIFY(QTest::qWaitFor([window] { return !window->isBuilding(); }, 60000));
        save(window, QStringLiteral("document-window-sound"));
    }

    // The panels with a user style and with the document style selected, and the marker sheets.
    void panelsAndSheets()
    {
        // Needs the window documentWindow left open, so this slot stops here when it is run alone.
        QVERIFY(!m_app->windows().empty());
        VocalyneWindowController* window = m_app->windows().front();
        StylesViewController* styles = window->stylesViewController();
        selectRow(styles->userStyleTable(), 0);
        save(window, QStringLiteral("document-window-user-style"));
        styles->documentStyleAction();
        save(window, QStringLiteral("document-window-document-style"));

        std::shared_ptr<InlineAttachment> pause;
        std::shared_ptr<InlineAttachment> voice;
        TextStorage* text = window->document()->controller()->textStorage();
        // Keeps the first pause and the first voice change in the text; the null checks make later
        // ones pass by. The cast gives null for runs that hold plain text or another kind of
        // attachment.
        text->enumerateRuns({0, text->length()}, [&](const TextRun& run) {
            auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment);
            if (marker && marker->attachmentType() == AttachmentTypePause && !pause)
                pause = marker;
            if (marker && marker->attachmentType() == AttachmentTypeVoiceChange && !voice)
                voice = marker;
            return true;
        });
        // The script has to contain both kinds, since each sheet is opened for an existing marker.
        QVERIFY(pause && voice);
        window->showVoiceSheet(voice);
        QVERIFY(window->voiceController());
        saveScreen(window->voiceController(), QStringLiteral("voice-sheet"));
        // Draws the sheet by itself, so this picture does not depend on where the sheet stands or
        // what covers it on the screen.
        QVERIFY(window->voiceController()->grab().save(QDir(m_folder).filePath(QStringLiteral("voice-sheet-alone.png"))));
        // Ends the voice sheet before the pause sheet opens, so that the next picture of the
        // screen shows one sheet.
        window->voiceController()->cancelAction();
        window->showCustomPauseSheet(pause);
        QVERIFY(window->customPauseController());
        saveScreen(window->customPauseController(), QStringLiteral("custom-pause-sheet"));
        QVERIFY(window->customPauseController()->grab().save(
            QDir(m_folder).filePath(QStringLiteral("custom-pause-sheet-alone.png"))));
        window->customPauseController()->cancelAction();
    }

    // The pronunciation sheet over the window: aliases, phonemes and one entry with a problem.
    void pronunciationSheet()
    {
        // Uses the welcome window as well, so this slot also depends on documentWindow having run.
        QVERIFY(!m_app->windows().empty());
        VocalyneWindowController* window = m_app->windows().front();
        PronunciationLexicon lexicon;
        // The third entry is written in IPA letters. The fourth has a quotation mark and a capital
        // Q, which are not IPA.
        lexicon.setEntries({LexiconEntry::withAlias(QStringLiteral("Vocalyne"), QStringLiteral("vocal line")),
                            LexiconEntry::withAlias(QStringLiteral("W3C"), QStringLiteral("World Wide Web Consortium")),
                            LexiconEntry::withPhoneme(QStringLiteral("tomato"), QStringLiteral("təˈmɑːtəʊ")),
                            LexiconEntry::withPhoneme(QStringLiteral("Polly"), QStringLiteral("\"pQ.li"))});
        // The entries go into the document before the sheet is opened, so it has rows to show from
        // the start.
        window->document()->controller()->data()->setLexicon(lexicon);
        window->showPronunciationSheet();
        PronunciationSheet* sheet = window->pronunciationSheet();
        QVERIFY(sheet);
        // Rows count from 0, so this selects the third.
        sheet->table()->selectRow(2);
        saveScreen(sheet, QStringLiteral("pronunciation-sheet"));
        QVERIFY(sheet->grab().save(QDir(m_folder).filePath(QStringLiteral("pronunciation-sheet-alone.png"))));
        sheet->done(0);
        // Leaves the document with an empty lexicon, whatever it held before this slot.
        window->document()->controller()->data()->setLexicon({});
    }

    // Styled lines with their bars: a style on one line, on two and on three, and a bar whose
    // name is cut short with the whole name in its popover (drawn into the picture where it
    // stands on the screen, since it is a window of its own).
    void styleBars()
    {
        // Each document is marked unchanged before its window closes, so no question about unsaved
        // changes can hold up the run. The earlier slots' windows are gone after this.
        for (VocalyneWindowController* open : m_app->windows()) {
            open->document()->updateChangeCount(ChangeCount::ChangeCleared);
            open->close();
        }
        m_app->newDocumentAction();
        VocalyneWindowController* window = m_app->windows().back();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        // Activation through the window system depends on a window manager, which a bare X server
        // may lack; this call makes the window active inside Qt as well.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        VocalyneData& data = *window->document()->controller()->data();
        TextStorage& text = *window->document()->controller()->textStorage();
        const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog while the narrator reads on. ");
        // Gives four blocks: a line of 25 characters, paragraphs of 292 and 438 characters (4 and
        // 6 times the 73 of the sentence), and a last short line. The paragraphs are long so that
        // they wrap in the editor.
        text.insertText(0, QStringLiteral("A short styled line here.\n") + words.repeated(4) + QStringLiteral("\n")
                               + words.repeated(6) + QStringLiteral("\nThe end."));
        // Names and colours are matched by index in the loop below, so both lists must keep the
        // same length.
        const QStringList names = {QStringLiteral("Narrator"), QStringLiteral("Dialogue"), QStringLiteral("Aside"),
                                   QStringLiteral("A very long style name that cannot fit")};
        const QList<QColor> colors = {QColor("#4285F4"), QColor("#34A853"), QColor("#FBBC05"), QColor("#EA4335")};
        std::vector<std::shared_ptr<StyleItem>> styles;
        for (int i = 0; i < names.size(); ++i) {
            auto style = std::make_shared<StyleItem>(false, i + 1);
            style->setStyleName(names[i]);
            style->setStyleColor(colors[i]);
            // Comes after setStyleColor, because the name's colour has to suit the colour just
            // set.
            style->updateNameColorForContrast();
            // The document and the local list share each style, so the calls below apply the very
            // objects the document holds.
            data.userStyles().push_back(style);
            styles.push_back(style);
        }
        QTextDocument* document = text.document();
        // One line; two lines; three lines; a short word with the long name.
        window->document()->controller()->applyStyle(*styles[0], {2, 12});
        const QTextBlock second = document->findBlockByNumber(1);
        // Wrapping depends on the width of the window and the font. The check guards lineAt(1)
        // below, which needs a second line.
        QVERIFY(second.layout()->lineCount() >= 2);
        // The range starts 20 characters into the block and ends 15 into its second line, wherever
        // the wrap falls. If that line starts at 90, the length is 90 + 15 - 20 = 85: 70
        // characters on the first line and 15 on the second.
        window->document()->controller()->applyStyle(*styles[1], {second.position() + 20, second.layout()->lineAt(1).textStart() + 15 - 20});
        const QTextBlock third = document->findBlockByNumber(2);
        QVERIFY(third.layout()->lineCount() >= 3);
        // Works the same way from character 30 to 10 characters into the third line. With that
        // line starting at 180 the length is 160, and the whole second line is covered.
        window->document()->controller()->applyStyle(*styles[2], {third.position() + 30, third.layout()->lineAt(2).textStart() + 10 - 30});
        window->document()->controller()->applyStyle(*styles[3], {20, 4}); // "here" under the long name
        window->updateEditor();
        save(window, QStringLiteral("style-bars"));

        StyleView* truncated = nullptr;
        // If several names were cut short, the last one found would be used; the long fourth name
        // is there to supply one.
        for (StyleView* bar : window->styleBars()->styleViews())
            if (bar->isNameTruncated())
                truncated = bar;
        QVERIFY(truncated);
        QWidget* viewport = window->editorView()->viewport();
        // Resting the pointer on the middle of the bar is what brings up the popover. The
        // rectangle is already in the viewport's coordinates, so it needs no conversion.
        QTest::mouseMove(viewport, window->styleBars()->viewportRect(truncated).center().toPoint());
        // The popover comes through later events, so the condition is tried again until it holds
        // or time runs out. The controller is tested first because it may still be null.
        QTRY_VERIFY(window->styleBars()->namePopover() && window->styleBars()->namePopover()->popover());
        QWidget* popover = window->styleBars()->namePopover()->popover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QTest::qWait(200);
        QPixmap picture = window->grab();
        {
            // The popover's corner goes to screen coordinates and back into the window's, which
            // puts it where it is seen. The block ends the painter before the picture is saved.
            QPainter painter(&picture);
            painter.drawPixmap(window->mapFromGlobal(popover->mapToGlobal(QPoint(0, 0))), popover->grab());
        }
        QVERIFY(picture.save(QDir(m_folder).filePath(QStringLiteral("style-bar-popover.png"))));
        window->document()->updateChangeCount(ChangeCount::ChangeCleared);
        window->close();
    }

    // The three markers at Medium and Large, and a pause marker's menu (a window of its own,
    // so the picture is of the screen).
    void markers()
    {
        m_app->newDocumentAction();
        VocalyneWindowController* window = nullptr;
        // The new document has never been saved, so an empty path tells it from windows that show
        // a file.
        for (VocalyneWindowController* candidate : m_app->windows())
            if (candidate->document()->filePath().isEmpty())
                window = candidate;
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        EditorTextView* editor = window->editorView();
        editor->setFocus();
        // Typing and inserting take turns at the caret, which puts the markers in the text in the
        // order breath, pause, voice.
        QTest::keyClicks(editor, QStringLiteral("Take a breath "));
        editor->addBreathAction();
        QTest::keyClicks(editor, QStringLiteral(" and wait "));
        editor->addPauseAction();
        QTest::keyClicks(editor, QStringLiteral(" then speak as "));
        editor->addVoiceAction();
        QTest::keyClicks(editor, QStringLiteral(" another voice."));
        save(window, QStringLiteral("markers-medium"));
        window->editorTextSizeAction(3);
        save(window, QStringLiteral("markers-large"));

        // Index 1 is the pause, the second of the three markers inserted above.
        const auto pause = std::dynamic_pointer_cast<InlineAttachment>(editor->attachments().at(1));
        QVERIFY(pause);
        const QRectF frame = static_cast<InlineAttachmentCell*>(pause->attachmentCell())->cellFrame();
        // The cell's frame is in document coordinates and a click needs viewport ones, so the
        // scroll offsets are taken off. A centre at y 60 with the view scrolled down by 40 is
        // clicked at y 20.
        const QPoint at = frame.center().toPoint() - QPoint(editor->horizontalScrollBar()->value(),
                                                            editor->verticalScrollBar()->value());
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
        QMenu* menu = nullptr;
        // Looks through the top-level widgets until a menu is showing and leaves it in the
        // captured pointer. Menus that exist but are hidden are passed over. The pointer is used
        // only after this check has passed.
        QVERIFY(QTest::qWaitFor([&menu] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if ((menu = qobject_cast<QMenu*>(widget)) && menu->isVisible())
                    return true;
            return false;
        }));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::qWait(300);
        const QPixmap screen = window->screen()->grabWindow(0);
        QVERIFY(screen.save(QDir(m_folder).filePath(QStringLiteral("marker-menu.png"))));
        // The menu goes first, so it is not left open over a window that is closing.
        menu->close();
        window->document()->updateChangeCount(ChangeCount::ChangeCleared);
        window->close();
    }

    // Shows the recovery dialog with made-up copies, so no crash is needed, then changes and
    // removes a real file behind an open document's back.
    void recoveryAndChangedFiles()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // One copy belongs to a file with a path and is four minutes old; the other was never
        // saved, so its path is empty, and is 30 seconds old.
        const std::vector<RecoveryStore::LeftCopy> copies{
            {QString(), {QStringLiteral("/home/writer/Scripts/Interview with the harbour master.vocalyne"),
                         QStringLiteral("Interview with the harbour master"), {}}, now.addSecs(-240)},
            {QString(), {QString(), QStringLiteral("Untitled 2"), {}}, now.addSecs(-30)}};
        auto* dialog = new RecoveryDialog(copies);
        dialog->show();
        save(dialog, QStringLiteral("recovery-dialog"));
        dialog->close();

        const QString path = m_home.filePath(QStringLiteral("Welcome.vocalyne"));
        // QFile::copy does not overwrite, so a file left at this path would make it fail.
        QFile::remove(path);
        QVERIFY(QFile::copy(qEnvironmentVariable("VOCALYNE_SOURCE_DIR") + "/app/resources/examples/welcome.vocalyne", path));
        // The copy takes over the permissions of its source. If that is read-only, opening the
        // file for appending below would fail without this.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(m_app->openFile(path));
        VocalyneWindowController* window = m_app->windows().back();
        auto* bar = window->findChild<FileChangedBar*>();
        QVERIFY(bar);
        window->editorView()->setFocus();
        // Gives the document unsaved edits, so the change on disk meets work that a reload would
        // lose.
        QTest::keyClicks(window->editorView(), QStringLiteral("Edited here. "));
        QFile file(path);
        // Writes through a separate file object, past the document, as another program would.
        QVERIFY(file.open(QIODevice::Append));
        file.write("\n");
        file.close();
        QTRY_VERIFY(bar->isVisible());
        save(window, QStringLiteral("file-changed-bar"));
        QVERIFY(QFile::remove(path));
        // The bar is already showing at this point, so its visibility would prove nothing. A file
        // that is gone cannot be reloaded, and the vanished button marks the change of state.
        QTRY_VERIFY(!bar->reloadButton()->isVisible());
        save(window, QStringLiteral("file-removed-bar"));
        window->document()->updateChangeCount(ChangeCount::ChangeCleared);
        window->close();
    }

    // Needs no document, just the preferences object that initTestCase made.
    void preferencesAndCredentials()
    {
        App_PreferencesController* preferences = m_resources->preferences();
        preferences->showPreferencesWindow(false);
        save(preferences, QStringLiteral("preferences-window"));
        preferences->setAWSCredentialsAction();
        // Asked for after the action, which is what opens the sheet.
        AWSCredentialsController* sheet = preferences->awsCredentialsController();
        QVERIFY(sheet);
        // Where the sheet is a child inside the preferences window, save takes that whole window
        // with the sheet in it.
        save(sheet, QStringLiteral("credentials-sheet"));
        // The sheet is a window of its own on some platforms: keep a picture of it alone too.
        const QPixmap alone = sheet->grab();
        QVERIFY(alone.save(QDir(m_folder).filePath(QStringLiteral("credentials-sheet-alone.png"))));
    }
};

// Provides main with a QApplication, which the widgets need. The include after it brings in the
// moc output, required because the class is declared in a source file.
QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
