#pragma once

#include <QWidget>

// Stacks its child widgets from the top, in the order they were added, each at its own size.
// With sizeToFit the view takes the widest child's width and the children's heights plus
// itemSpacing between each two; without it the spare height is shared out: the spacing is
// (view height - children's heights) / number of children. Each child sits at the left, in
// the middle or at the right. Hidden children keep their place, so controls shown and hidden
// by state do not make the others jump.
//
// Arranges its children once before it is first shown (after a .ui form has added them) and
// whenever arrangeViews is called; changing a setting does not arrange by itself.
class VerticalStackView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double itemSpacing READ itemSpacing WRITE setItemSpacing)
    Q_PROPERTY(bool sizeToFit READ sizeToFit WRITE setSizeToFit)
    Q_PROPERTY(int alignment READ alignment WRITE setAlignment)
public:
    enum Alignment { Left = 0, Centered = 1, Right = 2 };

    explicit VerticalStackView(QWidget* parent = nullptr);

    float itemSpacing() const { return m_itemSpacing; }
    void setItemSpacing(float spacing) { m_itemSpacing = spacing; }
    bool sizeToFit() const { return m_sizeToFit; }
    void setSizeToFit(bool fit) { m_sizeToFit = fit; }
    int alignment() const { return m_alignment; }
    void setAlignment(int alignment) { m_alignment = alignment; }

    void arrangeViews();

    // The size sizeToFit gives, so a layout holding the view leaves it room.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    QList<QWidget*> arrangedViews() const;

    float m_itemSpacing = 8;
    bool m_sizeToFit = true;
    int m_alignment = Left;
};
