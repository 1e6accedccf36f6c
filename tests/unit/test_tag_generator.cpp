/*
 * Checks the markup TagGenerator puts around a piece of text, and the table that finds the closing
 * tag for an opening one. wrapping_data() calls the generator while it builds its rows, so
 * wrapping() only compares two finished strings. The rule behind many rows is that a code or
 * length with no usable value gives the text back bare, not wrapped in a tag with an empty
 * attribute. ClosingTagTable is read through its shared instance and tested apart from the
 * generator.
 */
#include "app/speech/ClosingTagTable.h"
#include "app/speech/TagGenerator.h"

#include <QtTest>

class TestTagGenerator : public QObject {
    Q_OBJECT

private slots:
    void wrapping_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const QString t = QStringLiteral("hi");
        // Code 7 picks en-GB. 0 and 99 pick no language, so the next two rows expect no tag at
        // all.
        QTest::newRow("language 7") << TagGenerator::addLanguageTags(t, 7) << "<lang xml:lang=\"en-GB\">hi</lang>";
        QTest::newRow("language 0") << TagGenerator::addLanguageTags(t, 0) << "hi";
        QTest::newRow("language 99") << TagGenerator::addLanguageTags(t, 99) << "hi";
        QTest::newRow("volume 0") << TagGenerator::addVolumeTags(t, 0) << "hi";
        QTest::newRow("volume 4") << TagGenerator::addVolumeTags(t, 4) << "<prosody volume=\"loud\">hi</prosody>";
        // The word depends on the attribute as well as the code: 4 is "loud" for volume and "fast"
        // for rate, while emphasis has no 4 and leaves the text bare.
        QTest::newRow("rate 4") << TagGenerator::addRateTags(t, 4) << "<prosody rate=\"fast\">hi</prosody>";
        QTest::newRow("rate 6") << TagGenerator::addRateTags(t, 6) << "hi";
        QTest::newRow("pitch 1") << TagGenerator::addPitchTags(t, 1) << "<prosody pitch=\"x-low\">hi</prosody>";
        QTest::newRow("emphasis 1") << TagGenerator::addEmphasisTags(t, 1) << "<emphasis level=\"strong\">hi</emphasis>";
        QTest::newRow("emphasis 4") << TagGenerator::addEmphasisTags(t, 4) << "hi";
        // For the switches 1 is on and 2 is off, so testing the code for non-zero would wrap text
        // that was switched off.
        QTest::newRow("compression on") << TagGenerator::addCompressionTags(t, 1)
                                        << "<amazon:effect name=\"drc\">hi</amazon:effect>";
        QTest::newRow("compression off") << TagGenerator::addCompressionTags(t, 2) << "hi";
        QTest::newRow("soft on") << TagGenerator::addSpeakSoftlyTags(t, 1)
                                 << "<amazon:effect phonation=\"soft\">hi</amazon:effect>";
        QTest::newRow("whisper on") << TagGenerator::addWhisperTags(t, 1)
                                    << "<amazon:effect name=\"whispered\">hi</amazon:effect>";
        QTest::newRow("whisper off") << TagGenerator::addWhisperTags(t, 2) << "hi";
        QTest::newRow("whisper 3") << TagGenerator::addWhisperTags(t, 3) << "hi";
        QTest::newRow("newscaster") << TagGenerator::addVoiceStyleTags(t, 1)
                                    << "<amazon:domain name=\"news\">hi</amazon:domain>";
        QTest::newRow("voice style 2") << TagGenerator::addVoiceStyleTags(t, 2) << "hi";
        // The length arrives as text, is read as a number of seconds and is written with two
        // decimals, so "2.5" becomes "2.50s".
        QTest::newRow("duration 2.5") << TagGenerator::addDurationTags(t, "2.5")
                                      << "<prosody amazon:max-duration=\"2.50s\">hi</prosody>";
        QTest::newRow("duration 1") << TagGenerator::addDurationTags(t, "1")
                                    << "<prosody amazon:max-duration=\"1.00s\">hi</prosody>";
        // A leading space and a trailing "s" are both accepted, and the unit is not written twice.
        QTest::newRow("duration with unit") << TagGenerator::addDurationTags(t, " 3s")
                                            << "<prosody amazon:max-duration=\"3.00s\">hi</prosody>";
        QTest::newRow("duration 0") << TagGenerator::addDurationTags(t, "0") << "hi";
        QTest::newRow("duration -1") << TagGenerator::addDurationTags(t, "-1") << "hi";
        QTest::newRow("duration empty") << TagGenerator::addDurationTags(t, "") << "hi";
        QTest::newRow("duration words") << TagGenerator::addDurationTags(t, "long") << "hi";
        // 1e999 is past the largest double, about 1.8e308, so it has no finite value that could go
        // into the attribute.
        QTest::newRow("duration inf") << TagGenerator::addDurationTags(t, "1e999") << "hi";
        QTest::newRow("timbre 0") << TagGenerator::addTimbreTags(t, 0) << "hi";
        // Timbre is a signed percentage, not a code. A positive value needs its plus sign written
        // out, a negative one brings its own, and 0 means no change and no tag.
        QTest::newRow("timbre 15") << TagGenerator::addTimbreTags(t, 15)
                                   << "<amazon:effect vocal-tract-length=\"+15%\">hi</amazon:effect>";
        QTest::newRow("timbre 100") << TagGenerator::addTimbreTags(t, 100)
                                    << "<amazon:effect vocal-tract-length=\"+100%\">hi</amazon:effect>";
        QTest::newRow("timbre -20") << TagGenerator::addTimbreTags(t, -20)
                                    << "<amazon:effect vocal-tract-length=\"-20%\">hi</amazon:effect>";
        // Breath codes start at 0, unlike the wrapping codes, where 0 means no tag: duration 2 is
        // "medium" and volume 3 is "loud". The mark comes before the breath in each case.
        QTest::newRow("breath 2 3") << TagGenerator::createBreathTag(2, 3)
                                    << "<mark name=\"breath\"/><amazon:breath duration=\"medium\" volume=\"loud\"/>";
        QTest::newRow("breath 0 0") << TagGenerator::createBreathTag(0, 0)
                                    << "<mark name=\"breath\"/><amazon:breath duration=\"x-short\" volume=\"x-soft\"/>";
        // A value outside the table is left to the service's default, never sent empty.
        QTest::newRow("breath 7 2") << TagGenerator::createBreathTag(7, 2)
                                    << "<mark name=\"breath\"/><amazon:breath volume=\"medium\"/>";
    }

    void wrapping()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void textIsInsertedUnchanged()
    {
        // Escaping inside the generator would alter the "<", "&" and quotes. The "%1" would be
        // replaced if a later QString::arg() ran over text already inserted.
        const QString raw = QStringLiteral("a < b & \"c\" %1");
        QCOMPARE(TagGenerator::addRateTags(raw, 4), "<prosody rate=\"fast\">" + raw + "</prosody>");
    }

    void closingTags()
    {
        const ClosingTagTable& table = ClosingTagTable::shared();
        QCOMPARE(table.entries().size(), 8);
        QCOMPARE(table.entries().first().first, QStringLiteral("<amazon:auto-breaths"));
        QCOMPARE(table.entries().last(), qMakePair(QString(""), QString("")));
        // lookup() matches a key exactly, and "<s>" is itself a key.
        QCOMPARE(table.lookup("<s>"), QStringLiteral("</s>"));
        // Keys are bare prefixes: a tag with attributes is not one of them.
        QVERIFY(table.lookup("<prosody rate=\"fast\">").isNull());
        // closingTagFor() takes a whole opening tag, attributes included, so it answers where
        // lookup() has just returned null.
        QCOMPARE(table.closingTagFor("<prosody rate=\"fast\">"), QStringLiteral("</prosody>"));
        QCOMPARE(table.closingTagFor("<amazon:effect name=\"drc\">"), QStringLiteral("</amazon:effect>"));
        QCOMPARE(table.closingTagFor("<s>"), QStringLiteral("</s>"));
        QCOMPARE(table.closingTagFor("<p>"), QStringLiteral("</p>"));
        // An empty tag, a closing tag and a comment open nothing, so there is nothing to close and
        // the result is null.
        QVERIFY(table.closingTagFor("<break time=\"1s\"/>").isNull());
        QVERIFY(table.closingTagFor("</prosody>").isNull());
        QVERIFY(table.closingTagFor("<!-- note -->").isNull());
    }
};

QTEST_GUILESS_MAIN(TestTagGenerator)

#include "test_tag_generator.moc"
