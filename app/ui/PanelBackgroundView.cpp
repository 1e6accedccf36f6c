/*
 * Fills the widget's background with a named colour, repainting just the area that the paint event
 * asks for.
 */
#include "app/ui/PanelBackgroundView.h"

#include "app/ui/NamedColors.h"

#include <QPaintEvent>
#include <QPainter>

PanelBackgroundView::PanelBackgroundView(QWidget* parent) : QWidget(parent)
{
}

void PanelBackgroundView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), namedColor(QStringLiteral("PanelBackgroundColor")));
}
