#include "app/cli/CliCommand.h"
#include "app/model/ActiveStyleItem.h"
#include "app/model/Document.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "framework/data/Colors.h"

#include <charconv>

namespace {

QString jsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString jsonNumber(qint64 value)
{
    return QString::number(value);
}

// The shortest text that reads back as the same float: 2.5 and 0.1, not 0.10000000149011612.
QString jsonReal(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// Writes members in the order they are added.
class JsonObject {
public:
    JsonObject& add(const char* key, const QString& rawValue)
    {
        parts_ << jsonString(QLatin1String(key)) + QLatin1Char(':') + rawValue;
        return *this;
    }
    QString text() const { return QLatin1Char('{') + parts_.join(QLatin1Char(',')) + QLatin1Char('}'); }

private:
    QStringList parts_;
};

QString jsonArray(const QStringList& items)
{
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString styleJson(const StyleItem& s)
{
    return JsonObject()
        .add("id", jsonString(s.ID()))
        .add("name", jsonString(s.styleName()))
        .add("color", jsonString(colorToString(s.styleColor())))
        .add("nameColor", jsonString(colorToString(s.nameColor())))
        .add("language", jsonNumber(s.language()))
        .add("volume", jsonNumber(s.volume()))
        .add("rate", jsonNumber(s.rate()))
        .add("compression", jsonNumber(s.compression()))
        .add("linePause", jsonNumber(s.linePause()))
        .add("emphasis", jsonNumber(s.emphasis()))
        .add("pitch", jsonNumber(s.pitch()))
        .add("duration", jsonString(s.duration()))
        .add("timbre", jsonNumber(s.timbre()))
        .add("autoBreath", jsonNumber(s.autoBreath()))
        .add("speakSoftly", jsonNumber(s.speakSoftly()))
        .add("whisper", jsonNumber(s.whisper()))
        .add("voiceStyle", jsonNumber(s.voiceStyle()))
        .text();
}

QString documentJson(const VocalyneController& controller)
{
    const VocalyneData& data = *controller.data();
    const TextStorage& storage = *controller.textStorage();

    QStringList users;
    for (const auto& style : data.userStyles())
        users << styleJson(*style);

    QStringList markers;
    storage.enumerateRuns({0, storage.length()}, [&](const TextRun& run) {
        const auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment);
        for (int i = 0; marker && i < run.range.length; ++i) {
            markers << JsonObject()
                           .add("position", jsonNumber(run.range.location + i))
                           .add("type", jsonNumber(marker->attachmentType()))
                           .add("pauseValue", jsonNumber(marker->pauseValue()))
                           .add("customPauseValue", jsonReal(marker->customPauseValue()))
                           .add("breathDuration", jsonNumber(marker->breathDuration()))
                           .add("breathVolume", jsonNumber(marker->breathVolume()))
                           .add("voiceId", jsonNumber(marker->voiceId()))
                           .add("voiceStyle", jsonString(marker->voiceStyle()))
                           .text();
        }
        return true;
    });

    QStringList applied;
    for (const auto& item : data.getSortedActiveStyleList()) {
        applied << JsonObject()
                       .add("location", jsonNumber(item->range().location))
                       .add("length", jsonNumber(item->range().length))
                       .add("styleId", jsonString(item->styleItemId()))
                       .text();
    }

    return JsonObject()
        .add("voice", jsonNumber(data.voice()))
        .add("outputFormat", jsonNumber(data.outputFormat()))
        .add("sampleRate", jsonNumber(data.outputSampleRate()))
        .add("documentStyle", styleJson(*data.documentStyle()))
        .add("userStyles", jsonArray(users))
        .add("text", jsonString(storage.string()))
        .add("markers", jsonArray(markers))
        .add("appliedStyles", jsonArray(applied))
        .text();
}

int runInfo(const QStringList& args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        cliError(QStringLiteral("usage: vocalyne-cli info FILE"));
        return CliUsage;
    }
    Document document;
    QString error;
    if (!document.readFromFile(args.first(), &error)) {
        cliError(error);
        return CliUnreadable;
    }
    cliPrint(documentJson(*document.controller()).toUtf8() + '\n');
    return CliOk;
}

const CliCommand::Registration registration({
    QStringLiteral("info"),
    QStringLiteral("FILE"),
    QStringLiteral("Print a document's voice, styles, text, markers and applied styles as JSON."),
    runInfo,
});

} // namespace
