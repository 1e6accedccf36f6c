#pragma once

#include "platform/TextStorage.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <memory>

class ActiveStyleItem;
class QAction;
class QPainter;
class StyleBarsController;

// One style bar: the piece of an applied style's strip under one line. Not a
// widget: it holds its geometry in document coordinates and the editor's viewport draws it
// (StyleBarsController), so a thousand styled ranges cost no windows. The item it draws owns
// it (ActiveStyleItem::addStyleView) and is held weakly.
class StyleView : public QObject {
    Q_OBJECT
public:
    // 0 the whole item on one line, 1 first line of several, 2 a middle line, 3 last line.
    enum StyleType { Single = 0, First = 1, Middle = 2, Last = 3 };
    static constexpr qreal barHeight = 28;

    // `frame` in document coordinates.
    StyleView(const QRectF& frame, const std::shared_ptr<ActiveStyleItem>& item, int styleType, TextRange range,
              StyleBarsController* owner);
    ~StyleView() override;

    QRectF frame() const { return m_frame; }
    int styleType() const { return m_styleType; }
    TextRange range() const { return m_range; }
    std::shared_ptr<ActiveStyleItem> activeStyleItem() const { return m_item.lock(); }
    // The strip inside the frame, in the bar's own coordinates, and its outline.
    QRectF rectangleFrame() const { return m_rectangleFrame; }
    const QPainterPath& path() const { return m_path; }

    // The name label, in the bar's own coordinates: the full name, or its tail elided.
    QString nameLabelText() const;
    QRectF nameLabelFrame() const { return m_labelFrame; }
    bool isNameTruncated() const { return m_nameTruncated; }
    QString styleName() const { return m_name; }
    QColor styleColor() const { return m_color; }
    bool isSelected() const;

    // Rebuilds the name label from the style and asks to be drawn again.
    void update();
    void draw(QPainter& painter) const;

    // The bar's context-menu commands.
    void deleteStyle();
    void relocateStyleToSelection();

    // The label's font (a label's, not the editor's).
    static QFont labelFont();

private:
    static constexpr qreal labelPadding = 2; // a label's text inset on each side
    struct LabelMetrics {
        LabelMetrics();
        qreal widthOf(const QString& name);
        qreal height;
        QHash<QString, qreal> widths;
    };
    static LabelMetrics& labelMetrics();
    void buildLabel();

    QRectF m_frame;
    std::weak_ptr<ActiveStyleItem> m_item;
    int m_styleType;
    TextRange m_range;
    QRectF m_rectangleFrame;
    QPainterPath m_path;
    QString m_name;
    mutable QString m_labelText; // made when first needed
    QRectF m_labelFrame;
    QColor m_color;
    QColor m_nameColor;
    bool m_nameTruncated = false;
    QPointer<StyleBarsController> m_owner;
};
