/*
 * Checks that a TextStorage presents a QTextDocument as one flat string, with a line feed for each
 * block separator and one character for each attachment. Tests edit by position and then read back
 * the text, the style runs or the undo history. describe() turns runs into a short string, so that
 * a whole layout is compared at once, and Marker shows when an attachment is destroyed. Each slot
 * builds its own storage, so the tests share no state.
 */
#include "platform/TextStorage.h"

#include <QTest>
#include <QTextDocument>

namespace {
// Counts living instances in an int owned by the test. That int has to be declared before the
// storage, because markers still held by the storage are destroyed with it and write to the
// counter then.
struct Marker : TextAttachment {
    explicit Marker(int* alive) : alive(alive) { ++*alive; }
    ~Marker() override { --*alive; }
    int* alive;
};

// Writes each run as kind{location,length}, with "@" for an attachment, "-" for no style and
// otherwise the style's name. The second number is a length, not an end: "S{4,3}" covers positions
// 4 to 6.
QString describe(const std::vector<TextRun>& runs)
{
    QStringList parts;
    for (const TextRun& run : runs) {
        QString kind = run.attachment ? QStringLiteral("@") : run.audioStyle.isNull() ? QStringLiteral("-") : run.audioStyle;
        parts << QStringLiteral("%1{%2,%3}").arg(kind).arg(run.range.location).arg(run.range.length);
    }
    return parts.join(QLatin1Char(' '));
}
} // namespace

class TestTextStorage : public QObject {
    Q_OBJECT
private slots:
    void stringCountsBlockSeparatorsAsLineFeeds()
    {
        TextStorage storage;
        // The no-break space is there because QTextDocument::toPlainText() turns it into an
        // ordinary space, while string() has to keep it.
        storage.insertText(0, QStringLiteral("ab\ncd\u00A0e"));
        QCOMPARE(storage.string(), QStringLiteral("ab\ncd\u00A0e"));
        QCOMPARE(storage.length(), 7);
        QCOMPARE(storage.substring({1, 4}), QStringLiteral("b\ncd"));
        QCOMPARE(storage.characterAt(2), QChar(QLatin1Char('\n')));
    }

    void runsJoinEqualFormatsAcrossBlocks()
    {
        TextStorage storage;
        // Three, three and five letters with two separators make 13 characters. The "x" put in
        // front without a style doesn't take on "A", and moves that run to start at 1.
        storage.insertText(0, QStringLiteral("one\ntwo\nthree"), QStringLiteral("A"));
        storage.insertText(0, QStringLiteral("x"));
        // A style run that spans two block separators is one run.
        QCOMPARE(describe(storage.runs()), QStringLiteral("-{0,1} A{1,13}"));
        // Cut to the range asked for.
        QCOMPARE(describe(storage.runs({3, 6})), QStringLiteral("A{3,6}"));
    }

    // Positions are counted along blocks and fragments: a range that starts in a later
    // block, inside a fragment, must come out where the text really is.
    void rangesStartingInLaterBlocks()
    {
        TextStorage storage;
        // Positions: "ab" 0-1, line end 2, "cdef" 3-6, line end 7, "gh" 8-9, line end 10, "ij"
        // 11-12. The range {5,8} starts at "e" in the second block and runs to the end of the
        // text.
        storage.insertText(0, QStringLiteral("ab\ncdef\ngh\nij"));
        storage.setAudioStyle({4, 2}, QStringLiteral("S")); // "de"
        storage.setAudioStyle({9, 1}, QStringLiteral("T")); // "h"
        QCOMPARE(describe(storage.runs({5, 8})), QStringLiteral("S{5,1} -{6,3} T{9,1} -{10,3}"));
        QCOMPARE(storage.substring({5, 8}), QStringLiteral("ef\ngh\nij"));
        QCOMPARE(storage.substring({3, 2}), QStringLiteral("cd"));
        QCOMPARE(storage.substring({7, 1}), QStringLiteral("\n"));
    }

    void separatorKeepsItsOwnFormat()
    {
        TextStorage storage;
        storage.insertText(0, QStringLiteral("ab\ncd"));
        // The line end at 2 takes the style while the "c" at 3 stays plain, so the separator's
        // format must not spread into the block that follows it.
        storage.setAudioStyle({1, 2}, QStringLiteral("S")); // "b" and the line end
        QCOMPARE(describe(storage.runs()), QStringLiteral("-{0,1} S{1,2} -{3,2}"));
        QCOMPARE(storage.audioStyleAt(2), QStringLiteral("S"));
        QVERIFY(storage.audioStyleAt(3).isNull());
    }

    void styleNeverMarksAttachments()
    {
        int alive = 0;
        TextStorage storage;
        storage.insertText(0, QStringLiteral("abcdef"));
        storage.insertAttachment(3, std::make_shared<Marker>(&alive));
        // The attachment sits at 3, so the text is seven characters long. The call returns the
        // ranges it really marked, here the two on either side of the attachment.
        const std::vector<TextRange> marked = storage.setAudioStyle({0, 7}, QStringLiteral("S"));
        QCOMPARE(marked.size(), size_t(2));
        QCOMPARE(describe(storage.runs()), QStringLiteral("S{0,3} @{3,1} S{4,3}"));
        // Covers "c", the attachment and "d". The letters lose their style and the attachment
        // stays a run of its own.
        storage.removeAudioStyle({2, 3});
        QCOMPARE(describe(storage.runs()), QStringLiteral("S{0,2} -{2,1} @{3,1} -{4,1} S{5,2}"));
        QCOMPARE(storage.string().at(3), TextStorage::AttachmentCharacter);
    }

    void neighbouringAttachmentsStaySeparateRuns()
    {
        int alive = 0;
        TextStorage storage;
        auto first = std::make_shared<Marker>(&alive);
        storage.insertAttachment(0, first);
        storage.insertAttachment(1, std::make_shared<Marker>(&alive));
        // Neighbours with equal formats normally join into one run. Attachments must not, or one
        // of the two objects would be lost to the caller.
        const auto runs = storage.runs();
        QCOMPARE(runs.size(), size_t(2));
        QCOMPARE(runs[0].attachment.get(), first.get());
        QVERIFY(runs[1].attachment != first);
    }

    void undoBringsBackTheSameAttachment()
    {
        int alive = 0;
        TextStorage storage;
        storage.insertText(0, QStringLiteral("ab"));
        TextAttachment* raw = nullptr;
        {
            // The inner scope drops the test's own reference, so after the deletion only the
            // storage and its history can keep the marker alive. raw is kept for comparing
            // identity.
            auto marker = std::make_shared<Marker>(&alive);
            raw = marker.get();
            storage.insertAttachment(1, marker);
        }
        storage.deleteCharacters({1, 1});
        QCOMPARE(storage.string(), QStringLiteral("ab"));
        QCOMPARE(alive, 1); // the undo history still holds it
        storage.document()->undo();
        QCOMPARE(storage.attachmentAt(1).get(), raw);
    }

    void batchIsOneUndoStep()
    {
        TextStorage storage;
        storage.insertText(0, QStringLiteral("hello"));
        const int before = storage.document()->availableUndoSteps();
        storage.beginEditing();
        storage.insertText(5, QStringLiteral(" world"));
        // Batches nest. The inner endEditing must not close the undo step, so the deletion after
        // it still belongs to the outer batch and one undo takes back all three edits.
        storage.beginEditing();
        storage.setAudioStyle({0, 5}, QStringLiteral("S"));
        storage.endEditing();
        storage.deleteCharacters({0, 1});
        storage.endEditing();
        storage.document()->undo();
        QCOMPARE(storage.string(), QStringLiteral("hello"));
        QVERIFY(storage.audioStyleAt(0).isNull());
        QVERIFY(storage.document()->availableUndoSteps() <= before);
    }

    // A fresh document takes edits without undo steps and keeps undo on; one with history
    // records them as usual.
    void freshDocumentEditsLeaveNoHistory()
    {
        TextStorage storage;
        storage.editUnrecordedWhenFresh([&] { storage.insertText(0, QStringLiteral("loaded")); });
        QCOMPARE(storage.string(), QStringLiteral("loaded"));
        QCOMPARE(storage.document()->availableUndoSteps(), 0);
        // Switching undo off clears a QTextDocument's history, so undo has to be on again
        // afterwards, and a document that already has steps needs its edits recorded, as checked
        // below.
        QVERIFY(storage.document()->isUndoRedoEnabled());

        storage.insertText(6, QStringLiteral(" typed"));
        const int steps = storage.document()->availableUndoSteps();
        QVERIFY(steps > 0);
        storage.editUnrecordedWhenFresh([&] { storage.insertText(0, QStringLiteral(">")); });
        QVERIFY(storage.document()->availableUndoSteps() > steps);
        storage.document()->undo();
        QCOMPARE(storage.string(), QStringLiteral("loaded typed"));
    }

    void rangesAreClamped()
    {
        TextStorage storage;
        storage.insertText(0, QStringLiteral("abc"));
        QCOMPARE(describe(storage.runs({2, 50})), QStringLiteral("-{2,1}"));
        // The range ends before the text starts, so nothing is left of it. It isn't moved to the
        // start, which would have returned "ab".
        QVERIFY(storage.runs({-5, 2}).empty());
        storage.deleteCharacters({1, 99});
        QCOMPARE(storage.string(), QStringLiteral("a"));
        // An empty range gives no runs, unlike runs() without an argument, which covers the whole
        // text.
        QVERIFY(storage.runs({}).empty());
    }

    void wrapsAnExistingDocument()
    {
        // The document is declared first so that it outlives the storage working on it. Edits
        // through the storage change this same document, as the check after clear() shows.
        QTextDocument document;
        document.setPlainText(QStringLiteral("x\ny"));
        TextStorage storage(&document);
        QCOMPARE(storage.string(), QStringLiteral("x\ny"));
        storage.clear();
        QCOMPARE(storage.length(), 0);
        QCOMPARE(document.toPlainText(), QString());
    }
};

QTEST_GUILESS_MAIN(TestTextStorage)
#include "test_TextStorage.moc"
