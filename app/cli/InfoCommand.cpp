/*
 * Prints the content of a document as one JSON object and leaves the file as it is. runInfo loads
 * the document, and documentJson gathers the settings and styles from its data and the text and
 * markers from its text storage. Marker positions and applied style ranges refer to that same
 * text, so a reader can combine the three.
 */
#include "app/cli/CliCommand.h"
#include "app/model/ActiveStyleItem.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "framework/data/Colors.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Serves both the document style and the user styles, so a key added here appears in both places
// of the output.
QJsonObject styleJson(const StyleItem& s)
{
    // QJsonObject keeps its keys sorted, so the printed order is alphabetical and not the order
    // written here.
    return QJsonObject{
        {"id", s.ID()},
        {"name", s.styleName()},
        {"color", colorToString(s.styleColor())},
        {"nameColor", colorToString(s.nameColor())},
        {"language", s.language()},
        {"volume", s.volume()},
        {"rate", s.rate()},
        {"compression", s.compression()},
        {"linePause", s.linePause()},
        {"emphasis", s.emphasis()},
        {"pitch", s.pitch()},
        {"duration", s.duration()},
        {"timbre", s.timbre()},
        {"autoBreath", s.autoBreath()},
        {"speakSoftly", s.speakSoftly()},
        {"whisper", s.whisper()},
        {"voiceStyle", s.voiceStyle()},
    };
}

// The position comes from the caller, because one attachment can stand for several characters of a
// run.
QJsonObject markerJson(qsizetype position, const InlineAttachment& marker)
{
    return QJsonObject{
        {"position", position},
        {"type", marker.attachmentType()},
        {"pauseValue", marker.pauseValue()},
        {"customPauseValue", jsonFloat(marker.customPauseValue())},
        {"breathDuration", marker.breathDuration()},
        {"breathVolume", marker.breathVolume()},
        {"voiceId", marker.voiceId()},
        {"voiceStyle", marker.voiceStyle()},
    };
}

QJsonObject documentJson(const VocalyneController& controller)
{
    const VocalyneData& data = *controller.data();
    const TextStorage& storage = *controller.textStorage();

    QJsonArray users;
    for (const auto& style : data.userStyles())
        users.append(styleJson(*style));

    QJsonArray markers;
    storage.enumerateRuns({0, storage.length()}, [&](const TextRun& run) {
        // Null for a run without an attachment or with one of another kind; the loop condition
        // then fails at once and the run adds nothing.
        const auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment);
        // One entry for each character of the run: a marker run at location 10 with length 3 gives
        // positions 10, 11 and 12.
        for (int i = 0; marker && i < run.range.length; ++i)
            markers.append(markerJson(run.range.location + i, *marker));
        return true;
    });

    QJsonArray applied;
    for (const auto& item : data.getSortedActiveStyleList()) {
        applied.append(QJsonObject{
            {"location", item->range().location},
            {"length", item->range().length},
            {"styleId", item->styleItemId()},
        });
    }

    return QJsonObject{
        {"voice", data.voice()},
        {"outputFormat", data.outputFormat()},
        {"sampleRate", data.outputSampleRate()},
        {"documentStyle", styleJson(*data.documentStyle())},
        {"userStyles", users},
        {"text", storage.string()},
        {"markers", markers},
        {"appliedStyles", applied},
    };
}

int runInfo(const QStringList& args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        cliError(QStringLiteral("usage: vocalyne-cli info FILE"));
        return CliUsage;
    }
    Document document;
    // The reason is already on stderr here and nothing has gone to stdout, so a failed read leaves
    // no partial JSON.
    if (!readDocumentOrReport(document, args.first()))
        return CliUnreadable;
    cliPrint(cliJson(QJsonDocument(documentJson(*document.controller()))));
    return CliOk;
}

const CliCommand::Registration registration({
    QStringLiteral("info"),
    QStringLiteral("FILE"),
    QStringLiteral("Print a document's voice, styles, text, markers and applied styles as JSON."),
    runInfo,
});

} // namespace
