/*
 * Paints plain and rounded rectangles; for the rounded ones the path first becomes the clip and is
 * then filled or stroked.
 */
#include "framework/ui/Drawing.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPainterPath clipToRoundRect(QPainter& painter, qreal radius, const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    // An existing clip is intersected, so painting stays inside the area the caller had already
    // set.
    painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return path;
}

} // namespace

void drawColor(QPainter& painter, const QColor& color, const QRectF& rect)
{
    painter.fillRect(rect, color);
}

void drawRoundRect(QPainter& painter, const QColor& color, qreal radius, const QRectF& rect)
{
    const QPainterPath path = clipToRoundRect(painter, radius, rect);
    painter.fillPath(path, color);
}

void drawRoundRectBorder(QPainter& painter, const QColor& color, qreal lineWidth, qreal radius, const QRectF& rect)
{
    const QPainterPath path = clipToRoundRect(painter, radius, rect);
    // The line is centred on the path: of a width of 2, the outer 1 is clipped away.
    painter.strokePath(path, QPen(color, lineWidth));
}
