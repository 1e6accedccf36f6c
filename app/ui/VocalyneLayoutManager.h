#pragma once

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextFormat>
#include <vector>

// The script editor's line layout. Every line is `lineHeight` high with its baseline at
// `baseline`; a line that holds a styled character is `styleBandHeight` taller (the band the
// style bars are drawn in); the last line of a paragraph gets one more line height. Markers
// take their cells' size and do not push the baseline down. A blue pilcrow marks the end of
// every paragraph. Only the blocks an edit touches are laid out again; the ones below move.
// The display font is the document's default font, never a character format.
class VocalyneLayoutManager : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    static constexpr qreal styleBandHeight = 28;
    // An extra selection whose format carries this property is painted after the user's
    // selection, so it stays visible inside it; the others are painted below it.
    static constexpr int OverSelectionProperty = QTextFormat::UserProperty + 17;

    explicit VocalyneLayoutManager(QTextDocument* document);

    // The editor's font with its line height and baseline; lays the whole text out again
    // when anything changed, or when forced (the markers' cells changed size).
    void setEditorMetrics(const QFont& font, qreal lineHeight, qreal baseline, bool force = false);
    qreal lineHeight() const { return m_lineHeight; }
    qreal baseline() const { return m_baseline; }

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // The pilcrow's position (its top left) after the block, in document coordinates; a null
    // point for the last block, which ends no paragraph.
    QPointF lineEndMarkPosition(const QTextBlock& block) const;
    static QString lineEndMark() { return QStringLiteral("\u00B6"); }
    // Where the caret is drawn at `offset` of the block, in document coordinates.
    QRectF caretRect(const QTextBlock& block, int offset) const;

signals:
    // The blocks holding the characters [from, to) have been laid out again, and every block
    // below them moved down by `movedBy` points (style bars follow the lines).
    void blocksLaidOut(int from, int to, qreal movedBy);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
    void resizeInlineObject(QTextInlineObject item, int position, const QTextFormat& format) override;
    void positionInlineObject(QTextInlineObject, int, const QTextFormat&) override {}
    void drawInlineObject(QPainter* painter, const QRectF& rect, QTextInlineObject object, int position,
                          const QTextFormat& format) override;

private:
    qreal layoutBlock(QTextBlock block) const;
    void placeBlocks(int first, int last = -1);
    void relayoutAll();
    int blockAt(qreal y) const;
    qreal lineWidth() const;
    void drawBlock(QPainter* painter, const QTextBlock& block, const PaintContext& context) const;

    QFont m_font;
    qreal m_lineHeight = 0;
    qreal m_baseline = 0;
    std::vector<qreal> m_heights; // by block number
    std::vector<qreal> m_tops;    // by block number, document coordinates
    qreal m_laidOutWidth = -1;
};
