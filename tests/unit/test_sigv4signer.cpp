/*
 * Checks SigV4 request signing against stored vectors, then signing, verifying and header parsing
 * on values built in code. The helpers turn a vector folder into a Vector: the raw request is
 * parsed, the expected canonical request, string to sign and Authorization value are read beside
 * it, and the header names are collected for signing. The Polly tests share one request built in
 * code, and its bytes, key pair and time must agree with the stored vector. Fixture paths come
 * from an environment variable, which has to be set before the program runs.
 */
#include "app/service/sdk/SigV4Signer.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>

namespace {

const QByteArray kKeyId = "AKIDEXAMPLE";
const QByteArray kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
// The same instant as vectorTime(), in the basic ISO form the signer puts into X-Amz-Date; change
// the two together.
const QByteArray kDate = "20150830T123600Z";

QString fixtures()
{
    return qEnvironmentVariable("VOCALYNE_FIXTURES");
}

QByteArray readFile(const QString& path)
{
    // A missing fixture ends the whole run through qFatal, since a QVERIFY in a helper would not
    // stop the test that called it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// A raw request as the vector files hold it: request line, headers with folded
// continuation lines, a blank line, then the body. The target may hold a space.
SigV4Request parseRawRequest(const QByteArray& raw)
{
    SigV4Request request;
    const qsizetype headerEnd = raw.indexOf("\n\n");
    const QByteArray head = headerEnd < 0 ? raw : raw.left(headerEnd);
    if (headerEnd >= 0)
        request.body = raw.mid(headerEnd + 2);
    QList<QByteArray> lines = head.split('\n');
    const QByteArray requestLine = lines.takeFirst();
    request.method = requestLine.left(requestLine.indexOf(' '));
    // The target is what lies between the first and the last space, so its own spaces survive: in
    // "GET /a b HTTP/1.1" the last space is at 8, and mid(4, 8 - 3 - 1) gives "/a b".
    const QByteArray target = requestLine.mid(request.method.size() + 1,
                                              requestLine.lastIndexOf(' ') - request.method.size() - 1);
    // Only the first question mark splits; later ones stay in the query.
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        if (line.front() == ' ' || line.front() == '\t') {
            // A folded line joins the value before it with a single space, so a header must
            // already have been read when one comes.
            request.headers.last().second.append(' ').append(line.trimmed());
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // The value keeps its spaces as written, which leaves the normalising to
        // canonicalRequest() and so puts it under test.
        request.headers.append({line.left(colon), line.mid(colon + 1)});
    }
    return request;
}

struct Vector {
    SigV4Request request;
    QList<QByteArray> signedHeaders;
    QByteArray creq, sts, authz;
};

Vector loadVector(const QString& dir)
{
    // The files carry the name of their folder, as in name/name.req.
    const QString base = dir + '/' + QDir(dir).dirName();
    Vector v;
    v.request = parseRawRequest(readFile(base + ".req"));
    v.creq = readFile(base + ".creq");
    v.sts = readFile(base + ".sts");
    v.authz = readFile(base + ".authz");
    // A session token that is signed but missing from the raw request is given by the
    // canonical request itself; it is a header like any other to the signer.
    for (const QByteArray& line : v.creq.split('\n')) {
        // The colon in the prefix matters: the canonical request also lists the signed header
        // names, and that line must not be taken for the token's value.
        if (line.startsWith("x-amz-security-token:") && v.request.headerValues("X-Amz-Security-Token").isEmpty())
            v.request.headers.append({"X-Amz-Security-Token", line.mid(line.indexOf(':') + 1)});
    }
    // Runs after the token was added, so that it is signed too. A header that occurs twice puts
    // its name here twice.
    for (const auto& header : v.request.headers)
        v.signedHeaders.append(header.first);
    return v;
}

SigV4Request pollyRequest()
{
    SigV4Request request;
    request.method = "POST";
    request.path = "/v1/speech";
    request.headers = {{"Content-Type", "application/json"}, {"Host", "polly.us-east-1.amazonaws.com"}};
    // The signature covers a hash of these exact bytes, so even an added space would no longer
    // match the stored .authz file.
    request.body = R"({"OutputFormat":"pcm","SampleRate":"16000","Text":"Hello world","TextType":"text","VoiceId":"Joanna"})";
    return request;
}

QDateTime vectorTime()
{
    return QDateTime(QDate(2015, 8, 30), QTime(12, 36), QTimeZone::utc());
}

} // namespace

class TestSigV4Signer : public QObject {
    Q_OBJECT
private slots:
    void testSuite_data()
    {
        QTest::addColumn<QString>("dir");
        const QDir root(fixtures() + "/sigv4-testsuite");
        const QStringList cases = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // With a wrong or incomplete fixtures folder there would be few rows or none to fail, so
        // the count is checked first.
        QCOMPARE(cases.size(), 34);
        for (const QString& name : cases)
            QTest::newRow(qPrintable(name)) << root.filePath(name);
        QTest::newRow("polly-synthesize-speech") << fixtures() + "/sigv4-polly/polly-synthesize-speech";
    }

    // Every step against the published vectors, so a failure names the step that broke.
    void testSuite()
    {
        QFETCH(QString, dir);
        const Vector v = loadVector(dir);
        // The service is part of the credential scope and of the derived signing key, so each
        // vector needs the one it was made with.
        const QByteArray service = dir.contains("polly") ? "polly" : "service";
        const SigV4Signer signer("us-east-1", service);
        const QByteArray creq = SigV4Signer::canonicalRequest(v.request, v.signedHeaders);
        QCOMPARE(creq, v.creq);
        QCOMPARE(SigV4Signer::stringToSign(kDate, signer.scope(kDate), creq), v.sts);
        QCOMPARE(signer.authorization(v.request, v.signedHeaders, kDate, kKeyId, kSecret), v.authz);
    }

    // The client path: sign() adds the date itself and signs only the named headers, as
    // botocore does for Polly, leaving later headers such as Content-Length out.
    void signsPollyRequestAsBotocore()
    {
        SigV4Request request = pollyRequest();
        const SigV4Signer signer("us-east-1", "polly");
        signer.sign(request, kKeyId, kSecret, vectorTime(), {"content-type", "host"});
        // Added after signing, so the verify() below also shows that a header outside the signed
        // list does not disturb the check.
        request.headers.append({"Content-Length", QByteArray::number(request.body.size())});
        // Comparing whole lists also proves that sign() added the header exactly once.
        QCOMPARE(request.headerValues("X-Amz-Date"), QList<QByteArray>{kDate});
        QCOMPARE(request.headerValues("Authorization"),
                 QList<QByteArray>{readFile(fixtures() + "/sigv4-polly/polly-synthesize-speech/polly-synthesize-speech.authz")});
        QVERIFY(signer.verify(request, kKeyId, kSecret));
    }

    void verify_data()
    {
        // The request is always signed with the constants for us-east-1; these columns say what
        // the verifier uses or receives instead. Each failing row changes one thing only, so it
        // shows that this one thing is checked.
        QTest::addColumn<QByteArray>("keyId");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QByteArray>("region");
        QTest::addColumn<QByteArray>("tamperedBody");
        QTest::addColumn<bool>("valid");
        QTest::newRow("signed as sent") << kKeyId << kSecret << QByteArray("us-east-1") << QByteArray() << true;
        QTest::newRow("wrong secret") << kKeyId << QByteArray("wrong") << QByteArray("us-east-1") << QByteArray() << false;
        QTest::newRow("other key id") << QByteArray("AKIDOTHER") << kSecret << QByteArray("us-east-1") << QByteArray() << false;
        QTest::newRow("other region") << kKeyId << kSecret << QByteArray("eu-west-1") << QByteArray() << false;
        QTest::newRow("body changed") << kKeyId << kSecret << QByteArray("us-east-1") << QByteArray("{}") << false;
    }

    // The server side: recompute from what arrived and accept only the exact signature.
    void verify()
    {
        QFETCH(QByteArray, keyId);
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, region);
        QFETCH(QByteArray, tamperedBody);
        QFETCH(bool, valid);
        SigV4Request request = pollyRequest();
        SigV4Signer("us-east-1", "polly").sign(request, kKeyId, kSecret, vectorTime(), {"content-type", "host"});
        // A null body means "leave it as signed", which differs from an empty one: a row with
        // QByteArray("") would replace the body.
        if (!tamperedBody.isNull())
            request.body = tamperedBody;
        QCOMPARE(SigV4Signer(region, "polly").verify(request, keyId, secret), valid);
    }

    void parseAuthorization_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("ok");
        QTest::newRow("full") << QByteArray("AWS4-HMAC-SHA256 Credential=AK/20150830/us-east-1/polly/aws4_request, "
                                            "SignedHeaders=host;x-amz-date, Signature=abc") << true;
        QTest::newRow("no spaces") << QByteArray("AWS4-HMAC-SHA256 Credential=AK/20150830/r/s/aws4_request,"
                                                 "SignedHeaders=host,Signature=abc") << true;
        QTest::newRow("other algorithm") << QByteArray("AWS4-HMAC-SHA1 Credential=AK/20150830/r/s/aws4_request, "
                                                       "SignedHeaders=host, Signature=abc") << false;
        // The scope needs five parts from key id to aws4_request; this one has four, as the region
        // or the service is left out.
        QTest::newRow("short scope") << QByteArray("AWS4-HMAC-SHA256 Credential=AK/20150830/r/aws4_request, "
                                                   "SignedHeaders=host, Signature=abc") << false;
        QTest::newRow("no signature") << QByteArray("AWS4-HMAC-SHA256 Credential=AK/20150830/r/s/aws4_request, "
                                                    "SignedHeaders=host") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void parseAuthorization()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, ok);
        const auto auth = SigV4Signer::parseAuthorization(header);
        // A mismatch returns from the test here, so the dereference below is reached only with a
        // value present.
        QCOMPARE(auth.has_value(), ok);
        if (ok)
            QCOMPARE(auth->signature, QByteArray("abc"));
    }
};

// Runs without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestSigV4Signer)
#include "test_sigv4signer.moc"
