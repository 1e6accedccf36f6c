#pragma once

// A document of the document machinery for its own tests: its file holds its text after a
// "doc:" line; anything else is damaged.

#include "platform/AbstractDocument.h"

class TextDocument : public AbstractDocument {
public:
    QByteArray text;

    QByteArray dataOfType() const override { return "doc:" + text; }
    bool readFromData(const QByteArray& bytes, QString* error) override
    {
        if (!bytes.startsWith("doc:")) {
            if (error)
                *error = QStringLiteral("The document could not be opened: it is damaged.");
            return false;
        }
        text = bytes.mid(4);
        return true;
    }
    // An edit that registers an undo step, as the editor's do.
    void edit(const QByteArray& newText)
    {
        const QByteArray old = text;
        text = newText;
        undoManager()->registerUndo(this, [this, old, newText] {
            text = old;
            undoManager()->registerUndo(this, [this, newText] { edit(newText); });
        });
    }
};

