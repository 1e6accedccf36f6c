// The readers of what other AWS tools leave for us: the shared config and credentials files,
// a credential process's JSON, the single sign-on token cache and STS's answer; and the
// cache that refreshes what they give before it expires.
#include "app/service/sdk/AssumeRoleCredentialsProvider.h"
#include "app/service/sdk/CachedCredentialsProvider.h"
#include "app/service/sdk/ProcessCredentialsProvider.h"
#include "app/service/sdk/SharedConfigFiles.h"
#include "app/service/sdk/SsoCredentialsProvider.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <future>

using Properties = SharedConfigFiles::Properties;

// Feeds fixed text to the credential parsers and compares what they return, then runs a real
// credential process behind the cache. The slots ending in _data fill a table, and Qt Test runs
// the slot of the same name once for each row, so a column's name and type must match the QFETCH
// that reads it. Parser tests need no file, network or clock of their own, since text and time are
// passed in. The cache tests do need them: a generated shell script records its runs in a
// temporary directory, and that count shows whether a fetch ran the program or reused earlier
// credentials.
class TestCredentialReaders : public QObject {
    Q_OBJECT

private slots:
    void sharedFiles_data();
    void sharedFiles();
    void profileNames();
    void processOutput_data();
    void processOutput();
    void commandLineSplit_data();
    void commandLineSplit();
    void ssoTokenCache_data();
    void ssoTokenCache();
    void ssoRoleCredentials();
    void stsAnswer_data();
    void stsAnswer();
    void cacheRefreshesBeforeExpiry();
    void cacheSharesOneFetch();
};

// Each row gives the text of both files and the complete property map expected for one profile.
// The whole map is compared, so a key that should have been dropped fails the row just as a
// missing one does.
void TestCredentialReaders::sharedFiles_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("credentials");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<Properties>("expected");

    // In the config text a bare [dev] is not a profile, so its region must not show up. Only the
    // section with the prefix counts.
    QTest::newRow("config file needs the profile prefix")
        << QByteArray("[dev]\nregion = eu-west-1\n[profile dev]\noutput = json\n") << QByteArray() << "dev"
        << Properties{{"output", "json"}};
    QTest::newRow("credentials file has bare names")
        << QByteArray() << QByteArray("[dev]\naws_access_key_id = AKID\naws_secret_access_key = S/E+C\n") << "dev"
        << Properties{{"aws_access_key_id", "AKID"}, {"aws_secret_access_key", "S/E+C"}};
    // Precedence works key by key, not file by file: the key ID comes from the credentials text,
    // while region, which only the config text sets, survives.
    QTest::newRow("credentials file wins over config file")
        << QByteArray("[profile dev]\naws_access_key_id = FROMCONFIG\nregion = us-west-2\n")
        << QByteArray("[dev]\naws_access_key_id = FROMCREDENTIALS\n") << "dev"
        << Properties{{"aws_access_key_id", "FROMCREDENTIALS"}, {"region", "us-west-2"}};
    // The losing [default] section is dropped whole rather than merged, which is why "output" is
    // absent from the result. The next row swaps the two sections to show that their order does
    // not decide.
    QTest::newRow("[profile default] wins over [default]")
        << QByteArray("[profile default]\nregion = a\n[default]\nregion = b\noutput = text\n") << QByteArray()
        << "default" << Properties{{"region", "a"}};
    QTest::newRow("[default] then [profile default]")
        << QByteArray("[default]\nregion = b\n[profile default]\nregion = a\n") << QByteArray() << "default"
        << Properties{{"region", "a"}};
    // In a value, '#' or ';' starts a comment only after whitespace: "eu-west-1 ; trailing" is cut
    // to "eu-west-1", while "pa#ss;word" stays whole. A header may be followed by a comment too.
    QTest::newRow("comments and blank lines")
        << QByteArray("# top\n; also\n[profile dev] # header comment\n\n  # indented comment\nregion = eu-west-1 ; "
                      "trailing\nkey = pa#ss;word\n")
        << QByteArray() << "dev" << Properties{{"region", "eu-west-1"}, {"key", "pa#ss;word"}};
    // Indented settings below a key with an empty value become "parent.child", and the parent
    // itself stays with an empty value. The unindented region line ends the nesting.
    QTest::newRow("nested keys")
        << QByteArray("[profile dev]\ns3 =\n  max_concurrent_requests = 20 # note\n  addressing_style = path\n"
                      "region = eu-west-1\n")
        << QByteArray() << "dev"
        << Properties{{"s3", ""},
                      {"s3.max_concurrent_requests", "20"},
                      {"s3.addressing_style", "path"},
                      {"region", "eu-west-1"}};
    // Below a key that already has a value, an indented line extends that value instead: it is
    // joined with a newline and loses its indentation.
    QTest::newRow("continuation line")
        << QByteArray("[profile dev]\nnote = first\n  second\n") << QByteArray() << "dev"
        << Properties{{"note", "first\nsecond"}};
    QTest::newRow("names in lower case, values as written, CRLF")
        << QByteArray("[profile dev]\r\nAWS_Access_Key_ID = MiXeD\r\n") << QByteArray() << "dev"
        << Properties{{"aws_access_key_id", "MiXeD"}};
    QTest::newRow("repeated section merges, later value wins")
        << QByteArray("[profile dev]\na = 1\nb = 2\n[profile dev]\nb = 3\n") << QByteArray() << "dev"
        << Properties{{"a", "1"}, {"b", "3"}};
    // A property before the first header belongs to nothing, and region = y in [services x] must
    // not leak into the profile that follows.
    QTest::newRow("properties outside a known section are dropped")
        << QByteArray("orphan = 1\n[services x]\nregion = y\n[profile dev]\nregion = z\n") << QByteArray() << "dev"
        << Properties{{"region", "z"}};
    // As the header is rejected, region = z has no section to belong to and the profile comes out
    // empty.
    QTest::newRow("a header with text after it is no header")
        << QByteArray("[profile dev] junk\nregion = z\n") << QByteArray() << "dev" << Properties{};
    // Only the first '=' separates name from value.
    QTest::newRow("value with '=' in it")
        << QByteArray("[profile dev]\ncredential_process = tool --arg=a=b\n") << QByteArray() << "dev"
        << Properties{{"credential_process", "tool --arg=a=b"}};
}

void TestCredentialReaders::sharedFiles()
{
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, credentials);
    QFETCH(QString, profile);
    QFETCH(Properties, expected);
    QCOMPARE(SharedConfigFiles::fromText(config, credentials).profile(profile), expected);
}

void TestCredentialReaders::profileNames()
{
    // alpha stands in both texts and must be listed once. The order written here, zeta first,
    // differs from the expected one: default leads and the others follow alphabetically.
    const SharedConfigFiles files = SharedConfigFiles::fromText(
        "[profile zeta]\n[default]\n[sso-session corp]\nsso_region = eu-west-1\n[profile alpha]\n",
        "[beta]\n[alpha]\n");
    QCOMPARE(files.profileNames(), (QStringList{"default", "alpha", "beta", "zeta"}));
    QVERIFY(files.hasSsoSession("corp"));
    QCOMPARE(files.ssoSession("corp").value("sso_region"), "eu-west-1");
    // A single sign-on session is kept apart from the profiles, so its name must not pass for one.
    QVERIFY(!files.hasProfile("corp"));
}

// The error column holds only a fragment of the message. In rows that expect an error, token and
// expiration are left empty because the test returns before comparing them.
void TestCredentialReaders::processOutput_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("expiration");

    QTest::newRow("long-lived") << QByteArray(R"({"Version":1,"AccessKeyId":"AKID","SecretAccessKey":"S"})")
                                << QString() << QByteArray() << QString();
    QTest::newRow("temporary")
        << QByteArray(R"({"Version":1,"AccessKeyId":"ASIA","SecretAccessKey":"S","SessionToken":"T",)"
                      R"("Expiration":"2030-01-02T03:04:05Z"})")
        << QString() << QByteArray("T") << QString("2030-01-02T03:04:05Z");
    // Expiry is normalised to UTC: 05:04:05 at +02:00 is 03:04:05Z.
    QTest::newRow("offset expiry")
        << QByteArray(R"({"Version":1,"AccessKeyId":"A","SecretAccessKey":"S","Expiration":"2030-01-02T05:04:05+02:00"})")
        << QString() << QByteArray() << QString("2030-01-02T03:04:05Z");
    QTest::newRow("version 2") << QByteArray(R"({"Version":2,"AccessKeyId":"A","SecretAccessKey":"S"})")
                               << "\"Version\" must be 1" << QByteArray() << QString();
    // The version must be the JSON number 1; the string "1" is refused with the same message as a
    // wrong number.
    QTest::newRow("version as text") << QByteArray(R"({"Version":"1","AccessKeyId":"A","SecretAccessKey":"S"})")
                                     << "\"Version\" must be 1" << QByteArray() << QString();
    QTest::newRow("no secret") << QByteArray(R"({"Version":1,"AccessKeyId":"A"})") << "are required"
                               << QByteArray() << QString();
    QTest::newRow("token not text") << QByteArray(R"({"Version":1,"AccessKeyId":"A","SecretAccessKey":"S","SessionToken":5})")
                                    << "must be a string" << QByteArray() << QString();
    QTest::newRow("bad expiry")
        << QByteArray(R"({"Version":1,"AccessKeyId":"A","SecretAccessKey":"S","Expiration":"tomorrow"})")
        << "ISO 8601" << QByteArray() << QString();
    QTest::newRow("not JSON") << QByteArray("AKID SECRET") << "not a JSON object" << QByteArray() << QString();
}

void TestCredentialReaders::processOutput()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QFETCH(QByteArray, token);
    QFETCH(QString, expiration);
    const CredentialsOutcome outcome = ProcessCredentialsProvider::parseOutput(json, "Profile p");
    // Checked before the branch, because a failed outcome must name its source as well.
    QCOMPARE(outcome.source, "Profile p");
    if (!error.isEmpty()) {
        QVERIFY2(outcome.error.contains(error), qPrintable(outcome.error));
        QVERIFY(!outcome.isSuccess());
        return;
    }
    QVERIFY2(outcome.isSuccess(), qPrintable(outcome.error));
    QCOMPARE(outcome.credentials->sessionToken(), token);
    // Long-lived credentials have no expiry, so an invalid date is compared as the empty string.
    QCOMPARE(outcome.credentials->expiration().isValid() ? outcome.credentials->expiration().toString(Qt::ISODate)
                                                         : QString(),
             expiration);
}

void TestCredentialReaders::commandLineSplit_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("plain") << "tool  --a b" << QStringList{"tool", "--a", "b"};
    QTest::newRow("single quotes") << "tool 'a b' 'c\"d'" << QStringList{"tool", "a b", "c\"d"};
    // Within double quotes a backslash escapes a quote, but before an ordinary letter it is kept:
    // "e\f" yields e, backslash, f.
    QTest::newRow("double quotes") << R"(tool "a b" "c\"d" "e\f")" << QStringList{"tool", "a b", "c\"d", "e\\f"};
    QTest::newRow("backslash") << R"(tool a\ b)" << QStringList{"tool", "a b"};
    // Quotes do not end a word; text touching them on either side joins the same word.
    QTest::newRow("glued quotes") << R"(tool --x="a b"c)" << QStringList{"tool", "--x=a bc"};
    QTest::newRow("empty word") << "tool ''" << QStringList{"tool", ""};
    // The words are not treated as a shell would: variables, '~' and '*' stay literal, and ';' is
    // an ordinary character that stays attached to its word.
    QTest::newRow("no expansion") << "tool $HOME ~ *; rm" << QStringList{"tool", "$HOME", "~", "*;", "rm"};
    // An unclosed quote voids the whole line, so not even "tool" is returned.
    QTest::newRow("open quote") << "tool 'a" << QStringList{};
}

void TestCredentialReaders::commandLineSplit()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(ProcessCredentialsProvider::splitCommandLine(line), words);
}

void TestCredentialReaders::ssoTokenCache_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("usable");
    QTest::newRow("fresh") << QByteArray(R"({"accessToken":"tok","expiresAt":"2030-01-01T00:00:00Z"})") << true;
    // The suffix "UTC" in place of "Z" must be read as the same instant.
    QTest::newRow("fresh, old UTC form") << QByteArray(R"({"accessToken":"tok","expiresAt":"2030-01-01T00:00:00UTC"})")
                                         << true;
    QTest::newRow("expired") << QByteArray(R"({"accessToken":"tok","expiresAt":"2020-01-01T00:00:00Z"})") << false;
    // Without an expiry nothing shows that the token is still good, so it counts as unusable.
    QTest::newRow("no expiry") << QByteArray(R"({"accessToken":"tok"})") << false;
    QTest::newRow("no token") << QByteArray(R"({"expiresAt":"2030-01-01T00:00:00Z"})") << false;
    QTest::newRow("not JSON") << QByteArray("tok") << false;
}

void TestCredentialReaders::ssoTokenCache()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, usable);
    // A fixed present between the 2020 and 2030 expiries keeps the rows' results the same whatever
    // day the test runs.
    const QDateTime now(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const std::optional<QByteArray> token = SsoCredentialsProvider::readTokenCache(json, now);
    QCOMPARE(token.has_value(), usable);
    if (usable)
        QCOMPARE(*token, QByteArray("tok"));
}

void TestCredentialReaders::ssoRoleCredentials()
{
    const CredentialsOutcome good = SsoCredentialsProvider::parseRoleCredentials(
        R"({"roleCredentials":{"accessKeyId":"ASIA1","secretAccessKey":"S","sessionToken":"T","expiration":1893456000000}})",
        "Profile p (single sign-on)");
    QVERIFY(good.isSuccess());
    // This answer gives expiry in milliseconds since 1970: 1893456000000 / 1000 = 1893456000
    // seconds, which is midnight UTC on 1 January 2030.
    QCOMPARE(good.credentials->expiration(), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
    QCOMPARE(good.credentials->sessionToken(), QByteArray("T"));
    QVERIFY(!SsoCredentialsProvider::parseRoleCredentials(R"({"roleCredentials":{"accessKeyId":"A"}})", "p").isSuccess());
    // An expiration no clock can hold is a damaged answer, not a time.
    for (const char* expiration : {"1.56e88", "-5", "\"soon\""})
        QVERIFY(!SsoCredentialsProvider::parseRoleCredentials(
                     QByteArray(R"({"roleCredentials":{"accessKeyId":"ASIA1","secretAccessKey":"S","sessionToken":"T",)")
                         + R"("expiration":)" + expiration + "}}",
                     "p")
                     .isSuccess());
    // The cache file is named by the SHA-1 of the session name, as the AWS tools name it.
    QVERIFY(SsoCredentialsProvider::tokenCachePath("my-sso")
                .endsWith("/.aws/sso/cache/" + QCryptographicHash::hash("my-sso", QCryptographicHash::Sha1).toHex() + ".json"));
}

void TestCredentialReaders::stsAnswer_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");
    // The credentials sit below a default namespace and beside an unrelated element, and the
    // parser must find them there.
    QTest::newRow("credentials")
        << QByteArray("<AssumeRoleResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\"><AssumeRoleResult>"
                      "<AssumedRoleUser><Arn>x</Arn></AssumedRoleUser><Credentials>"
                      "<AccessKeyId>ASIAX</AccessKeyId><SecretAccessKey>S</SecretAccessKey>"
                      "<SessionToken>T</SessionToken><Expiration>2030-01-01T00:00:00Z</Expiration>"
                      "</Credentials></AssumeRoleResult></AssumeRoleResponse>")
        << QString();
    QTest::newRow("error")
        << QByteArray("<ErrorResponse><Error><Type>Sender</Type><Code>AccessDenied</Code><Message>not you</Message>"
                      "</Error></ErrorResponse>")
        << "STS refused the role (AccessDenied): not you";
    // STS credentials without an expiry are refused, unlike a credential process's output, where
    // the expiry may be left out.
    QTest::newRow("no expiry")
        << QByteArray("<R><Credentials><AccessKeyId>A</AccessKeyId><SecretAccessKey>S</SecretAccessKey>"
                      "<SessionToken>T</SessionToken></Credentials></R>")
        << "holds no credentials";
    QTest::newRow("not XML") << QByteArray("<a><b></a>") << "not XML";
}

void TestCredentialReaders::stsAnswer()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    const CredentialsOutcome outcome = AssumeRoleCredentialsProvider::parseResponse(xml, "Profile r (role)");
    // An empty error column demands success; otherwise the message must contain the expected text.
    QVERIFY2(error.isEmpty() ? outcome.isSuccess() : outcome.error.contains(error), qPrintable(outcome.error));
    if (outcome.isSuccess())
        QCOMPARE(outcome.credentials->accessKeyId(), QByteArray("ASIAX"));
}

namespace {

// A credential process that counts its runs in a file and gives credentials that expire
// `lifetime` seconds after it runs, after a pause of `pause` seconds.
QString countingProcess(const QTemporaryDir& dir, int lifetime, double pause)
{
    // The script adds its line before it prints, so the line count goes into the key ID: ASIA1 on
    // the first run, ASIA2 on the second. That makes the credentials of different runs
    // distinguishable. QString::arg replaces only '%' followed by a digit, so the %s and the date
    // format reach the shell untouched. The "-d @seconds" option needs GNU date.
    const QString script = dir.filePath("creds.sh");
    QFile file(script);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("#!/bin/sh\nsleep %1\necho run >> '%2'\n"
                              "printf '{\"Version\":1,\"AccessKeyId\":\"ASIA%s\",\"SecretAccessKey\":\"S\","
                              "\"SessionToken\":\"T\",\"Expiration\":\"%s\"}' $(wc -l < '%2') "
                              "$(date -u -d @$(($(date +%s) + %3)) +%Y-%m-%dT%H:%M:%SZ)\n")
                   .arg(pause)
                   .arg(dir.filePath("runs"))
                   .arg(lifetime)
                   .toUtf8());
    // Closing writes out the buffered text, and Linux refuses to execute a file that is still open
    // for writing.
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return script;
}

// Each run leaves one newline; while the file does not exist yet, the count is 0.
int runs(const QTemporaryDir& dir)
{
    QFile file(dir.filePath("runs"));
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

} // namespace

void TestCredentialReaders::cacheRefreshesBeforeExpiry()
{
    // Declared before the cache and so destroyed after it, as the script and its run count live in
    // this directory.
    QTemporaryDir dir;
    // Credentials that live 4 s, refreshed when 2 s are left.
    CachedCredentialsProvider cache(
        std::make_unique<ProcessCredentialsProvider>(countingProcess(dir, 4, 0), "Profile p (credential process)"), 2);
    const CredentialsOutcome first = cache.fetch();
    QVERIFY2(first.isSuccess(), qPrintable(first.error));
    QCOMPARE(cache.fetch().credentials, first.credentials); // kept
    QCOMPARE(runs(dir), 1);
    // Each poll is itself a fetch, which is what lets the cache notice that a refresh is due. The
    // script's clock has whole seconds, so a run at 10.7 s expires at 14 and is due for refresh at
    // 12, well within the 5 s limit.
    QTRY_VERIFY_WITH_TIMEOUT(cache.fetch().credentials != first.credentials, 5000);
    QCOMPARE(runs(dir), 2);
    // Compared with the old expiry: the replacement must arrive while the first credentials are
    // still valid.
    QVERIFY(QDateTime::currentDateTimeUtc() < first.credentials->expiration()); // refreshed before it expired
}

void TestCredentialReaders::cacheSharesOneFetch()
{
    QTemporaryDir dir;
    // An hour's lifetime keeps refreshing out of this test, and the half-second pause holds the
    // first run open long enough for the other callers to arrive.
    const QString script = countingProcess(dir, 3600, 0.5);
    // Builds a new provider at each call, so the equal pointers below can come only from the
    // lookup by key.
    const auto make = [&script] { return std::make_unique<ProcessCredentialsProvider>(script, "p"); };
    const std::shared_ptr<CachedCredentialsProvider> one = CachedCredentialsProvider::shared("key", make);
    const std::shared_ptr<CachedCredentialsProvider> two = CachedCredentialsProvider::shared("key", make);
    QCOMPARE(one, two);
    QVERIFY(CachedCredentialsProvider::shared("other key", make) != one);
    // Four callers at once, while the one fetch takes half a second: one run of the program.
    std::vector<std::future<CredentialsOutcome>> callers;
    // std::launch::async gives each caller its own thread; a deferred call would run only at
    // get(), one after another, and nothing would overlap. The index is captured by value because
    // the loop changes it. Callers alternate between both handles.
    for (int i = 0; i < 4; ++i)
        callers.push_back(std::async(std::launch::async, [&, i] { return (i % 2 ? one : two)->fetch(); }));
    for (auto& caller : callers)
        QVERIFY(caller.get().isSuccess());
    // Read after every get() has returned, so no caller can still add a run.
    QCOMPARE(runs(dir), 1);
}

QTEST_GUILESS_MAIN(TestCredentialReaders)
#include "test_credential_readers.moc"
