/*
 * Paints the apply and colour cells of a style row and turns left-button releases on them into
 * signals carrying the row number. Painting and hit testing both take the control's area from the
 * same rectangle helper, so what is drawn and what reacts stay aligned. What a cell shows comes
 * from the model's roles when it is painted. Cells of other columns go to the base delegate.
 */
#include "app/ui/StyleItemDelegate.h"

#include "app/ui/StyleTableModel.h"
#include "framework/ui/Drawing.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

// Insets the cell by 3 on each side, so a 60 by 30 cell holds a 54 by 24 control. Changing the
// inset moves the drawn control and its clickable area together.
QRect StyleItemDelegate::controlRect(const QRect& cell)
{
    return cell.adjusted(3, 3, -3, -3);
}

void StyleItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    switch (index.column()) {
    case StyleTableModel::ApplyColumn: {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);
        QStyleOptionButton button;
        button.rect = controlRect(option.rect);
        button.text = QStringLiteral("Apply");
        button.state = QStyle::State_Raised;
        // The enabled flag and the palette group go together: a disabled button lacks the flag and
        // takes its colours from the Disabled group.
        button.palette = option.palette;
        if (index.data(StyleTableModel::ApplyEnabledRole).toBool())
            button.state |= QStyle::State_Enabled;
        else
            button.palette.setCurrentColorGroup(QPalette::Disabled);
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
        break;
    }
    case StyleTableModel::ColorColumn: {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // initStyleOption fills this brush from BackgroundRole, which for this column is the
        // style's colour. Without clearing it the panel would paint the whole cell in that colour
        // instead of leaving it to the well.
        background.backgroundBrush = QBrush();
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);
        const QRectF well = QRectF(controlRect(option.rect)).adjusted(2, 2, -2, -2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        drawRoundRect(*painter, index.data(Qt::BackgroundRole).value<QColor>(), 4, well);
        drawRoundRectBorder(*painter, option.palette.color(QPalette::Mid), 1, 4, well);
        painter->restore();
        break;
    }
    default:
        QStyledItemDelegate::paint(painter, option, index);
    }
}

QSize StyleItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 30));
    return size;
}

// A click released on the control presses it; a disabled apply button takes no click.
bool StyleItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    const int column = index.column();
    if (event->type() == QEvent::MouseButtonRelease
        && (column == StyleTableModel::ApplyColumn || column == StyleTableModel::ColorColumn)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && controlRect(option.rect).contains(mouse->position().toPoint())) {
            if (column == StyleTableModel::ColorColumn)
                emit colorClicked(index.row());
            else if (index.data(StyleTableModel::ApplyEnabledRole).toBool())
                emit applyClicked(index.row());
            // The release is consumed even when a disabled apply button emitted nothing.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
