#pragma once

#include "platform/TextAttachment.h"

#include <QChar>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <functional>
#include <memory>
#include <vector>

class QTextDocument;

// A stretch of text: positions and lengths in UTF-16 units of the text.
struct TextRange {
    int location = 0;
    int length = 0;

    int end() const { return location + length; }
    bool contains(int position) const { return position >= location && position < end(); }
    bool operator==(const TextRange&) const = default;
};

// One attribute run: a maximal stretch whose character format stays the same.
struct TextRun {
    TextRange range;
    QString audioStyle; // style identifier of the run, null when it carries none
    std::shared_ptr<TextAttachment> attachment; // set for an attachment character
    int formatIndex = -1; // the document's format index; equal indexes mean equal formats
};

// The editor text with its style marks and attachments, over a QTextDocument.
//
// A style mark is the character property "audioStyle" holding a style identifier; an
// attachment is one U+FFFC character whose format has the object type AttachmentObjectType
// and carries the attachment. The display font belongs to the document's default font and
// never to the character formats, so runs are exactly style marks and attachments.
// Block separators count as one character ("\n") with the format they carry.
class TextStorage {
public:
    static constexpr QChar AttachmentCharacter = QChar(0xFFFC);
    static constexpr int AttachmentObjectType = QTextFormat::UserObject + 1;
    static constexpr int AudioStyleProperty = QTextFormat::UserProperty + 1;
    static constexpr int AttachmentProperty = QTextFormat::UserProperty + 2;
    static constexpr int AttachmentSerialProperty = QTextFormat::UserProperty + 3;

    TextStorage(); // owns a new document
    explicit TextStorage(QTextDocument* document); // works on the given one, not owned
    ~TextStorage();
    TextStorage(const TextStorage&) = delete;
    TextStorage& operator=(const TextStorage&) = delete;

    QTextDocument* document() const { return document_; }

    QString string() const;
    // The text as the document holds it, block separators and all, and string() made from it:
    // a copy taken now can be turned into the text later, on any thread.
    QString rawString() const;
    static QString plainFromRaw(QString raw);
    QString substring(TextRange range) const;
    int length() const;
    QChar characterAt(int position) const;

    // Runs over the range, in order, each cut to the range. Adjacent pieces with equal
    // formats are joined, also across block boundaries.
    std::vector<TextRun> runs(TextRange range) const;
    std::vector<TextRun> runs() const { return runs({0, length()}); }
    // The same without building a list; stop by returning false.
    void enumerateRuns(TextRange range, const std::function<bool(const TextRun&)>& visit) const;

    QString audioStyleAt(int position) const;
    std::shared_ptr<TextAttachment> attachmentAt(int position) const;

    static QTextCharFormat styleFormat(const QString& styleId);
    static QTextCharFormat attachmentFormat(const std::shared_ptr<TextAttachment>& attachment);
    static std::shared_ptr<TextAttachment> attachmentOf(const QTextFormat& format);
    static QString audioStyleOf(const QTextFormat& format);

    // Editing. Everything between beginEditing and endEditing (which nest) is one edit
    // block of the document: one undo step and one change for the layout.
    void beginEditing();
    void endEditing();
    // Runs the edits without recording them for undo when the document has no undo history
    // yet (a fresh document): there is no earlier text they could be undone to, and recording
    // a whole document's insertion costs about half as much again as the insertion itself.
    // With history present the edits are recorded as usual.
    void editUnrecordedWhenFresh(const std::function<void()>& edits);

    // Inserts plain text carrying the given style mark (none when null).
    void insertText(int position, const QString& text, const QString& styleId = {});
    void insertAttachment(int position, const std::shared_ptr<TextAttachment>& attachment);
    void deleteCharacters(TextRange range);
    void replaceAll(const QString& text); // plain text, no marks
    void clear() { replaceAll({}); }

    // Gives every attachment-free run of the range exactly the style mark and nothing else;
    // attachment characters are left alone. Returns the ranges that were marked.
    std::vector<TextRange> setAudioStyle(TextRange range, const QString& styleId);
    // Removes the style mark from every character of the range, keeping anything else.
    void removeAudioStyle(TextRange range);
    // Sets the format of a range outright (attachment characters included).
    void setFormat(TextRange range, const QTextCharFormat& format);

    // True while the document reports a change that only touched formats: one of the format
    // operations above, or a batch whose edits through this storage were all format changes.
    // Edits made on the document directly (typing) always count as character changes.
    bool isEditingAttributesOnly() const { return attributeEditDepth_ > 0; }

private:
    TextRange clamp(TextRange range) const;
    QTextCursor cursorFor(TextRange range) const;
    void noteCharacterEdit();

    QTextDocument* document_;
    std::unique_ptr<QTextDocument> owned_;
    QTextCursor batch_;
    int batchDepth_ = 0;
    bool batchEditsCharacters_ = false;
    int attributeEditDepth_ = 0;
};
