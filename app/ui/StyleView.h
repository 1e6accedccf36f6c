#pragma once

#include "platform/TextStorage.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <memory>

class ActiveStyleItem;
class QPainter;
class StyleBarsController;
class StyleItem;

// One style bar: the piece of an applied style's strip under one line. A record, not a
// widget: its place in document coordinates, its shape, the style it shows and the styled
// stretch of text it belongs to (the stretch's range names its applied-style item). The bars
// controller makes the bars from the text's style marks, keeps them and draws them on the
// editor's viewport, so a thousand styled ranges cost no windows.
class StyleView {
public:
    // 0 the whole stretch on one line, 1 first line of several, 2 a middle line, 3 last line.
    enum StyleType { Single = 0, First = 1, Middle = 2, Last = 3 };
    static constexpr qreal barHeight = 28;

    // `frame` in document coordinates; `range` the whole styled stretch.
    StyleView(const QRectF& frame, std::shared_ptr<StyleItem> style, int styleType, TextRange range,
              StyleBarsController* owner);

    QRectF frame() const { return m_frame; }
    int styleType() const { return m_styleType; }
    TextRange range() const { return m_range; }
    // The text before the stretch or the lines above it changed: the bar keeps its shape.
    void setRange(TextRange range) { m_range = range; }
    void moveDown(qreal points) { m_frame.translate(0, points); }
    QString styleId() const;
    // The applied-style item of the bar's stretch, read from the text's marks when needed.
    std::shared_ptr<ActiveStyleItem> activeStyleItem() const;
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

    // Reads the style's name and colour again.
    void update();
    void draw(QPainter& painter) const;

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
    std::shared_ptr<StyleItem> m_style;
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
    StyleBarsController* m_owner;
};
