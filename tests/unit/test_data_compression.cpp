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
        const auto back = zlibDecompressed(stream);
        QVERIFY(back.has_value());
        QCOMPARE(*back, bytes);
    }

    void emptyInput()
    {
        QVERIFY(zlibCompressed(QByteArray()).isEmpty());
        QVERIFY(!zlibDecompressed(QByteArray()).has_value());
    }

    // However a stream is cut, it never decodes and never hangs.
    void everyCutStreamFails()
    {
        const QByteArray stream = zlibCompressed(QByteArray(5000, 'q') + "tail of the text");
        for (qsizetype length = 1; length < stream.size(); ++length)
            QVERIFY2(!zlibDecompressed(stream.left(length)).has_value(),
                     qPrintable(QString::number(length)));
    }

    void damagedStreamFails()
    {
        QByteArray stream = zlibCompressed(QByteArray("some text worth keeping"));
        stream[stream.size() - 1] = char(stream.at(stream.size() - 1) ^ 0x01); // checksum
        QVERIFY(!zlibDecompressed(stream).has_value());
        QVERIFY(!zlibDecompressed(QByteArray("not a zlib stream")).has_value());
    }

    void bytesAfterTheStreamAreIgnored()
    {
        const QByteArray stream = zlibCompressed(QByteArray("payload"));
        QCOMPARE(*zlibDecompressed(stream + "trailing"), QByteArray("payload"));
    }

    void envelopeLayers()
    {
        const QByteArray xml("<root vid=\"5\"/>");
        const QString text = encodeXMLData(xml);
        QCOMPARE(*decodeXMLData(text), xml);
        QVERIFY(encodeXMLData(QByteArray()).isNull());
        QVERIFY(!decodeXMLData(QStringLiteral("YW*j")).has_value());     // not Base64
        QVERIFY(!decodeXMLData(QStringLiteral("YWJj")).has_value());     // not zlib
        QVERIFY(!decodeXMLData(text.left(text.size() - 4)).has_value()); // cut
    }
};

QTEST_GUILESS_MAIN(TestDataCompression)
#include "test_data_compression.moc"
