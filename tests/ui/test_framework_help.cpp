/*
 * Drives help windows by simulated clicks over two small linked pages that are written to a
 * temporary directory before the tests start. A HelpMate makes a window and shows it on request;
 * the tests then click links and toolbar buttons and compare the page name and the enabled buttons
 * after the step. Open windows are kept in one list shared by the process, so the tests that
 * compare this list need it to hold no window from an earlier test when they begin.
 */
#include "framework/ui/HelpMate.h"
#include "framework/ui/HelpMateWindow.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

namespace {

// A failed QVERIFY here leaves this helper but not the calling test, which runs on without the
// page. The file is flushed and closed when the local QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Clicks the link whose text is `text`, as a reader would.
void clickLink(QTextBrowser* browser, const QString& text)
{
    // find() returns the first match, so the text must not occur earlier on the page than in the
    // link itself. A missing text gives a null cursor.
    QTextCursor found = browser->document()->find(text);
    QVERIFY2(!found.isNull(), qPrintable(text));
    QTextCursor inside(browser->document());
    // One character in, the cursor stands between two letters of the link. At the very start it
    // would stand on the border with the preceding space, where a click could miss.
    inside.setPosition(found.selectionStart() + 1);
    const QPoint point = browser->cursorRect(inside).center();
    // cursorRect() gives viewport coordinates, so the click has to go to the viewport and not to
    // the browser widget.
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, point);
}

QString pageName(const HelpMateWindow* window)
{
    return window->helpContentControl()->source().fileName();
}

} // namespace

class TestFrameworkHelp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void navigationAndButtons();
    void newWindowHasSameLookAndOwnHistory();
    void startPageInResources();

private:
    QTemporaryDir m_root;
};

void TestFrameworkHelp::initTestCase()
{
    QVERIFY(QDir(m_root.path()).mkpath("Help/english"));
    writeFile(m_root.filePath("Help/english/index.html"),
              "<html><body><h1>Vocalyne Help</h1><p>See <a href=\"styles.html\">Styles</a>.</p></body></html>");
    writeFile(m_root.filePath("Help/english/styles.html"),
              "<html><body><h1>Styles</h1><p>Back to <a href=\"index.html\">Contents</a>.</p></body></html>");
}

void TestFrameworkHelp::navigationAndButtons()
{
    HelpMate help("Help", "english", "Vocalyne Help", QSize(1015, 600), m_root.path());
    QCOMPARE(help.path(), m_root.filePath("Help/english/index.html"));
    HelpMateWindow* window = help.helpWindowController();
    // A window counts as open from the moment it is made, even before it is shown.
    QCOMPARE(HelpMateWindow::openHelpWindows(), QList<HelpMateWindow*>{window});
    QVERIFY(!window->isVisible()); // made, not shown
    help.showHelpWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), QString("Vocalyne Help"));
    QCOMPARE(window->size(), QSize(1015, 600));
    QCOMPARE(pageName(window), QString("index.html"));

    // Order: home, back, forward, new window. The lambda reads the states afresh on each call, so
    // it can be repeated after each navigation.
    auto buttons = [window] {
        return QList<bool>{window->homeControl()->isEnabled(), window->backControl()->isEnabled(),
                           window->forwardControl()->isEnabled(), window->helpNewControl()->isEnabled()};
    };
    QCOMPARE(buttons(), (QList<bool>{true, false, false, true}));

    clickLink(window->helpContentControl(), "Styles");
    QCOMPARE(pageName(window), QString("styles.html"));
    QCOMPARE(buttons(), (QList<bool>{true, true, false, true}));

    QTest::mouseClick(window->backControl(), Qt::LeftButton);
    QCOMPARE(pageName(window), QString("index.html"));
    QCOMPARE(buttons(), (QList<bool>{true, false, true, true}));

    QTest::mouseClick(window->forwardControl(), Qt::LeftButton);
    QCOMPARE(pageName(window), QString("styles.html"));
    QCOMPARE(buttons(), (QList<bool>{true, true, false, true}));

    // Home is a new step in the history, not a walk back: from styles.html it leads to index.html
    // with back enabled and forward disabled. Going back one entry would have enabled forward
    // instead.
    QTest::mouseClick(window->homeControl(), Qt::LeftButton);
    QCOMPARE(pageName(window), QString("index.html"));
    QCOMPARE(buttons(), (QList<bool>{true, true, false, true}));

    // Closing takes the first window off the list but does not destroy it, so the pointer stays
    // usable and the next show lists the same object again.
    window->close();
    QVERIFY(HelpMateWindow::openHelpWindows().isEmpty());
    help.showHelpWindow(); // the first window comes back
    QCOMPARE(HelpMateWindow::openHelpWindows(), QList<HelpMateWindow*>{window});
}

void TestFrameworkHelp::newWindowHasSameLookAndOwnHistory()
{
    HelpMate help("Help", "english", "Vocalyne Help", QSize(1015, 640), m_root.path());
    HelpMateWindow* first = help.helpWindowController();
    help.showHelpWindow();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    clickLink(first->helpContentControl(), "Styles");
    QVERIFY(first->backControl()->isEnabled());

    // The new window is opened while the first one shows styles.html, yet it must start at
    // index.html with an empty history.
    QTest::mouseClick(first->helpNewControl(), Qt::LeftButton);
    const QList<HelpMateWindow*> open = HelpMateWindow::openHelpWindows();
    QCOMPARE(open.size(), 2);
    QCOMPARE(open.first(), first);
    // A QPointer becomes null when its object is deleted, which is how the end of the test sees
    // that closing destroyed this window.
    QPointer<HelpMateWindow> second = open.last();
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QCOMPARE(second->windowTitle(), first->windowTitle());
    QCOMPARE(second->size(), first->size());
    QCOMPARE(pageName(second), QString("index.html"));
    QVERIFY(!second->backControl()->isEnabled());
    QVERIFY(!second->forwardControl()->isEnabled());

    // Going somewhere in one window leaves the other's history alone.
    clickLink(second->helpContentControl(), "Styles");
    QTest::mouseClick(second->backControl(), Qt::LeftButton);
    QVERIFY(second->forwardControl()->isEnabled());
    QVERIFY(first->backControl()->isEnabled());
    QVERIFY(!first->forwardControl()->isEnabled());
    QCOMPARE(pageName(first), QString("styles.html"));

    second->close();
    QCOMPARE(HelpMateWindow::openHelpWindows(), QList<HelpMateWindow*>{first});
    // The closed window is deleted through a posted event. No event loop runs at this point, so
    // the event is delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(second.isNull());
}

void TestFrameworkHelp::startPageInResources()
{
    // Must be registered before the window is made, because the constructor already tries to load
    // the page. The test also fails if this warning does not arrive.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No document for qrc:/Help/english/index.html"));
    // Without a root path the same folder, language and index.html are looked up under qrc:/
    // instead of on disk.
    HelpMateWindow window("Help", "english", "Vocalyne Help", QSize(1015, 600));
    QCOMPARE(window.rootPath(), QUrl("qrc:/Help/english/index.html"));
}

QTEST_MAIN(TestFrameworkHelp)
#include "test_framework_help.moc"
