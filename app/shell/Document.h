#pragma once

#include "platform/AbstractDocument.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class VocalyneController;

// A Vocalyne document: its controller (data, text, service proxy, last sound) and its file.
// Reading, saving and reverting are the document machinery's (AbstractDocument); a file that
// is damaged, or would unpack too large, is refused with the reason and changes nothing.
class Document : public AbstractDocument {
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    VocalyneController* controller() const { return controller_.get(); }

    // The file bytes of the current state.
    QByteArray dataOfType() const override;
    // Loads the bytes into the document data at once, so a damaged file is known when it is
    // opened; nothing of the text's loading is recorded for undo.
    bool readFromData(const QByteArray& bytes, QString* error) override;
    // The text and model as plain values (DocumentSnapshot); the bytes are made when called.
    std::function<QByteArray()> snapshotOfType() const override;
    // More than any file that unpacks within the bound can be.
    qint64 maximumFileSize() const override;
    QString fileTooLargeMessage() const override { return tooLargeMessage(); }

    // Reads the file again, dropping the undo history; unchanged when it fails.
    bool revertToContentsOfFile(const QString& path, QString* error = nullptr);

    static QString damagedMessage();
    static QString tooLargeMessage();

protected:
    void forgetHistory() override;

private:
    std::unique_ptr<VocalyneController> controller_;
};
