#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"
#include "tests/common/MissingTool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

QString fixturePath(const QString& name)
{
    return QDir(qEnvironmentVariable("VOCALYNE_FIXTURES")).filePath(QStringLiteral("keyed-archives/") + name);
}

QByteArray readFixture(const QString& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

std::unique_ptr<KeyedUnarchiver> reader(const QByteArray& bytes)
{
    return KeyedUnarchiver::createKeyedUnarchiver(bytes);
}

// A small archive in the platform's layout whose $top entries are given as XML.
QByteArray archiveWithTop(const QByteArray& topEntries, const QByteArray& objects = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>$archiver</key><string>NSKeyedArchiver</string>\n"
           "<key>$objects</key><array><string>$null</string>" + objects + "</array>\n"
           "<key>$top</key><dict>" + topEntries + "</dict>\n"
           "<key>$version</key><integer>100000</integer>\n</dict>\n</plist>\n";
}

const QString nestedTitle = QStringLiteral("Tab\there & \"quotes\"");

QString nestedArchive()
{
    KeyedArchiver nested;
    nested.encodeString(nestedTitle, QStringLiteral("title"));
    nested.encodeInt64(-3, QStringLiteral("level"));
    return nested.encodedText();
}

} // namespace

class TestDataKeyedArchive : public QObject {
    Q_OBJECT
private slots:
    // The golden file was laid out by a model of the platform's writer; same keys, same bytes.
    void writerReproducesThePlatformLayout()
    {
        auto archiver = KeyedArchiver::createKeyedArchiver();
        archiver->encodeString(QString::fromUtf8("Chalk & <Ink> \xF0\x9F\x98\x80"), QStringLiteral("name"));
        archiver->encodeString(QStringLiteral(""), QStringLiteral("empty"));
        archiver->encodeString(nestedArchive(), QStringLiteral("nested"));
        archiver->encodeNullObject(QStringLiteral("missing"));
        archiver->encodeInt64(-9007199254740993LL, QStringLiteral("big"));
        archiver->encodeEnum(42, QStringLiteral("count"));
        archiver->encodeDouble(2.5, QStringLiteral("half"));
        archiver->encodeFloat(0.1f, QStringLiteral("rate"));
        archiver->encodeDouble(1.0, QStringLiteral("whole"));
        archiver->encodeDouble(0.0, QStringLiteral("zero"));
        QCOMPARE(archiver->encodedData(), readFixture(QStringLiteral("synthetic-top-level-keys.cfmodel.xml")));
    }

    void writerLayoutRules_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QByteArray>("expected");
        KeyedArchiver empty;
        QTest::newRow("no keys") << empty.encodedData() << QByteArray("\t<key>$top</key>\n\t<dict/>\n");

        KeyedArchiver dollar;
        dollar.encodeInt64(1, QStringLiteral("$class"));
        QTest::newRow("dollar key escaped") << dollar.encodedData() << QByteArray("<key>$$class</key>");

        // Code-point order: U+FFFD before U+1F600, though UTF-16 units would sort them the
        // other way round; upper case before lower case.
        KeyedArchiver order;
        for (const QString& key : {QString::fromUtf8("\xF0\x9F\x98\x80"), QString(QChar(0xFFFD)),
                                   QStringLiteral("b"), QStringLiteral("B")})
            order.encodeBool(true, key);
        QTest::newRow("keys by code point") << order.encodedData()
            << QByteArray("<key>B</key>\n\t\t<true/>\n\t\t<key>b</key>\n\t\t<true/>\n\t\t<key>\xEF\xBF\xBD</key>\n"
                          "\t\t<true/>\n\t\t<key>\xF0\x9F\x98\x80</key>");

        KeyedArchiver raw;
        raw.encodeString(QStringLiteral("\x01 \"q\" 'a'\r\n\t]]> & <"), QStringLiteral("k&<>"));
        QTest::newRow("only & < > escaped") << raw.encodedData()
            << QByteArray("<string>\x01 \"q\" 'a'\r\n\t]]&gt; &amp; &lt;</string>");
        QTest::newRow("key escaped too") << raw.encodedData() << QByteArray("<key>k&amp;&lt;&gt;</key>");

        KeyedArchiver booleans;
        booleans.encodeBool(false, QStringLiteral("off"));
        QTest::newRow("false") << booleans.encodedData() << QByteArray("<key>off</key>\n\t\t<false/>\n");
    }
    void writerLayoutRules()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QByteArray, expected);
        QVERIFY2(archive.contains(expected), archive.constData());
    }

    void realsAsThePlatformPrintsThem_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("half") << 2.5 << QByteArray("2.5");
        QTest::newRow("whole") << 1.0 << QByteArray("1");
        QTest::newRow("float tenth") << double(0.1f) << QByteArray("0.10000000149011612");
        QTest::newRow("double tenth") << 0.1 << QByteArray("0.10000000000000001");
        QTest::newRow("zero") << 0.0 << QByteArray("0.0");
        QTest::newRow("negative zero") << -0.0 << QByteArray("0.0");
        QTest::newRow("large") << 1e20 << QByteArray("1e+20");
        QTest::newRow("small") << 1e-5 << QByteArray("1.0000000000000001e-05");
        QTest::newRow("negative") << -1234.5 << QByteArray("-1234.5");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QByteArray("+infinity");
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << QByteArray("-infinity");
    }
    void realsAsThePlatformPrintsThem()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        KeyedArchiver archiver;
        archiver.encodeDouble(value, QStringLiteral("v"));
        const QByteArray bytes = archiver.encodedData();
        QVERIFY2(bytes.contains("<real>" + text + "</real>"), bytes.constData());
        // Infinities are written as the platform writes them but read as absent: no
        // value of the documents can use one.
        const double back = reader(bytes)->decodeDouble(QStringLiteral("v"));
        QCOMPARE(back, value == 0 || !std::isfinite(value) ? 0.0 : value);
    }

    void valuesRoundTrip()
    {
        const QString awkward = QString::fromUtf8("\x01\x02 raw CR\r CRLF\r\n tab\t \"q\" &amp; <b> ]]> \xF0\x9F\x98\x80");
        KeyedArchiver archiver;
        archiver.encodeString(awkward, QStringLiteral("text"));
        archiver.encodeString(awkward, QStringLiteral("$dollar"));
        archiver.encodeString(nestedArchive(), QStringLiteral("nested"));
        archiver.encodeString(QString(), QStringLiteral("nil"));
        archiver.encodeInt64(std::numeric_limits<qint64>::min(), QStringLiteral("min"));
        archiver.encodeEnum(7, QStringLiteral("code"));
        archiver.encodeFloat(2.5f, QStringLiteral("pause"));
        archiver.encodeBool(true, QStringLiteral("on"));
        archiver.encodeColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1.0f), QStringLiteral("colour"));
        archiver.encodeColor(QColor(), QStringLiteral("noColour"));
        archiver.encodeRange(Range{12, 5}, QStringLiteral("range"));
        archiver.encodeInt64(1, QStringLiteral("again"));
        archiver.encodeInt64(2, QStringLiteral("again"));

        const auto unarchiver = KeyedUnarchiver::createKeyedUnarchiver(archiver.encodedText());
        QVERIFY(unarchiver);
        QCOMPARE(unarchiver->decodeString(QStringLiteral("text")), awkward);
        QCOMPARE(unarchiver->decodeString(QStringLiteral("$dollar")), awkward);
        QVERIFY(!unarchiver->containsValueForKey(QStringLiteral("nil")));
        QVERIFY(!unarchiver->containsValueForKey(QStringLiteral("noColour")));
        QCOMPARE(unarchiver->decodeInt64(QStringLiteral("min")), std::numeric_limits<qint64>::min());
        QCOMPARE(unarchiver->decodeEnum(QStringLiteral("code")), 7);
        QCOMPARE(unarchiver->decodeFloat(QStringLiteral("pause")), 2.5f);
        QVERIFY(unarchiver->decodeBool(QStringLiteral("on")));
        QCOMPARE(unarchiver->decodeString(QStringLiteral("colour")), QStringLiteral("0.200 0.400 0.600 1.000"));
        QCOMPARE(unarchiver->decodeColor(QStringLiteral("colour"))->rgb(), QColor::fromRgbF(0.2f, 0.4f, 0.6f).rgb());
        QVERIFY(!unarchiver->decodeColor(QStringLiteral("noColour")).has_value());
        QCOMPARE(unarchiver->decodeRange(QStringLiteral("range")), (Range{12, 5}));
        QCOMPARE(unarchiver->decodeInt64(QStringLiteral("again")), 2);

        const auto nested = KeyedUnarchiver::createKeyedUnarchiver(unarchiver->decodeString(QStringLiteral("nested")));
        QVERIFY(nested);
        QCOMPARE(nested->decodeString(QStringLiteral("title")), nestedTitle);
        QCOMPARE(nested->decodeInt64(QStringLiteral("level")), -3);
    }

    void readsTheSyntheticFixture()
    {
        const auto archive = reader(readFixture(QStringLiteral("synthetic-top-level-keys.cfmodel.xml")));
        QVERIFY(archive);
        QCOMPARE(archive->decodeString(QStringLiteral("name")), QString::fromUtf8("Chalk & <Ink> \xF0\x9F\x98\x80"));
        const QString empty = archive->decodeString(QStringLiteral("empty"));
        QVERIFY(!empty.isNull() && empty.isEmpty());
        QVERIFY(archive->containsValueForKey(QStringLiteral("missing")));
        QVERIFY(archive->decodeString(QStringLiteral("missing")).isNull());
        QCOMPARE(archive->decodeInt64(QStringLiteral("big")), -9007199254740993LL);
        QCOMPARE(archive->decodeInt64(QStringLiteral("count")), 42);
        QCOMPARE(archive->decodeDouble(QStringLiteral("half")), 2.5);
        QCOMPARE(archive->decodeFloat(QStringLiteral("rate")), 0.1f);
        QCOMPARE(archive->decodeDouble(QStringLiteral("whole")), 1.0);
        QCOMPARE(archive->decodeDouble(QStringLiteral("count")), 42.0); // an integer reads as a real
        QCOMPARE(archive->decodeInt64(QStringLiteral("half")), 0);      // a real is no integer
        QCOMPARE(archive->decodeString(QStringLiteral("count")), QString());
        QCOMPARE(archive->decodeString(QStringLiteral("nested")), nestedArchive());
    }

    void readsPlatformFixtures()
    {
        const auto primitives = reader(readFixture(QStringLiteral("danielpaulus-primitives.xml")));
        QVERIFY(primitives);
        QCOMPARE(primitives->decodeInt64(QStringLiteral("$0")), 1);
        QCOMPARE(primitives->decodeDouble(QStringLiteral("$2")), 1.0);
        QCOMPARE(primitives->decodeDouble(QStringLiteral("$3")), 1.5);
        QVERIFY(primitives->containsValueForKey(QStringLiteral("$4")));
        QVERIFY(primitives->decodeString(QStringLiteral("$4")).isNull()); // data is no string
        QVERIFY(primitives->decodeBool(QStringLiteral("$5")));
        for (const char* key : {"$6", "$7", "$8"})
            QCOMPARE(primitives->decodeString(QString::fromLatin1(key)), QStringLiteral("Hello, World!"));
        QVERIFY(!primitives->decodeBool(QStringLiteral("$10")));
        QCOMPARE(primitives->decodeInt64(QStringLiteral("$11")), 42);
        QVERIFY(!primitives->containsValueForKey(QStringLiteral("$12")));

        // Object graphs: readable as archives; the root is a class instance, never a plain value.
        for (const char* name : {"swiftcorelibs-NSKeyedUnarchiver-RangeTest.plist",
                                 "swiftcorelibs-NSKeyedUnarchiver-EdgeInsetsTest.plist",
                                 "swiftcorelibs-NSKeyedUnarchiver-ArrayTest.plist"}) {
            const auto archive = reader(readFixture(QString::fromLatin1(name)));
            QVERIFY2(archive, name);
            QVERIFY(archive->containsValueForKey(QStringLiteral("root")));
            QVERIFY(archive->decodeString(QStringLiteral("root")).isNull());
            QCOMPARE(archive->decodeInt64(QStringLiteral("root")), 0);
        }
    }

    void lenientReading_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        const QByteArray uid1 = "<dict><key>CF$UID</key><integer>1</integer></dict>";
        QTest::newRow("bare dict, reversed keys, comments")
            << QByteArray("<!-- made by hand --><dict><key>$top</key><dict><key>n</key><integer> 5 </integer>"
                          "<key>s</key>" + uid1 + "</dict><key>$objects</key><array><string>$null</string>"
                          "<!-- c --><string>x</string></array><key>$archiver</key><string>NSKeyedArchiver</string></dict>")
            << "x" << qint64(5);
        QTest::newRow("entities and references")
            << archiveWithTop("<key>s</key>" + uid1 + "<key>n</key><integer>1</integer>",
                              "<string>&lt;&amp;&gt;&apos;&quot;&#65;&#x1F600;</string>")
            << QString::fromUtf8("<&>'\"A\xF0\x9F\x98\x80") << qint64(1);
        QTest::newRow("CDATA") << archiveWithTop("<key>s</key>" + uid1, "<string>a<![CDATA[<b>]]>c</string>")
                               << "a<b>c" << qint64(0);
        QTest::newRow("raw CR and control characters kept")
            << archiveWithTop("<key>s</key>" + uid1, "<string>a\r\nb\x01\x1F</string>")
            << "a\r\nb\x01\x1F" << qint64(0);
        QTest::newRow("duplicate keys, last wins")
            << archiveWithTop("<key>n</key><integer>1</integer><key>n</key><integer>2</integer>") << QString() << qint64(2);
        QTest::newRow("escaped key") << archiveWithTop("<key>$$s</key>" + uid1, "<string>d</string>") << QString() << qint64(0);
        QTest::newRow("empty string object") << archiveWithTop("<key>s</key>" + uid1, "<string/>") << "" << qint64(0);
        QTest::newRow("inline string refused") << archiveWithTop("<key>s</key><string>inline</string>") << QString() << qint64(0);
        QTest::newRow("UID out of range") << archiveWithTop("<key>s</key><dict><key>CF$UID</key><integer>9</integer></dict>")
                                          << QString() << qint64(0);
        QTest::newRow("negative UID") << archiveWithTop("<key>s</key><dict><key>CF$UID</key><integer>-1</integer></dict>")
                                      << QString() << qint64(0);
        QTest::newRow("malformed integer is absent") << archiveWithTop("<key>n</key><integer>12x</integer>")
                                                     << QString() << qint64(0);
        QTest::newRow("hex and large unsigned") << archiveWithTop("<key>n</key><integer>0x10</integer>")
                                                << QString() << qint64(16);
        QTest::newRow("boolean as integer") << archiveWithTop("<key>n</key><true/>") << QString() << qint64(1);
        QTest::newRow("object reference to a number") << archiveWithTop("<key>n</key>" + uid1, "<integer>77</integer>")
                                                       << QString() << qint64(77);
    }
    void lenientReading()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, text);
        QFETCH(qint64, number);
        const auto unarchiver = reader(archive);
        QVERIFY(unarchiver);
        QCOMPARE(unarchiver->decodeString(QStringLiteral("s")).isNull(), text.isNull());
        QCOMPARE(unarchiver->decodeString(QStringLiteral("s")), text);
        QCOMPARE(unarchiver->decodeInt64(QStringLiteral("n")), number);
    }

    void notAnArchive_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("Hi there");
        QTest::newRow("binary plist") << readFixture(QStringLiteral("danielpaulus-primitives.bin"));
        QTest::newRow("plain property list")
            << QByteArray("<plist><dict><key>a</key><integer>1</integer></dict></plist>");
        QTest::newRow("other archiver")
            << QByteArray(archiveWithTop("")).replace("NSKeyedArchiver", "NSArchiver");
        QTest::newRow("top is no dict")
            << QByteArray(archiveWithTop("")).replace("<key>$top</key><dict></dict>", "<key>$top</key><array/>");
        QTest::newRow("unknown element") << archiveWithTop("<key>n</key><number>1</number>");
        QTest::newRow("mismatched tag") << archiveWithTop("<key>n</key><integer>1</real>");
        QTest::newRow("key without value") << archiveWithTop("<key>n</key>");
        QTest::newRow("bad reference") << archiveWithTop("<key>n</key><string>&bogus;</string>");
        QTest::newRow("trailing junk") << archiveWithTop("") + "<dict/>";
        QTest::newRow("deep nesting") << archiveWithTop("<key>n</key>" + QByteArray("<array>").repeated(100000));
    }
    void notAnArchive()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!reader(bytes));
    }

    void everyCutArchiveIsRefused()
    {
        const QByteArray bytes = readFixture(QStringLiteral("synthetic-top-level-keys.cfmodel.xml"));
        const qsizetype complete = bytes.lastIndexOf("</plist>") + 8;
        for (qsizetype length = 0; length < complete; ++length)
            QVERIFY2(!reader(bytes.left(length)), qPrintable(QString::number(length)));
        QVERIFY(reader(bytes.left(complete)));
    }

    // The fixture checker reads archives with the standard library's own plist reader.
    void acceptedByAnIndependentReader()
    {
        VOCALYNE_FIND_TOOL(python, "python3", "python3");
        KeyedArchiver archiver;
        archiver.encodeString(QStringLiteral("Chalk & <Ink>"), QStringLiteral("style_name"));
        archiver.encodeString(QStringLiteral(""), QStringLiteral("duration"));
        archiver.encodeColor(QColor(Qt::white), QStringLiteral("style_color"));
        archiver.encodeEnum(5, QStringLiteral("volume"));
        archiver.encodeFloat(0.1f, QStringLiteral("custom_pause_value"));
        archiver.encodeBool(true, QStringLiteral("flag"));
        archiver.encodeString(QStringLiteral("dollar"), QStringLiteral("$key"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("archive.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(archiver.encodedData());
        file.close();

        QProcess checker;
        checker.start(python, {fixturePath(QStringLiteral("check_keyed_archive.py")), path});
        QVERIFY(checker.waitForFinished(60000));
        const QString output = QString::fromUtf8(checker.readAllStandardOutput() + checker.readAllStandardError());
        QVERIFY2(checker.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("bytes identical to CoreFoundation's XML layout")), qPrintable(output));
        for (const char* line : {"style_name   'Chalk & <Ink>'", "duration     ''",
                                 "style_color  '1.000 1.000 1.000 1.000'", "volume       5",
                                 "custom_pause_value 0.10000000149011612", "flag         True",
                                 "$$key        'dollar'"})
            QVERIFY2(output.contains(QString::fromLatin1(line)), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestDataKeyedArchive)
#include "test_data_keyed_archive.moc"
