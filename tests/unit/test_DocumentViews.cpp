#include "app/model/ActiveStyleItem.h"
#include "app/model/DocumentViews.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/model/EditorOperations.h"
#include "app/shell/VocalyneController.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"

#include <QPointer>
#include <QTest>
#include <functional>

// Style bars and marker cells are drawn by the document's own window: the model reaches them
// through its document, so two documents never share drawing and a document whose window has
// gone draws nothing.

namespace {
class Cell : public TextAttachmentCell {
public:
    explicit Cell(const DocumentViews* maker) : maker(maker) {}
    void draw(QPainter*, const QRectF&) override {}
    const DocumentViews* maker;
};

// A window that records what the model asks of its views. The log outlives the window, so a
// call that reached a closed window would show.
class Window : public QObject, public EditorOperations, public DocumentViews {
public:
    explicit Window(std::shared_ptr<QStringList> log) : log(std::move(log)) {}

    void updateEditor() override {}
    std::vector<TextRange> applyStyle(const StyleItem&, TextRange) override { return {}; }
    void deleteActiveStyleItem(ActiveStyleItem*) override {}
    void selectActiveStyle(ActiveStyleItem*, bool) override {}
    TextRange selectedRange() const override { return {}; }
    QRectF attachmentBounds() const override { return {}; }
    void reloadUserStyles() override {}
    void updateAllActiveStyles() override {}
    void applyAllActiveStyles() override {}
    void audioDirty() override {}
    void showStyleSelection(const StyleItem*) override {}
    DocumentViews* documentViews() const override { return const_cast<Window*>(this); }

    void addStyleBarToView(QObject* bar, QObject* view) override
    {
        *log << QStringLiteral("add %1 to %2").arg(bar->objectName(), view->objectName());
    }
    void updateStyleBar(QObject* bar) override { *log << QStringLiteral("update %1").arg(bar->objectName()); }
    void removeStyleBar(QObject* bar) override { *log << QStringLiteral("remove %1").arg(bar->objectName()); }
    std::unique_ptr<TextAttachmentCell> makeAttachmentCell(InlineAttachment& marker) override
    {
        *log << QStringLiteral("cell %1").arg(marker.imageName());
        return std::make_unique<Cell>(this);
    }

    std::shared_ptr<QStringList> log;
};

using MarkerMaker = std::function<std::shared_ptr<InlineAttachment>(VocalyneController&)>;

std::shared_ptr<InlineAttachment> markerIn(const TextStorage& text)
{
    for (const TextRun& run : text.runs())
        if (auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment))
            return marker;
    return nullptr;
}

QObject* namedObject(const QString& name, QObject* parent)
{
    auto* object = new QObject(parent);
    object->setObjectName(name);
    return object;
}
} // namespace

Q_DECLARE_METATYPE(MarkerMaker)

class TestDocumentViews : public QObject {
    Q_OBJECT
private slots:
    void markerCellsComeFromTheirOwnWindow_data()
    {
        QTest::addColumn<MarkerMaker>("make");
        QTest::newRow("made") << MarkerMaker([](VocalyneController& document) {
            return std::make_shared<InlineAttachment>(AttachmentTypeBreath, &document);
        });
        QTest::newRow("decoded") << MarkerMaker([](VocalyneController& document) {
            KeyedArchiver archiver;
            InlineAttachment(AttachmentTypeBreath, nullptr).encodeWithCoder(archiver);
            const auto archive = KeyedUnarchiver::createKeyedUnarchiver(archiver.encodedData());
            return InlineAttachment::decode(archive.get(), &document);
        });
        QTest::newRow("cloned") << MarkerMaker([](VocalyneController& document) {
            return InlineAttachment(AttachmentTypeBreath, &document).clone();
        });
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
        windowed.setWindowController(&window);

        const auto drawn = make(windowed);
        QVERIFY(drawn);
        const auto* cell = dynamic_cast<const Cell*>(drawn->attachmentCell());
        QVERIFY(cell);
        QCOMPARE(cell->maker, static_cast<const DocumentViews*>(&window));
        QCOMPARE(log->count(QStringLiteral("cell BreathIcon")), log->size());

        log->clear();
        const auto undrawn = make(windowless);
        QVERIFY(undrawn);
        QVERIFY(!undrawn->attachmentCell());
        QVERIFY(log->isEmpty());
    }

    void styleBarsGoThroughTheirOwnWindow()
    {
        const auto log = std::make_shared<QStringList>();
        VocalyneController document;
        auto window = std::make_unique<Window>(log);
        document.setWindowController(window.get());
        const StyleItem style(false, 1);
        QObject owner; // stands in for the views' own parent of the bars
        QObject* view = namedObject(QStringLiteral("editor"), &owner);

        {
            ActiveStyleItem item(style, {0, 0}, &document);
            QPointer<QObject> a = namedObject(QStringLiteral("a"), &owner);
            QPointer<QObject> b = namedObject(QStringLiteral("b"), &owner);
            item.addStyleView(a);
            item.addStyleView(b);
            item.addStylesToView(view);
            item.selectUpdate(true);
            item.selectUpdate(true); // unchanged: no redraw
            item.clearStyleViews();
            QCOMPARE(*log, QStringList({"add a to editor", "add b to editor", "update a", "update b", "remove a",
                                        "remove b"}));
            QVERIFY(item.styleViewList()->empty());
            QVERIFY(a && b); // disposing of them is the views' part
        }

        // The window closes before its document's items go: their bars are deleted, and
        // nothing reaches the closed window.
        log->clear();
        QPointer<QObject> orphan = namedObject(QStringLiteral("orphan"), &owner);
        {
            ActiveStyleItem item(style, {0, 0}, &document);
            item.addStyleView(orphan);
            window.reset();
            item.selectUpdate(true);
        }
        QTRY_VERIFY(!orphan);
        QVERIFY(log->isEmpty());
    }
};

QTEST_MAIN(TestDocumentViews)
#include "test_DocumentViews.moc"
