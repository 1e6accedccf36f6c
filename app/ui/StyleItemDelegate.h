#pragma once

#include <QStyledItemDelegate>

// Draws a style row's apply button and colour well in their cells and reports clicks on them;
// the name cell is drawn and edited as text. Drawn rather than placed widgets, so screen
// readers see the cells (named "Apply" and "Style Color" by the model).
class StyleItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The control's rectangle inside a cell.
    static QRect controlRect(const QRect& cell);

signals:
    void applyClicked(int row);
    void colorClicked(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
