#include "framework/data/Base64.h"

#include <QtTest>

class TestDataBase64 : public QObject {
    Q_OBJECT
private slots:
    void encode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("three") << QByteArray("abc") << "YWJj";
        QTest::newRow("two") << QByteArray("ab") << "YWI=";
        QTest::newRow("one") << QByteArray("a") << "YQ==";
        QTest::newRow("high bits") << QByteArray("\xFB\xFF\xBF") << "+/+/";
        QTest::newRow("long input, no line breaks") << QByteArray(100, 'x')
            << QString(QByteArray(100, 'x').toBase64());
    }
    void encode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString encoded = encodeBase64WithData(bytes);
        QCOMPARE(encoded, text);
        QCOMPARE(encoded.size(), (bytes.size() + 2) / 3 * 4);
    }

    void emptyEncodesToNull()
    {
        QVERIFY(encodeBase64WithData(QByteArray()).isNull());
        QVERIFY(encodeBase64WithString(QStringLiteral("")).isNull());
        QCOMPARE(encodeBase64WithString(QStringLiteral("Hi")), QStringLiteral("SGk="));
    }

    void decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("inner space") << "YW Jj" << true << QByteArray("abc");
        QTest::newRow("trailing LF") << "YWJj\n" << true << QByteArray("abc");
        QTest::newRow("all skipped kinds") << "\tY\fW\rJ j\n" << true << QByteArray("abc");
        QTest::newRow("padded") << "YQ==" << true << QByteArray("a");
        QTest::newRow("unpadded") << "YQ" << true << QByteArray("a");
        QTest::newRow("single padding") << "YWI=" << true << QByteArray("ab");
        QTest::newRow("empty") << "" << true << QByteArray();
        QTest::newRow("three pads after one") << "Y===" << false << QByteArray();
        QTest::newRow("one pad after one") << "Y=" << false << QByteArray();
        QTest::newRow("pad pair then space after one") << "Y==\n" << false << QByteArray();
        QTest::newRow("asterisk") << "YW*j" << false << QByteArray();
        QTest::newRow("vertical tab") << "YW\vJj" << false << QByteArray();
        QTest::newRow("URL alphabet") << "YW-j" << false << QByteArray();
        QTest::newRow("non-ASCII") << QString::fromUtf8("YWJj\xC3\xA9") << false << QByteArray();
        QTest::newRow("null") << QString() << false << QByteArray();
    }
    void decode()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QByteArray, bytes);
        const auto decoded = decodeBase64ToData(text);
        QCOMPARE(decoded.has_value(), ok);
        if (ok)
            QCOMPARE(*decoded, bytes);
    }

    // Every byte value at every offset within a group, with white space anywhere.
    void roundTripsEveryByte()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all += char(i);
        for (int cut = 0; cut < 3; ++cut) {
            const QByteArray bytes = all.left(all.size() - cut);
            QString text = encodeBase64WithData(bytes);
            QCOMPARE(*decodeBase64ToData(text), bytes);
            for (qsizetype i = text.size() - 1; i > 0; i -= 7)
                text.insert(i, i % 2 ? u' ' : u'\n');
            QCOMPARE(*decodeBase64ToData(text), bytes);
            QCOMPARE(*decodeBase64ToData(text.remove(u'=')), bytes);
        }
    }

    void decodeToString()
    {
        QCOMPARE(decodeBase64ToString(QStringLiteral("8J+YgA==")), QString::fromUtf8("\xF0\x9F\x98\x80"));
        QVERIFY(decodeBase64ToString(QStringLiteral("gA==")).isNull()); // a lone 0x80
        QVERIFY(decodeBase64ToString(QStringLiteral("Y===")).isNull());
        const QString empty = decodeBase64ToString(QStringLiteral(""));
        QVERIFY(!empty.isNull() && empty.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDataBase64)
#include "test_data_base64.moc"
