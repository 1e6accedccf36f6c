/*
 * Turns an inline marker into something the text layout can measure and paint. The constructor
 * prepares either a composed badge or an icon, and draw paints whichever one is set. Composing the
 * badge also stores its size in the marker's bounds, which cellSize reads later, so that step has
 * to come first.
 */
#include "app/ui/InlineAttachmentCell.h"

#include "app/model/InlineAttachment.h"
#include "app/speech/VoiceTable.h"
#include "app/speech/VoiceTableItem.h"
#include "app/ui/NamedColors.h"
#include "app/ui/NamedImages.h"
#include "framework/ui/NamePopoverController.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// Badges are composed at twice their size, so they stay sharp where the screen scales.
constexpr qreal badgeScale = 2;

QString voiceName(const InlineAttachment& attachment)
{
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(attachment.voiceId());
    return voice ? voice->name() : QString();
}

} // namespace

// Keeps a reference to the marker, which must therefore outlive the cell.
InlineAttachmentCell::InlineAttachmentCell(InlineAttachment& attachment, const QFont& editorFont)
    : m_attachment(attachment), m_editorFont(editorFont)
{
    if (attachment.attachmentType() == AttachmentTypeVoiceChange)
        m_badge = createVoiceImage(attachment, editorFont);
    else
        m_icon = namedImage(attachment.imageName());
}

InlineAttachmentCell::~InlineAttachmentCell() = default;

void InlineAttachmentCell::mouseEntered(const QRect& frame)
{
    // Assigning the new popover destroys one that is still open.
    m_namePopover = std::make_unique<NamePopoverController>(m_attachment.getPopoverDisplayText(), frame,
                                                            NamePopoverController::MinYEdge);
    m_namePopover->showNamePopover();
}

void InlineAttachmentCell::mouseExited()
{
    m_namePopover.reset();
}

// A voice change takes its width from the bounds that createVoiceImage set; other markers are
// square. An ascent of 15 and a descent of 4 give 19 by 19.
QSizeF InlineAttachmentCell::cellSize() const
{
    const QFontMetricsF metrics(m_editorFont);
    const qreal height = metrics.ascent() + metrics.descent();
    if (m_attachment.attachmentType() == AttachmentTypeVoiceChange)
        return QSizeF(m_attachment.bounds().width(), height);
    return QSizeF(height, height);
}

void InlineAttachmentCell::draw(QPainter* painter, const QRectF& rect)
{
    m_cellFrame = rect;
    if (!m_badge.isNull())
        painter->drawImage(rect, m_badge);
    else if (!m_icon.isNull())
        m_icon.paint(painter, rect.toAlignedRect());
}

QImage InlineAttachmentCell::createVoiceImage(InlineAttachment& attachment, const QFont& editorFont)
{
    // A height already in the bounds is kept, so composing again does not change it.
    const qreal height = attachment.bounds().height() > 0 ? attachment.bounds().height()
                                                          : QFontMetricsF(editorFont).height();
    // pixelSize is -1 for a font set in points, hence the fallback. A 16 pixel font gives 13.
    const qreal nameSize = editorFont.pixelSize() > 0 ? editorFont.pixelSize() - 3 : editorFont.pointSizeF() - 3;
    const QString name = voiceName(attachment);
    const VoiceTableItem* voice = VoiceTable::shared().lookupVoice(attachment.voiceId());
    const qreal nameWidth = voice ? voice->calculateNameWidth(nameSize) : 0;
    const QIcon icon = namedImage(QStringLiteral("VoiceIcon"));
    const QSizeF iconSize = icon.actualSize(QSize(512, 512));
    // Keeps the icon's proportions: a square icon at height 20 is 20 wide. With a name 40 wide the
    // badge is 20 + 5 + 40 + 5 = 70 wide.
    const qreal iconWidth = iconSize.height() > 0 ? height * iconSize.width() / iconSize.height() : height;
    const qreal width = iconWidth + 5 + nameWidth + 5;
    attachment.setBounds(QRectF(0, 0, width, height));

    QImage image(QSize(qCeil(width * badgeScale), qCeil(height * badgeScale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in unscaled units; a 70 by 20 badge fills 140 by 40 pixels.
    painter.scale(badgeScale, badgeScale);
    const qreal radius = 0.15 * height;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    painter.fillPath(shape, Qt::white);
    icon.paint(&painter, QRectF(0, 0, iconWidth, height).toAlignedRect());
    const QColor border = namedColor(QStringLiteral("VoiceAttachmentBorder"));
    // The pen is centred on the outline, so clipping leaves the inner 2.5 of its 5 units.
    painter.setClipPath(shape);
    painter.strokePath(shape, QPen(border, 5));
    painter.setClipping(false);

    QFont nameFont(QStringLiteral("Arial"));
    // Qt rejects a pixel size of 0 or less, which a tiny editor font would give.
    nameFont.setPixelSize(std::max(1, qRound(nameSize)));
    painter.setFont(nameFont);
    painter.setPen(border);
    const QFontMetricsF metrics(nameFont);
    // The text stands 1 point plus the font's descent above the lower edge.
    painter.drawText(QPointF(iconWidth + (width - iconWidth - nameWidth) / 2, height - 1 - metrics.descent()), name);
    return image;
}
