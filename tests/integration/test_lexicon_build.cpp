// A script's pronunciation lexicon on its way to the service, against polly-local: the
// product name said as the lexicon says at each occurrence while the SSML stays as it was,
// a large lexicon sent as several in order and only once, one that cannot be sent stopped
// by `check`, a changed entry fetched again only where its written form stands, and every
// refusal of the service ending the build before anything is billed.
#include "app/service/AWSPolly.h"
#include "app/service/PollyThread.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/PollyClient.h"
#include "app/shell/PronunciationPreview.h"
#include "app/speech/LexiconParts.h"
#include "tests/common/CliProcess.h"
#include "tests/integration/PollyLocalProcess.h"
#include "tests/unit/SpeechScript.h"
#include "tests/common/FileWriting.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

PronunciationLexicon lexiconOf(const QList<LexiconEntry>& entries, const QString& language = {})
{
    PronunciationLexicon lexicon;
    lexicon.setEntries(entries);
    lexicon.setLanguage(language);
    return lexicon;
}

// Entries whose PLS comes to about `characters` in all.
PronunciationLexicon lexiconOfSize(int characters)
{
    QList<LexiconEntry> entries;
    while (lexiconOf(entries).toPls(QStringLiteral("en-US")).size() < characters)
        entries << LexiconEntry::withAlias(QStringLiteral("term%1").arg(entries.size(), 4, 10, QChar('0')),
                                           QStringLiteral("spoken term number %1").arg(entries.size()));
    return lexiconOf(entries);
}

// A script of sentences, one request each (a pause between them), with the lexicon given.
QByteArray scriptFile(const QStringList& sentences, const PronunciationLexicon& lexicon)
{
    Script s(27);
    for (const QString& sentence : sentences) {
        s.text(sentence);
        if (&sentence != &sentences.last())
            s.pause(1);
    }
    s.data().setLexicon(lexicon);
    s.controller.updateEditor();
    return s.data().getData();
}

struct Mark {
    qint64 time;
    QString word;
    qint64 start;
};

QList<Mark> wordMarks(const QByteArray& lines)
{
    QList<Mark> marks;
    for (const QByteArray& line : lines.split('\n')) {
        const QJsonObject mark = QJsonDocument::fromJson(line).object();
        if (!mark.isEmpty() && !mark.value("isPause").toBool() && !mark.value("word").toString().isEmpty())
            marks.append({mark.value("time").toInteger(), mark.value("word").toString(),
                          mark.value("wordStart").toInteger()});
    }
    return marks;
}

// The samples of a WAV file's data chunk and its sample rate.
std::pair<QByteArray, int> wavSamples(const QByteArray& wav)
{
    const qsizetype data = wav.indexOf("data", 12);
    if (wav.size() < 44 || data < 0)
        return {QByteArray(), 0};
    return {wav.mid(data + 8), int(qFromLittleEndian<quint32>(wav.constData() + 24))};
}

// 200 ms of sound from `ms` on.
QByteArray soundAt(const std::pair<QByteArray, int>& samples, qint64 ms)
{
    const qint64 rate = samples.second;
    return samples.first.mid(ms * rate / 1000 * 2, rate / 5 * 2);
}

} // namespace

Q_DECLARE_METATYPE(LexiconEntry)

class TestLexiconBuild : public QObject {
    Q_OBJECT

    PollyLocalProcess m_polly;
    QTemporaryDir m_dir;

    QString write(const QByteArray& bytes, const QString& name) { return writeFile(m_dir, name, bytes); }

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    CliRun cli(const QStringList& arguments)
    {
        return runCli(arguments, {QByteArray(), m_polly.clientEnvironment(m_dir.path()), {}});
    }

    // Renders the document (cached unless told) after clearing the counts; the stats after it.
    QJsonObject render(const QString& document, const QString& name, bool cached = true)
    {
        m_polly.setFaults({});
        QStringList arguments{"render", document, "-o", m_dir.filePath(name + ".wav"), "--marks",
                              m_dir.filePath(name + ".jsonl"), "--build-id", "LexiconBuild"};
        if (!cached)
            arguments << "--no-cache";
        const CliRun run = cli(arguments);
        if (run.exitCode != 0)
            QTest::qFail(run.err.constData(), __FILE__, __LINE__);
        return m_polly.stats();
    }

    static int lexiconCalls(const QJsonObject& stats, const char* operation)
    {
        return stats.value("lexiconCalls").toObject().value(operation).toInt();
    }

    PollyClient client()
    {
        ClientConfiguration configuration;
        configuration.region = QStringLiteral("us-east-1");
        configuration.endpoint = m_polly.endpoint();
        return PollyClient(std::make_shared<const AwsCredentials>(m_polly.accessKeyId(), m_polly.secretAccessKey()),
                           configuration);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_polly.startAsTheService(m_dir.path()), qPrintable(m_polly.errorText()));
        QCoreApplication::setApplicationName(QStringLiteral("Vocalyne"));
        QCoreApplication::setOrganizationName(QStringLiteral("Quillmoor"));
        VocalynePreferenceData& preferences = *VocalynePreferenceData::shared();
        preferences.setNeuralRequestRate(1000);
        preferences.setNeuralRequestBurst(1000);
        QVERIFY(preferences.savePreferences());
        // The in-process previews sign with the service's key from the environment.
        qputenv("AWS_ACCESS_KEY_ID", m_polly.accessKeyId());
        qputenv("AWS_SECRET_ACCESS_KEY", m_polly.secretAccessKey());
        AWSPolly::startupAws();
    }
    void cleanupTestCase()
    {
        AWSPolly::shutdownAws();
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(10)));
    }

    // Listen says one entry: its written form alone, with that entry alone as the lexicon,
    // one request billed as the written form's characters.
    void listenSaysOneEntry()
    {
        Script s(27);
        s.text("Anything at all.");
        s.data().setLexicon(lexiconOf({LexiconEntry::withAlias("Vocalyne", "Vocal Line"),
                                       LexiconEntry::withAlias("Beta", "Bay Tah")}));
        QCOMPARE(PronunciationPreview::billedCharacters(s.data(), 0), qsizetype(8));
        QCOMPARE(PronunciationPreview::billedCharacters(s.data(), 2), qsizetype(0));
        const LexiconParts alone(lexiconOf({LexiconEntry::withAlias("Vocalyne", "Vocal Line")}), "en-US");
        PronunciationPreview preview(&s.controller);
        QVERIFY(m_polly.setFaults({}));
        QSignalSpy finished(&preview, &PronunciationPreview::finished);
        QVERIFY(preview.listen(0));
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toString(), QString());
        const QJsonObject stats = m_polly.stats();
        QCOMPARE(stats.value("requests").toInt(), 1);
        QCOMPARE(stats.value("characters").toInt(), 8);
        const QJsonObject sent = stats.value("lastRequest").toObject();
        QCOMPARE(sent.value("Text").toString(), QStringLiteral("<speak>Vocalyne</speak>"));
        QCOMPARE(sent.value("LexiconNames").toArray(), QJsonArray::fromStringList(alone.names()));
        QCOMPARE(preview.lastSound().size(), 2 * 16000 / 4 * 2); // the tone engine's two words of the alias
    }

    // The product name is said as the lexicon says at each of its occurrences: the sound
    // there changes, and with an alias of two words so do the times of the words after it;
    // the other words sound as before. The SSML sent is the same, LexiconNames aside.
    void productNameSaidThroughTheLexicon_data()
    {
        QTest::addColumn<LexiconEntry>("entry");
        QTest::addColumn<int>("extraWords"); // the tone engine's words the lexicon adds at each occurrence
        QTest::newRow("alias") << LexiconEntry::withAlias("Vocalyne", "Vocal Line") << 1;
        QTest::newRow("phoneme") << LexiconEntry::withPhoneme("Vocalyne", "\u02C8vo\u028Ak\u0259la\u026An") << 0;
    }
    void productNameSaidThroughTheLexicon()
    {
        QFETCH(LexiconEntry, entry);
        QFETCH(int, extraWords);
        const QStringList text{"Vocalyne reads your script aloud, and Vocalyne keeps it."};
        const QString plain = write(scriptFile(text, PronunciationLexicon()), "plain.vocalyne");
        const QString said = write(scriptFile(text, lexiconOf({entry})), "said.vocalyne");
        const QJsonObject before = render(plain, "plain", false).value("lastRequest").toObject();
        const QJsonObject after = render(said, "said", false).value("lastRequest").toObject();

        // The last request is either pass's; the format fields tell which.
        QJsonObject unchanged = after;
        const QJsonArray names = unchanged.take("LexiconNames").toArray();
        QCOMPARE(names.size(), 1);
        QVERIFY(PronunciationLexicon::isOwnName(names.first().toString()));
        QJsonObject plainFields = before;
        for (const char* format : {"OutputFormat", "SpeechMarkTypes"}) {
            unchanged.remove(format);
            plainFields.remove(format);
        }
        QCOMPARE(unchanged, plainFields);

        const QList<Mark> plainMarks = wordMarks(readAll(m_dir.filePath("plain.jsonl")));
        const QList<Mark> saidMarks = wordMarks(readAll(m_dir.filePath("said.jsonl")));
        QCOMPARE(saidMarks.size(), plainMarks.size());
        const auto plainSound = wavSamples(readAll(m_dir.filePath("plain.wav")));
        const auto saidSound = wavSamples(readAll(m_dir.filePath("said.wav")));
        QVERIFY(plainSound.second > 0);
        int occurrences = 0;
        for (qsizetype i = 0; i < plainMarks.size(); ++i) {
            const Mark& was = plainMarks[i];
            const Mark& is = saidMarks[i];
            QCOMPARE(is.word, was.word);
            QCOMPARE(is.start, was.start);
            QCOMPARE(is.time - was.time, qint64(250 * extraWords * occurrences));
            const bool product = was.word == QLatin1String("Vocalyne");
            QCOMPARE(soundAt(saidSound, is.time) != soundAt(plainSound, was.time), product);
            occurrences += product;
        }
        QCOMPARE(occurrences, 2);
    }

    // A lexicon of about 9,000 characters goes as three of the service's, in entry order,
    // each put once: a second build, and another script with the same lexicon, put none.
    void largeLexiconIsSentAsSeveral()
    {
        const PronunciationLexicon lexicon = lexiconOfSize(9000);
        QVERIFY(qAbs(lexicon.toPls(QStringLiteral("en-US")).size() - 9000) < 100);
        const LexiconParts parts(lexicon, QStringLiteral("en-US"));
        QCOMPARE(parts.parts().size(), 3);
        QCOMPARE(parts.parts().last().firstEntry + parts.parts().last().entryCount, int(lexicon.entries().size()));

        const QString first = write(scriptFile({"Say term0001 and term0150."}, lexicon), "large.vocalyne");
        QTest::qWait(2100); // the lexicon operations' quota is full again: no throttled call counts twice
        QJsonObject stats = render(first, "large");
        QCOMPARE(lexiconCalls(stats, "PutLexicon"), 3);
        QCOMPARE(stats.value("lastRequest").toObject().value("LexiconNames").toArray(),
                 QJsonArray::fromStringList(parts.names()));
        PollyClient polly = client();
        PronunciationLexicon joined;
        QList<LexiconEntry> entries;
        for (const LexiconParts::Part& part : parts.parts()) {
            const auto stored = polly.getLexicon(part.name);
            QVERIFY(stored.isSuccess());
            QCOMPARE(stored.result->content.toUtf8(), part.pls);
            QVERIFY(stored.result->attributes.size <= PronunciationLexicon::maxServiceCharacters);
            entries += PronunciationLexicon::fromPls(part.pls)->entries();
        }
        QCOMPARE(entries, lexicon.entries());

        stats = render(first, "again", false);
        QCOMPARE(lexiconCalls(stats, "PutLexicon"), 0);
        const QString other = write(scriptFile({"Another script with term0002."}, lexicon), "other.vocalyne");
        stats = render(other, "other");
        QCOMPARE(lexiconCalls(stats, "PutLexicon"), 0);
    }

    // More than five lexicons' worth cannot go with a request: `check` says so, and a render
    // stops there, having sent nothing.
    void lexiconBeyondFiveIsACheckProblem()
    {
        const PronunciationLexicon lexicon = lexiconOfSize(5 * PronunciationLexicon::maxServiceCharacters + 500);
        const QString document = write(scriptFile({"Say term0001."}, lexicon), "huge.vocalyne");
        const CliRun check = cli({"check", document});
        QVERIFY(check.exitCode != 0);
        QVERIFY2(check.out.contains("lexicon: ") && check.out.contains("at most 5"), check.out.constData());

        m_polly.setFaults({});
        const CliRun run = cli({"render", document, "-o", m_dir.filePath("huge.wav")});
        QVERIFY(run.exitCode != 0);
        const QJsonObject stats = m_polly.stats();
        QCOMPARE(stats.value("requests").toInt(), 0);
        QVERIFY(stats.value("lexiconCalls").toObject().isEmpty());
    }

    // A changed pronunciation is fetched again for the requests whose text holds its written
    // form, and only for those (each request has an audio and a speech-mark call).
    void changedEntryRefetchesOnlyItsRequests()
    {
        const QStringList sentences{"Alpha starts.", "Vocalyne speaks.", "Beta follows.", "Then Vocalyne ends."};
        const auto lexicon = [](const QString& product, const QString& beta) {
            return lexiconOf({LexiconEntry::withAlias("Vocalyne", product), LexiconEntry::withAlias("Beta", beta)});
        };
        const QString document = m_dir.filePath("cached.vocalyne");
        const auto build = [&](const PronunciationLexicon& l) {
            write(scriptFile(sentences, l), "cached.vocalyne");
            return render(document, "cached").value("requests").toInt();
        };
        QVERIFY(build(lexicon("Vocal Line", "Bay Tah")) > 0);
        QCOMPARE(build(lexicon("Vocal Line", "Bay Tah")), 0);
        QCOMPARE(build(lexicon("Voh Kah Line", "Bay Tah")), 4);
        QCOMPARE(build(lexicon("Voh Kah Line", "Bet Ah")), 2);
        QCOMPARE(build(PronunciationLexicon()), 6); // back to no lexicon: the plain answers are kept
    }

    // Each refusal of PutLexicon ends the build before any synthesis, nothing billed, and
    // the reason names the entry.
    void refusalStopsTheBuild_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("named");
        const auto refuse = [](const char* code) {
            return QJsonObject{{"fail", QJsonObject{{"operation", "PutLexicon"}, {"request", 0}, {"status", 400},
                                                    {"code", code}, {"message", "refused"}}}};
        };
        for (const char* code : {"InvalidLexiconException", "LexiconSizeExceededException",
                                 "MaxLexemeLengthExceededException"})
            QTest::newRow(code) << refuse(code) << QString() << code << "\u201CVocalyne\u201D";
        QTest::newRow("UnsupportedPlsAlphabetException") << refuse("UnsupportedPlsAlphabetException") << QString()
                                                         << "UnsupportedPlsAlphabetException" << "\u201Cipa\u201D";
        QTest::newRow("MaxLexiconsNumberExceededException")
            << QJsonObject{{"maxLexicons", 0}} << QString() << "MaxLexiconsNumberExceededException"
            << "\u201CVocalyne\u201D";
        QTest::newRow("UnsupportedPlsLanguageException") << QJsonObject() << "xx-XX"
                                                         << "UnsupportedPlsLanguageException" << "\u201Cxx-XX\u201D";
    }
    void refusalStopsTheBuild()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, named);
        // A lexicon of its own for each row, so none is in the account yet.
        const PronunciationLexicon lexicon =
            lexiconOf({LexiconEntry::withAlias("Vocalyne", "Vocal Line " + QString(QTest::currentDataTag()))}, language);
        const QString document = write(scriptFile({"Vocalyne speaks."}, lexicon), "refused.vocalyne");
        QVERIFY(m_polly.setFaults(faults));
        const CliRun run = cli({"render", document, "-o", m_dir.filePath("refused.wav"), "--no-cache"});
        QVERIFY(run.exitCode != 0);
        const QString errors = QString::fromUtf8(run.err);
        QVERIFY2(errors.contains(code) && errors.contains(named), run.err.constData());
        const QJsonObject stats = m_polly.stats();
        QCOMPARE(stats.value("requests").toInt(), 0);
        QCOMPARE(stats.value("characters").toInt(), 0);
        QVERIFY(lexiconCalls(stats, "PutLexicon") >= 1);
    }

    // The service may not know a lexicon for a moment after it was put: the build's requests
    // wait for it rather than fail.
    void lexiconJustPutIsWaitedFor()
    {
        const PronunciationLexicon lexicon = lexiconOf({LexiconEntry::withAlias("Vocalyne", "Voh Kah Line Settled")});
        const QString document = write(scriptFile({"Vocalyne speaks."}, lexicon), "settling.vocalyne");
        QVERIFY(m_polly.setFaults({{"lexiconDelayMs", 1500}}));
        const CliRun run = cli({"render", document, "-o", m_dir.filePath("settling.wav"), "--no-cache"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QJsonObject stats = m_polly.stats();
        QVERIFY(stats.value("failed").toInt() >= 2); // both passes met the lexicon missing at first
        QCOMPARE(stats.value("succeeded").toInt(), 2);
    }

    // `ssml` and `estimate` name the lexicons; the upload bills nothing.
    void cliShowsTheLexicons()
    {
        const PronunciationLexicon lexicon = lexiconOf({LexiconEntry::withAlias("Vocalyne", "Vocal Line")});
        const QString names = LexiconParts(lexicon, QStringLiteral("en-US")).names().first();
        const QString document = write(scriptFile({"Vocalyne speaks."}, lexicon), "shown.vocalyne");
        const QJsonArray requests = QJsonDocument::fromJson(cli({"ssml", document}).out).array();
        QCOMPARE(requests.first().toObject().value("lexiconNames").toArray(), QJsonArray{names});
        const QJsonObject estimate = QJsonDocument::fromJson(cli({"estimate", document}).out).object();
        const QJsonObject lexicons = estimate.value("lexicons").toArray().first().toObject();
        QCOMPARE(lexicons.value("name").toString(), names);
        QCOMPARE(lexicons.value("billedCharacters").toInt(), 0);
        const QString plain = write(scriptFile({"Vocalyne speaks."}, PronunciationLexicon()), "unshown.vocalyne");
        QVERIFY(!QJsonDocument::fromJson(cli({"ssml", plain}).out).array().first().toObject().contains("lexiconNames"));
        QVERIFY(!QJsonDocument::fromJson(cli({"estimate", plain}).out).object().contains("lexicons"));
    }
};

QTEST_GUILESS_MAIN(TestLexiconBuild)
#include "test_lexicon_build.moc"
