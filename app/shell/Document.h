#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class VocalyneController;

// A document file and its controller: reading, writing and reverting, with or without a
// window. Writing goes through QSaveFile, so a failed save leaves the old file whole.
class Document : public QObject {
public:
    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    VocalyneController* controller() const { return controller_.get(); }

    // Keeps the bytes for the window, which loads them when it is set up. False only for no bytes.
    bool readFromData(const QByteArray& bytes);
    QByteArray takeKeptBytes();
    // The file bytes of the current state.
    QByteArray dataOfType() const;

    // Reads the file into the document data. False with a one-line reason when the file
    // cannot be read or is no Vocalyne document; the document is then unchanged.
    bool readFromFile(const QString& path, QString* error = nullptr);
    bool writeToFile(const QString& path, QString* error = nullptr) const;
    // Reads the file again, dropping the text's undo history; unchanged when it fails.
    bool revertToContentsOfFile(const QString& path, QString* error = nullptr);

    static QString damagedMessage();
    static QString tooLargeMessage();

private:
    std::unique_ptr<VocalyneController> controller_;
    QByteArray keptBytes_;
};
