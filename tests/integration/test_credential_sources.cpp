// Where credentials come from, end to end: shared files, environments, credential processes,
// the single sign-on token cache and assumed roles, each row building against polly-local
// (which also stands in for the single sign-on portal and STS) and signed with exactly the
// key, secret and token it should be, or failing with its message having sent nothing.
// botocore, resolving the same files and environment, must find the same credentials.
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/CachedCredentialsProvider.h"
#include "app/service/sdk/CredentialsProviderChain.h"
#include "app/service/sdk/CurlTransport.h"
#include "app/service/sdk/PollyClient.h"
#include "app/service/sdk/PollyTypes.h"
#include "app/service/sdk/SigV4Signer.h"
#include "app/service/sdk/SsoCredentialsProvider.h"
#include "tests/common/CliProcess.h"
#include "tests/common/MissingTool.h"
#include "tests/integration/PollyLocalProcess.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <future>

using Environment = QMap<QString, QString>;

namespace {

// With the variable unset, QDir gets an empty path and the result resolves against the working
// directory.
QString fixtures()
{
    return QDir(qEnvironmentVariable("VOCALYNE_FIXTURES")).filePath("credential-sources");
}
// The token holds +, / and = but no space or quote. It can stand unquoted in a credential_process
// line, while a parser that split a key from its value at the last = would cut it short.
const QByteArray sessionToken = "FwoGZXIvYXdzEXAMPLETOKEN+/=";

// The parent directories are created first, since a row's home starts out empty. A failed open
// marks the test as failed and returns from this function only; the caller runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Takes a UTC time: Qt::ISODate then ends the text in Z, whereas a local QDateTime would be
// printed without any offset. The access token is the one the sign-on rows pass as
// --sso-access-token; the row whose portal expects "another" relies on the two differing.
QString ssoCache(const QDateTime& expiresAt)
{
    return QStringLiteral(R"({"accessToken":"sso-access-token","expiresAt":"%1","region":"eu-west-1"})")
        .arg(expiresAt.toString(Qt::ISODate));
}

// One short request in the form every build sends.
SynthesizeSpeechRequest helloRequest()
{
    SynthesizeSpeechRequest request;
    request.engine = int(PollyEngine::Neural);
    request.languageCode = 10; // en-US
    request.voiceId = 27;      // Joanna
    request.outputFormat = PollyOutputFormat::Pcm;
    // Goes with the <speak> element around the text below; the two have to change together.
    request.textType = int(PollyTextType::Ssml);
    request.sampleRate = QStringLiteral("16000");
    request.text = QStringLiteral("<speak>Hello</speak>");
    return request;
}

} // namespace

// One way of holding an account. Texts may hold {KEY}, {SECRET} and {TOKEN} (the service's
// key pair and token) and {FIXTURES}.
struct Row {
    // Shown as the test's row name and also used as a lookup key: three tests find their row by
    // this exact text and dereference the result unchecked, so a renamed row has to be renamed
    // there too.
    const char* name;
    QStringList pollyArguments;
    // An empty config or credentials text still gives an empty file, not a missing one.
    QString config;
    QString credentials;
    Environment environment;
    // The session's name for the sso-session form ("corp"), the start URL for the legacy form.
    // Empty means that no cache is written.
    QString ssoCacheKey; // where a token cache is written, with ssoCacheText
    QString ssoCacheText;
    // The profile picked explicitly, as opposed to one named by AWS_PROFILE in the environment;
    // the two rank differently against an environment key pair. Empty means none was picked.
    QString chosenProfile;
    bool storedPair = false; // the service's pair stored, and so chosen
    // "service": signed with the service's own pair (and token, when it has one); "issued":
    // with a key the portal or STS handed out; else the message of the failure.
    QString expected;
    bool botocore = false; // whether botocore can resolve this row here (no stored pair, no
                           // endpoint overrides for the portal and STS in Debian's version)
};

// Built anew on each call, so the token expiry times are counted from that call. The order is
// fixed, which lets addRows pass an index that the tests then apply to a list of their own.
std::vector<Row> rows()
{
    const QStringList token{"--session-token", "{TOKEN}"};
    const QStringList sso{"--sso-access-token", "sso-access-token"};
    // Ends in a newline so that a row can append further settings, such as aws_session_token, to
    // the same section.
    const QString pair = "aws_access_key_id = {KEY}\naws_secret_access_key = {SECRET}\n";
    // A pair that is not the service's. Rows about precedence put it in the source that has to
    // lose, so picking the wrong source shows up as a failed build or a different lastAccessKeyId.
    const QString stranger = "aws_access_key_id = AKIDSTRANGER\naws_secret_access_key = wrong\n";
    const Environment environmentPair{{"AWS_ACCESS_KEY_ID", "{KEY}"}, {"AWS_SECRET_ACCESS_KEY", "{SECRET}"}};
    const Environment strangerPair{{"AWS_ACCESS_KEY_ID", "AKIDSTRANGER"}, {"AWS_SECRET_ACCESS_KEY", "wrong"}};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString ssoSession = "[profile dev]\nsso_session = corp\nsso_account_id = 123456789012\n"
                               "sso_role_name = Writer\n[sso-session corp]\nsso_region = eu-west-1\n"
                               "sso_start_url = https://corp.awsapps.com/start\n";
    const QString legacySso = "[profile dev]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n"
                              "sso_account_id = 123456789012\nsso_role_name = Writer\n";
    // Names dev because the rows expecting it choose that profile. It is searched for within the
    // error, so other text may surround it.
    const QString signIn = "Sign in with `aws sso login --profile dev`, then build again";
    // Incomplete by itself: each row appends where the role's own credentials come from,
    // source_profile or credential_source.
    const QString role = "[profile writer]\nrole_arn = arn:aws:iam::123456789012:role/Writer\n";
    // Here the environment holds the right pair and AWS_PROFILE leads to the stranger's, so the
    // row passes only if the pair wins over AWS_PROFILE.
    Environment withProfile = environmentPair;
    withProfile.insert("AWS_PROFILE", "dev");
    // Every source but the stored pair is wrong here: the environment has the stranger's pair, and
    // so does the credentials file.
    Environment strangerWithProfile = strangerPair;
    strangerWithProfile.insert("AWS_PROFILE", "dev");

    // Values are positional, in the order of Row's fields, so a field added in the middle shifts
    // all of them. Together the precedence rows fix this ranking: stored pair, chosen profile,
    // environment pair, AWS_PROFILE. In the row with the refused token, the cached token is valid
    // for another hour, so only the portal's answer can cause the failure.
    return {
        {"static pair, default profile", {}, {}, "[default]\n" + pair, {}, {}, {}, {}, false, "service", true},
        {"pair with session token", token, {}, "[default]\n" + pair + "aws_session_token = {TOKEN}\n", {}, {}, {}, {},
         false, "service", true},
        {"pair in the config file, AWS_PROFILE", {}, "[profile dev]\n" + pair, {}, {{"AWS_PROFILE", "dev"}}, {}, {}, {},
         false, "service", true},
        {"environment with session token", token, {}, {},
         Environment{{"AWS_ACCESS_KEY_ID", "{KEY}"}, {"AWS_SECRET_ACCESS_KEY", "{SECRET}"},
                     {"AWS_SESSION_TOKEN", "{TOKEN}"}},
         {}, {}, {}, false, "service", true},
        {"credential process", token,
         "[profile dev]\ncredential_process = \"{FIXTURES}/print-credentials.sh\" {KEY} '{SECRET}' {TOKEN}\n", {},
         {{"AWS_PROFILE", "dev"}}, {}, {}, {}, false, "service", true},
        {"credential process that fails", {}, "[profile dev]\ncredential_process = {FIXTURES}/locked-vault.sh\n", {},
         {}, {}, {}, "dev", false, "the vault is locked; unlock it first", false},
        {"single sign-on, sso-session", sso, ssoSession, {}, {}, "corp", ssoCache(now.addSecs(3600)), "dev", false,
         "issued", false},
        {"single sign-on, legacy form", sso, legacySso, {}, {}, "https://corp.awsapps.com/start",
         ssoCache(now.addSecs(3600)), "dev", false, "issued", false},
        {"single sign-on, expired token", sso, ssoSession, {}, {}, "corp", ssoCache(now.addSecs(-60)), "dev", false,
         signIn, false},
        {"single sign-on, no token", sso, ssoSession, {}, {}, {}, {}, "dev", false, signIn, false},
        {"single sign-on, token the portal refuses", {"--sso-access-token", "another"}, ssoSession, {}, {}, "corp",
         ssoCache(now.addSecs(3600)), "dev", false, signIn, false},
        {"assume role from a source profile", {"--sts-external-id", "ext-42"},
         role + "source_profile = base\nexternal_id = ext-42\nrole_session_name = vocalyne-test\n"
                "duration_seconds = 900\n",
         "[base]\n" + pair, {}, {}, {}, "writer", false, "issued", false},
        {"assume role without the external ID it needs", {"--sts-external-id", "ext-42"},
         role + "source_profile = base\n", "[base]\n" + pair, {}, {}, {}, "writer", false, "AccessDenied", false},
        {"assume role with the environment's credentials", {}, role + "credential_source = Environment\n", {},
         environmentPair, {}, {}, "writer", false, "issued", false},
        {"roles in a circle", {},
         "[profile a]\nrole_arn = arn:aws:iam::123456789012:role/A\nsource_profile = b\n"
         "[profile b]\nrole_arn = arn:aws:iam::123456789012:role/B\nsource_profile = a\n",
         {}, {}, {}, {}, "a", false, "leads back", false},
        {"environment before AWS_PROFILE", {}, {}, "[dev]\n" + stranger, withProfile, {}, {}, {}, false, "service",
         true},
        {"chosen profile before environment", {}, {}, "[dev]\n" + pair, strangerPair, {}, {}, "dev", false, "service",
         true},
        {"stored pair before all", {}, {}, "[default]\n" + stranger, strangerWithProfile, {}, {}, {}, true, "service",
         false},
        {"chosen profile missing", {}, {}, "[dev]\n" + pair, {}, {}, {}, "nope", false,
         "The AWS profile nope is in neither", false},
        {"AWS_PROFILE names a missing profile", {}, {}, "[dev]\n" + pair, {{"AWS_PROFILE", "nope"}}, {}, {}, {},
         false, "The AWS profile nope is in neither", false},
        {"no source at all", {}, {}, {}, {}, {}, {}, {}, false, "No AWS credentials", false},
    };
}

// The service and the home belong to the current row, and setUpRow replaces both. Both are null
// before the first setUp, and a key read from m_polly is good only until the next one.
class TestCredentialSources : public QObject {
    Q_OBJECT

    std::unique_ptr<PollyLocalProcess> m_polly;
    // Replacing it deletes the previous row's directory with its files and token cache.
    std::unique_ptr<QTemporaryDir> m_home;
    QStringList m_pollyArguments;

    // The placeholders of a row's texts: the service's key pair and token, the fixtures.
    QString expand(QString text) const
    {
        // Reads the keys from m_polly, so the service object has to exist first. The text is a
        // copy, which replace edits in place.
        return text.replace("{KEY}", QString::fromLatin1(m_polly->accessKeyId()))
            .replace("{SECRET}", QString::fromLatin1(m_polly->secretAccessKey()))
            .replace("{TOKEN}", QString::fromLatin1(sessionToken))
            .replace("{FIXTURES}", fixtures());
    }

    // A fresh service and home for a row, and an environment of nothing but the row's.
    void setUpRow(const QStringList& pollyArguments, const QString& config, const QString& credentials,
                  const Environment& environment, const QString& ssoCacheKey, const QString& ssoCacheText)
    {
        m_polly = std::make_unique<PollyLocalProcess>();
        // The arguments are joined so that one expand call serves the whole list, then split
        // again: "--session-token\n{TOKEN}" comes back as two arguments. Without SkipEmptyParts,
        // an empty list would turn into one empty argument. No argument may itself be empty or
        // contain a newline.
        QVERIFY2(m_polly->start(expand(pollyArguments.join('\n')).split('\n', Qt::SkipEmptyParts)),
                 qPrintable(m_polly->errorText()));
        m_home = std::make_unique<QTemporaryDir>();
        // Variables set for an earlier row stay in this process, as do the user's own: a leftover
        // AWS_PROFILE=dev would change what "no source at all" finds. The names are a snapshot, so
        // unsetting during the loop is harmless.
        for (const QString& name : QProcessEnvironment::systemEnvironment().keys())
            if (name.startsWith("AWS_"))
                qunsetenv(name.toLatin1());
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("AWS_CONFIG_FILE", m_home->filePath("aws-config").toUtf8());
        qputenv("AWS_SHARED_CREDENTIALS_FILE", m_home->filePath("aws-credentials").toUtf8());
        qputenv("AWS_ENDPOINT_URL", m_polly->endpoint().toEncoded()); // speech, portal and STS alike
        qputenv("AWS_REGION", "us-east-1");
        // Honoured by botocore, which then does not ask the EC2 metadata service, so the machine's
        // own role cannot supply credentials.
        qputenv("AWS_EC2_METADATA_DISABLED", "true");
        // Set last, so a row can override any of the defaults above.
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            qputenv(it.key().toLatin1(), expand(it.value()).toUtf8());
        writeFile(m_home->filePath("aws-config"), expand(config).toUtf8());
        writeFile(m_home->filePath("aws-credentials"), expand(credentials).toUtf8());
        if (!ssoCacheKey.isEmpty())
            writeFile(SsoCredentialsProvider::tokenCachePath(ssoCacheKey), ssoCacheText.toUtf8());
    }

    // Each call makes its own chain and cache, so no credentials survive from an earlier build.
    // The endpoint and region come from the environment, so setUp has to run first.
    SynthesizeSpeechOutcome build(const CredentialsProviderChain::Choice& choice)
    {
        auto credentials =
            std::make_shared<CachedCredentialsProvider>(std::make_unique<CredentialsProviderChain>(choice));
        PollyClient client(credentials, ClientConfiguration::fromEnvironment(choice.profile));
        return client.synthesizeSpeech(helloRequest());
    }

    // The index counts in the full list even when rows are filtered out: with botocoreOnly it goes
    // from 0 to 4, then jumps to 15 and 16.
    void addRows(bool botocoreOnly)
    {
        QTest::addColumn<int>("row");
        const std::vector<Row> all = rows();
        for (size_t i = 0; i < all.size(); ++i)
            if (!botocoreOnly || all[i].botocore)
                QTest::newRow(all[i].name) << int(i);
    }

    // Sets up the row; the choice it builds with.
    CredentialsProviderChain::Choice setUp(const Row& row)
    {
        // Has to come before the stored pair is read below, since it replaces the service whose
        // keys that pair copies.
        setUpRow(row.pollyArguments, row.config, row.credentials, row.environment, row.ssoCacheKey, row.ssoCacheText);
        CredentialsProviderChain::Choice choice;
        choice.profile = row.chosenProfile;
        if (row.storedPair) {
            choice.keyPair = std::make_shared<const AwsCredentials>(m_polly->accessKeyId(), m_polly->secretAccessKey());
            choice.keyPairSource = QStringLiteral("Stored key");
        }
        return choice;
    }

private slots:
    // Runs once before any test, and so before expiringCredentialsAreRefreshedMidBuild starts
    // sending from two threads.
    void initTestCase() { CurlTransport::globalInit(); }

    void sources_data() { addRows(false); }
    void sources();
    void botocoreFindsTheSame_data() { addRows(true); }
    void botocoreFindsTheSame();
    void tokenSignedAsBotocoreSignsIt();
    void assumeRoleHonoursTheProfile();
    void expiringCredentialsAreRefreshedMidBuild();
    void cliStatusAndProfileOption();
};

void TestCredentialSources::sources()
{
    QFETCH(int, row);
    const std::vector<Row> all = rows();
    const Row& given = all[size_t(row)];
    const CredentialsProviderChain::Choice choice = setUp(given);
    const SynthesizeSpeechOutcome outcome = build(choice);
    const QJsonObject stats = m_polly->stats();
    if (given.expected == "service" || given.expected == "issued") {
        // The message is built before the check: only read the error when there is one.
        const QString failure = outcome.error ? outcome.error->code + ": " + outcome.error->message : QString();
        QVERIFY2(outcome.isSuccess(), qPrintable(failure));
        // An issued key is not known in advance, so only its ASIA prefix is checked, which AWS
        // gives to temporary keys. The service's own pair can be compared exactly.
        const QString signedBy = stats.value("lastAccessKeyId").toString();
        if (given.expected == "service")
            QCOMPARE(signedBy, QString::fromLatin1(m_polly->accessKeyId()));
        else
            QVERIFY2(signedBy.startsWith("ASIA"), qPrintable(signedBy));
        return;
    }
    QVERIFY(!outcome.isSuccess());
    QVERIFY2(outcome.error->message.contains(given.expected), qPrintable(outcome.error->message));
    // A failure to find credentials is final: it is not retried as a failed request might be.
    QCOMPARE(outcome.attempts, 1);
    // Portal and STS calls go to the same service, so this count has to leave them out: the
    // AccessDenied row does reach STS.
    QCOMPARE(stats.value("requests").toInt(), 0); // nothing sent
}

// The role is assumed as the profile says: its external ID, session name and duration,
// signed with the source profile's key.
void TestCredentialSources::assumeRoleHonoursTheProfile()
{
    const std::vector<Row> all = rows();
    const Row& given = *std::find_if(all.begin(), all.end(), [](const Row& r) {
        return QByteArray(r.name) == "assume role from a source profile";
    });
    QVERIFY(build(setUp(given)).isSuccess());
    // The service was started for this test, so the recorded call can only come from the build
    // above.
    const QJsonObject call = m_polly->getJson("/_control/assume-role");
    QCOMPARE(call.value("RoleArn").toString(), "arn:aws:iam::123456789012:role/Writer");
    QCOMPARE(call.value("RoleSessionName").toString(), "vocalyne-test");
    QCOMPARE(call.value("DurationSeconds").toInt(), 900);
    QCOMPARE(call.value("ExternalId").toString(), "ext-42");
    QCOMPARE(call.value("AccessKeyId").toString(), QString::fromLatin1(m_polly->accessKeyId()));
}

namespace {

// What botocore finds for the current environment: key ID, secret, token (empty when none).
QStringList botocoreResolves(const QString& profile)
{
    // The child process inherits this process's environment, so setUp has to have run for the row
    // in question.
    QProcess python;
    QStringList arguments{fixtures() + "/botocore_peer.py", "resolve"};
    // Without the argument, botocore is left to its own order of environment, AWS_PROFILE and
    // default profile.
    if (!profile.isEmpty())
        arguments << profile;
    python.start("python3", arguments);
    // Also covers a python3 that cannot start. The empty list never equals the three values
    // compared with it, so the test fails with the reason in its log.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("botocore: %s", python.readAllStandardError().constData());
        return {};
    }
    // Not trimmed, because an absent token is an empty third line: "id\nsecret\n\n" splits into
    // four parts, of which the first three are kept.
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n').mid(0, 3);
}

} // namespace

void TestCredentialSources::botocoreFindsTheSame()
{
    QFETCH(int, row);
    const CredentialsProviderChain::Choice choice = setUp(rows()[size_t(row)]);
    // Asks the chain directly, without a cache or a speech request, so the secret and token can be
    // compared as well as the key ID.
    const CredentialsOutcome ours = CredentialsProviderChain(choice).fetch();
    QVERIFY2(ours.isSuccess(), qPrintable(ours.error));
    const QStringList theirs = botocoreResolves(choice.profile);
    QCOMPARE(theirs, (QStringList{QString::fromLatin1(ours.credentials->accessKeyId()),
                                  QString::fromLatin1(ours.credentials->secretAccessKey()),
                                  QString::fromLatin1(ours.credentials->sessionToken())}));
}

void TestCredentialSources::tokenSignedAsBotocoreSignsIt()
{
    const QByteArray key = "ASIAEXAMPLEKEY";
    const QByteArray secret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    QProcess python;
    python.start("python3", {fixtures() + "/botocore_peer.py", "sign", QString::fromLatin1(key),
                             QString::fromLatin1(secret), QString::fromLatin1(sessionToken)});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    // Two lines are expected, the token header's value and then the Authorization value, in the
    // order of the comparison below.
    const QList<QByteArray> theirs = python.readAllStandardOutput().trimmed().split('\n');

    SigV4Request request;
    request.method = "POST";
    request.path = "/v1/speech";
    request.headers = {{"Content-Type", "application/json"}, {"Host", "polly.us-east-1.amazonaws.com"}};
    request.body = R"({"Text":"hi"})";
    // The time is fixed because it enters the signature; time, region, headers and body all have
    // to equal what botocore_peer.py signs.
    SigV4Signer("us-east-1", "polly")
        .sign(request, key, secret, QDateTime(QDate(2015, 8, 30), QTime(12, 36), Qt::UTC), {"content-type", "host"},
              sessionToken);
    // Comparing whole lists also catches a header that was added twice or left out.
    QCOMPARE(request.headerValues("X-Amz-Security-Token") + request.headerValues("Authorization"), theirs);
}

// Single sign-on credentials that live 4 seconds, refreshed when 2 are left, over a build of
// two passes that runs for longer: every request is let in, and the passes share each fetch.
void TestCredentialSources::expiringCredentialsAreRefreshedMidBuild()
{
    const std::vector<Row> all = rows();
    const Row& given = *std::find_if(all.begin(), all.end(), [](const Row& r) {
        return QByteArray(r.name) == "single sign-on, sso-session";
    });
    Row shortLived = given;
    // At 250 ms a request, 24 requests take at least 6 seconds, longer than the 4 seconds a key
    // lives, so a pass that never refreshed would be refused towards its end.
    shortLived.pollyArguments << "--credential-lifetime" << "4" << "--latency-ms" << "250";
    const CredentialsProviderChain::Choice choice = setUp(shortLived);
    // One provider serves both passes. The lambda below holds it by reference, so both futures
    // have to finish before it goes out of scope.
    auto credentials =
        std::make_shared<CachedCredentialsProvider>(std::make_unique<CredentialsProviderChain>(choice), 2);
    const auto pass = [&credentials] {
        PollyClient client(credentials, ClientConfiguration::fromEnvironment());
        int refused = 0;
        for (int i = 0; i < 24; ++i) // about six seconds
            refused += client.synthesizeSpeech(helloRequest()).isSuccess() ? 0 : 1;
        return refused;
    };
    // With the default policy, a pass could be deferred until get() and the two would run one
    // after the other, without contending for the cache.
    auto audio = std::async(std::launch::async, pass);
    auto marks = std::async(std::launch::async, pass);
    QCOMPARE(audio.get() + marks.get(), 0);
    const QJsonObject stats = m_polly->stats();
    // Checked besides the outcomes, since a request refused once and then retried would still end
    // in success.
    QCOMPARE(stats.value("failed").toInt(), 0);
    QCOMPARE(stats.value("succeeded").toInt(), 48);
    const int fetches = int(m_polly->standardError().count("GetRoleCredentials -> 200"));
    // Fetches at about 0, 2, 4 and 6 seconds make 3 or 4, with room for one more. A cache for each
    // pass would give about twice that.
    QVERIFY2(fetches >= 3 && fetches <= 5, qPrintable(QString::number(fetches))); // one per two seconds, not per pass
}

void TestCredentialSources::cliStatusAndProfileOption()
{
    const std::vector<Row> all = rows();
    const auto rowNamed = [&all](const char* name) {
        return *std::find_if(all.begin(), all.end(), [name](const Row& r) { return QByteArray(r.name) == name; });
    };
    // Reads the environment and m_home at each call, so it follows the latest setUp. The XDG
    // directories move into the row's home to keep the user's settings and cached audio out of the
    // run.
    const auto cli = [this](const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", m_home->filePath("config"));
        environment.insert("XDG_CACHE_HOME", m_home->filePath("cache"));
        environment.insert("XDG_DATA_HOME", m_home->filePath("data"));
        return runCli(arguments, {{}, environment, {}});
    };

    // Only the side effects matter here: the returned choice is dropped, and the command line
    // finds the credentials by itself.
    setUp(rowNamed("environment with session token"));
    CliRun run = cli({"credentials", "status"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, "credentials: Environment\naccess key ID: …" + m_polly->accessKeyId().right(4)
                          + "\nsession token: present\nexpires: never\n");

    setUp(rowNamed("single sign-on, sso-session"));
    run = cli({"credentials", "status", "--profile", "dev"});
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.value(0), "credentials: Profile dev (single sign-on)");
    QVERIFY(lines.value(1).startsWith("access key ID: …") && lines.value(1).size() == QByteArray("access key ID: …").size() + 4);
    QCOMPARE(lines.value(2), "session token: present");
    // Skips the 9 characters of "expires: ". Text such as "never" would give an invalid time,
    // which does not compare as later than now.
    QVERIFY(QDateTime::fromString(QString::fromUtf8(lines.value(3).mid(9)), Qt::ISODate) > QDateTime::currentDateTimeUtc());
    QVERIFY(!run.out.contains("sso-access-token"));

    // A build through the command line with the profile, signed with what the portal gave.
    const QString wav = m_home->filePath("out.wav");
    // Caching is off so that this render really sends requests, and so that the one after the
    // sign-in is removed cannot succeed from stored audio.
    run = cli({"render", QDir(qEnvironmentVariable("VOCALYNE_FIXTURES")).filePath("speech/worked-example.vocalyne"),
               "-o", wav, "--no-cache", "--profile", "dev"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(m_polly->stats().value("lastAccessKeyId").toString().startsWith("ASIA"));

    // Without a sign-in nothing is sent, and the user is told what to do.
    QFile::remove(SsoCredentialsProvider::tokenCachePath("corp"));
    // The first render has already been counted by this service, so the count is compared before
    // and after rather than with zero.
    const int sent = m_polly->stats().value("requests").toInt();
    run = cli({"render", QDir(qEnvironmentVariable("VOCALYNE_FIXTURES")).filePath("speech/worked-example.vocalyne"),
               "-o", wav, "--no-cache", "--profile", "dev"});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains("Sign in with `aws sso login --profile dev`, then build again"), run.err.constData());
    QCOMPARE(m_polly->stats().value("requests").toInt(), sent);

    for (const char* command : {"check", "estimate", "render"}) {
        run = cli({command, "missing.vocalyne", "--profile", "nope"});
        QVERIFY2(run.exitCode == 1, command);
    }
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCredentialSources)
#include "test_credential_sources.moc"
