#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray accessKeyId = "AKIAIOSFODNN7EXAMPLE";
const QByteArray secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYzSECRET";

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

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

private:
    Run cli(const QStringList& args, const QByteArray& input = {},
            const QProcessEnvironment& extra = QProcessEnvironment());
    QStringList filesWritten() const;

    std::unique_ptr<QTemporaryDir> home_;
    QByteArray errors_; // everything the runs wrote to standard error
};

void TestCredentialsCli::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    errors_.clear();
}

Run TestCredentialsCli::cli(const QStringList& args, const QByteArray& input, const QProcessEnvironment& extra)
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

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("VOCALYNE_BIN_DIR") + "/vocalyne-cli", QStringList("credentials") + args);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    Run run{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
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

QTEST_GUILESS_MAIN(TestCredentialsCli)
#include "test_credentials_cli.moc"
