// The example document `make run` renders. VOCALYNE_WRITE_EXAMPLES=1 writes it anew from
// the model; otherwise the committed file must read and cut into the requests it is meant
// to show: styled speech, a pause, a breath and a voice change.
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/RequestList.h"

#include <QColor>
#include <QDir>
#include <QTest>

namespace {

QString examplePath()
{
    // When VOCALYNE_SOURCE_DIR is unset, QDir takes the empty path as the current directory, so
    // the file is sought relative to where the test runs.
    return QDir(qEnvironmentVariable("VOCALYNE_SOURCE_DIR")).filePath("app/resources/examples/welcome.vocalyne");
}

std::shared_ptr<StyleItem> addStyle(VocalyneData& data, const QString& name)
{
    // The new style is numbered one past the current count, so it has to be built before it is
    // added to the list.
    auto style = std::make_shared<StyleItem>(false, data.userStyles().size() + 1);
    style->setStyleName(name);
    // The list and the caller share one object, so rate, volume or colour set after this call
    // still reach the document's data.
    data.userStyles().push_back(style);
    return style;
}

std::shared_ptr<InlineAttachment> addMarker(VocalyneController& controller, qint32 type)
{
    auto marker = std::make_shared<InlineAttachment>(type, &controller);
    // The marker goes in at the present end of the text, and callers set its values afterwards
    // through the returned pointer.
    controller.textStorage()->insertAttachment(controller.textStorage()->length(), marker);
    return marker;
}

void writeWelcome(VocalyneController& controller)
{
    VocalyneData& data = *controller.data();
    TextStorage& text = *controller.textStorage();
    data.setVoice(27); // Joanna
    auto brisk = addStyle(data, QStringLiteral("Brisk"));
    brisk->setRate(4);
    auto loud = addStyle(data, QStringLiteral("Loud"));
    loud->setVolume(4);
    // Two styles side by side read apart only in two colours.
    loud->setStyleColor(QColor(QStringLiteral("#34A853")));
    loud->updateNameColorForContrast();
    // Words go in at the current end, so the order of the calls is the order of the script.
    // Without a style the ID passed is an empty string.
    const auto append = [&text](const QString& words, const std::shared_ptr<StyleItem>& style = nullptr) {
        text.insertText(text.length(), words, style ? style->ID() : QString());
    };
    append(QStringLiteral("Welcome to Vocalyne. "));
    append(QStringLiteral("Write your script, mark it with styles, "), brisk);
    append(QStringLiteral("and hear it spoken."), loud);
    addMarker(controller, AttachmentTypePause)->setPauseValue(1);
    append(QStringLiteral("Pauses and breaths go where you put them."));
    auto breath = addMarker(controller, AttachmentTypeBreath);
    breath->setBreathDuration(2);
    breath->setBreathVolume(2);
    append(QStringLiteral(" And a voice change hands the script to someone else. "));
    addMarker(controller, AttachmentTypeVoiceChange)->setVoiceId(5); // Brian
    append(QStringLiteral("Hello from Brian. Enjoy your recording."));
    controller.updateEditor();
}

} // namespace

class TestWelcomeExample : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so a newly written file is the one read back
    // below.
    void initTestCase()
    {
        if (qEnvironmentVariableIntValue("VOCALYNE_WRITE_EXAMPLES") == 1) {
            VocalyneController controller;
            writeWelcome(controller);
            // The file is closed and flushed when this object leaves the block, before the reading
            // test opens it.
            QFile file(examplePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(controller.data()->getData());
        }
    }

    void readsIntoTheRequestsItShows()
    {
        Document document;
        QString error;
        // A failed read ends the test here and prints the reader's own error text.
        QVERIFY2(document.readFromFile(examplePath(), &error), qPrintable(error));
        VocalyneController& controller = *document.controller();
        const RequestList list(controller.textStorage()->string(), controller.data(), nullptr, QStringLiteral("M"));
        QStringList texts;
        int breaths = 0;
        QList<qint32> voices;
        for (const RequestData& request : list.requests()) {
            texts << request.text;
            breaths += request.breathAudio ? 1 : 0;
            // Each voice is noted once, at its first use, so the list compared below also proves
            // that Joanna (27) speaks before Brian (5).
            if (!voices.contains(request.voiceId))
                voices << request.voiceId;
        }
        // The texts are joined because the test asks only that styled speech and a pause occur
        // somewhere, not in which request.
        const QString all = texts.join('\n');
        QVERIFY2(all.contains("<prosody"), qPrintable(all));
        QVERIFY2(all.contains("<break"), qPrintable(all));
        // Exactly one request may carry breath audio, matching the single breath marker in the
        // script.
        QCOMPARE(breaths, 1);
        QCOMPARE(voices, QList<qint32>({27, 5}));
    }
};

QTEST_MAIN(TestWelcomeExample)
#include "test_welcome_example.moc"
