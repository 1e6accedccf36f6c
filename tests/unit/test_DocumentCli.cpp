/*
 * Runs the command-line program as a child process on files in a temporary folder and checks its
 * exit code, its two output streams and the files it leaves. Most documents are built here through
 * a VocalyneController and serialised with getData(); the child sees them only on disk, so they
 * have to be written before runCli(). Its results are then parsed as JSON, searched as text or
 * loaded back into a second controller. The failures share one table and one folder setup, with
 * exit code 1 where the arguments are at fault and 2 where a file is.
 */
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "framework/data/XmlEnvelope.h"
#include "tests/common/CliProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
using Result = CliRun;

// Replaces what the file held before. The QFile closes on return, so the bytes are on their way to
// disk before a child reads them. A failed QVERIFY leaves only this helper, and the calling test
// goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

// The slots share no fields and each makes its own temporary folder, so they can run alone or in
// any order. Fixtures are found through VOCALYNE_FIXTURES, which has to be set for the run.
class TestDocumentCli : public QObject {
    Q_OBJECT
private slots:
    void infoPrintsTheDocument()
    {
        VocalyneController controller;
        VocalyneData& data = *controller.data();
        auto style = std::make_shared<StyleItem>(false, 1);
        style->setPitch(3);
        data.userStyles().push_back(style);
        auto pause = std::make_shared<InlineAttachment>(AttachmentTypePause, &controller);
        pause->setPauseValue(0);
        pause->setCustomPauseValue(0.1f);
        controller.textStorage()->insertText(0, QStringLiteral("say \"hi\"\nnow"));
        // The marker takes one position of the text, just before the opening quote, and moves what
        // follows by one: the 12 characters become 13. The text has to be there first.
        controller.textStorage()->insertAttachment(4, pause);
        // The ranges are start and length: {0, 4} covers 0 to 3 and {5, 8} covers 5 to 12, the end
        // of the text. Position 4, the marker, stays out of both, so the same style has to be
        // listed as two runs.
        controller.applyStyle(*style, {0, 4});
        controller.applyStyle(*style, {5, 8});
        controller.updateEditor();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.vly"));
        writeFile(path, data.getData());
        // Where XDG_RUNTIME_DIR is unset (cron, ssh, containers) the toolkit has remarks of
        // its own; standard error carries none of them.
        CliOptions noRuntimeFolder;
        noRuntimeFolder.environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const Result result = runCli({QStringLiteral("info"), path}, noRuntimeFolder);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
        QJsonParseError error;
        const QJsonObject info = QJsonDocument::fromJson(result.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The voice, the sample rate and the name "Untitled 0" were not set above; they are what a
        // new document starts with.
        QCOMPARE(info.value("voice").toInt(), 5);
        QCOMPARE(info.value("sampleRate").toInt(), 16000);
        // The quotes and the line break have been through JSON escaping and back, and the marker
        // shows as U+FFFC at the position it was inserted.
        QCOMPARE(info.value("text").toString(), QStringLiteral("say \uFFFC\"hi\"\nnow"));
        QCOMPARE(info.value("documentStyle").toObject().value("name").toString(), QStringLiteral("Untitled 0"));
        const QJsonObject user = info.value("userStyles").toArray().at(0).toObject();
        QCOMPARE(user.value("id").toString(), style->ID());
        QCOMPARE(user.value("pitch").toInt(), 3);
        QCOMPARE(user.value("nameColor").toString(), QStringLiteral("1.000 1.000 1.000 1.000"));
        const QJsonObject marker = info.value("markers").toArray().at(0).toObject();
        QCOMPARE(marker.value("position").toInt(), 4);
        QCOMPARE(marker.value("pauseValue").toInt(), 0);
        // The value was stored as the float 0.1f, which widens to about 0.1000000015. That is too
        // far from 0.1 for QCOMPARE on doubles, so the number has to be printed in its short form.
        QCOMPARE(marker.value("customPauseValue").toDouble(), 0.1);
        const QJsonArray applied = info.value("appliedStyles").toArray();
        QCOMPARE(applied.size(), 2);
        QCOMPARE(applied.at(0).toObject().value("location").toInt(), 0);
        QCOMPARE(applied.at(1).toObject().value("location").toInt(), 5);
        QCOMPARE(applied.at(1).toObject().value("length").toInt(), 8);

        const QString copy = dir.filePath(QStringLiteral("copy.vly"));
        // The copy is judged by what info prints for it, byte for byte, so whatever info shows has
        // to survive being loaded and saved again.
        QCOMPARE(runCli({QStringLiteral("resave"), path, QStringLiteral("-o"), copy}).exitCode, 0);
        QCOMPARE(runCli({QStringLiteral("info"), copy}).out, result.out);
    }

    // A number no document can use (NaN, an infinity) reads as absent: the printed JSON stays
    // JSON and the requests carry no such number.
    void nonFiniteNumbersReadAsAbsent_data()
    {
        // NaN and the infinities have no form in JSON, so each needs its own row: a test for NaN
        // alone would let the infinities through.
        QTest::addColumn<float>("value");
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<float>::infinity();
    }
    void nonFiniteNumbersReadAsAbsent()
    {
        QFETCH(float, value);
        VocalyneController controller;
        auto pause = std::make_shared<InlineAttachment>(AttachmentTypePause, &controller);
        pause->setPauseValue(0);
        pause->setCustomPauseValue(value);
        controller.textStorage()->insertText(0, QStringLiteral("wait"));
        controller.textStorage()->insertAttachment(2, pause);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.vly"));
        writeFile(path, controller.data()->getData());

        const Result info = runCli({QStringLiteral("info"), path});
        QCOMPARE(info.exitCode, 0);
        QJsonParseError error;
        const QJsonObject document = QJsonDocument::fromJson(info.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonValue read = document.value("markers").toArray().at(0).toObject().value("customPauseValue");
        // A key left out would read as undefined, and null would not equal 0 either, so this asks
        // for a real zero in the output.
        QCOMPARE(read, QJsonValue(0));

        const Result ssml = runCli({QStringLiteral("ssml"), path, QStringLiteral("--build-id"), QStringLiteral("B")});
        QCOMPARE(ssml.exitCode, 0);
        // The backslashes belong to the expected text, because the raw string keeps them: the SSML
        // is printed inside a JSON string, where its quotes are escaped. The unusable pause comes
        // out as zero seconds.
        QVERIFY2(ssml.out.contains(R"(<break time=\"0.00s\"/>)"), ssml.out.constData());
    }

    void failures_data()
    {
        // Arguments that end in ".vly" are names inside the test's folder and are made into full
        // paths by failures(); that is why even lexicon files such as "speak.pls.vly" end so. The
        // reason is a piece of the message expected on standard error.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("info without file") << QStringList{"info"} << 1 << QByteArray("usage");
        QTest::newRow("resave without output") << QStringList{"resave", "x.vly"} << 1 << QByteArray("usage");
        // The empty name has to be refused by itself; if the last "-o" simply won, the command
        // would go on with y.vly.
        QTest::newRow("resave to an empty name, then another") << QStringList{"resave", "x.vly", "-o", "", "-o", "y.vly"}
                                                               << 1 << QByteArray("usage");
        // No file of this name is made by failures(), so the open itself fails.
        QTest::newRow("missing file") << QStringList{"info", "missing.vly"} << 2 << QByteArray("could not be opened");
        QTest::newRow("damaged file") << QStringList{"info", "damaged.vly"} << 2 << QByteArray("damaged");
        QTest::newRow("resave of a damaged file") << QStringList{"resave", "damaged.vly", "-o", "out.vly"} << 2
                                                  << QByteArray("damaged");
        // A few hundred kilobytes that would unpack to gigabytes: refused at the limit.
        const QString bomb = qEnvironmentVariable("VOCALYNE_FIXTURES") + "/documents/unpacks-too-large.vocalyne";
        QTest::newRow("unpacks too large") << QStringList{"info", bomb} << 2 << QByteArray("too large once unpacked");
        QTest::newRow("resave of one that unpacks too large") << QStringList{"resave", bomb, "-o", "out.vly"} << 2
                                                              << QByteArray("too large once unpacked");
        // 64 bytes at most may be written: the copy cannot be whole and must not replace anything.
        const QString fixture = qEnvironmentVariable("VOCALYNE_FIXTURES") + "/speech/worked-example.vocalyne";
        // Only a regular file is a document: a pipe would block and a device never ends.
        QTest::newRow("pipe") << QStringList{"info", "pipe.vly"} << 2 << QByteArray("not a regular file");
        // The path does not end in ".vly", so it reaches the program as written.
        QTest::newRow("endless device") << QStringList{"info", "/dev/zero"} << 2 << QByteArray("not a regular file");
        // Larger than anything that unpacks within the bound: refused without being read.
        QTest::newRow("too large to read") << QStringList{"info", "huge.vly"} << 2 << QByteArray("too large");
        // A text piece that is not UTF-8 would be dropped: the file is damaged.
        QTest::newRow("text piece not UTF-8") << QStringList{"info", "badtext.vly"} << 2 << QByteArray("damaged");
        // "doc.vly" stands where import or export is expected, so the command stops at its
        // arguments before any file matters.
        QTest::newRow("lexicon without a verb") << QStringList{"lexicon", "doc.vly", "x.pls"} << 1 << QByteArray("usage");
        QTest::newRow("lexicon import of a missing file") << QStringList{"lexicon", "import", "doc.vly", "missing.pls.vly"}
                                                          << 2 << QByteArray("could not be opened");
        // The file is well-formed XML, so it has to be refused for its root element and not for
        // its syntax.
        QTest::newRow("lexicon import of SSML") << QStringList{"lexicon", "import", "doc.vly", "speak.pls.vly"} << 2
                                                << QByteArray("not a pronunciation lexicon");
        // The lexicon here is a usable one, which leaves the document as the only cause of the
        // failure.
        QTest::newRow("lexicon import into a damaged document")
            << QStringList{"lexicon", "import", "damaged.vly", qEnvironmentVariable("VOCALYNE_FIXTURES") + "/lexicons/w3c-examples.pls"}
            << 2 << QByteArray("damaged");
        // Writing the lexicon there would destroy the document it came from. This counts as a
        // wrong argument, so the exit code is 1.
        QTest::newRow("lexicon export over the document") << QStringList{"lexicon", "export", "doc.vly", "doc.vly"} << 1
                                                          << QByteArray("the document itself");
        // "small disk" is not meant for the program: failures() takes it out of the arguments and
        // limits the size of the files the child may write.
        QTest::newRow("resave to a full disk") << QStringList{"resave", fixture, "-o", "out.vly", "small disk"} << 2
                                               << QByteArray("could not be saved");
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, reason);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("damaged.vly")), "not a document");
        // The controller lives only until the end of this statement. Its bytes are kept to compare
        // doc.vly with at the end.
        const QByteArray document = VocalyneController().data()->getData();
        writeFile(dir.filePath(QStringLiteral("doc.vly")), document);
        writeFile(dir.filePath(QStringLiteral("speak.pls.vly")), "<speak>W3C</speak>");
        // Nothing ever opens the other end, so a program that opened this pipe for reading in the
        // usual way would wait for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.vly")).constData(), 0600), 0);
        QFile huge(dir.filePath("huge.vly"));
        // 600 << 20 is 629145600 bytes, or 600 MiB.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(600) << 20)); // sparse: no disk used
        huge.close();
        // Each piece is a line of "t:" and Base64. The first is good text and the second holds the
        // bytes FF FE, which UTF-8 never contains, so one bad piece has to condemn the whole file.
        const QByteArray pieces = "t:" + QByteArray("ok").toBase64() + "\nt:" + QByteArray("\xff\xfe").toBase64() + "\n";
        // The list of pieces is Base64-encoded once more as an attribute, then wrapped like a real
        // document, so that reading gets as far as the text before it fails.
        const XmlAttributeElement root{"root", {{"vid", "27"}, {"ts", pieces.toBase64()}}};
        writeFile(dir.filePath(QStringLiteral("badtext.vly")), encodeXMLBytes(singleElementXmlData(root)));
        for (QString& arg : args)
            if (arg.endsWith(QLatin1String(".vly")))
                arg = dir.filePath(arg);
        CliOptions options;
        // removeAll() returns how many it removed, so this both tests for the word and keeps it
        // from the program.
        if (args.removeAll(QStringLiteral("small disk"))) {
            // The limit is set in the child because it would otherwise stay on the test process
            // and cut its own later files short.
            options.inChild = [] {
                // Going over the limit raises SIGXFSZ, which ends a process by default. Once it is
                // ignored, the write fails with an error instead, and the program can report it as
                // it would a full disk.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{64, 64};
                setrlimit(RLIMIT_FSIZE, &limit);
            };
        }
        const Result result = runCli(args, options);
        QCOMPARE(result.exitCode, exitCode);
        // Whatever goes wrong, standard output stays empty, so a script that reads it never takes
        // half a result for a whole one.
        QVERIFY(result.out.isEmpty());
        QCOMPARE(result.err.count('\n'), 1); // one line: the reason
        QVERIFY2(result.err.contains(reason), result.err.constData());
        // Rows that name out.vly as their target must leave nothing there, not even a partial
        // file.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.vly"))));
        QFile unchanged(dir.filePath(QStringLiteral("doc.vly")));
        QVERIFY(unchanged.open(QIODevice::ReadOnly));
        // Checked for every row, though it matters most for the lexicon rows that name doc.vly: a
        // refused import or export leaves its bytes as they were.
        QCOMPARE(unchanged.readAll(), document);
    }

    // A PLS file written elsewhere replaces the document's pronunciations, and the document's
    // come out as a PLS file in their language, or else in the voice's.
    void lexiconImportAndExport()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.vly"));
        VocalyneController original;
        original.textStorage()->insertText(0, QStringLiteral("W3C grows a tomato."));
        PronunciationLexicon old;
        // This entry is there to be lost: if import added to the old pronunciations instead of
        // replacing them, "grows" would still be present and the comparison with the fixture would
        // fail.
        old.setEntries({LexiconEntry::withAlias(QStringLiteral("grows"), QStringLiteral("grew"))});
        original.data()->setLexicon(old);
        writeFile(path, original.data()->getData());

        const QString pls = qEnvironmentVariable("VOCALYNE_FIXTURES") + QStringLiteral("/lexicons/w3c-examples.pls");
        const Result imported = runCli({QStringLiteral("lexicon"), QStringLiteral("import"), path, pls});
        QCOMPARE(imported.exitCode, 0);
        QCOMPARE(imported.err, QByteArray());
        QFile fixture(pls);
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        // The fixture is parsed here by the same class, so the test compares the imported document
        // with a direct reading of the file and needs no list of entries.
        const auto expected = PronunciationLexicon::fromPls(fixture.readAll());
        QVERIFY(expected);
        VocalyneController read;
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The document is loaded into a fresh controller, so what is compared comes from the saved
        // file and not from memory.
        QCOMPARE(read.data()->readData(saved.readAll()), VocalyneData::LoadResult::Loaded);
        QVERIFY(read.data()->lexicon() == *expected);
        // Import changes the lexicon alone; the script has to come through as it was.
        QCOMPARE(read.textStorage()->string(), original.textStorage()->string());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files) == QStringList{QStringLiteral("doc.vly")}); // no temporary left

        const QString out = dir.filePath(QStringLiteral("out.pls"));
        QCOMPARE(runCli({QStringLiteral("lexicon"), QStringLiteral("export"), path, out}).exitCode, 0);
        QFile exported(out);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        // fromPls() gives an optional, and an empty one never equals a value, so an unreadable
        // export fails here too.
        QVERIFY(PronunciationLexicon::fromPls(exported.readAll()) == *expected);

        // One that follows the voice (Brian, 5: British English) is written in its language.
        writeFile(path, original.data()->getData());
        QCOMPARE(runCli({QStringLiteral("lexicon"), QStringLiteral("export"), path, out}).exitCode, 0);
        // The file was read to its end above, and the open handle could still belong to the
        // earlier file if export put a new one in its place. Opening it again by name reads the
        // new contents from the start.
        exported.close();
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const auto following = PronunciationLexicon::fromPls(exported.readAll());
        QVERIFY(following);
        // No language was set on the old lexicon in this test, so the one in the file has to come
        // from the voice.
        QCOMPARE(following->language(), QStringLiteral("en-GB"));
        // Only the entries are compared, because the exported lexicon now names a language that
        // was not set on the old one.
        QVERIFY(following->entries() == old.entries());
    }
};

QTEST_MAIN(TestDocumentCli)
#include "test_DocumentCli.moc"
