#pragma once

#include "app/model/InlineAttachment.h"
#include "platform/TextStorage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QPointer>
#include <QString>
#include <memory>

class DocumentHost;
class KeyedUnarchiver;
class StyleItem;

// The editor contents encoding: a stretch of the text as lines of "a:" (styled text with
// its style), "i:" (a marker) and "t:" (plain text), each payload Base64. The document file
// stores the whole text this way and the pasteboard carries copied selections in it.
class EditorContents {
public:
    explicit EditorContents(DocumentHost* controller);

    QByteArray encodeAll() const;
    QByteArray encodeRange(TextRange range) const;
    QString scanRange(TextRange range) const;

    // Inserts an encoding at the selection (a non-empty selection is deleted first) and
    // leaves the selection as an insertion point after the last inserted piece, which it
    // also returns.
    int pasteVocalyneData(const QByteArray& bytes, TextRange& selection) const;

    // True for no data and for an encoding whose every line is plain text.
    static bool isDataTextOnly(const QByteArray& bytes);
    // True when every line of the encoding can be pasted: a known kind, a payload that
    // decodes, and for styled text and markers an archive that reads. Data from another
    // program may claim the pasteboard type and still be damaged.
    static bool decodesCompletely(const QByteArray& bytes);
    // Whether every text piece ("t:") of the lines is Base64 of UTF-8; a document file with
    // one that is not is damaged, since pasting would drop the piece.
    static bool textPiecesDecode(const QByteArray& bytes);

    // The lines of one run, each ended by CR: text with its style, `count` markers of the same
    // values, or plain text.
    static void appendStyledLine(QByteArray& lines, const StyleItem& style, const QString& text);
    static void appendMarkerLines(QByteArray& lines, const InlineAttachment::Values& marker, int count);
    static void appendTextLine(QByteArray& lines, const QString& text);

private:
    QByteArray encodeLines(TextRange range) const;
    // The same as pasting the decoded text line by line, for encodings of ASCII only.
    void pasteAsciiLines(const QByteArray& bytes, int& position) const;
    void pasteTextLines(const QByteArray& bytes, int& position) const;
    void pastePiece(QByteArrayView tag, const QByteArray& payload, int& position) const;
    void pasteMarker(const KeyedUnarchiver& archive, int& position) const;
    static std::shared_ptr<const KeyedUnarchiver> markerArchive(const QByteArray& payload);
    static bool lineDecodes(const QString& line);

    QPointer<DocumentHost> controller_;
};
