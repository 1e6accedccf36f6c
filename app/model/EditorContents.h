#pragma once

#include "platform/TextStorage.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

class VocalyneController;

// The editor contents encoding: a stretch of the text as lines of "a:" (styled text with
// its style), "i:" (a marker) and "t:" (plain text), each payload Base64. The document file
// stores the whole text this way and the pasteboard carries copied selections in it.
class EditorContents {
public:
    explicit EditorContents(VocalyneController* controller);

    QByteArray encodeAll() const;
    QByteArray encodeRange(TextRange range) const;
    QString scanRange(TextRange range) const;

    // Inserts an encoding at the selection (a non-empty selection is deleted first) and
    // leaves the selection as an insertion point after the last inserted piece, which it
    // also returns.
    int pasteVocalyneData(const QByteArray& bytes, TextRange& selection) const;

    // True for no data and for an encoding whose every line is plain text.
    static bool isDataTextOnly(const QByteArray& bytes);

private:
    QPointer<VocalyneController> controller_;
};
