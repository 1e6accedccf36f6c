#pragma once

#include <QRectF>
#include <QSizeF>
#include <QtGlobal>
#include <memory>

class QPainter;

// Draws an attachment inside the text. The editor supplies the concrete cells; the text
// itself only carries them.
class TextAttachmentCell {
public:
    virtual ~TextAttachmentCell();
    virtual void draw(QPainter* painter, const QRectF& rect) = 0;
    // The room the cell takes in the line; empty to take the attachment's bounds.
    virtual QSizeF cellSize() const { return {}; }
};

// Something embedded in the text as one object character (U+FFFC). The text holds its
// attachments through shared pointers inside the character formats, so a copy of the text,
// or an undo step that brings a deleted character back, keeps the same attachment alive.
class TextAttachment {
public:
    TextAttachment();
    virtual ~TextAttachment();
    TextAttachment(const TextAttachment&) = delete;
    TextAttachment& operator=(const TextAttachment&) = delete;

    // Distinct for every attachment made in this process; the text uses it to keep the
    // formats of different attachments apart cheaply.
    quint64 serial() const { return serial_; }

    QRectF bounds() const { return bounds_; }
    void setBounds(const QRectF& bounds) { bounds_ = bounds; }

    TextAttachmentCell* attachmentCell() const { return cell_.get(); }
    void setAttachmentCell(std::unique_ptr<TextAttachmentCell> cell) { cell_ = std::move(cell); }

private:
    quint64 serial_;
    QRectF bounds_;
    std::unique_ptr<TextAttachmentCell> cell_;
};
