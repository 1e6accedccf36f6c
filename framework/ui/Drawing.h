#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Filling and outlining into a painter.

// Fills the rectangle with the colour.
void drawColor(QPainter& painter, const QColor& color, const QRectF& rect);

// Fills a rectangle with rounded corners of the radius. The painter's clip is narrowed to the
// shape and stays so: a caller that paints outside it afterwards saves and restores the
// painter around the call.
void drawRoundRect(QPainter& painter, const QColor& color, qreal radius, const QRectF& rect);

// Outlines that rounded shape with a line of the width, clipped to the shape, so only the
// inner half of the line shows and the outline stays inside the rectangle. Narrows the clip
// like drawRoundRect.
void drawRoundRectBorder(QPainter& painter, const QColor& color, qreal lineWidth, qreal radius, const QRectF& rect);
