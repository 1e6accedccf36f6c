// The desktop program driven from outside on a real X server (Xvfb), keys typed by xdotool:
// scripts typed into and then lost with the program to kill -9 come back at the next start
// exactly as they were (compared through vocalyne-cli info), and are saved each to its own
// place; a second program started while the first runs sees none of the first's copies.
#include "tests/common/CliProcess.h"
#include "tests/common/MissingTool.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

namespace {

QString fixture(const char* name)
{
    return qEnvironmentVariable("VOCALYNE_FIXTURES") + QLatin1Char('/') + QLatin1String(name);
}

QJsonObject info(const QString& path)
{
    const CliRun run = runCli({QStringLiteral("info"), path});
    return run.exitCode == 0 ? QJsonDocument::fromJson(run.out).object() : QJsonObject();
}

} // namespace

class TestRecoveryFromOutside : public QObject {
    Q_OBJECT

    QProcess m_xserver;
    QString m_display;
    QString m_xdotool;
    std::vector<std::unique_ptr<QProcess>> m_programs;

    // xdotool's answer; nothing when it failed or took longer than the timeout.
    std::optional<QString> xdotool(const QStringList& arguments, int timeout = 20000)
    {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        run.setProcessEnvironment(environment);
        run.start(m_xdotool, arguments);
        if (!run.waitForFinished(timeout)) {
            run.kill();
            run.waitForFinished();
            return std::nullopt;
        }
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }

    // The id of the program's visible window whose title matches, once it is shown.
    QString window(QProcess* program, const QString& title)
    {
        const QString pid = QString::number(program->processId());
        QString id;
        const bool shown = QTest::qWaitFor(
            [&] {
                id = xdotool({"search", "--all", "--onlyvisible", "--pid", pid, "--name", title}, 5000)
                         .value_or(QString())
                         .section('\n', 0, 0);
                return !id.isEmpty();
            },
            20000);
        if (!shown)
            return {};
        QTest::qWait(500); // mapped is not yet ready for keys: let the program settle
        return id;
    }

    bool focus(const QString& window)
    {
        if (!xdotool({"windowfocus", "--sync", window}))
            return false;
        QTest::qWait(200);
        return xdotool({"getwindowfocus"}).value_or(QString()) == window;
    }

    bool type(const QString& window, const QString& text)
    {
        return focus(window) && xdotool({"type", "--delay", "40", text}).has_value();
    }

    bool keys(const QString& window, const QString& keys)
    {
        return focus(window) && xdotool({"key", "--delay", "60", keys}).has_value();
    }

    QProcess* start(const QString& profile, const QStringList& files = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), profile + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), profile + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), profile + QStringLiteral("/cache"));
        // Stored credentials, so no preferences window opens over the documents.
        environment.insert(QStringLiteral("VOCALYNE_CREDENTIAL_KEYS"), QStringLiteral("VGVzdEtleTE=,S2V5VHdvISE="));
        CliOptions options;
        options.environment = environment;
        options.input = "AKIAIOSFODNN7EXAMPLE\nwJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\n";
        runCli({QStringLiteral("credentials"), QStringLiteral("set")}, options);
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(qEnvironmentVariable("VOCALYNE_BIN_DIR") + QStringLiteral("/vocalyne"), files);
        if (!program->waitForStarted())
            return nullptr;
        m_programs.push_back(std::move(program));
        return m_programs.back().get();
    }

    static QStringList copiesIn(const QString& profile)
    {
        QStringList copies;
        QDirIterator found(profile + QStringLiteral("/data"), {QStringLiteral("*.vocalyne")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (found.hasNext())
            copies << found.next();
        copies.sort();
        return copies;
    }

    // Waits until every text is in one of the recovery copies of the profile.
    static bool copiesHold(const QString& profile, const QStringList& texts)
    {
        return QTest::qWaitFor(
            [&] {
                QString all;
                for (const QString& copy : copiesIn(profile))
                    all += info(copy).value(QStringLiteral("text")).toString() + QLatin1Char('\n');
                for (const QString& text : texts)
                    if (!all.contains(text))
                        return false;
                return true;
            },
            30000);
    }

private slots:
    void initTestCase()
    {
        VOCALYNE_FIND_TOOL(xvfb, "Xvfb", "xvfb");
        VOCALYNE_FIND_TOOL(xdotool, "xdotool", "xdotool");
        m_xdotool = xdotool;
        // Xvfb picks a free display and names it on the descriptor given: standard output. It
        // must not reset when its last client goes (the killed program), or the program started
        // next can find no server to connect to.
        m_xserver.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
        QVERIFY(m_xserver.waitForStarted());
        QVERIFY(QTest::qWaitFor([this] { return m_xserver.canReadLine(); }, 20000));
        m_display = QLatin1Char(':') + QString::fromLatin1(m_xserver.readLine()).trimmed();
        QVERIFY(m_display.size() > 1);
    }

    void cleanupTestCase()
    {
        m_programs.clear();
        m_xserver.terminate();
        m_xserver.waitForFinished();
    }

    void cleanup()
    {
        for (const auto& program : m_programs) {
            program->kill();
            program->waitForFinished();
        }
        m_programs.clear();
    }

    void scriptsComeBackAfterKill()
    {
        QTemporaryDir home;
        const QString profile = home.filePath(QStringLiteral("profile"));
        const QString opened = home.filePath(QStringLiteral("opened.vocalyne"));
        QVERIFY(QFile::copy(fixture("speech/worked-example.vocalyne"), opened));
        QFile::setPermissions(opened, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QJsonObject before = info(opened);
        QVERIFY(!before.isEmpty());
        const QString typedAtEnd = QStringLiteral(" Typed at the end.");
        const QString typedNew = QStringLiteral("A new script, typed from outside.");

        QProcess* first = start(profile, {opened});
        QVERIFY(first);
        const QString openedWindow = window(first, QStringLiteral("^opened"));
        QVERIFY(!openedWindow.isEmpty());
        QVERIFY(keys(openedWindow, QStringLiteral("ctrl+End")));
        QVERIFY(type(openedWindow, typedAtEnd));
        QVERIFY(keys(openedWindow, QStringLiteral("ctrl+n")));
        const QString newWindow = window(first, QStringLiteral("^Untitled"));
        QVERIFY(!newWindow.isEmpty());
        QVERIFY(type(newWindow, typedNew));
        QVERIFY(copiesHold(profile, {before[QStringLiteral("text")].toString() + typedAtEnd, typedNew}));
        QCOMPARE(copiesIn(profile).size(), 2);
        first->kill();
        QVERIFY(first->waitForFinished());

        QProcess* second = start(profile);
        QVERIFY(second);
        const QString dialog = window(second, QStringLiteral("^Vocalyne$"));
        QVERIFY(!dialog.isEmpty());
        QVERIFY(keys(dialog, QStringLiteral("Return"))); // Recover
        const QString recoveredOpened = window(second, QStringLiteral("^opened"));
        const QString recoveredNew = window(second, QStringLiteral("^Untitled"));
        QVERIFY(!recoveredOpened.isEmpty() && !recoveredNew.isEmpty());

        QVERIFY(keys(recoveredOpened, QStringLiteral("ctrl+s")));
        QJsonObject expected = before;
        expected[QStringLiteral("text")] = before[QStringLiteral("text")].toString() + typedAtEnd;
        QVERIFY(QTest::qWaitFor([&] { return info(opened) == expected; }, 20000));

        const QString saved = home.filePath(QStringLiteral("new-script.vocalyne"));
        QVERIFY(keys(recoveredNew, QStringLiteral("ctrl+s")));
        const QString saveDialog = window(second, QStringLiteral("^Save"));
        QVERIFY(!saveDialog.isEmpty());
        QVERIFY(keys(saveDialog, QStringLiteral("ctrl+a")));
        QVERIFY(type(saveDialog, saved));
        QVERIFY(keys(saveDialog, QStringLiteral("Return")));
        QVERIFY(QTest::qWaitFor([&] { return info(saved).value(QStringLiteral("text")).toString() == typedNew; }, 20000));
        const QJsonObject newScript = info(saved);
        QVERIFY(newScript[QStringLiteral("markers")].toArray().isEmpty());
        QVERIFY(newScript[QStringLiteral("appliedStyles")].toArray().isEmpty());

        // Both saved: nothing is left to recover, and the program quits without a question.
        QVERIFY(keys(recoveredOpened, QStringLiteral("ctrl+q")));
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(copiesIn(profile), QStringList());
    }

    void secondProgramSeesNoCopiesOfTheFirst()
    {
        QTemporaryDir home;
        const QString profile = home.filePath(QStringLiteral("profile"));
        QProcess* first = start(profile);
        QVERIFY(first);
        const QString firstWindow = window(first, QStringLiteral("^Untitled"));
        QVERIFY(!firstWindow.isEmpty());
        QVERIFY(type(firstWindow, QStringLiteral("Only the first program's.")));
        QVERIFY(copiesHold(profile, {QStringLiteral("Only the first program's.")}));

        // A recovery dialog would come before the second program's first window.
        QProcess* second = start(profile);
        QVERIFY(second);
        QVERIFY(!window(second, QStringLiteral("^Untitled")).isEmpty());
        QVERIFY(!xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(second->processId()), "--name", "^Vocalyne$"},
                         5000));
        QCOMPARE(copiesIn(profile).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRecoveryFromOutside)
#include "test_RecoveryFromOutside.moc"
