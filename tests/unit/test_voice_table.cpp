/*
 * Pins down the catalogue of voices and languages and the lookups that turn integer codes into
 * names and markup. Voices, languages and the menu come from the shared VoiceTable, while the
 * engine, format, style, pause and breath lookups are static and need no instance. The tests fix
 * what a code means and also what comes back for a code out of range, which differs by lookup: a
 * null pointer, a null string or a default name. main() creates the application object first and
 * runs the test slots under it.
 */
#include "app/speech/VoiceTable.h"

#include <QGuiApplication>
#include <QtTest>

class TestVoiceTable : public QObject {
    Q_OBJECT

private slots:
    void catalogueIsComplete()
    {
        const VoiceTable& table = VoiceTable::shared();
        QCOMPARE(table.voiceList().size(), 65);
        QCOMPARE(table.languageList().size(), 31);
        // Codes are gathered in a set, where a duplicate would vanish. With 65 voices in the list,
        // finding each of 1 to 65 below proves that the codes are unique and without gaps.
        QSet<int> codes;
        for (const VoiceTableItem& v : table.voiceList()) {
            codes.insert(v.voiceId());
            // Each voice must point to a language the table can name; on failure the voice's name
            // is printed.
            QVERIFY2(!table.lookupLanguage(v.languageCode()).isNull(), qPrintable(v.name()));
            QVERIFY(v.pollyEngine() == 1 || v.pollyEngine() == 2);
            QVERIFY(v.pollyGender() == 1 || v.pollyGender() == 2);
            // Language 19 is Hindi. It is in the language list, but no voice has it as its own
            // language.
            QVERIFY(v.languageCode() != 19);
        }
        for (int code = 1; code <= 65; ++code)
            QVERIFY(codes.contains(code));
    }

    void voices_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pollyName");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("gender");
        QTest::addColumn<bool>("newscaster");
        QTest::addColumn<bool>("conversational");
        QTest::newRow("Aditi") << 1 << "Aditi" << "Aditi" << 9 << 1 << 1 << false << false;
        QTest::newRow("Amy") << 2 << "Amy" << "Amy" << 7 << 2 << 1 << true << false;
        QTest::newRow("Brian") << 5 << "Brian" << "Brian" << 7 << 2 << 2 << false << false;
        // The displayed name keeps its accent, while the Polly name is plain ASCII. The two must
        // not be swapped, and the rows with accented names would show it.
        QTest::newRow("Céline") << 9 << "Céline" << "Celine" << 15 << 1 << 1 << false << false;
        QTest::newRow("Dóra") << 13 << "Dóra" << "Dora" << 16 << 1 << 1 << false << false;
        QTest::newRow("Inês") << 23 << "Inês" << "Ines" << 25 << 1 << 1 << false << false;
        QTest::newRow("Joanna") << 27 << "Joanna" << "Joanna" << 10 << 2 << 1 << true << true;
        QTest::newRow("Léa") << 34 << "Léa" << "Lea" << 15 << 2 << 1 << false << false;
        QTest::newRow("Lupe") << 38 << "Lupe" << "Lupe" << 13 << 2 << 1 << true << false;
        QTest::newRow("Matthew") << 43 << "Matthew" << "Matthew" << 10 << 2 << 2 << true << true;
        QTest::newRow("Penélope") << 51 << "Penélope" << "Penelope" << 13 << 1 << 1 << false << false;
        QTest::newRow("Vitória") << 61 << "Vitória" << "Vitoria" << 24 << 1 << 1 << false << false;
        QTest::newRow("Ayanda") << 65 << "Ayanda" << "Ayanda" << 31 << 2 << 1 << false << false;
    }

    void voices()
    {
        QFETCH(int, code);
        const VoiceTableItem* v = VoiceTable::shared().lookupVoice(code);
        // A null pointer ends the test here, before the lines below dereference it.
        QVERIFY(v);
        // QTEST compares the value with the named column of the current row, so these strings must
        // match those given to addColumn().
        QTEST(v->name(), "name");
        QTEST(v->pollyName(), "pollyName");
        // The direct lookup by code must agree with the name stored in the item.
        QTEST(VoiceTable::shared().lookupPollyVoiceId(code), "pollyName");
        QTEST(v->languageCode(), "language");
        QTEST(v->pollyEngine(), "engine");
        QTEST(v->pollyGender(), "gender");
        QTEST(v->newscasterStyle(), "newscaster");
        QTEST(v->conversationalStyle(), "conversational");
    }

    void lookupsOfUnknownCodesAreNull()
    {
        const VoiceTable& table = VoiceTable::shared();
        // Voice codes run from 1 to 65 and language codes from 1 to 31, so the tests try the
        // values just outside each range.
        QVERIFY(!table.lookupVoice(0));
        QVERIFY(!table.lookupVoice(66));
        QVERIFY(table.lookupVoiceCode(66).isNull());
        QVERIFY(table.lookupLanguage(0).isNull());
        QVERIFY(table.lookupLanguageCode(32).isNull());
        QVERIFY(VoiceTable::lookupEngineCode(3).isNull());
        QVERIFY(VoiceTable::lookupFormatCode(3).isNull());
        QCOMPARE(VoiceTable::lookupFormatCode(4), QStringLiteral("pcm"));
        QCOMPARE(VoiceTable::lookupFormatCode(1), QStringLiteral("json"));
        QCOMPARE(VoiceTable::lookupEngineCode(2), QStringLiteral("neural"));
        // Hindi can still be looked up by name although no voice is listed under it.
        QCOMPARE(table.lookupLanguage(19), QStringLiteral("Hindi"));
        QCOMPARE(table.lookupLanguageCode(8), QStringLiteral("en-GB-WLS"));
        QCOMPARE(table.lookupLanguageCode(30), QStringLiteral("en-NZ"));
        QCOMPARE(table.lookupVoiceCode(9), QStringLiteral("Céline"));
    }

    void voiceOrderGroupsByLanguageName()
    {
        QStringList names;
        for (const VoiceTableItem& v : VoiceTable::shared().voiceList())
            names << v.name();
        // The list does not follow the voice codes: Zeina, code 62, comes first because Arabic
        // sorts first, and Amy, code 2, comes tenth.
        QCOMPARE(names.mid(0, 11),
                 QStringList({"Zeina", "Zhiyu", "Mads", "Naja", "Lotte", "Ruben", "Nicole", "Olivia", "Russell",
                              "Amy", "Brian"}));
        QCOMPARE(names.last(), QStringLiteral("Gwyneth"));
        // "French" sorts before "French (Canadian)".
        QVERIFY(names.indexOf("Mathieu") < names.indexOf("Chantal"));
    }

    void voiceMenu()
    {
        const QList<VoiceMenuEntry> menu = VoiceTable::shared().populateVoiceMenu();
        // QVERIFY returns from the test when it fails, so this check guards the fixed indexes used
        // below.
        QVERIFY(menu.size() >= 3);
        QVERIFY(menu[0].separator);
        QCOMPARE(menu[1].title, QStringLiteral("Arabic"));
        // A language title is a disabled entry, so it can't be picked as a voice.
        QVERIFY(!menu[1].enabled);
        QCOMPARE(menu[2].title, QStringLiteral("Zeina"));
        QVERIFY(menu[2].enabled);
        QCOMPARE(menu[2].tag, 62);
        int voices = 0, headers = 0;
        // Titles are kept by voice code so that the checks after the loop don't depend on menu
        // positions.
        QHash<int, QString> titles;
        for (const VoiceMenuEntry& e : menu) {
            // A voice entry carries a pointer to its voice, and its tag must equal that voice's
            // code. An entry that has no voice and is no separator counts as a language title.
            if (e.voice) {
                ++voices;
                titles.insert(e.tag, e.title);
                QCOMPARE(e.voice->voiceId(), e.tag);
            } else if (!e.separator) {
                ++headers;
            }
        }
        QCOMPARE(voices, 65);
        QCOMPARE(headers, 30); // every language but Hindi has a voice
        // Amy has engine 2, neural, and her title says so. Aditi has engine 1 and gets a note on
        // her second language instead.
        QCOMPARE(titles[2], QStringLiteral("Amy - Neural"));
        QCOMPARE(titles[1], QStringLiteral("Aditi (also Hindi)"));
        QCOMPARE(titles[47], QStringLiteral("Mizuki"));
    }

    void equalityIgnoresCommentAndStyles()
    {
        // These are the values of Joanna's row above: code 27, language 10, engine 2 and gender 1.
        VoiceTableItem a(27, 10, 2, QStringLiteral("Joanna"), 1);
        VoiceTableItem b = a;
        b.setComment(QStringLiteral("note"));
        b.setVoiceStyle(true, true);
        QVERIFY(a.isEqualTo(b));
        // Only the case of the first letter differs, and that is enough to make the items unequal.
        VoiceTableItem c(27, 10, 2, QStringLiteral("joanna"), 1);
        QVERIFY(!a.isEqualTo(c));
    }

    void nameWidthIsArialsAtThatSize()
    {
        // Arial's advances (and Liberation Sans's, which shares them): C 1479, é 1139,
        // l 455, i 455, n 1139, e 1139 of 2048 units to the em.
        const VoiceTableItem* v = VoiceTable::shared().lookupVoice(9);
        // The six advances of "Céline" add up to 5806 units; 5806 / 2048 * 12 is about 34.02.
        const double expected = (1479.0 + 1139 + 455 + 455 + 1139 + 1139) / 2048 * 12;
        QVERIFY2(qAbs(v->calculateNameWidth(12) - expected) < 0.1, qPrintable(QString::number(v->calculateNameWidth(12))));
        // Width must grow in proportion to the size, so rounding to whole pixels at either size
        // could break this tolerance.
        QVERIFY(qAbs(v->calculateNameWidth(24) - 2 * v->calculateNameWidth(12)) < 0.01);
    }

    void styleAndMarkerCodes_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("volume 5") << VoiceTable::lookupVolumeCode(5) << "x-loud";
        QTest::newRow("rate 1") << VoiceTable::lookupRateCode(1) << "x-slow";
        QTest::newRow("pitch 4") << VoiceTable::lookupPitchCode(4) << "high";
        QTest::newRow("emphasis 3") << VoiceTable::lookupEmphasisCode(3) << "reduced";
        QTest::newRow("voice style 1") << VoiceTable::lookupVoiceStyleCode(1) << "news";
        // Codes 1 to 10 are whole seconds and ignore the second argument. Code 0 uses that
        // argument, written with two decimals, so 1.5 gives "1.50s".
        QTest::newRow("pause 2") << VoiceTable::lookupPauseCode(2, 0) << "<mark name=\"pause\"/><break time=\"2s\"/>";
        QTest::newRow("pause 10") << VoiceTable::lookupPauseCode(10, 0) << "<mark name=\"pause\"/><break time=\"10s\"/>";
        QTest::newRow("custom 1.5") << VoiceTable::lookupPauseCode(0, 1.5f)
                                    << "<mark name=\"pause\"/><break time=\"1.50s\"/>";
        QTest::newRow("custom 0.25") << VoiceTable::lookupPauseCode(0, 0.25f)
                                     << "<mark name=\"pause\"/><break time=\"0.25s\"/>";
        // Past 10 the break is left out, but the mark is still written.
        QTest::newRow("pause 11") << VoiceTable::lookupPauseCode(11, 0) << "<mark name=\"pause\"/>";
        QTest::newRow("breath duration 4") << VoiceTable::lookupBreathDurationCode(4) << "x-long";
        QTest::newRow("breath volume 0") << VoiceTable::lookupBreathVolumeCode(0) << "x-soft";
        QTest::newRow("breath duration 7") << VoiceTable::lookupBreathDurationCode(7) << "";
        QTest::newRow("pause type 3") << VoiceTable::lookupPauseType(3) << "3s Pause";
        QTest::newRow("pause type 0") << VoiceTable::lookupPauseType(0) << "Custom";
        QTest::newRow("pause type 12") << VoiceTable::lookupPauseType(12) << "Custom";
        QTest::newRow("breath duration name 4") << VoiceTable::lookupBreathDuration(4) << "Extra Long";
        // The display names fall back to the first entry when the code is out of range, so -1
        // reads "Extra Short" and 9 reads "Extra Soft".
        QTest::newRow("breath duration name -1") << VoiceTable::lookupBreathDuration(-1) << "Extra Short";
        QTest::newRow("breath volume name 3") << VoiceTable::lookupBreathVolume(3) << "Loud";
        QTest::newRow("breath volume name 9") << VoiceTable::lookupBreathVolume(9) << "Extra Soft";
    }

    void styleAndMarkerCodes()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void tokensAbsentForZeroAndOutOfRange()
    {
        QVERIFY(VoiceTable::lookupVolumeCode(0).isNull());
        QVERIFY(VoiceTable::lookupVolumeCode(6).isNull());
        QVERIFY(VoiceTable::lookupEmphasisCode(4).isNull());
        QVERIFY(VoiceTable::lookupVoiceStyleCode(2).isNull());
        // A negative duration code still yields a token, unlike 7, which yields none.
        QVERIFY(!VoiceTable::lookupBreathDurationCode(-1).isNull());
        // The state starts as true to show that code 0 returns false and leaves it untouched. Code
        // 2 then sets it to false and code 1 back to true.
        bool state = true;
        QVERIFY(!VoiceTable::lookupGenericOnOff(0, state));
        QVERIFY(state);
        QVERIFY(VoiceTable::lookupGenericOnOff(2, state));
        QVERIFY(!state);
        QVERIFY(VoiceTable::lookupGenericOnOff(1, state));
        QVERIFY(state);
    }
};

int main(int argc, char** argv)
{
    // Qt's font classes need a QGuiApplication, so it is created before the tests and outlives
    // them.
    QGuiApplication app(argc, argv);
    TestVoiceTable test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_voice_table.moc"
