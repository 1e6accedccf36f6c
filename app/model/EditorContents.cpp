/*
 * Translates between a stretch of the text and its line encoding, in both directions, and checks
 * encodings before they are used. Encoding walks the runs of the storage and appends one or more
 * lines for each through the static append functions, which need no document and so also serve
 * DocumentSnapshot. Pasting splits the bytes into lines, decodes each payload and inserts the
 * piece at a position that is handed along by reference and moves past what was inserted. Pasting
 * skips a line it cannot read, so callers that must refuse damaged data run the static checks
 * first.
 */
#include "app/model/EditorContents.h"

#include "app/model/DocumentHost.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "framework/data/Base64.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"
#include "framework/data/Numbers.h"
#include "framework/data/StringUtilities.h"

#include <QHash>
#include <algorithm>

namespace {
// The key that adds the text to the style's own archive in an "a:" line; appendStyledLine writes
// it and pastePiece reads it.
const QString kCutAndPasteText = QStringLiteral("cutAndPasteText");

bool isAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    return true;
}

QStringList linesOf(const QByteArray& bytes)
{
    const QString text = dataToStr(bytes);
    if (text.isNull())
        return {};
    return splitIntoLines(trimWhiteSpace(text));
}
} // namespace

EditorContents::EditorContents(DocumentHost* controller)
    : controller_(controller)
{
}

// With no controller or no text the result is empty, the same as for an empty document.
QByteArray EditorContents::encodeAll() const
{
    const TextStorage* storage = controller_ ? controller_->textStorage() : nullptr;
    return storage ? encodeRange({0, storage->length()}) : QByteArray();
}

QByteArray EditorContents::encodeRange(TextRange range) const
{
    return encodeLines(range);
}

QString EditorContents::scanRange(TextRange range) const
{
    if (!controller_)
        return {};
    // Latin-1 loses nothing here, since tags, Base64 and CR are all ASCII. With a controller the
    // result is never null, so an empty range gives an empty string and a null one means there was
    // no document.
    const QString text = QString::fromLatin1(encodeLines(range));
    return text.isNull() ? QStringLiteral("") : text;
}

// The lines are Base64 and tags only, so they are built as bytes: the whole text of a
// document passes through here on every save.
QByteArray EditorContents::encodeLines(TextRange range) const
{
    if (!controller_)
        return {};
    const TextStorage& storage = *controller_->textStorage();
    const VocalyneData& data = *controller_->data();
    QByteArray result;
    storage.enumerateRuns(range, [&](const TextRun& run) {
        const QString text = storage.substring(run.range);
        if (!run.audioStyle.isNull()) {
            // A mark naming no style of the document keeps its text as plain text.
            if (const std::shared_ptr<StyleItem> style = data.lookupStyle(run.audioStyle)) {
                appendStyledLine(result, *style, text);
                return true;
            }
        } else if (auto attachment = std::dynamic_pointer_cast<InlineAttachment>(run.attachment)) {
            // A marker is one attachment character, so the length of the run is the number of
            // lines to write.
            appendMarkerLines(result, attachment->values(), run.range.length);
            return true;
        }
        appendTextLine(result, text);
        return true;
    });
    // Drops the CR after the last line; the readers also end a line at the end of the data.
    return result.trimmed();
}

void EditorContents::appendStyledLine(QByteArray& lines, const StyleItem& style, const QString& text)
{
    // The style's values and the text share one archive, so the line alone is enough to recreate
    // the style in another document.
    KeyedArchiver archiver;
    style.encodeWithCoder(archiver);
    archiver.encodeString(text, kCutAndPasteText);
    lines += "a:";
    lines += archiver.encodedData().toBase64();
    lines += '\r';
}

// One line per character, should one marker stand in the text twice in a row.
void EditorContents::appendMarkerLines(QByteArray& lines, const InlineAttachment::Values& marker, int count)
{
    // The markers of a run hold the same values, so the archive is built once and its line
    // repeated.
    KeyedArchiver archiver;
    InlineAttachment::encodeValues(marker, archiver);
    const QByteArray line = archiver.encodedData().toBase64();
    for (int i = 0; i < count; ++i) {
        lines += "i:";
        lines += line;
        lines += '\r';
    }
}

void EditorContents::appendTextLine(QByteArray& lines, const QString& text)
{
    lines += "t:";
    // Base64 keeps line breaks and colons of the text from being taken for the encoding's own.
    // "Hi" becomes "t:SGk=" and a CR.
    lines += text.toUtf8().toBase64();
    lines += '\r';
}

int EditorContents::pasteVocalyneData(const QByteArray& bytes, TextRange& selection) const
{
    if (!controller_)
        return selection.location;
    DocumentHost& controller = *controller_;
    TextStorage& storage = *controller.textStorage();

    if (selection.length > 0)
        storage.deleteCharacters(selection);
    selection.length = 0;
    // Clamped after the deletion, when the length is final: a location of 12 in a text of 10
    // characters inserts at 10.
    int position = std::clamp(selection.location, 0, storage.length());

    storage.beginEditing();
    // ASCII bytes can be split without first becoming a QString, which spares a large script a
    // full conversion. Anything else goes through dataToStr to find its characters.
    if (isAscii(bytes))
        pasteAsciiLines(bytes, position);
    else
        pasteTextLines(bytes, position);
    storage.endEditing();
    // Comes after the insertions because a styled piece may have handed the document a style
    // through pasteItemStyle.
    controller.reloadUserStyles();
    selection = {position, 0};
    return position;
}

void EditorContents::pasteTextLines(const QByteArray& bytes, int& position) const
{
    for (const QString& rawLine : linesOf(bytes)) {
        const QString line = trimWhiteSpace(rawLine);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (line.isEmpty() || colon < 0)
            continue; // a line without its separator says nothing usable
        const std::optional<QByteArray> payload = decodeBase64ToData(line.mid(colon + 1));
        if (payload)
            pastePiece(line.left(colon).toUtf8(), *payload, position);
    }
}

// Lines end at CR, LF or CR LF; white space around a line is not part of it.
void EditorContents::pasteAsciiLines(const QByteArray& bytes, int& position) const
{
    // Keyed by the Base64 text of the line. Only the archive is shared: pasteMarker decodes a new
    // attachment from it each time, so changing one marker later leaves its twins alone.
    QHash<QByteArray, std::shared_ptr<const KeyedUnarchiver>> markerArchives;
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        // fromRawData copies nothing, so the line may still point into the caller's bytes and must
        // not outlive them. The cache keys are made with toByteArray, which gives them their own
        // copy.
        const QByteArray line = QByteArray::fromRawData(start, p - start).trimmed();
        // Steps over the ending that stopped the scan, and over an LF right behind a CR, so CR LF
        // counts as one ending. The p < end tests come first so that nothing is read past the
        // data.
        if (p < end && *p++ == '\r' && p < end && *p == '\n')
            ++p;
        const qsizetype colon = line.indexOf(':');
        if (line.isEmpty() || colon < 0)
            continue; // a line without its separator says nothing usable
        // Both views point into the line and are valid for this pass of the loop only.
        const QByteArrayView tag = QByteArrayView(line).first(colon);
        const QByteArrayView encoded = QByteArrayView(line).sliced(colon + 1);
        // A script holds thousands of markers but only a few distinct ones: each distinct
        // line is decoded once.
        if (tag == "i") {
            if (const auto cached = markerArchives.constFind(encoded.toByteArray()); cached != markerArchives.cend()) {
                pasteMarker(**cached, position);
                continue;
            }
        }
        const std::optional<QByteArray> payload = decodeBase64Bytes(encoded);
        if (!payload)
            continue;
        if (tag == "i") {
            // An archive that does not read is skipped and not remembered, so every entry in the
            // cache can be dereferenced.
            if (std::shared_ptr<const KeyedUnarchiver> archive = markerArchive(*payload)) {
                markerArchives.insert(encoded.toByteArray(), archive);
                pasteMarker(*archive, position);
            }
            continue;
        }
        pastePiece(tag, *payload, position);
    }
}

// Opens the archive in a payload, or gives null when the payload is not UTF-8. The byte order mark
// goes first, as it is no part of the archive text. lineDecodes uses this for "a:" lines too,
// since both kinds carry an archive.
std::shared_ptr<const KeyedUnarchiver> EditorContents::markerArchive(const QByteArray& payload)
{
    QByteArray utf8 = payload;
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8.remove(0, 3);
    if (!utf8.isValidUtf8())
        return nullptr;
    return KeyedUnarchiver::createKeyedUnarchiver(utf8);
}

void EditorContents::pasteMarker(const KeyedUnarchiver& archive, int& position) const
{
    DocumentHost& controller = *controller_;
    TextStorage& storage = *controller.textStorage();
    // The position moves by the growth of the storage, not by an assumed length for a marker.
    const int before = storage.length();
    auto attachment = InlineAttachment::decode(&archive, &controller);
    attachment->setBounds(controller.attachmentBounds());
    storage.insertAttachment(position, attachment);
    position += storage.length() - before;
}

void EditorContents::pastePiece(QByteArrayView tag, const QByteArray& payload, int& position) const
{
    DocumentHost& controller = *controller_;
    TextStorage& storage = *controller.textStorage();
    // Payloads are read as UTF-8 text, which also drops a leading byte order mark.
    QByteArray utf8 = payload;
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8.remove(0, 3);
    if (!utf8.isValidUtf8())
        return;
    const int before = storage.length();
    if (tag == "a") {
        const auto archive = KeyedUnarchiver::createKeyedUnarchiver(utf8);
        if (!archive)
            return;
        const QString text = archive->decodeString(kCutAndPasteText);
        // Returns before pasteItemStyle, so a piece without text brings no style into the
        // document.
        if (text.isEmpty())
            return;
        // A style without identifier could never be found again; its text stays plain.
        QString styleId;
        // The identifier comes from the style the document hands back, not from the archive, so
        // the mark names the style the document settled on.
        if (!archive->decodeString(QStringLiteral("id")).isEmpty())
            styleId = controller.data()->pasteItemStyle(*archive)->ID();
        storage.insertText(position, text, styleId);
    } else if (tag == "i") {
        const auto archive = KeyedUnarchiver::createKeyedUnarchiver(utf8);
        if (!archive)
            return;
        auto attachment = InlineAttachment::decode(archive.get(), &controller);
        attachment->setBounds(controller.attachmentBounds());
        storage.insertAttachment(position, attachment);
    } else if (tag == "t") {
        storage.insertText(position, QString::fromUtf8(utf8));
    } else {
        return;
    }
    // A text that grows from 40 to 46 characters moves the position from 10 to 16, where the next
    // piece goes.
    position += storage.length() - before;
}

// Looks at the tags alone and does not decode payloads. Bytes that dataToStr cannot read count as
// text only, whereas decodesCompletely rejects them. A line without a colon is compared whole.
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

bool EditorContents::decodesCompletely(const QByteArray& bytes)
{
    const QString text = dataToStr(bytes);
    if (text.isNull())
        return false;
    const QStringList lines = splitIntoLines(trimWhiteSpace(text));
    // all_of is true for an empty list, so an encoding without lines passes.
    return std::all_of(lines.cbegin(), lines.cend(), [](const QString& line) { return lineDecodes(line); });
}

bool EditorContents::textPiecesDecode(const QByteArray& bytes)
{
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start).trimmed();
        // Steps over one ending character. Between CR and LF this yields an empty line, which
        // lacks the "t:" and is skipped.
        start = end + 1;
        if (!line.startsWith("t:"))
            continue;
        const std::optional<QByteArray> payload = decodeBase64Bytes(line.sliced(2));
        if (!payload)
            return false;
        const QByteArrayView utf8 = payload->startsWith("\xEF\xBB\xBF") ? QByteArrayView(*payload).sliced(3)
                                                                       : QByteArrayView(*payload);
        if (!utf8.isValidUtf8())
            return false;
    }
    return true;
}

// Checks one line by the steps a paste would take, without touching a document. A blank line
// passes because pasting ignores it. For "a" and "i" it is enough that the archive opens; the
// values inside are not looked at.
bool EditorContents::lineDecodes(const QString& rawLine)
{
    const QString line = trimWhiteSpace(rawLine);
    if (line.isEmpty())
        return true;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    // With no colon, left(-1) gives the whole line, and the colon test below rejects it.
    const QString tag = line.left(colon);
    if (colon < 0 || (tag != QLatin1String("a") && tag != QLatin1String("i") && tag != QLatin1String("t")))
        return false;
    const std::optional<QByteArray> payload = decodeBase64ToData(line.mid(colon + 1));
    if (!payload)
        return false;
    if (tag == QLatin1String("t")) {
        const QByteArray utf8 = payload->startsWith("\xEF\xBB\xBF") ? payload->mid(3) : *payload;
        return utf8.isValidUtf8();
    }
    return markerArchive(*payload) != nullptr;
}
