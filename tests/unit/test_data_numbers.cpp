/*
 * Checks the free functions that turn numbers, bytes and ranges into text and back. Most tests are
 * a pair of slots: Qt Test runs the one ending in _data to fill a table, then calls its partner
 * once per row, and QFETCH reads that row's columns by name and type. initTestCase runs before
 * them, and the C locale it asks for is process-wide, so it stays in force for the later slots.
 */
#include "framework/data/Numbers.h"
#include "framework/data/Range.h"

#include <QtTest>
#include <clocale>
#include <limits>

class TestDataNumbers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Conversions must not follow the user's locale; a comma-decimal locale shows it.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }

    void intToStrWritesPlainDecimal()
    {
        QCOMPARE(intToStr(-7), QStringLiteral("-7"));
        QCOMPARE(intToStr(0), QStringLiteral("0"));
        QCOMPARE(intToStr(1234567), QStringLiteral("1234567"));
        // The minimum has no positive counterpart in qint32, so a conversion that negates first
        // and then writes digits would overflow here.
        QCOMPARE(intToStr(std::numeric_limits<qint32>::min()), QStringLiteral("-2147483648"));
    }

    void strToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("expected");
        // Reading skips leading white space and stops at the first character that cannot continue
        // the number, so the tail is dropped instead of making the whole text fail.
        QTest::newRow("leading spaces, trailing letters") << "  42abc" << 42;
        QTest::newRow("no digits") << "abc" << 0;
        // Empty, null and digitless text give 0, which a caller cannot tell from a real "0".
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("null") << QString() << 0;
        QTest::newRow("negative with zeros") << "-0012" << -12;
        QTest::newRow("plus sign") << "+5" << 5;
        QTest::newRow("sign alone") << "-" << 0;
        QTest::newRow("tab and newline") << "\t\n7" << 7;
        QTest::newRow("stops at point") << "3.9" << 3;
        // Values out of range clamp to the nearest limit instead of wrapping, so this gives
        // 2147483647.
        QTest::newRow("above range") << "99999999999" << std::numeric_limits<qint32>::max();
        // This value lies beyond the 64-bit range too, so going through a wider integer is not
        // enough without an overflow check.
        QTest::newRow("below range") << "-99999999999999999999" << std::numeric_limits<qint32>::min();
        QTest::newRow("exact minimum") << "-2147483648" << std::numeric_limits<qint32>::min();
    }
    void strToInt()
    {
        QFETCH(QString, text);
        QFETCH(qint32, expected);
        // The leading :: picks the free function; the bare name would find this slot, which takes
        // no arguments.
        QCOMPARE(::strToInt(text), expected);
    }

    void strToDouble_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("decimal point") << "2.5" << 2.5;
        QTest::newRow("spaces and tail") << "  -0.25s" << -0.25;
        QTest::newRow("exponent") << "1.5e3" << 1500.0;
        // An exponent mark without digits is not part of the number, so reading falls back to the
        // 2 before it.
        QTest::newRow("dangling exponent") << "2e" << 2.0;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("trailing point") << "7." << 7.0;
        QTest::newRow("comma is not a point") << "2,5" << 2.0;
        QTest::newRow("no number") << "x1" << 0.0;
        QTest::newRow("point alone") << "." << 0.0;
        // Words for infinity are not numbers here and give 0, yet a numeral too large for a
        // double, as in the next row, does give infinity.
        QTest::newRow("not inf") << "inf" << 0.0;
        QTest::newRow("overflow") << "1e999" << std::numeric_limits<double>::infinity();
    }
    void strToDouble()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(::strToDouble(text), expected);
    }

    void doubleToStr_data()
    {
        QTest::addColumn<qint64>("decimals");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // The cast is needed because a row value must have exactly its column's type, and a plain
        // 2 is an int.
        QTest::newRow("pads") << qint64(2) << 3.0 << "3.00";
        // 2.5 and 3.5 are stored exactly, so both are true ties and go to the even neighbour: 2
        // and 4.
        QTest::newRow("tie to even") << qint64(0) << 2.5 << "2";
        QTest::newRow("tie to even up") << qint64(0) << 3.5 << "4";
        // 2.675 is stored as 2.67499999..., so it rounds down.
        QTest::newRow("stored value rounds") << qint64(2) << 2.675 << "2.67";
        // -0.0625 is exact as well, a tie between -0.062 and -0.063 that the even last digit wins.
        QTest::newRow("negative") << qint64(3) << -0.0625 << "-0.062";
        // A negative count falls back to six decimals, as printf does for a negative precision.
        QTest::newRow("negative count") << qint64(-1) << 1.0 << "1.000000";
        QTest::newRow("large") << qint64(1) << 1e21 << "1000000000000000000000.0";
    }
    void doubleToStr()
    {
        QFETCH(qint64, decimals);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(::doubleToStr(decimals, value), expected);
    }

    void dataToStr_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("abc") << true;
        QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x98\x80") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("lone continuation") << QByteArray("a\x80") << false;
        QTest::newRow("cut sequence") << QByteArray("\xE2\x82") << false;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    }
    void dataToStr()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const QString text = ::dataToStr(bytes);
        // A null string is the mark of invalid UTF-8. Empty input is valid and must therefore give
        // a string that is empty but not null.
        QCOMPARE(!text.isNull(), valid);
        if (valid)
            QCOMPARE(strToData(text), bytes);
    }

    void rangeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("location");
        QTest::addColumn<quint64>("length");
        QTest::newRow("own form") << "{12, 5}" << quint64(12) << quint64(5);
        // The first two runs of digits count, whatever surrounds them: 7 and 8 are taken and 9 is
        // ignored.
        QTest::newRow("other separators") << "a7b8c9" << quint64(7) << quint64(8);
        // A number that is not there reads as 0.
        QTest::newRow("one number") << "{3}" << quint64(3) << quint64(0);
        QTest::newRow("none") << "" << quint64(0) << quint64(0);
        // The minus is just another separator, so -3 reads as 3.
        QTest::newRow("sign ignored") << "{-3, 4}" << quint64(3) << quint64(4);
        QTest::newRow("too large") << "{99999999999999999999999, 1}"
                                   << std::numeric_limits<quint64>::max() << quint64(1);
    }
    void rangeText()
    {
        QFETCH(QString, text);
        QFETCH(quint64, location);
        QFETCH(quint64, length);
        // The parentheses keep the macro from splitting its argument at the comma inside the
        // braces.
        QCOMPARE(stringToRange(text), (Range{location, length}));
    }

    void rangeToStringReadsBack()
    {
        const Range range{12, 5};
        QCOMPARE(rangeToString(range), QStringLiteral("{12, 5}"));
        QCOMPARE(stringToRange(rangeToString(range)), range);
    }
};

QTEST_GUILESS_MAIN(TestDataNumbers)
#include "test_data_numbers.moc"
