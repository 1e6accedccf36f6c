/*
 * Checks that a marker gets its drawing cell from the document it belongs to, and that a change of
 * selection is announced by that document. A test window installs a cell maker on its document; a
 * marker asked for its cell reaches that maker, which logs the image name and returns a cell
 * holding the window's address. The same marker recipe then runs on a document without a window,
 * where no cell may appear and the log must stay empty. The second test counts the document's
 * signals while one applied item is selected and deselected.
 */
#include "app/model/ActiveStyleItem.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <functional>

// Marker cells are made by the editor that shows the document: the model reaches the maker
// through its document, so two documents never share drawing and a document with no window
// draws nothing.

namespace {
class Window;

class Cell : public TextAttachmentCell {
public:
    explicit Cell(const Window* maker) : maker(maker) {}
    void draw(QPainter*, const QRectF&) override {}
    // Compared by address to tell which window made the cell; the window is not owned.
    const Window* maker;
};

// A window that makes its document's marker cells and records each.
class Window {
public:
    explicit Window(std::shared_ptr<QStringList> log) : log(std::move(log)) {}

    void show(VocalyneController& document)
    {
        // The maker keeps a plain pointer to this window, so the document must not be asked for a
        // cell once the window is gone.
        document.setAttachmentCellMaker([this](InlineAttachment& marker) -> std::unique_ptr<TextAttachmentCell> {
            *log << QStringLiteral("cell %1").arg(marker.imageName());
            return std::make_unique<Cell>(this);
        });
    }

    std::shared_ptr<QStringList> log;
};

using MarkerMaker = std::function<std::shared_ptr<InlineAttachment>(VocalyneController&)>;

// Gives the first marker in the text, or null if there is none. Runs of plain text fail the cast
// and are passed over.
std::shared_ptr<InlineAttachment> markerIn(const TextStorage& text)
{
    for (const TextRun& run : text.runs())
        if (auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment))
            return marker;
    return nullptr;
}

} // namespace

// QtTest keeps column values in QVariant, which needs the type declared, and the macro has to
// stand outside the namespace.
Q_DECLARE_METATYPE(MarkerMaker)

class TestDocumentViews : public QObject {
    Q_OBJECT
private slots:
    // Each row holds a recipe and not a finished marker, because the test runs it twice, on two
    // different documents.
    void markerCellsComeFromTheirOwnWindow_data()
    {
        QTest::addColumn<MarkerMaker>("make");
        QTest::newRow("made") << MarkerMaker([](VocalyneController& document) {
            return std::make_shared<InlineAttachment>(AttachmentTypeBreath, &document);
        });
        QTest::newRow("decoded") << MarkerMaker([](VocalyneController& document) {
            KeyedArchiver archiver;
            // Encoded without a document, so the decoded marker can only get one from the argument
            // given to decode.
            InlineAttachment(AttachmentTypeBreath, nullptr).encodeWithCoder(archiver);
            const auto archive = KeyedUnarchiver::createKeyedUnarchiver(archiver.encodedData());
            return InlineAttachment::decode(archive.get(), &document);
        });
        QTest::newRow("cloned") << MarkerMaker([](VocalyneController& document) {
            return InlineAttachment(AttachmentTypeBreath, &document).clone();
        });
        // The source document is gone when the recipe returns, so the marker must belong to the
        // document that read the data.
        QTest::newRow("read from a file") << MarkerMaker([](VocalyneController& document) {
            VocalyneController source;
            source.textStorage()->insertText(0, QStringLiteral("in out"));
            source.textStorage()->insertAttachment(3, std::make_shared<InlineAttachment>(AttachmentTypeBreath, &source));
            document.data()->readData(source.data()->getData());
            return markerIn(*document.textStorage());
        });
    }
    void markerCellsComeFromTheirOwnWindow()
    {
        QFETCH(MarkerMaker, make);
        const auto log = std::make_shared<QStringList>();
        VocalyneController windowed, windowless;
        Window window(log);
        window.show(windowed);

        const auto drawn = make(windowed);
        QVERIFY(drawn);
        const auto* cell = dynamic_cast<const Cell*>(drawn->attachmentCell());
        QVERIFY(cell);
        QCOMPARE(cell->maker, &window);
        // Every entry must be a breath cell, however many were made. That drawn has a cell of this
        // window was settled just above.
        QCOMPARE(log->count(QStringLiteral("cell BreathIcon")), log->size());

        // Cleared so that the final check sees only what the windowless document causes.
        log->clear();
        const auto undrawn = make(windowless);
        QVERIFY(undrawn);
        QVERIFY(!undrawn->attachmentCell());
        QVERIFY(log->isEmpty());
    }

    // Applied-style items hold no drawing: a selection changed is announced by their document,
    // and whatever shows them draws them again.
    void selectionIsAnnouncedByTheDocument()
    {
        VocalyneController document;
        const StyleItem style(false, 1);
        ActiveStyleItem item(style, {0, 0}, &document);
        QSignalSpy restyled(&document, &DocumentHost::appliedStylesRestyled);
        item.selectUpdate(true);
        item.selectUpdate(true); // unchanged: nothing to draw
        item.selectUpdate(false);
        // One signal for selecting and one for deselecting; the repeated call adds none.
        QCOMPARE(restyled.count(), 2);
        document.updateAllActiveStyles();
        QCOMPARE(restyled.count(), 3);
    }
};

QTEST_MAIN(TestDocumentViews)
#include "test_DocumentViews.moc"
