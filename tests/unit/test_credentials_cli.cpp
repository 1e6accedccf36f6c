#include "tests/common/CliProcess.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QByteArray accessKeyId = "AKIAIOSFODNN7EXAMPLE";
const QByteArray secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYzSECRET";

using Run = CliRun;

// No file of the child can grow (root included): every save of the preferences fails.
void forbidWrites()
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
}

// Files the child's user may not read stay unread, root included: the capabilities that
// let root past file permissions leave the bounding set, so the program started does not
// get them back.
void obeyFilePermissions()
{
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

} // namespace

// Drives vocalyne-cli credentials in a home of its own, with the keys of the installed
// configuration file.
class TestCredentialsCli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void setStatusDelete();
    void incompleteInputStoresNothing_data();
    void incompleteInputStoresNothing();
    void missingConfigurationStoresNothing();
    void failedSaveIsReported_data();
    void failedSaveIsReported();
    void unreadableKeyChangesNothing_data();
    void unreadableKeyChangesNothing();

private:
    Run cli(const QStringList& args, const QByteArray& input = {},
            const QProcessEnvironment& extra = QProcessEnvironment(), std::function<void()> inChild = {});
    QStringList filesWritten() const;

    std::unique_ptr<QTemporaryDir> home_;
    QByteArray errors_; // everything the runs wrote to standard error
};

void TestCredentialsCli::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    errors_.clear();
}

Run TestCredentialsCli::cli(const QStringList& args, const QByteArray& input, const QProcessEnvironment& extra,
                           std::function<void()> inChild)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("VOCALYNE_CREDENTIAL_KEYS");
    environment.insert("HOME", home_->path());
    environment.insert("XDG_CONFIG_HOME", home_->filePath("config"));
    environment.insert("XDG_DATA_HOME", home_->filePath("data"));
    environment.insert("XDG_CACHE_HOME", home_->filePath("cache"));
    environment.insert("XDG_STATE_HOME", home_->filePath("state"));
    environment.insert("TMPDIR", home_->filePath("tmp"));
    environment.insert(extra);
    QDir().mkpath(home_->filePath("tmp"));

    const Run run = runCli(QStringList("credentials") + args, {input, environment, std::move(inChild)});
    errors_ += run.err;
    return run;
}

QStringList TestCredentialsCli::filesWritten() const
{
    QStringList files;
    QDirIterator it(home_->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

void TestCredentialsCli::setStatusDelete()
{
    Run run = cli({"status"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("credentials: none\n"));

    run = cli({"set"}, "  " + accessKeyId + "\r\n" + secret + " \n");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("credentials stored\n"));

    run = cli({"status"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, "credentials: stored\naccess key ID: " + accessKeyId + "\n");

    // The secret is nowhere but inside the encrypted text.
    const QStringList files = filesWritten();
    QVERIFY(files.size() >= 2);
    for (const QString& path : files) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY2(!content.contains(secret) && !content.contains(secret.left(12)), qPrintable(path));
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
    QVERIFY(!errors_.contains(secret.left(12)));

    run = cli({"delete"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("credentials deleted\n"));
    QCOMPARE(cli({"status"}).out, QByteArray("credentials: none\n"));
}

void TestCredentialsCli::incompleteInputStoresNothing_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("no input") << QByteArray();
    QTest::newRow("one line") << accessKeyId + "\n";
    QTest::newRow("blank secret") << accessKeyId + "\n \n";
}

void TestCredentialsCli::incompleteInputStoresNothing()
{
    QFETCH(QByteArray, input);
    QCOMPARE(cli({"set"}, accessKeyId + "\n" + secret + "\n").exitCode, 0);

    const Run run = cli({"set"}, input);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains("nothing stored"));
    QVERIFY(cli({"status"}).out.contains(accessKeyId));
}

void TestCredentialsCli::missingConfigurationStoresNothing()
{
    QProcessEnvironment badKeys;
    badKeys.insert("VOCALYNE_CREDENTIAL_KEYS", "not-a-key");
    const Run run = cli({"set"}, accessKeyId + "\n" + secret + "\n", badKeys);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("VOCALYNE_CREDENTIAL_KEYS"));
    QCOMPARE(cli({"status"}).out, QByteArray("credentials: none\n"));
    QCOMPARE(cli({"bogus"}).exitCode, 1);
}

void TestCredentialsCli::failedSaveIsReported_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("set") << QStringList{"set"} << QByteArray("AKIAOTHER\nother secret\n");
    QTest::newRow("delete") << QStringList{"delete"} << QByteArray();
}

// A change that cannot reach the disk is an error, and the stored credentials stay as they
// were: after a failed delete the secret is still there, so the user must not be told otherwise.
void TestCredentialsCli::failedSaveIsReported()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QCOMPARE(cli({"set"}, accessKeyId + "\n" + secret + "\n").exitCode, 0);

    const Run run = cli(args, input, QProcessEnvironment(), forbidWrites);
    QVERIFY(run.exitCode != 0);
    QVERIFY(run.out.isEmpty());
    // The reason ends what the tool says; before it at most the program's own diagnostic.
    const QList<QByteArray> lines = run.err.trimmed().split('\n');
    QVERIFY2(lines.size() <= 2, run.err.constData());
    QVERIFY2(lines.last().startsWith("vocalyne-cli credentials " + args.first().toUtf8() + ": the preferences could not "
                                     "be written"),
             run.err.constData());
    QCOMPARE(cli({"status"}).out, "credentials: stored\naccess key ID: " + accessKeyId + "\n");
}

void TestCredentialsCli::unreadableKeyChangesNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("status") << QStringList{"status"} << QByteArray();
    QTest::newRow("set") << QStringList{"set"} << QByteArray("AKIAOTHER\nother secret\n");
}

// A key file that cannot be read for a moment is an error, never a reason for a new key: the
// stored credentials are bound to the old one and would be lost for good.
void TestCredentialsCli::unreadableKeyChangesNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QCOMPARE(cli({"set"}, accessKeyId + "\n" + secret + "\n").exitCode, 0);
    QDirIterator found(home_->filePath("data"), {"data.dkw"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(found.hasNext());
    QFile key(found.next());
    QVERIFY(key.open(QIODevice::ReadOnly));
    const QByteArray keyBytes = key.readAll();
    key.close();

    QVERIFY(key.setPermissions(QFileDevice::Permissions()));
    const Run run = cli(args, input, QProcessEnvironment(), obeyFilePermissions);
    QVERIFY(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("installation key file"), run.err.constData());
    QVERIFY(key.open(QIODevice::ReadOnly));
    QCOMPARE(key.readAll(), keyBytes);
    QCOMPARE(cli({"status"}).out, "credentials: stored\naccess key ID: " + accessKeyId + "\n");
}

QTEST_GUILESS_MAIN(TestCredentialsCli)
#include "test_credentials_cli.moc"
