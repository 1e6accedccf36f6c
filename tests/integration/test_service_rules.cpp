// The service's SSML rules at their three levels, walked row by row through the one table:
// what a row refuses, `check` reports and polly-local answers with 400 InvalidSsmlException
// naming the element or value; and the markup of a document with every style attribute set
// is taken from every voice, by `check` and by polly-local alike.
#include "app/service/AWSPolly.h"
#include "app/service/PollyThread.h"
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/PollyClient.h"
#include "app/service/sdk/PollyTypes.h"
#include "app/speech/RequestCheck.h"
#include "app/speech/VoiceTable.h"
#include "app/speech/ssml/SsmlRules.h"
#include "tests/integration/PollyLocalProcess.h"
#include "tests/unit/SpeechScript.h"

#include <QSet>
#include <QtTest>

namespace {

using Rule = SsmlRules::Rule;
using Form = SsmlRules::Form;

constexpr int kJoanna = 27; // both engines; the newscaster and conversational styles
constexpr int kJoey = 28;   // both engines; no speaking style

// A refused request: the markup, who speaks it, and what the refusal must name.
struct Refused {
    QString name;
    // Either 1 (standard) or 2 (neural). The same number is the index into engineName and the bit
    // that takes() tests.
    int engine;
    int voiceId;
    QString markup;
    // Looked for as a substring both in the one problem RequestCheck reports and in the service's
    // message. Depending on the case it holds an element, an attribute or a value.
    QString names;
};

// A value written as the row admits it, and one written as no row of its attribute does.
QString admitted(const Rule& rule)
{
    // A Words row lists its values separated by bars, and the first of them is used. Forms that
    // reach the default get a plain x; outside() has no counterpart for those and returns a null
    // string.
    switch (rule.form) {
    case Form::Words: return QString::fromLatin1(rule.values).section(QLatin1Char('|'), 0, 0);
    case Form::Percent: return QStringLiteral("100%");
    case Form::SignedPercent:
    case Form::TractLength: return QStringLiteral("+10%");
    case Form::Decibels: return QStringLiteral("+6dB");
    case Form::Duration: return QStringLiteral("2s");
    default: return QStringLiteral("x");
    }
}

QString outside(const Rule& rule)
{
    switch (rule.form) {
    case Form::Words: return QStringLiteral("x-bogus");
    case Form::Percent: return QStringLiteral("19%");
    case Form::SignedPercent: return QStringLiteral("10%");
    case Form::TractLength: return QStringLiteral("ten%");
    case Form::Decibels: return QStringLiteral("6dB");
    // Where the row has an upper limit, one millisecond above it is tried: a high of 5000 gives
    // 5001ms. Without a limit no length is too long, so the value is spoiled by a space before the
    // unit instead.
    case Form::Duration: return rule.high > 0 ? QStringLiteral("%1ms").arg(rule.high + 1) : QStringLiteral("2 s");
    default: return QString();
    }
}

bool takes(SsmlRules::Engines engines, int engine)
{
    // A bit test, so engines of 3 takes engine 1 as well as engine 2, while engines of 1 gives 1 &
    // 2 = 0 and refuses engine 2. Passing a set of engines as the second argument asks whether the
    // two sets share any.
    return (int(engines) & engine) != 0;
}

// The attributes are pasted directly after the name and must bring their own leading space. The
// three elements without content close themselves; the others are wrapped around a single x.
QString element(const char* name, const QString& attributes = QString())
{
    const QString open = QStringLiteral("<%1%2").arg(QLatin1String(name), attributes);
    const bool empty = qstrcmp(name, "break") == 0 || qstrcmp(name, "mark") == 0 || qstrcmp(name, "amazon:breath") == 0;
    return empty ? open + QStringLiteral("/>") : open + QStringLiteral(">x</%1>").arg(QLatin1String(name));
}

// Finds the row that speaks for the element as a whole, which is the one with a null attribute.
// Callers dereference the result at once, so an element with attribute rows must also have a row
// of its own in the table.
const Rule* elementRow(const char* name)
{
    for (const Rule& rule : SsmlRules::table()) {
        if (!rule.attribute && qstrcmp(rule.element, name) == 0)
            return &rule;
    }
    return nullptr;
}

// True when the rows of this attribute all name the same engines. An engine outside them then
// refuses the attribute whatever its value; if the rows differ, the refusal depends on the value.
// refusedByTheTable uses this to choose which of the two the message must name.
bool sameEnginesForAttribute(const Rule& row)
{
    for (const Rule& rule : SsmlRules::table()) {
        if (rule.attribute && qstrcmp(rule.element, row.element) == 0 && qstrcmp(rule.attribute, row.attribute) == 0
            && rule.engines != row.engines)
            return false;
    }
    return true;
}

// Every refusal the table holds, per engine.
QList<Refused> refusedByTheTable()
{
    QList<Refused> cases;
    QSet<QString> named; // rows of one attribute may share a value outside them all
    // Index 0 is only a filler, since engines count from 1.
    const QString engineName[] = {QString(), QStringLiteral("standard"), QStringLiteral("neural")};
    for (const Rule& rule : SsmlRules::table()) {
        const QString row = rule.attribute ? QStringLiteral("%1 %2").arg(QLatin1String(rule.element), QLatin1String(rule.attribute))
                                           : QLatin1String(rule.element);
        for (const int engine : {1, 2}) {
            if (!rule.attribute) {
                if (!takes(rule.engines, engine)) {
                    const QString attributes = qstrcmp(rule.element, "amazon:domain") == 0 ? QStringLiteral(" name=\"news\"") : QString();
                    cases.append({row + " / " + engineName[engine], engine, kJoanna, element(rule.element, attributes),
                                  QLatin1String(rule.element)});
                }
                // Everything below reads rule.attribute, which is null for an element row.
                continue;
            }
            // An engine that refuses the element refuses it with any attribute, and the element's
            // own row already makes that case.
            if (!takes(elementRow(rule.element)->engines, engine))
                continue;
            const QString valid = admitted(rule);
            const QString attribute = QLatin1String(rule.attribute);
            const auto markupWith = [&](const QString& value) {
                return element(rule.element, QStringLiteral(" %1=\"%2\"").arg(attribute, value));
            };
            const QString invalid = outside(rule);
            const QString invalidName = row + " = " + invalid + " / " + engineName[engine];
            // Null means the form has no bad value to offer. The key includes the engine, so two
            // Words rows of one attribute give x-bogus once for standard and once for neural, not
            // four times.
            if (!invalid.isNull() && !named.contains(invalidName)) {
                named.insert(invalidName);
                cases.append({row + " = " + invalid + " / " + engineName[engine], engine, kJoanna, markupWith(invalid),
                              invalid});
            }
            // With rows for engines 1 and 2 under one attribute, the refusal must name the value;
            // if its rows all hold engines 1, engine 2 must name the attribute. Joanna has both
            // engines and the styles, which leaves the engine as the only ground for refusal.
            if (!takes(rule.engines, engine))
                cases.append({row + " = " + valid + " / " + engineName[engine], engine, kJoanna, markupWith(valid),
                              sameEnginesForAttribute(rule) ? attribute : valid});
            else if (rule.style != SsmlRules::VoiceStyle::None)
                cases.append({row + " = " + valid + " without the style", engine, kJoey, markupWith(valid), valid});
        }
    }
    return cases;
}

RequestData request(int voiceId, int engine, const QString& body)
{
    RequestData r;
    r.voiceId = voiceId;
    r.engine = engine;
    r.text = QStringLiteral("<speak>") + body + QStringLiteral("</speak>");
    return r;
}

} // namespace

// Lets RequestData be a column of the test data. The macro has to stand at global scope, after the
// type is complete and before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(RequestData)

class TestServiceRules : public QObject {
    Q_OBJECT

    PollyLocalProcess m_polly;
    // Created in initTestCase, because the endpoint and keys are read from m_polly once it has
    // started. Declared after m_polly, it is destroyed before it.
    std::unique_ptr<PollyClient> m_client;

    SynthesizeSpeechOutcome send(const RequestData& data)
    {
        // The request is built by PollyThread's own makeRequest, so the mapping from RequestData
        // is tested along with the markup.
        return m_client->synthesizeSpeech(PollyThread::makeRequest(data, PollyOutputFormat::Pcm));
    }

    static QString said(const SynthesizeSpeechOutcome& outcome)
    {
        return outcome.error ? outcome.error->code + ": " + outcome.error->message : QStringLiteral("taken");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_polly.start(), qPrintable(m_polly.errorText()));
        ClientConfiguration config;
        config.region = QStringLiteral("us-east-1");
        config.endpoint = m_polly.endpoint();
        m_client = std::make_unique<PollyClient>(
            std::make_shared<const AwsCredentials>(m_polly.accessKeyId(), m_polly.secretAccessKey()), config);
    }

    void everyRefusalIsCheckedAndRefused_data()
    {
        QTest::addColumn<RequestData>("request");
        QTest::addColumn<QString>("names");
        const QList<Refused> cases = refusedByTheTable();
        // Guards against a table that yields few or no cases, with which the test would pass while
        // proving little.
        QVERIFY(cases.size() > 40);
        for (const Refused& c : cases)
            QTest::newRow(qPrintable(c.name)) << request(c.voiceId, c.engine, c.markup) << c.names;
    }
    void everyRefusalIsCheckedAndRefused()
    {
        QFETCH(RequestData, request);
        QFETCH(QString, names);
        const QStringList problems = RequestCheck::problems(request);
        // Exactly one problem is allowed: a second would mean the markup breaks another rule too,
        // and the case would no longer isolate its row.
        QVERIFY2(problems.size() == 1 && problems.first().contains(names), qPrintable(problems.join(" | ")));
        const SynthesizeSpeechOutcome outcome = send(request);
        QVERIFY2(outcome.error, qPrintable(request.text));
        QCOMPARE(outcome.error->httpStatus, 400);
        QCOMPARE(outcome.error->code, QStringLiteral("InvalidSsmlException"));
        QVERIFY2(outcome.error->message.contains(names), qPrintable(outcome.error->message));
    }

    // What each row admits goes through for the engines it names, at both levels.
    void admittedValuesPass()
    {
        for (const Rule& rule : SsmlRules::table()) {
            // Element rows carry no value to try. A row sharing no engine with its element is left
            // out, as no engine could take the two together.
            if (!rule.attribute || !takes(elementRow(rule.element)->engines, rule.engines))
                continue;
            // Each row is sent once, by neural if it takes it: engines 3 and 2 give 2, engines 1
            // gives 1.
            const int engine = takes(rule.engines, 2) ? 2 : 1;
            const RequestData r = request(kJoanna, engine,
                                          element(rule.element, QStringLiteral(" %1=\"%2\"").arg(QLatin1String(rule.attribute), admitted(rule))));
            QVERIFY2(RequestCheck::problems(r).isEmpty(), qPrintable(r.text + ": " + RequestCheck::problems(r).join(" | ")));
            const SynthesizeSpeechOutcome outcome = send(r);
            QVERIFY2(outcome.isSuccess(), qPrintable(r.text + ": " + said(outcome)));
        }
    }

    // A document with every style attribute set, for each voice in its own engine: the
    // styles leave out what the engine refuses, so nothing the markup makes is refused.
    void everyStyleIsTakenFromEveryVoice()
    {
        for (const VoiceTableItem& voice : VoiceTable::shared().voiceList()) {
            Script s(voice.voiceId());
            auto all = s.addStyle();
            all->setLanguage(10);
            all->setVolume(4);
            all->setRate(2);
            all->setCompression(1);
            all->setEmphasis(1);
            all->setPitch(5);
            all->setDuration("3");
            all->setTimbre(-10);
            all->setSpeakSoftly(1);
            all->setWhisper(1);
            all->setVoiceStyle(1);
            // Set on the document's style as well as on the one given to the first text, so the
            // voice style is asked for at both levels.
            s.data().documentStyle()->setVoiceStyle(1);
            s.text("Styled words.", all).pause(3).text("Plain words.").breath(1, 4).text("More.");
            for (const RequestData& r : s.requests()) {
                // Comes before the breath is skipped, so requests that are never sent must still
                // pass the local check.
                QVERIFY2(RequestCheck::problems(r).isEmpty(),
                         qPrintable(voice.name() + ": " + RequestCheck::problems(r).join(" | ") + "\n" + r.text));
                if (r.breathAudio)
                    continue; // never sent
                const SynthesizeSpeechOutcome outcome = send(r);
                QVERIFY2(outcome.isSuccess(), qPrintable(voice.name() + ": " + said(outcome) + "\n" + r.text));
            }
        }
    }
};

QTEST_MAIN(TestServiceRules)
#include "test_service_rules.moc"
