#include "framework/data/Compression.h"
#include "framework/data/XmlEnvelope.h"

#include <QRandomGenerator>
#include <QtTest>

class TestDataCompression : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("text") << QByteArray("<root vid=\"5\" opf=\"4\" sr=\"16000\"/>");
        // Shrinks far below a third, so the output comes in many pieces.
        QTest::newRow("highly compressible") << QByteArray(4 << 20, 'a');
        QByteArray noise(300000, '\0');
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("incompressible") << noise;
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        const QByteArray stream = zlibCompressed(bytes);
        QVERIFY(stream.size() > 2);
        QCOMPARE(stream.left(2), QByteArray("\x78\x9C")); // zlib header, default level
        const auto back = zlibDecompressed(stream, bytes.size());
        QVERIFY(back.has_value());
        QCOMPARE(*back, bytes);
    }

    void emptyInput()
    {
        QVERIFY(zlibCompressed(QByteArray()).isEmpty());
        QVERIFY(!zlibDecompressed(QByteArray(), 1).has_value());
    }

    // However a stream is cut, it never decodes and never hangs.
    void everyCutStreamFails()
    {
        const QByteArray stream = zlibCompressed(QByteArray(5000, 'q') + "tail of the text");
        for (qsizetype length = 1; length < stream.size(); ++length)
            QVERIFY2(!zlibDecompressed(stream.left(length), 1 << 20).has_value(),
                     qPrintable(QString::number(length)));
    }

    void damagedStreamFails()
    {
        QByteArray stream = zlibCompressed(QByteArray("some text worth keeping"));
        stream[stream.size() - 1] = char(stream.at(stream.size() - 1) ^ 0x01); // checksum
        QVERIFY(!zlibDecompressed(stream, 1 << 20).has_value());
        QVERIFY(!zlibDecompressed(QByteArray("not a zlib stream"), 1 << 20).has_value());
    }

    void bytesAfterTheStreamAreIgnored()
    {
        const QByteArray stream = zlibCompressed(QByteArray("payload"));
        QCOMPARE(*zlibDecompressed(stream + "trailing", 7), QByteArray("payload"));
    }

    // A stream that unpacks past the limit stops there and says so; one that fits exactly
    // unpacks whole.
    void limitBoundsTheOutput_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<bool>("fits");
        QTest::newRow("exactly the limit") << qsizetype(100000) << qsizetype(100000) << true;
        QTest::newRow("one byte over") << qsizetype(100001) << qsizetype(100000) << false;
        QTest::newRow("bomb") << (qsizetype(64) << 20) << qsizetype(1 << 20) << false;
        QTest::newRow("bomb, limit of one") << qsizetype(5000) << qsizetype(1) << false;
    }
    void limitBoundsTheOutput()
    {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, limit);
        QFETCH(bool, fits);
        const QByteArray stream = zlibCompressed(QByteArray(size, 'z'));
        ZlibFailure failure = ZlibFailure::Damaged;
        const auto unpacked = zlibDecompressed(stream, limit, &failure);
        QCOMPARE(unpacked.has_value(), fits);
        if (fits)
            QCOMPARE(unpacked->size(), size);
        else
            QCOMPARE(failure, ZlibFailure::TooLarge);
        // A damaged stream stays damaged whatever the limit.
        QVERIFY(!zlibDecompressed(stream.left(stream.size() - 1), limit, &failure));
        QCOMPARE(failure, fits ? ZlibFailure::Damaged : ZlibFailure::TooLarge);
    }

    void envelopeLayers()
    {
        const QByteArray xml("<root vid=\"5\"/>");
        const QString text = encodeXMLData(xml);
        const qsizetype limit = 1 << 20;
        QCOMPARE(*decodeXMLData(text, limit), xml);
        QVERIFY(encodeXMLData(QByteArray()).isNull());
        QVERIFY(!decodeXMLData(QStringLiteral("YW*j"), limit).has_value());     // not Base64
        QVERIFY(!decodeXMLData(QStringLiteral("YWJj"), limit).has_value());     // not zlib
        QVERIFY(!decodeXMLData(text.left(text.size() - 4), limit).has_value()); // cut
        ZlibFailure failure = ZlibFailure::Damaged;
        QVERIFY(!decodeXMLData(text, xml.size() - 1, &failure).has_value());
        QCOMPARE(failure, ZlibFailure::TooLarge);
    }
};

QTEST_GUILESS_MAIN(TestDataCompression)
#include "test_data_compression.moc"
