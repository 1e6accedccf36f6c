/*
 * Lays out the direct child widgets in one downward pass from their current sizes, moving them but
 * never resizing them. sizeHint and arrangeViews work on the same list of children, so the size
 * asked for and the positions agree.
 */
#include "framework/ui/VerticalStackView.h"

#include <QEvent>

#include <algorithm>

VerticalStackView::VerticalStackView(QWidget* parent) : QWidget(parent)
{
}

QList<QWidget*> VerticalStackView::arrangedViews() const
{
    QList<QWidget*> views;
    for (QObject* child : children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            views << widget;
    }
    return views;
}

QSize VerticalStackView::sizeHint() const
{
    const QList<QWidget*> views = arrangedViews();
    int width = 0;
    float height = 0;
    for (const QWidget* view : views) {
        width = std::max(width, view->width());
        height += view->height();
    }
    if (views.size() > 1)
        height += m_itemSpacing * float(views.size() - 1);
    return {width, qRound(height)};
}

void VerticalStackView::arrangeViews()
{
    const QList<QWidget*> views = arrangedViews();
    if (views.isEmpty())
        return;
    float spacing = m_itemSpacing;
    if (m_sizeToFit) {
        resize(sizeHint());
    } else {
        float heights = 0;
        for (const QWidget* view : views)
            heights += view->height();
        // The divisor is the number of children, not of gaps, so one share stays below the last:
        // height 100 with two children of 30 gives 20, placing them at 0 and 50.
        spacing = (float(height()) - heights) / float(views.size());
    }
    float y = 0;
    for (QWidget* view : views) {
        int x = 0;
        if (m_alignment == Centered)
            x = qRound((width() - view->width()) / 2.0);
        else if (m_alignment == Right)
            x = width() - view->width();
        // y stays fractional and is rounded for each child, so rounding errors do not add up.
        view->move(x, qRound(y));
        y += float(view->height()) + spacing;
    }
}

bool VerticalStackView::event(QEvent* event)
{
    if (event->type() == QEvent::Polish)
        arrangeViews();
    return QWidget::event(event);
}
