#include "app/model/EditorContents.h"

#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "framework/data/Base64.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"
#include "framework/data/Numbers.h"
#include "framework/data/StringUtilities.h"

namespace {
const QString kCutAndPasteText = QStringLiteral("cutAndPasteText");

QStringList linesOf(const QByteArray& bytes)
{
    const QString text = dataToStr(bytes);
    if (text.isNull())
        return {};
    return splitIntoLines(trimWhiteSpace(text));
}
} // namespace

EditorContents::EditorContents(VocalyneController* controller)
    : controller_(controller)
{
}

QByteArray EditorContents::encodeAll() const
{
    const TextStorage* storage = controller_ ? controller_->textStorage() : nullptr;
    return storage ? encodeRange({0, storage->length()}) : QByteArray();
}

QByteArray EditorContents::encodeRange(TextRange range) const
{
    return strToData(scanRange(range));
}

QString EditorContents::scanRange(TextRange range) const
{
    if (!controller_)
        return {};
    const TextStorage& storage = *controller_->textStorage();
    const VocalyneData& data = *controller_->data();
    QString result;
    auto addLine = [&](QLatin1String tag, const QString& payload) {
        result += tag;
        result += payload;
        result += QLatin1Char('\r');
    };
    storage.enumerateRuns(range, [&](const TextRun& run) {
        const QString text = storage.substring(run.range);
        if (!run.audioStyle.isNull()) {
            // A mark naming no style of the document keeps its text as plain text.
            if (const std::shared_ptr<StyleItem> style = data.lookupStyle(run.audioStyle)) {
                KeyedArchiver archiver;
                style->encodeWithCoder(archiver);
                archiver.encodeString(text, kCutAndPasteText);
                addLine(QLatin1String("a:"), encodeBase64WithData(archiver.encodedData()));
                return true;
            }
        } else if (auto attachment = std::dynamic_pointer_cast<InlineAttachment>(run.attachment)) {
            KeyedArchiver archiver;
            attachment->encodeWithCoder(archiver);
            const QString line = encodeBase64WithData(archiver.encodedData());
            // One line per character, should one marker stand in the text twice in a row.
            for (int i = 0; i < run.range.length; ++i)
                addLine(QLatin1String("i:"), line);
            return true;
        }
        addLine(QLatin1String("t:"), encodeBase64WithString(text));
        return true;
    });
    return trimWhiteSpace(result);
}

int EditorContents::pasteVocalyneData(const QByteArray& bytes, TextRange& selection) const
{
    if (!controller_)
        return selection.location;
    VocalyneController& controller = *controller_;
    TextStorage& storage = *controller.textStorage();
    VocalyneData& data = *controller.data();
    const QStringList lines = linesOf(bytes);

    if (selection.length > 0)
        storage.deleteCharacters(selection);
    selection.length = 0;
    int position = std::clamp(selection.location, 0, storage.length());

    storage.beginEditing();
    for (const QString& rawLine : lines) {
        const QString line = trimWhiteSpace(rawLine);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (line.isEmpty() || colon < 0)
            continue; // a line without its separator says nothing usable
        const QString tag = line.left(colon);
        const QString payload = decodeBase64ToString(line.mid(colon + 1));
        if (payload.isNull())
            continue;
        const int before = storage.length();
        if (tag == QLatin1String("a")) {
            const auto archive = KeyedUnarchiver::createKeyedUnarchiver(payload);
            if (!archive)
                continue;
            const QString text = archive->decodeString(kCutAndPasteText);
            if (text.isEmpty())
                continue;
            // A style without identifier could never be found again; its text stays plain.
            QString styleId;
            if (!archive->decodeString(QStringLiteral("id")).isEmpty())
                styleId = data.pasteItemStyle(*archive)->ID();
            storage.insertText(position, text, styleId);
        } else if (tag == QLatin1String("i")) {
            const auto archive = KeyedUnarchiver::createKeyedUnarchiver(payload);
            if (!archive)
                continue;
            auto attachment = InlineAttachment::decode(archive.get(), &controller);
            attachment->setBounds(controller.attachmentBounds());
            storage.insertAttachment(position, attachment);
        } else if (tag == QLatin1String("t")) {
            storage.insertText(position, payload);
        } else {
            continue;
        }
        position += storage.length() - before;
    }
    storage.endEditing();
    controller.reloadUserStyles();
    selection = {position, 0};
    return position;
}

bool EditorContents::isDataTextOnly(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    const QString text = dataToStr(bytes);
    if (text.isNull())
        return true;
    for (const QString& line : splitIntoLines(trimWhiteSpace(text))) {
        if (line.section(QLatin1Char(':'), 0, 0) != QLatin1String("t"))
            return false;
    }
    return true;
}
