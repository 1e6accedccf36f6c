/*
 * Holds the geometry, colours and label of one style bar and draws them. The constructor works out
 * the strip and its outline once from the frame, while the label is rebuilt by update when the
 * style's name or colours have changed. Strip and label are in coordinates relative to the frame's
 * top left corner, and drawing translates there first. Label measurements are shared between bars,
 * and the owner answers for the applied item and the selection.
 */
#include "app/ui/StyleView.h"

#include "app/model/ActiveStyleItem.h"
#include "app/model/StyleItem.h"
#include "app/ui/NamedColors.h"
#include "app/ui/StyleBarsController.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace {

// The strip's outline by the bar's shape; corners of radius r on the rounded ends.
QPainterPath stripPath(const QRectF& strip, int styleType)
{
    const qreal r = 0.3 * strip.height();
    QPainterPath path;
    switch (styleType) {
    case StyleView::Single:
        path.addRoundedRect(strip, r, r);
        break;
    case StyleView::First: // rounded on the left only
        path.moveTo(strip.right(), strip.top());
        path.lineTo(strip.right(), strip.bottom());
        path.lineTo(strip.left() + r, strip.bottom());
        // Qt measures arc angles counter-clockwise from three o'clock, so a start of 270 with a
        // sweep of -90 runs clockwise from the bottom of the corner circle to its left. Keeping
        // the pieces in one direction makes each arc begin where the line before it ended.
        path.arcTo(QRectF(strip.left(), strip.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
        path.lineTo(strip.left(), strip.top() + r);
        path.arcTo(QRectF(strip.left(), strip.top(), 2 * r, 2 * r), 180, -90);
        path.closeSubpath();
        break;
    case StyleView::Last: // rounded on the right only
        path.moveTo(strip.left(), strip.bottom());
        path.lineTo(strip.left(), strip.top());
        path.lineTo(strip.right() - r, strip.top());
        path.arcTo(QRectF(strip.right() - 2 * r, strip.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(strip.right(), strip.bottom() - r);
        path.arcTo(QRectF(strip.right() - 2 * r, strip.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.closeSubpath();
        break;
    default:
        path.addRect(strip);
        break;
    }
    return path;
}

} // namespace

StyleView::StyleView(const QRectF& frame, std::shared_ptr<StyleItem> style, int styleType, TextRange range,
                     StyleBarsController* owner)
    : m_frame(frame), m_style(std::move(style)), m_styleType(styleType), m_range(range), m_owner(owner)
{
    const qreal w = frame.width();
    const qreal h = frame.height();
    // The strip takes 80 percent of the height, centred: a frame 28 high gives a strip 22.4 high
    // at y = 2.8, with a corner radius of 6.72. The width is kept from going negative in frames
    // narrower than 4.
    m_rectangleFrame = QRectF(2, (h - 0.8 * h) / 2, std::max<qreal>(0, w - 4), 0.8 * h);
    m_path = stripPath(m_rectangleFrame, styleType);
    buildLabel();
}

QString StyleView::styleId() const
{
    return m_style ? m_style->ID() : QString();
}

std::shared_ptr<ActiveStyleItem> StyleView::activeStyleItem() const
{
    return m_owner->itemOf(*this);
}

QFont StyleView::labelFont()
{
    // Made at the first call and then kept, so the application object must exist by then and a
    // later change of the application font has no effect.
    static const QFont font = [] {
        QFont label = QApplication::font();
        label.setPixelSize(13);
        return label;
    }();
    return font;
}

bool StyleView::isSelected() const
{
    return m_owner->isSelected(*this);
}

// A label sized to its text at x = 8, centred; cut at its tail when it would pass W − 8.
// The shortened text itself is made when it is first drawn or asked for.
void StyleView::buildLabel()
{
    m_name = m_style ? m_style->styleName() : QString();
    m_color = m_style ? m_style->styleColor() : QColor();
    m_nameColor = m_style ? m_style->nameColor() : QColor(Qt::black);
    LabelMetrics& metrics = labelMetrics();
    qreal width = metrics.widthOf(m_name) + 2 * labelPadding;
    const qreal w = m_frame.width();
    // For a frame 100 wide the limit is 92: a label 84 wide ends exactly there and fits, while one
    // of 85 is cut to 84.
    m_nameTruncated = 8 + width > w - 8;
    if (m_nameTruncated)
        width = std::max<qreal>(0, w - 16);
    m_labelFrame = QRectF(8, (m_frame.height() - metrics.height) / 2, width, metrics.height);
    // Clearing makes the text null, which is the sign for nameLabelText to make it anew.
    m_labelText.clear();
}

QString StyleView::nameLabelText() const
{
    if (m_labelText.isNull() && !m_name.isEmpty())
        m_labelText = m_nameTruncated ? QFontMetricsF(labelFont()).elidedText(
                                            m_name, Qt::ElideRight, std::max<qreal>(0, m_labelFrame.width() - 2 * labelPadding))
                                      : m_name;
    return m_labelText;
}

StyleView::LabelMetrics& StyleView::labelMetrics()
{
    static LabelMetrics metrics;
    return metrics;
}

StyleView::LabelMetrics::LabelMetrics()
    : height(QFontMetricsF(labelFont()).height())
{
}

// Style names are few; their widths are measured once.
qreal StyleView::LabelMetrics::widthOf(const QString& name)
{
    const auto found = widths.constFind(name);
    if (found != widths.constEnd())
        return *found;
    // The cache is emptied once it holds more than 1000 names, so it never grows past 1001. Widths
    // stay valid because the label font does not change.
    if (widths.size() > 1000)
        widths.clear();
    const qreal width = QFontMetricsF(labelFont()).horizontalAdvance(name);
    widths.insert(name, width);
    return width;
}

void StyleView::update()
{
    buildLabel();
}

void StyleView::draw(QPainter& painter) const
{
    painter.save();
    painter.translate(m_frame.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_path, m_color.isValid() ? m_color : QColor(Qt::lightGray));
    if (isSelected()) {
        QPen pen(namedColor(QStringLiteral("SelectionColor")), 4);
        // The pen is centred on the outline, so 2 of its 4 units fall outside the strip, just
        // filling the margin left at the sides of the frame.
        painter.strokePath(m_path, pen);
    }
    const QString label = nameLabelText();
    if (!label.isEmpty() && m_labelFrame.width() > 0) {
        painter.setFont(labelFont());
        painter.setPen(m_nameColor);
        // Keeps glyphs from running out of the label's box; the restore below lifts the clip again
        // for the next bar.
        painter.setClipRect(m_labelFrame);
        painter.drawText(m_labelFrame.adjusted(labelPadding, 0, -labelPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         label);
    }
    painter.restore();
}
