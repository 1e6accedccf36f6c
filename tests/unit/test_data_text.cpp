/*
 * Checks text clean-up and counting, the moving of selected rows within a list, and the reading of
 * regular expression groups. Table slots feed the test slot of the same name row by row, and the
 * tests share no state. Where a slot has the name of the function it tests, the call needs a
 * leading :: to reach that function.
 */
#include "framework/data/ArrayUtilities.h"
#include "framework/data/RegexUtilities.h"
#include "framework/data/StringUtilities.h"

#include <QtTest>

class TestDataText : public QObject {
    Q_OBJECT
private slots:
    void trimWhiteSpace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("CR and LF") << "\rx y\n" << "x y";
        QTest::newRow("tab and form feed") << "\t\fa\f" << "a";
        // The u prefix makes these UTF-16 literals, so the escapes do not depend on the narrow
        // character set. Only the ends are trimmed; the space between a and b stays.
        QTest::newRow("unicode spaces") << QStringView(u"\u00A0\u2003a b\u2028\u3000").toString() << "a b";
        QTest::newRow("nothing left") << " \r\n " << "";
        QTest::newRow("attachment character stays") << QStringView(u"\uFFFC ").toString() << QStringView(u"\uFFFC").toString();
    }
    void trimWhiteSpace()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(::trimWhiteSpace(text), expected);
    }

    void normalizeLineEndings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // CR LF has to count as one end: the three ends here become three CRs, where replacing
        // each character by itself would give four.
        QTest::newRow("mixed to CR") << "a\r\nb\nc\rd" << 0 << "a\rb\rc\rd";
        QTest::newRow("mixed to CRLF") << "a\r\nb\nc\rd" << 1 << "a\r\nb\r\nc\r\nd";
        QTest::newRow("mixed to LF") << "a\r\nb\nc\rd" << 2 << "a\nb\nc\nd";
        // Only CR followed by LF forms a pair, so the reverse order yields an empty line between a
        // and b.
        QTest::newRow("LF CR is two ends") << "a\n\rb" << 2 << "a\n\nb";
        // A mode other than 0, 1 or 2 acts like 0, shown here with 7.
        QTest::newRow("unknown mode keeps CR") << "a\nb" << 7 << "a\rb";
    }
    void normalizeLineEndings()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QCOMPARE(::normalizeLineEndings(text, mode), expected);
    }

    void splitIntoLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all three ends") << "a\r\nb\nc" << QStringList{"a", "b", "c"};
        QTest::newRow("empty piece kept") << "a\r\rb" << QStringList{"a", "", "b"};
        // There is one more piece than there are line ends, so empty text gives one empty line,
        // not an empty list.
        QTest::newRow("empty text") << "" << QStringList{""};
        QTest::newRow("trailing end") << "a\r" << QStringList{"a", ""};
    }
    void splitIntoLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(::splitIntoLines(text), lines);
    }

    void leftString()
    {
        QCOMPARE(::leftString(QStringLiteral("</prosody>"), 2), QStringLiteral("</"));
        QCOMPARE(::leftString(QStringLiteral("x"), 2), QStringLiteral("x"));
        QCOMPARE(::leftString(QStringLiteral("abc"), 0), QStringLiteral(""));
        // This count turns into -1 in a signed type of the same width; the result must still be
        // the whole text.
        QCOMPARE(::leftString(QStringLiteral("abc"), std::numeric_limits<quint64>::max()),
                 QStringLiteral("abc"));
    }

    void wordCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("words");
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("punctuation only") << " -- ... " << qint64(0);
        // An apostrophe inside a word does not split it and a number counts as a word: Hello,
        // world, It's, 2, o'clock.
        QTest::newRow("sentence") << "Hello, world! It's 2 o'clock." << qint64(5);
        QTest::newRow("line breaks and marker") << QStringView(u"one\rtwo\uFFFCthree").toString() << qint64(3);
    }
    void wordCount()
    {
        QFETCH(QString, text);
        QFETCH(qint64, words);
        QCOMPARE(::wordCount(text), words);
    }

    void unichar()
    {
        QCOMPARE(::unichar(u'\r'), QStringLiteral("\r"));
        QCOMPARE(::unichar(0xFFFC), QString(QChar(0xFFFC)));
        QCOMPARE(::unichar(0xD800).size(), 1); // a lone surrogate unit is kept as given
    }

    void moveRows_data()
    {
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<quint64>("location");
        QTest::addColumn<quint64>("length");
        // The destination is a position in the list before anything is taken out. The selected
        // rows land there as one block in their old order, and the returned range tells where that
        // block ends up.
        QTest::newRow("two to the front") << QList<int>{1, 3} << 0 << "BDACE" << quint64(0) << quint64(2);
        QTest::newRow("first to the end") << QList<int>{0} << 5 << "BCDEA" << quint64(4) << quint64(1);
        // The block starts at the destination less the selected rows that stood before it: only A
        // did, so 2 - 1 = 1, giving B, then A and E, then C and D.
        QTest::newRow("around the destination") << QList<int>{0, 4} << 2 << "BAECD" << quint64(1) << quint64(2);
        QTest::newRow("onto itself") << QList<int>{2} << 2 << "ABCDE" << quint64(2) << quint64(1);
        // Indexes are put in order and repeats dropped, leaving 1 and 3; both stand before 5, so
        // the block starts at 5 - 2 = 3.
        QTest::newRow("unsorted and repeated") << QList<int>{3, 1, 3} << 5 << "ACEBD" << quint64(3) << quint64(2);
        QTest::newRow("outside indexes ignored") << QList<int>{-1, 9, 4} << 0 << "EABCD" << quint64(0) << quint64(1);
        // With nothing selected the list is unchanged and the range is empty at the destination.
        QTest::newRow("nothing to move") << QList<int>{} << 3 << "ABCDE" << quint64(3) << quint64(0);
    }
    void moveRows()
    {
        QFETCH(QList<int>, indexes);
        QFETCH(int, destination);
        QFETCH(QString, expected);
        QFETCH(quint64, location);
        QFETCH(quint64, length);
        QList<QChar> rows;
        for (QChar c : QStringLiteral("ABCDE"))
            rows.append(c);
        const Range range = ::moveRows(rows, indexes, destination);
        QCOMPARE(QString(rows.constData(), rows.size()), expected);
        QCOMPARE(range, (Range{location, length}));
    }

    // Equal elements that were not selected stay where they are.
    void moveRowsKeepsEqualElements()
    {
        QList<QString> rows{"x", "y", "x", "z"};
        // Rows must be taken out by index, since removal by value would also catch the second "x".
        // The destination 4 less the one row before it gives location 3.
        const Range range = ::moveRows(rows, QList<int>{0}, 4);
        QCOMPARE(rows, (QList<QString>{"y", "x", "z", "x"}));
        QCOMPARE(range, (Range{3, 1}));
    }

    void captureItems_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        const QString twoGroups = QStringLiteral("(\\d+)-(\\d+)");
        QTest::newRow("one match") << twoGroups << "pause 12-34 here" << QStringList{"12", "34"};
        // Groups are returned only when the pattern matches exactly once; a second match empties
        // the result.
        QTest::newRow("two matches") << twoGroups << "12-34 56-78" << QStringList{};
        QTest::newRow("no match") << twoGroups << "none" << QStringList{};
        // The whole match is not among the items, so a pattern without groups gives an empty list
        // even when it matches.
        QTest::newRow("no groups") << "ab" << "xaby" << QStringList{};
        // A group that took no part leaves an empty string, so later groups keep their positions.
        QTest::newRow("group left out") << "(a)|(b)" << "b" << QStringList{"", "b"};
    }
    void captureItems()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(getCaptureItemsWithString(QRegularExpression(pattern), text), items);
    }
};

QTEST_GUILESS_MAIN(TestDataText)
#include "test_data_text.moc"
