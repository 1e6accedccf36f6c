#include "platform/TextStorage.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QVariant>
#include <private/qtextdocument_p.h>
#include <algorithm>

Q_DECLARE_METATYPE(std::shared_ptr<TextAttachment>)

TextStorage::TextStorage()
    : owned_(std::make_unique<QTextDocument>())
{
    document_ = owned_.get();
    batch_ = QTextCursor(document_);
}

TextStorage::TextStorage(QTextDocument* document)
    : document_(document), batch_(document)
{
}

TextStorage::~TextStorage() = default;

QString TextStorage::string() const
{
    return plainFromRaw(rawString());
}

QString TextStorage::rawString() const
{
    return document_->toRawText();
}

QString TextStorage::plainFromRaw(QString raw)
{
    // toPlainText would also turn non-breaking spaces into spaces; only block separators
    // change here.
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

QString TextStorage::substring(TextRange range) const
{
    range = clamp(range);
    QString text;
    text.reserve(range.length); // an empty range reads as an empty text, not a null one
    // Copied from the document's fragments, found by position, into one string: the cost is
    // that of the range, however long its paragraph (a block's text would copy the whole
    // paragraph for every piece of it asked for, a cursor's selection one string a fragment).
    const QTextDocumentPrivate* pieces = QTextDocumentPrivate::get(document_);
    const QString buffer = pieces->buffer();
    for (auto fragment = pieces->find(range.location); text.size() < range.length && !fragment.atEnd(); ++fragment) {
        const int skip = std::max(0, range.location + int(text.size()) - fragment.position());
        const int count = std::min(fragment.size() - skip, range.length - int(text.size()));
        text += QStringView(buffer).mid(fragment->stringPosition + skip, count);
    }
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

int TextStorage::length() const
{
    return document_->characterCount() - 1;
}

QChar TextStorage::characterAt(int position) const
{
    if (position < 0 || position >= length())
        return {};
    const QChar c = document_->characterAt(position);
    return c == QChar::ParagraphSeparator ? QChar(QLatin1Char('\n')) : c;
}

TextRange TextStorage::clamp(TextRange range) const
{
    const int total = length();
    const int location = std::clamp(range.location, 0, total);
    const int end = std::clamp(range.location + std::max(range.length, 0), location, total);
    return {location, end - location};
}

QTextCursor TextStorage::cursorFor(TextRange range) const
{
    QTextCursor cursor(document_);
    cursor.setPosition(range.location);
    if (range.length > 0)
        cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    return cursor;
}

QString TextStorage::audioStyleOf(const QTextFormat& format)
{
    const QVariant value = format.property(AudioStyleProperty);
    return value.isValid() ? value.toString() : QString();
}

std::shared_ptr<TextAttachment> TextStorage::attachmentOf(const QTextFormat& format)
{
    if (format.objectType() != AttachmentObjectType)
        return nullptr;
    return format.property(AttachmentProperty).value<std::shared_ptr<TextAttachment>>();
}

QTextCharFormat TextStorage::styleFormat(const QString& styleId)
{
    QTextCharFormat format;
    if (!styleId.isNull())
        format.setProperty(AudioStyleProperty, styleId);
    return format;
}

QTextCharFormat TextStorage::attachmentFormat(const std::shared_ptr<TextAttachment>& attachment)
{
    QTextCharFormat format;
    format.setObjectType(AttachmentObjectType);
    format.setProperty(AttachmentProperty, QVariant::fromValue(attachment));
    // Formats are hashed by their property values, and every attachment pointer hashes the
    // same; the serial keeps thousands of markers from landing in one hash bucket. It is an
    // int because the format hash looks at the value of an int but only at the type name of
    // a 64-bit integer; a serial wrapping round is harmless, the pointer still tells formats apart.
    format.setProperty(AttachmentSerialProperty, attachment ? int(attachment->serial() & 0x7FFFFFFF) : 0);
    return format;
}

void TextStorage::enumerateRuns(TextRange range, const std::function<bool(const TextRun&)>& visit) const
{
    range = clamp(range);
    if (range.length == 0)
        return;
    const QVector<QTextFormat> formats = document_->allFormats();
    // Runs of one format are many (every styled stretch has one per line); each format's mark
    // and attachment are read from it once.
    struct Marks {
        bool read = false;
        QString audioStyle;
        std::shared_ptr<TextAttachment> attachment;
    };
    std::vector<Marks> marksOfFormat(size_t(formats.size()));
    TextRun run;
    bool open = false;
    bool stopped = false;

    auto emitRun = [&]() {
        Marks& marks = marksOfFormat[size_t(run.formatIndex)];
        if (!marks.read) {
            const QTextFormat& format = formats.at(run.formatIndex);
            marks = {true, audioStyleOf(format), attachmentOf(format)};
        }
        run.audioStyle = marks.audioStyle;
        run.attachment = marks.attachment;
        open = false;
        return visit(run);
    };
    // Adds the piece [start, start + length) with the format index, cut to the range.
    auto add = [&](int start, int length, int formatIndex) {
        const int from = std::max(start, range.location);
        const int to = std::min(start + length, range.end());
        if (from >= to)
            return true;
        if (open && run.formatIndex == formatIndex && run.range.end() == from) {
            run.range.length += to - from;
            return true;
        }
        if (open && !emitRun())
            return false;
        run = TextRun{{from, to - from}, {}, nullptr, formatIndex};
        open = true;
        return true;
    };

    // One walk along the document's fragments, in text order: each knows its length and
    // format, so positions are counted along the way. Block separators are fragments of
    // their own and carry the format that the next block reports as its character format.
    // (Asking each block for its fragments costs several walks down the document's trees per
    // block.)
    const QTextDocumentPrivate* pieces = QTextDocumentPrivate::get(document_);
    auto fragment = pieces->find(range.location);
    for (int position = fragment.atEnd() ? range.end() : fragment.position(); position < range.end() && !fragment.atEnd();
         ++fragment) {
        const int size = fragment.size();
        if (!add(position, size, fragment->format)) {
            stopped = true;
            break;
        }
        position += size;
    }
    if (open && !stopped)
        emitRun();
}

std::vector<TextRun> TextStorage::runs(TextRange range) const
{
    std::vector<TextRun> result;
    enumerateRuns(range, [&](const TextRun& run) {
        result.push_back(run);
        return true;
    });
    return result;
}

QString TextStorage::audioStyleAt(int position) const
{
    QString style;
    enumerateRuns({position, 1}, [&](const TextRun& run) {
        style = run.audioStyle;
        return false;
    });
    return style;
}

std::shared_ptr<TextAttachment> TextStorage::attachmentAt(int position) const
{
    std::shared_ptr<TextAttachment> attachment;
    enumerateRuns({position, 1}, [&](const TextRun& run) {
        attachment = run.attachment;
        return false;
    });
    return attachment;
}

void TextStorage::beginEditing()
{
    if (batchDepth_++ == 0)
        batch_.beginEditBlock();
}

void TextStorage::endEditing()
{
    if (batchDepth_ == 0 || --batchDepth_ > 0)
        return;
    // The document reports the whole batch as it ends.
    const bool attributesOnly = !batchEditsCharacters_;
    batchEditsCharacters_ = false;
    attributeEditDepth_ += attributesOnly;
    batch_.endEditBlock();
    attributeEditDepth_ -= attributesOnly;
}

void TextStorage::noteCharacterEdit()
{
    if (batchDepth_ > 0)
        batchEditsCharacters_ = true;
}

void TextStorage::editUnrecordedWhenFresh(const std::function<void()>& edits)
{
    const bool fresh = document_->isUndoRedoEnabled() && document_->availableUndoSteps() == 0
        && document_->availableRedoSteps() == 0;
    if (fresh)
        document_->setUndoRedoEnabled(false);
    edits();
    if (fresh)
        document_->setUndoRedoEnabled(true);
}

void TextStorage::insertText(int position, const QString& text, const QString& styleId)
{
    if (text.isEmpty())
        return;
    noteCharacterEdit();
    QTextCursor cursor = cursorFor(clamp({position, 0}));
    cursor.insertText(text, styleFormat(styleId));
}

void TextStorage::insertAttachment(int position, const std::shared_ptr<TextAttachment>& attachment)
{
    noteCharacterEdit();
    QTextCursor cursor = cursorFor(clamp({position, 0}));
    cursor.insertText(QString(AttachmentCharacter), attachmentFormat(attachment));
}

void TextStorage::deleteCharacters(TextRange range)
{
    range = clamp(range);
    if (range.length == 0)
        return;
    noteCharacterEdit();
    cursorFor(range).removeSelectedText();
}

void TextStorage::replaceAll(const QString& text)
{
    noteCharacterEdit();
    QTextCursor cursor(document_);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setCharFormat(QTextCharFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    if (!text.isEmpty())
        cursor.insertText(text, QTextCharFormat());
    cursor.endEditBlock();
}

void TextStorage::setFormat(TextRange range, const QTextCharFormat& format)
{
    range = clamp(range);
    if (range.length == 0)
        return;
    ++attributeEditDepth_;
    cursorFor(range).setCharFormat(format);
    --attributeEditDepth_;
}

std::vector<TextRange> TextStorage::setAudioStyle(TextRange range, const QString& styleId)
{
    std::vector<TextRange> marked;
    std::vector<TextRange> stretches; // attachment-free stretches, each made one run
    const QVector<QTextFormat> formats = document_->allFormats();
    enumerateRuns(range, [&](const TextRun& run) {
        if (formats.at(run.formatIndex).objectType() == AttachmentObjectType)
            return true;
        marked.push_back(run.range);
        if (!stretches.empty() && stretches.back().end() == run.range.location)
            stretches.back().length += run.range.length;
        else
            stretches.push_back(run.range);
        return true;
    });
    if (stretches.empty())
        return marked;
    beginEditing();
    const QTextCharFormat format = styleFormat(styleId);
    for (const TextRange& stretch : stretches)
        setFormat(stretch, format);
    endEditing();
    return marked;
}

void TextStorage::removeAudioStyle(TextRange range)
{
    std::vector<std::pair<TextRange, QTextCharFormat>> changes;
    const QVector<QTextFormat> formats = document_->allFormats();
    enumerateRuns(range, [&](const TextRun& run) {
        if (!run.audioStyle.isNull()) {
            QTextCharFormat format = formats.at(run.formatIndex).toCharFormat();
            format.clearProperty(AudioStyleProperty);
            changes.emplace_back(run.range, format);
        }
        return true;
    });
    if (changes.empty())
        return;
    beginEditing();
    for (const auto& [stretch, format] : changes)
        setFormat(stretch, format);
    endEditing();
}
