// A pass keeps a window of as many requests as it has calls in flight: while its oldest
// unfinished request waits between retries, nothing past that window is sent (and billed).
// Counted at polly-local, with one request failing every time it is sent.
#include "app/service/AWSPolly.h"
#include "app/service/PollyThread.h"
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/PollyClient.h"
#include "app/service/sdk/PollyTypes.h"
#include "app/speech/RequestList.h"
#include "tests/integration/PollyLocalProcess.h"
#include "tests/unit/SpeechScript.h"

#include <QtTest>

class TestRequestWindow : public QObject {
    Q_OBJECT

    PollyLocalProcess m_polly;

private slots:
    void initTestCase() { QVERIFY2(m_polly.start(), qPrintable(m_polly.errorText())); }

    void failingRequestStopsThePassWithinTheWindow_data()
    {
        QTest::addColumn<int>("failing"); // 1-based
        QTest::addColumn<PollyOutputFormat>("dataType");
        QTest::addColumn<int>("succeeded");
        const PollyOutputFormat marks = PollyOutputFormat::Json;
        const PollyOutputFormat audio = PollyOutputFormat::Pcm;
        // Window of 4: the requests before the failing one, and the 3 after it.
        QTest::newRow("request 1, speech marks") << 1 << marks << 3;
        QTest::newRow("request 3, speech marks") << 3 << marks << 2 + 3;
        QTest::newRow("request 1, audio") << 1 << audio << 3;
    }
    void failingRequestStopsThePassWithinTheWindow()
    {
        QFETCH(int, failing);
        QFETCH(PollyOutputFormat, dataType);
        QFETCH(int, succeeded);
        Script script;
        for (int i = 1; i <= 12; ++i)
            script.text(QStringLiteral("Sentence number %1 stands alone.\n").arg(i)).pause(1);
        script.controller.updateEditor();
        const auto list = std::make_shared<const RequestList>(script.storage().string(), &script.data());
        QCOMPARE(list->requests().size(), size_t(24)); // a sentence, then its pause
        const int failingIndex = failing - 1;
        const QString failingText = list->requests()[size_t(failingIndex)].text;

        // Every attempt at the failing request is answered 500, and the client tries 3 times.
        QVERIFY(m_polly.setFaults({{"fail", QJsonObject{{"request", 0}, {"status", 500}, {"text", failingText}}}}));
        ClientConfiguration config;
        config.region = QStringLiteral("us-east-1");
        config.endpoint = m_polly.endpoint();
        auto client = std::make_shared<PollyClient>(
            std::make_shared<const AwsCredentials>(m_polly.accessKeyId(), m_polly.secretAccessKey()), config);
        auto pass = std::make_shared<PollyThread>(nullptr, client);
        pass->runThreadWithRequest(list, dataType, 1, 4);
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(60)));
        QVERIFY(pass->failure().has_value());
        QCOMPARE(pass->failure()->httpStatus, 500);

        const QJsonObject stats = m_polly.stats();
        qInfo("polly-local saw %d requests: %d failed, %d answered", stats.value("requests").toInt(),
              stats.value("failed").toInt(), stats.value("succeeded").toInt());
        QCOMPARE(stats.value("failed").toInt(), 3);
        QCOMPARE(stats.value("succeeded").toInt(), succeeded);
    }
};

QTEST_MAIN(TestRequestWindow)
#include "test_request_window.moc"
