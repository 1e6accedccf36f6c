#pragma once

#include "platform/TextAttachment.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <memory>

class InlineAttachment;
class NamePopoverController;

// Draws a marker in the editor: the pause or breath icon in a square as high as the editor
// font (ascender to descender), or a voice change's badge with the voice's name. The cell
// remembers where it last drew itself, for the editor's hover tracking.
class InlineAttachmentCell : public TextAttachmentCell {
public:
    // A cell for the marker at the editor font; a voice change gets its badge composed here,
    // which also sets the marker's bounds to the badge's size.
    InlineAttachmentCell(InlineAttachment& attachment, const QFont& editorFont);
    ~InlineAttachmentCell() override;

    InlineAttachment& inlineAttachment() const { return m_attachment; }
    QSizeF cellSize() const override;
    void draw(QPainter* painter, const QRectF& rect) override;
    QRectF cellFrame() const { return m_cellFrame; }
    // The pointer came to rest on the marker: its description in a popover below `frame`
    // (global coordinates). mouseExited, a new cell or the cell's end takes it away.
    void mouseEntered(const QRect& frame);
    void mouseExited();
    NamePopoverController* namePopover() const { return m_namePopover.get(); }

    // The composed voice badge; null for pauses and breaths.
    const QImage& badge() const { return m_badge; }

    // The badge for a voice change at the marker's bounds height: the voice icon, the voice's
    // name in Arial at the editor size minus 3, a rounded border.
    static QImage createVoiceImage(InlineAttachment& attachment, const QFont& editorFont);

private:
    InlineAttachment& m_attachment;
    QFont m_editorFont;
    QIcon m_icon;
    QImage m_badge;
    QRectF m_cellFrame;
    std::unique_ptr<NamePopoverController> m_namePopover;
};
