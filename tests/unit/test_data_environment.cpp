#include "framework/data/Colors.h"
#include "framework/data/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <set>

class TestDataEnvironment : public QObject {
    Q_OBJECT
private slots:
    void colorToString()
    {
        QCOMPARE(::colorToString(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1.0f)),
                 QStringLiteral("0.200 0.400 0.600 1.000"));
        QCOMPARE(::colorToString(QColor(Qt::white)), QStringLiteral("1.000 1.000 1.000 1.000"));
        QCOMPARE(::colorToString(QColor::fromHsvF(0, 1, 1)), QStringLiteral("1.000 0.000 0.000 1.000"));
        QVERIFY(::colorToString(QColor()).isNull());
    }

    void stringToColor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("written");
        QTest::newRow("own form") << "0.123 0.456 0.789 0.500" << true << "0.123 0.456 0.789 0.500";
        QTest::newRow("any white space") << "\t1 0\n0.5   1 extra" << true << "1.000 0.000 0.500 1.000";
        QTest::newRow("clamped") << "2 -1 0.5 1" << true << "1.000 0.000 0.500 1.000";
        QTest::newRow("three numbers") << "0.1 0.2 0.3" << false << "";
        QTest::newRow("word inside") << "0.1 red 0.3 1" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("null") << QString() << false << "";
    }
    void stringToColor()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, written);
        const auto color = ::stringToColor(text);
        QCOMPARE(color.has_value(), ok);
        if (ok)
            QCOMPARE(::colorToString(*color), written);
    }

    void colorDistance_data()
    {
        QTest::addColumn<QColor>("other");
        QTest::addColumn<double>("distance");
        QTest::newRow("white") << QColor(Qt::white) << 0.0;
        QTest::newRow("black") << QColor(Qt::black) << 806.0;
        QTest::newRow("mid grey") << QColor::fromRgbF(0.5f, 0.5f, 0.5f) << 411.0;
        QTest::newRow("light grey 0.8") << QColor::fromRgbF(0.8f, 0.8f, 0.8f) << 165.0;
        QTest::newRow("grey 0.75") << QColor::fromRgbF(0.75f, 0.75f, 0.75f) << 206.0;
    }
    void colorDistance()
    {
        QFETCH(QColor, other);
        QFETCH(double, distance);
        const double measured = ::colorDistance(QColor(Qt::white), other);
        QVERIFY2(std::abs(measured - distance) < 3, qPrintable(QString::number(measured)));
    }

    // The blue term weighs more than the red one: the difference is not symmetric in hue.
    void colorDistanceWeighsChannels()
    {
        const double red = ::colorDistance(QColor(Qt::black), QColor(Qt::red));
        const double green = ::colorDistance(QColor(Qt::black), QColor(Qt::green));
        const double blue = ::colorDistance(QColor(Qt::black), QColor(Qt::blue));
        QVERIFY(green > blue && blue > red);
    }

    void randomValueBetween()
    {
        QCOMPARE(::randomValueBetween(5, 5), 5);
        QCOMPARE(::randomValueBetween(9, 2), 9);
        std::set<qint32> seen;
        for (int i = 0; i < 2000; ++i) {
            const qint32 value = ::randomValueBetween(0, 87);
            QVERIFY(value >= 0 && value <= 87);
            seen.insert(value);
        }
        QCOMPARE(seen.size(), size_t(88)); // both ends and everything between turn up
        const qint32 wide = ::randomValueBetween(std::numeric_limits<qint32>::min(),
                                                 std::numeric_limits<qint32>::max());
        Q_UNUSED(wide); // the full span must not overflow
    }

    void uuidText()
    {
        static const QRegularExpression form(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
        const QString first = createUuidString();
        QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
        QVERIFY(createUuidString() != first);
    }

    void versionNumber()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4"));
        QCOMPARE(::versionNumber(true), QStringLiteral("1.4"));
        QCoreApplication::instance()->setProperty("buildVersion", QStringLiteral("212"));
        QCOMPARE(::versionNumber(true), QStringLiteral("1.4 build 212"));
        QCOMPARE(::versionNumber(false), QStringLiteral("1.4"));
    }

    void containerDirectory()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        const QString data = applicationContainerDirectory(QStringLiteral("data/keys"));
        QVERIFY(!data.isNull());
        QVERIFY(data.startsWith(home.path()));
        QVERIFY(data.endsWith(QStringLiteral("/data/keys")));
        QVERIFY(QFileInfo(data).isDir());
        QVERIFY(QFileInfo(applicationContainerDirectory()).isDir());

        // A file where the folder should be: it cannot be created.
        QFile blocker(QDir(applicationContainerDirectory()).filePath(QStringLiteral("temp")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(applicationContainerDirectory(QStringLiteral("temp/x")).isNull());
        qunsetenv("XDG_DATA_HOME");
    }

    void folderListing()
    {
        QTemporaryDir dir;
        QDir root(dir.path());
        for (const char* name : {"b.wav", "A.wav", ".hidden", "c"}) {
            QFile file(root.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(root.mkdir(QStringLiteral("sub")));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("gone")), root.filePath(QStringLiteral("broken"))));

        const auto entries = getFolderUrls(dir.path());
        QVERIFY(entries.has_value());
        QStringList names;
        for (const QString& path : *entries)
            names.append(QFileInfo(path).fileName());
        QCOMPARE(names, (QStringList{"A.wav", "b.wav", "c", "sub"}));
        QVERIFY(QFileInfo(entries->first()).isAbsolute());

        QVERIFY(!getFolderUrls(root.filePath(QStringLiteral("c"))).has_value());
        QVERIFY(!getFolderUrls(root.filePath(QStringLiteral("nowhere"))).has_value());

        QVERIFY(QFile::link(dir.path(), root.filePath(QStringLiteral("sub/link"))));
        QCOMPARE(getFolderUrls(root.filePath(QStringLiteral("sub/link")))->size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestDataEnvironment)
#include "test_data_environment.moc"
