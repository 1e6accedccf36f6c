/*
 * Exercises the model's styles, markers and applied-style items: their defaults, their archives,
 * their undo records and the texts shown for them. Archive tests encode an object, turn the
 * archiver into bytes and decode from those, so keys and value types are checked as well as the
 * round trip. Tests that need a voice, a list of styles or text go through a VocalyneController,
 * from which markers and applied items look these up. The last test moves an applied style to the
 * selection and follows the move through undo and redo.
 */
#include "app/model/ActiveStyleItem.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "framework/data/Colors.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"
#include "platform/TextUndoBridge.h"
#include "platform/UndoManager.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// Goes through the encoded bytes, so a test sees what a reader of saved data would get and not the
// objects still in memory.
std::unique_ptr<KeyedUnarchiver> reread(const KeyedArchiver& archiver)
{
    return KeyedUnarchiver::createKeyedUnarchiver(archiver.encodedData());
}

// The values are chosen to differ from those of a new style, so an attribute lost on the way shows
// up: the name colour is black where a new style has white, and the timbre is negative. The name
// holds characters that a markup format has to escape.
std::shared_ptr<StyleItem> fullStyle()
{
    auto style = std::make_shared<StyleItem>(false, 7);
    style->setStyleName(QStringLiteral("Narrator & <Co>"));
    style->setStyleColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1.0f));
    style->setNameColor(QColor::fromRgbF(0, 0, 0, 1));
    style->setLanguage(12);
    style->setVolume(1);
    style->setRate(2);
    style->setCompression(1);
    style->setLinePause(3);
    style->setEmphasis(2);
    style->setPitch(5);
    style->setDuration(QStringLiteral("2.5"));
    style->setTimbre(-20);
    style->setAutoBreath(1);
    style->setSpeakSoftly(2);
    style->setWhisper(1);
    style->setVoiceStyle(1);
    return style;
}
} // namespace

class TestModelTypes : public QObject {
    Q_OBJECT
private slots:
    void newStyleHasTheDefaults()
    {
        const StyleItem style(false, 3);
        QCOMPARE(style.styleName(), QStringLiteral("Untitled 3"));
        // The pattern is an upper-case UUID in text form; the fixed 4 opening the third group is
        // the version digit of a random UUID.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(style.ID()).hasMatch());
        QCOMPARE(style.styleColor(), StyleItem::defaultStyleColor());
        QCOMPARE(colorToString(style.nameColor()), QStringLiteral("1.000 1.000 1.000 1.000"));
        QCOMPARE(style.volume() + style.rate() + style.pitch() + style.language() + style.whisper(), 0);
        QCOMPARE(style.duration(), QStringLiteral(""));
        // QString treats null and empty as equal, so the comparison above cannot tell them apart
        // and this check is needed as well.
        QVERIFY(!style.duration().isNull());
        QCOMPARE(style.timbre(), 0);
        QVERIFY(!style.isDocumentStyle());
        QVERIFY(StyleItem(true, 0).isDocumentStyle());
        // Both the number and the kind may repeat between styles; the ID may not.
        QVERIFY(StyleItem(false, 1).ID() != style.ID());
    }

    // The name colour switches somewhere between 0.75 and 0.8 grey: lighter style colours get a
    // black name, darker ones a white name. The two middle rows hold that boundary in place from
    // both sides.
    void nameColorFollowsContrast_data()
    {
        QTest::addColumn<double>("grey");
        QTest::addColumn<QString>("nameColor");
        QTest::newRow("white gives black") << 1.0 << QStringLiteral("0.000 0.000 0.000 1.000");
        QTest::newRow("0.8 grey (about 165) gives black") << 0.8 << QStringLiteral("0.000 0.000 0.000 1.000");
        QTest::newRow("0.75 grey (about 206) gives white") << 0.75 << QStringLiteral("1.000 1.000 1.000 1.000");
        QTest::newRow("black gives white") << 0.0 << QStringLiteral("1.000 1.000 1.000 1.000");
    }
    void nameColorFollowsContrast()
    {
        QFETCH(double, grey);
        QFETCH(QString, nameColor);
        StyleItem style(false, 1);
        style.setStyleColor(QColor::fromRgbF(float(grey), float(grey), float(grey), 1));
        style.updateNameColorForContrast();
        QCOMPARE(colorToString(style.nameColor()), nameColor);
    }

    void styleArchiveKeepsEveryAttributeWithItsType()
    {
        const auto style = fullStyle();
        KeyedArchiver archiver;
        style->encodeWithCoder(archiver);
        const auto archive = reread(archiver);
        QVERIFY(archive);
        QCOMPARE(archive->decodeString(QStringLiteral("id")), style->ID());
        // Colours are stored as text, with red, green, blue and alpha at three decimals each.
        QCOMPARE(archive->decodeString(QStringLiteral("style_color")), QStringLiteral("0.200 0.400 0.600 1.000"));
        QCOMPARE(archive->decodeString(QStringLiteral("duration")), QStringLiteral("2.5"));
        // Numbers are integers in the archive, never strings.
        QVERIFY(archive->decodeString(QStringLiteral("line_pause")).isNull());
        QCOMPARE(archive->decodeInt64(QStringLiteral("line_pause")), 3);
        QCOMPARE(archive->decodeInt64(QStringLiteral("timbre")), -20);
        // Whether a style is the document's own is not archived, so a decoded style answers false
        // until something else says otherwise.
        QVERIFY(!archive->containsValueForKey(QStringLiteral("isDocumentStyle")));

        const auto decoded = StyleItem::decode(archive.get());
        QVERIFY(decoded->sameValues(*style));
        QVERIFY(!decoded->isDocumentStyle());
    }

    void styleDecodedFromDamagedArchives()
    {
        // No archive still gives a usable object, never a null pointer. Its ID and name are null,
        // unlike those of a new style, which gets a fresh ID and an "Untitled" name.
        const auto nothing = StyleItem::decode(nullptr);
        QVERIFY(nothing->ID().isNull());
        QVERIFY(nothing->styleName().isNull());
        QCOMPARE(nothing->volume(), 0);

        KeyedArchiver archiver;
        archiver.encodeString(QStringLiteral("X"), QStringLiteral("id"));
        // "red" is a name QColor knows, but not the four-number form used in archives, so the
        // default colour takes its place.
        archiver.encodeString(QStringLiteral("red"), QStringLiteral("style_color"));
        archiver.encodeString(QStringLiteral("5"), QStringLiteral("volume")); // wrong type
        // The unarchiver is a temporary that lives until the end of this statement, long enough
        // for decode to read from it.
        const auto decoded = StyleItem::decode(reread(archiver).get());
        QCOMPARE(decoded->ID(), QStringLiteral("X"));
        QCOMPARE(decoded->styleColor(), StyleItem::defaultStyleColor());
        // The archive has no name colour at all, and white stands in for it. The volume below is
        // there but as a string, and reads as 0, not 5.
        QCOMPARE(colorToString(decoded->nameColor()), QStringLiteral("1.000 1.000 1.000 1.000"));
        QCOMPARE(decoded->volume(), 0);
    }

    void styleUndoRecordRestoresAttributes()
    {
        const auto style = fullStyle();
        UndoRecord record;
        style->saveUndoData(record);
        QCOMPARE(record.value(QStringLiteral("dataItem_id")).toString(), style->ID());
        QCOMPARE(record.value(QStringLiteral("style_pitch")).toString(), QStringLiteral("5"));
        QCOMPARE(record.value(QStringLiteral("style_timbre")).toString(), QStringLiteral("-20"));
        // The name colour is left out of the record, so restoring a style from it does not bring
        // that colour back.
        QVERIFY(!record.contains(QStringLiteral("name_color")));

        StyleItem other(false, 1);
        other.loadUndoData(record);
        // Copied by hand before the comparison: the new style's name colour is white, that of
        // fullStyle() black.
        other.setNameColor(style->nameColor()); // not part of the record
        QVERIFY(other.sameValues(*style));
    }

    void markerArchiveAndDescription()
    {
        InlineAttachment pause(AttachmentTypePause, nullptr);
        // A pause value of 0 hands over to the custom value, so the text below shows 2.50s, with
        // two decimals.
        pause.setPauseValue(0);
        pause.setCustomPauseValue(2.5f);
        KeyedArchiver archiver;
        pause.encodeWithCoder(archiver);
        const auto decoded = InlineAttachment::decode(reread(archiver).get(), nullptr);
        QCOMPARE(decoded->customPauseValue(), 2.5f);
        QCOMPARE(decoded->getPopoverDisplayText(), QStringLiteral("2.50s Pause"));
        QCOMPARE(decoded->imageName(), QStringLiteral("PauseIcon"));

        // Older files keep whole seconds as an integer.
        KeyedArchiver whole;
        whole.encodeInt64(3, QStringLiteral("custom_pause_value"));
        // Attachment type 2 is a voice change, which is why this marker answers with VoiceIcon.
        // The kind does not stop the custom pause value from being read.
        whole.encodeInt64(2, QStringLiteral("attachment_type"));
        const auto old = InlineAttachment::decode(reread(whole).get(), nullptr);
        QCOMPARE(old->customPauseValue(), 3.0f);
        QCOMPARE(old->voiceStyle(), QString()); // a missing string reads as none
        QCOMPARE(old->imageName(), QStringLiteral("VoiceIcon"));
    }

    // Types 0, 1 and 2 are pause, breath and voice change. Each row fills all columns, but only
    // those of its own kind affect the text: the breath codes of a pause row are ignored.
    void markerDescriptions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("pauseValue");
        QTest::addColumn<int>("breathDuration");
        QTest::addColumn<int>("breathVolume");
        QTest::addColumn<QString>("text");
        QTest::newRow("new breath") << 1 << 1 << 2 << 2 << QStringLiteral("D = Medium, V = Medium");
        QTest::newRow("breath extremes") << 1 << 1 << 4 << 0 << QStringLiteral("D = Extra Long, V = Extra Soft");
        // Codes outside the known range fall back to the lowest step, so 9 reads as Extra Short
        // and not as the longest duration.
        QTest::newRow("breath codes out of range") << 1 << 1 << 9 << -1 << QStringLiteral("D = Extra Short, V = Extra Soft");
        QTest::newRow("new pause") << 0 << 1 << 2 << 2 << QStringLiteral("1s Pause");
        QTest::newRow("ten seconds") << 0 << 10 << 2 << 2 << QStringLiteral("10s Pause");
        // Ten seconds is still written out in the row above; 11 no longer names a length and gives
        // "Custom".
        QTest::newRow("pause out of range") << 0 << 11 << 2 << 2 << QStringLiteral("Custom");
        QTest::newRow("new voice change") << 2 << 1 << 2 << 2 << QStringLiteral("S = Not Set");
        // An unknown type must still give a text, as a marker may be made with any integer.
        QTest::newRow("unknown kind") << 7 << 1 << 2 << 2 << QStringLiteral("Unknown");
    }
    void markerDescriptions()
    {
        QFETCH(int, type);
        QFETCH(int, pauseValue);
        QFETCH(int, breathDuration);
        QFETCH(int, breathVolume);
        InlineAttachment marker(type, nullptr);
        marker.setPauseValue(pauseValue);
        marker.setBreathDuration(breathDuration);
        marker.setBreathVolume(breathVolume);
        QTEST(marker.getPopoverDisplayText(), "text");
    }

    void voiceChangeNamesItsStyle()
    {
        VocalyneController controller;
        // Set before the marker is made, because the marker takes over the document's voice in its
        // constructor.
        controller.data()->setVoice(31);
        auto style = std::make_shared<StyleItem>(false, 1);
        style->setStyleName(QStringLiteral("Calm"));
        controller.data()->userStyles().push_back(style);
        InlineAttachment change(AttachmentTypeVoiceChange, &controller);
        QCOMPARE(change.voiceId(), 31); // the document's current voice
        // The marker stores just the ID. The name is looked up among the document's styles when
        // the text is asked for, so an ID that matches none reads as Not Set.
        change.setVoiceStyle(style->ID());
        QCOMPARE(change.getPopoverDisplayText(), QStringLiteral("S = Calm"));
        change.setVoiceStyle(QStringLiteral("gone"));
        QCOMPARE(change.getPopoverDisplayText(), QStringLiteral("S = Not Set"));
    }

    void appliedItemRangesAndKinds()
    {
        VocalyneController controller;
        // Each character is the hexadecimal digit of its own position, so a fragment shows at once
        // which range it came from: {5, 3} gives "567".
        controller.textStorage()->insertText(0, QStringLiteral("0123456789abcdef"));
        const StyleItem style(false, 1);
        ActiveStyleItem item(style, {5, 3}, &controller);
        QCOMPARE(item.fragmentText(), QStringLiteral("567"));
        // The range ends at 17, past the 16 characters of text, and is still written as it stands:
        // the hash does not clip it.
        QCOMPARE(ActiveStyleItem(style, {12, 5}, &controller).getStyleHash(), QStringLiteral("{12, 5}"));
        // The item covers 5 to 7 and ends at 8. A range starting at 8 touches it, one at 7
        // overlaps and one at 9 leaves a gap; only touching counts as adjacent.
        QVERIFY(item.isAdjacent(ActiveStyleItem(style, {8, 1}, &controller)));
        QVERIFY(!item.isAdjacent(ActiveStyleItem(style, {7, 1}, &controller)));
        QVERIFY(!item.isAdjacent(ActiveStyleItem(style, {9, 1}, &controller)));
        item.extendRange({8, 4});
        // {5, 3} followed by {8, 4} covers positions 5 to 11, which is a length of 7.
        QCOMPARE(item.range(), TextRange({5, 7}));
        QCOMPARE(item.fragmentText(), QStringLiteral("56789ab"));
        QVERIFY(!item.isAttachment());

        auto pause = std::make_shared<InlineAttachment>(AttachmentTypePause, &controller);
        auto voice = std::make_shared<InlineAttachment>(AttachmentTypeVoiceChange, &controller);
        const auto pauseItem = ActiveStyleItem::attachmentItem({3, 1}, pause, &controller);
        QVERIFY(pauseItem->isPause() && !pauseItem->isVoiceChange() && !pauseItem->isBreath());
        QVERIFY(ActiveStyleItem::attachmentItem({3, 1}, voice, &controller)->isVoiceChange());
        // The new item is of the breath type although it was made from an item holding a voice
        // change marker, so the kind comes from the item's type and not from the marker.
        const auto asBreath = ActiveStyleItem::breath(*ActiveStyleItem::attachmentItem({3, 1}, voice, &controller), &controller);
        QCOMPARE(asBreath->activeStyleType(), qint32(ActiveStyleTypeBreath));
        QVERIFY(!asBreath->isVoiceChange()); // only kind 4 answers for voice changes
    }

    void appliedItemArchiveCarriesItsMarker()
    {
        VocalyneController controller;
        auto breath = std::make_shared<InlineAttachment>(AttachmentTypeBreath, &controller);
        breath->setBreathVolume(4);
        const auto item = ActiveStyleItem::attachmentItem({9, 1}, breath, &controller);
        KeyedArchiver archiver;
        item->encodeWithCoder(archiver);
        const auto archive = reread(archiver);
        // The range is archived as text, in the same form as the style hash.
        QCOMPARE(archive->decodeString(QStringLiteral("range")), QStringLiteral("{9, 1}"));
        const auto decoded = ActiveStyleItem::decode(archive.get(), &controller);
        QCOMPARE(decoded->range(), TextRange({9, 1}));
        QVERIFY(decoded->isBreath());
        QCOMPARE(decoded->attachment()->breathVolume(), 4);
        // Decoding builds a marker of its own: equal in value, but not the same object as the one
        // encoded.
        QVERIFY(decoded->attachment() != breath);

        // A style item has no "attachment" key at all.
        const StyleItem style(false, 1);
        KeyedArchiver plain;
        ActiveStyleItem(style, {0, 0}, &controller).encodeWithCoder(plain);
        QVERIFY(!reread(plain)->containsValueForKey(QStringLiteral("attachment")));

        // A copy shares the marker.
        const auto copy = item->copy();
        // Changing the marker through the copy therefore changes it for the original too, unlike
        // after a trip through an archive.
        QCOMPARE(copy->attachment(), breath);
    }

    void styleLookupIsCachedUntilTheIdChanges()
    {
        VocalyneController controller;
        auto style = std::make_shared<StyleItem>(false, 1);
        controller.data()->userStyles().push_back(style);
        ActiveStyleItem item(*style, {0, 0}, &controller);
        QCOMPARE(item.getStyleItem(), style);
        // The first lookup has already found the style. An answer kept after this call would
        // return it again, so a new ID has to drop what was cached, also when nothing matches the
        // new one.
        item.setStyleItemId(QStringLiteral("other"));
        QCOMPARE(item.getStyleItem(), nullptr);
        // The document's own style can be found by its ID as well as the user's styles.
        item.setStyleItemId(controller.data()->documentStyle()->ID());
        QCOMPARE(item.getStyleItem(), controller.data()->documentStyle());
    }

    void relocateNeedsASelection()
    {
        VocalyneController controller;
        VocalyneData& data = *controller.data();
        auto style = std::make_shared<StyleItem>(false, 1);
        data.userStyles().push_back(style);
        controller.textStorage()->insertText(0, QStringLiteral("one two three"), style->ID());
        controller.updateEditor();
        auto item = data.findActiveStyleItemWithLocation(0);
        QVERIFY(item);
        // With nothing selected there is nowhere to move the style, so the call refuses and leaves
        // the item alone.
        QVERIFY(!item->relocateStyleToSelection(false));
        controller.setSelectedRange({4, 3});
        // Passing true only asks whether the move is possible. It answers yes for the selected
        // "two", while the style still covers all 13 characters afterwards.
        QVERIFY(item->relocateStyleToSelection(true));
        QCOMPARE(data.activeStyleItems().size(), 1);
        QCOMPARE(data.findActiveStyleItemWithLocation(0)->range(), TextRange({0, 13}));

        // With a registrar the move is one undo step, which brings the old range back.
        UndoManager undoManager;
        TextUndoBridge bridge(controller.textStorage()->document(), &undoManager);
        controller.installUndoer(&undoManager);
        // Passing false carries out the move: the style leaves the rest of the text and covers
        // just {4, 3}.
        QVERIFY(item->relocateStyleToSelection(false));
        QCOMPARE(data.activeStyleItems().size(), 1);
        QCOMPARE(data.findActiveStyleItemWithLocation(4)->range(), TextRange({4, 3}));
        QCOMPARE(undoManager.undoActionName(), QStringLiteral("Relocate Active Style"));
        undoManager.undo();
        // Nothing is left after a single undo, so taking the style off the old range and putting
        // it on the new one were recorded as one step.
        QVERIFY(!undoManager.canUndo());
        QCOMPARE(data.findActiveStyleItemWithLocation(0)->range(), TextRange({0, 13}));
        undoManager.redo();
        // One item again after redo: the old range must not come back beside the new one.
        QCOMPARE(data.activeStyleItems().size(), 1);
        QCOMPARE(data.findActiveStyleItemWithLocation(4)->range(), TextRange({4, 3}));
    }
};

QTEST_MAIN(TestModelTypes)
#include "test_ModelTypes.moc"
