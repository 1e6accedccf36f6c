/*
 * Lays blocks out in lines of a set height, adds room under lines with styled text, and keeps
 * block heights and tops in two arrays indexed by block number. layoutBlock measures a block,
 * placeBlocks turns heights into positions, and painting, hit testing and bounding rectangles read
 * the results. documentChanged measures only the edited blocks when the block counts agree, and
 * otherwise falls back on relayoutAll. Nothing is laid out while the line height is zero or less,
 * so setEditorMetrics has to supply one first.
 */
#include "app/ui/VocalyneLayoutManager.h"

#include "platform/TextStorage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <vector>

namespace {

// Whether any character of [from, from + length) of the block carries a style mark.
// The stretches of the block (from its start, in order) whose characters carry an audio style.
std::vector<std::pair<int, int>> styledStretches(const QTextBlock& block)
{
    std::vector<std::pair<int, int>> stretches;
    const int blockStart = block.position();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (TextStorage::audioStyleOf(fragment.charFormat()).isNull())
            continue;
        const int start = fragment.position() - blockStart;
        // Touching fragments are joined: 4 to 7 and 7 to 12 become 4 to 12. Only the presence of a
        // mark counts, so neighbouring stretches of different styles are joined too.
        if (!stretches.empty() && stretches.back().second == start)
            stretches.back().second += fragment.length();
        else
            stretches.emplace_back(start, start + fragment.length());
    }
    return stretches;
}

QList<QTextLayout::FormatRange> selectionsInBlock(const QTextBlock& block,
                                                  const QAbstractTextDocumentLayout::PaintContext& context)
{
    QList<QTextLayout::FormatRange> ranges;
    const int blockStart = block.position();
    const int blockEnd = blockStart + block.length();
    for (const QAbstractTextDocumentLayout::Selection& selection : context.selections) {
        // Clips the selection to the block and makes it relative to the block's start. For a block
        // at 10 with length 20, a selection from 15 to 40 gives start 5 and length 15.
        const int start = std::max(selection.cursor.selectionStart(), blockStart);
        const int end = std::min(selection.cursor.selectionEnd(), blockEnd);
        if (end <= start)
            continue;
        QTextLayout::FormatRange range;
        range.start = start - blockStart;
        range.length = end - start;
        range.format = selection.format;
        ranges.append(range);
    }
    // Later ranges paint over earlier ones, and the editor lists the user's selection last.
    std::stable_partition(ranges.begin(), ranges.end(), [](const QTextLayout::FormatRange& range) {
        // Ranges without the property come first, so those with it are painted on top; the stable
        // partition keeps the order within both groups.
        return !range.format.hasProperty(VocalyneLayoutManager::OverSelectionProperty);
    });
    return ranges;
}

} // namespace

VocalyneLayoutManager::VocalyneLayoutManager(QTextDocument* document)
    : QAbstractTextDocumentLayout(document)
{
}

void VocalyneLayoutManager::setEditorMetrics(const QFont& font, qreal lineHeight, qreal baseline, bool force)
{
    if (!force && font == m_font && lineHeight == m_lineHeight && baseline == m_baseline)
        return;
    // The metrics are stored before the font is set, because setting it triggers the layout that
    // reads them.
    m_font = font;
    m_lineHeight = lineHeight;
    m_baseline = baseline;
    if (document()->defaultFont() != font)
        document()->setDefaultFont(font); // lays everything out again through documentChanged
    else
        relayoutAll();
}

qreal VocalyneLayoutManager::lineWidth() const
{
    const qreal page = document()->pageSize().width();
    const qreal width = page > 0 ? page : document()->textWidth();
    // Margins are taken off both sides: a page of 400 with margin 4 gives 392. With no width set,
    // the huge value keeps lines from wrapping.
    return width > 0 ? std::max<qreal>(1, width - 2 * document()->documentMargin()) : 1e6;
}

// Lays the block's lines out at its own origin and answers the block's height.
qreal VocalyneLayoutManager::layoutBlock(QTextBlock block) const
{
    QTextLayout* layout = block.layout();
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    const qreal width = lineWidth();
    const bool endsParagraph = block.next().isValid();
    qreal y = 0;
    // Lines come in order, so one walk over the styled stretches serves them all.
    const std::vector<std::pair<int, int>> styled = styledStretches(block);
    auto stretch = styled.begin();
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid();) {
        line.setLineWidth(width);
        // The next line is created before this one is finished, as that is the only way to know
        // whether this is the last line, which gets extra space below.
        QTextLine next = layout->createLine();
        // Puts the baseline at a fixed depth whatever the line's own ascent: with baseline 15 and
        // ascent 12 the line starts 3 below its slot's top.
        line.setPosition(QPointF(0, y + m_baseline - line.ascent()));
        y += m_lineHeight;
        while (stretch != styled.end() && stretch->second <= line.textStart())
            ++stretch;
        if (stretch != styled.end() && stretch->first < line.textStart() + line.textLength())
            y += styleBandHeight;
        // A block with another after it gets one empty line height at its end. With line height 20
        // and no styles, two lines make 60, or 40 in the last block.
        if (!next.isValid() && endsParagraph)
            y += m_lineHeight;
        line = next;
    }
    layout->endLayout();
    block.setLineCount(layout->lineCount());
    return y;
}

// Places the blocks from `first` to `last` (to the end when -1) below the one before them.
void VocalyneLayoutManager::placeBlocks(int first, int last)
{
    const qreal margin = document()->documentMargin();
    m_tops.resize(m_heights.size());
    // Starts from the block above, whose top and height must already be right; the first block
    // starts at the margin.
    qreal top = first > 0 ? m_tops[first - 1] + m_heights[first - 1] : margin;
    for (QTextBlock block = document()->findBlockByNumber(first); block.isValid(); block = block.next()) {
        const int number = block.blockNumber();
        if (last >= 0 && number > last)
            break;
        m_tops[number] = top;
        block.layout()->setPosition(QPointF(margin, top));
        top += m_heights[number];
    }
}

void VocalyneLayoutManager::relayoutAll()
{
    m_heights.clear();
    if (m_lineHeight <= 0)
        return;
    m_laidOutWidth = lineWidth();
    m_heights.reserve(document()->blockCount());
    // Heights are pushed in document order, so the index equals the block number.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        m_heights.push_back(layoutBlock(block));
    placeBlocks(0);
    emit documentSizeChanged(documentSize());
    emit update();
    emit blocksLaidOut(0, document()->characterCount(), 0);
}

void VocalyneLayoutManager::documentChanged(int from, int charsRemoved, int charsAdded)
{
    if (m_lineHeight <= 0)
        return;
    const int blockCount = document()->blockCount();
    // Everything is laid out again when there is no earlier layout, when the width changed and
    // lines may wrap elsewhere, or when the whole text was replaced.
    const bool whole = m_heights.empty() || lineWidth() != m_laidOutWidth
        || (from == 0 && charsRemoved > 0 && charsAdded >= document()->characterCount() - 1);
    if (whole) {
        relayoutAll();
        return;
    }
    const QTextBlock first = document()->findBlock(from);
    QTextBlock last = document()->findBlock(from + charsAdded);
    if (!last.isValid())
        last = document()->lastBlock();
    const int firstNumber = first.blockNumber();
    const int newBlocks = last.blockNumber() - firstNumber + 1;
    // Works out how many old blocks the new ones replace. Splitting one block of 5 makes 6:
    // newBlocks is 2, so oldBlocks is 2 - (6 - 5) = 1. Joining two of 5 gives 1 - (4 - 5) = 2.
    const int oldBlocks = newBlocks - (blockCount - int(m_heights.size()));
    // If the counts do not fit the stored heights, replacing part of them would spoil the match
    // between index and block number.
    if (oldBlocks < 1 || firstNumber + oldBlocks > int(m_heights.size())) {
        relayoutAll();
        return;
    }
    // Must be read before the arrays change, as it is the base for movedBy.
    const qreal oldHeight = documentSize().height();
    std::vector<qreal> heights;
    heights.reserve(newBlocks);
    for (QTextBlock block = first;; block = block.next()) {
        heights.push_back(layoutBlock(block));
        if (block == last)
            break;
    }
    const auto at = m_heights.begin() + firstNumber;
    // Blocks that keep their number and heights leave the ones below where they are.
    const bool linesBelowStay = oldBlocks == newBlocks && std::equal(heights.begin(), heights.end(), at);
    m_heights.erase(at, at + oldBlocks);
    // The position is computed again because erase invalidates the old iterator.
    m_heights.insert(m_heights.begin() + firstNumber, heights.begin(), heights.end());
    placeBlocks(firstNumber, linesBelowStay ? last.blockNumber() : -1);

    const qreal top = m_tops[firstNumber];
    const qreal movedBy = documentSize().height() - oldHeight;
    if (movedBy != 0) {
        emit documentSizeChanged(documentSize());
        // A changed height shifts all that lies below, so the repaint runs from the first edited
        // block downwards without a real limit.
        emit update(QRectF(0, top, 1e9, 1e9));
    } else {
        emit update(QRectF(0, top, 1e9, m_tops[last.blockNumber()] + m_heights[last.blockNumber()] - top));
    }
    // Tells listeners the range laid out again and how far the text below moved, negative when it
    // moved up.
    emit blocksLaidOut(first.position(), last.position() + last.length(), movedBy);
}

// A marker takes the size its cell asks for (else its bounds, else a line-height square) and
// stands on the baseline's line: its ascent is the font's, the rest hangs below, so the
// baseline stays where the text has it.
void VocalyneLayoutManager::resizeInlineObject(QTextInlineObject item, int, const QTextFormat& format)
{
    if (format.toCharFormat().objectType() != TextStorage::AttachmentObjectType)
        return;
    const std::shared_ptr<TextAttachment> attachment = TextStorage::attachmentOf(format);
    QSizeF size = attachment && attachment->attachmentCell() ? attachment->attachmentCell()->cellSize() : QSizeF();
    // A cell that answers an empty size counts as having none, so the bounds and then the square
    // are tried.
    if (size.isEmpty())
        size = attachment && !attachment->bounds().isEmpty() ? attachment->bounds().size()
                                                             : QSizeF(m_lineHeight, m_lineHeight);
    // With baseline 15, a marker 30 high gets ascent 15 and descent 15; one 10 high gets ascent 10
    // and descent 0.
    const qreal ascent = std::min(m_baseline, size.height());
    item.setWidth(size.width());
    item.setAscent(ascent);
    item.setDescent(size.height() - ascent);
}

void VocalyneLayoutManager::drawInlineObject(QPainter* painter, const QRectF& rect, QTextInlineObject, int,
                                             const QTextFormat& format)
{
    const std::shared_ptr<TextAttachment> attachment = TextStorage::attachmentOf(format);
    // Without a cell nothing is painted, though resizeInlineObject has still reserved the space.
    if (attachment && attachment->attachmentCell())
        attachment->attachmentCell()->draw(painter, rect);
}

QSizeF VocalyneLayoutManager::documentSize() const
{
    const qreal margin = document()->documentMargin();
    // The first top already includes the upper margin, so it is taken off here and both margins
    // are added below. One block of 20 with margin 4 gives 4 + 20 - 4 + 8 = 28.
    const qreal height = m_tops.empty() ? 0 : m_tops.back() + m_heights.back() - margin;
    const qreal page = document()->pageSize().width();
    return QSizeF(page > 0 ? page : lineWidth() + 2 * margin, height + 2 * margin);
}

QRectF VocalyneLayoutManager::frameBoundingRect(QTextFrame*) const
{
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF VocalyneLayoutManager::blockBoundingRect(const QTextBlock& block) const
{
    const int number = block.blockNumber();
    // A block that has no place yet gives an empty rectangle instead of reading past the arrays.
    if (number < 0 || number >= int(m_tops.size()))
        return {};
    return QRectF(document()->documentMargin(), m_tops[number], lineWidth(), m_heights[number]);
}

int VocalyneLayoutManager::blockAt(qreal y) const
{
    // Finds the last block whose top is not below y. With tops 4, 64 and 100, y 70 gives block 1;
    // above the first top gives 0, and below the text gives the last block.
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return after == m_tops.begin() ? 0 : int(after - m_tops.begin()) - 1;
}

int VocalyneLayoutManager::hitTest(const QPointF& point, Qt::HitTestAccuracy) const
{
    if (m_tops.empty())
        return 0;
    const QTextBlock block = document()->findBlockByNumber(blockAt(point.y()));
    const QTextLayout* layout = block.layout();
    const qreal y = point.y() - m_tops[block.blockNumber()];
    QTextLine hit = layout->lineAt(0);
    for (int i = 1; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        // Undoes the baseline shift from layoutBlock to get the slot's top. A line is left only
        // when the next slot begins, so a click in a style band belongs to the line above it.
        if (line.y() - (m_baseline - line.ascent()) > y)
            break;
        hit = line;
    }
    if (!hit.isValid())
        return block.position();
    return block.position() + hit.xToCursor(point.x() - document()->documentMargin());
}

QPointF VocalyneLayoutManager::lineEndMarkPosition(const QTextBlock& block) const
{
    const int number = block.blockNumber();
    // The last block has no line end to mark; the null point tells drawBlock to skip it.
    if (!block.next().isValid() || number >= int(m_tops.size()))
        return {};
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineAt(layout->lineCount() - 1);
    // The block's length includes its separator, so length - 1 is the end of the visible text.
    const qreal x = line.cursorToX(block.length() - 1);
    return QPointF(document()->documentMargin() + x, m_tops[number] + line.y() - (m_baseline - line.ascent()));
}

// The caret stands on the baseline and is as tall as the font (ascender to descender), not as
// the line, which the spacing and the markers make taller.
QRectF VocalyneLayoutManager::caretRect(const QTextBlock& block, int offset) const
{
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineForTextPosition(offset);
    if (!line.isValid())
        return {};
    const QFontMetricsF metrics(m_font);
    // The layout's position already holds the margin and the block's top, so the result is in
    // document coordinates.
    const qreal baselineY = layout->position().y() + line.y() + line.ascent();
    // The width is read from the layout's dynamic cursorWidth property, and is 1 when nobody has
    // set it.
    const int width = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
    return QRectF(layout->position().x() + line.cursorToX(offset), baselineY - metrics.ascent(), width,
                  metrics.ascent() + metrics.descent());
}

void VocalyneLayoutManager::draw(QPainter* painter, const PaintContext& context)
{
    if (m_tops.empty())
        return;
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    // Starts at the block under the clip's top edge and stops past its bottom, so a repaint costs
    // only the blocks in view.
    QTextBlock block = document()->findBlockByNumber(blockAt(clip.top()));
    for (; block.isValid() && m_tops[block.blockNumber()] <= clip.bottom(); block = block.next())
        drawBlock(painter, block, context);
    painter->restore();
}

void VocalyneLayoutManager::drawBlock(QPainter* painter, const QTextBlock& block, const PaintContext& context) const
{
    QTextLayout* layout = block.layout();
    // The offset is zero because placeBlocks has already given the layout its document position.
    layout->draw(painter, QPointF(0, 0), selectionsInBlock(block, context));
    const int caret = context.cursorPosition - block.position();
    // A position in another block, or a negative one for no caret, falls outside this range, so
    // only the block with the caret draws it.
    if (caret >= 0 && caret < block.length())
        painter->fillRect(caretRect(block, caret), context.palette.color(QPalette::Text));
    const QPointF mark = lineEndMarkPosition(block);
    if (mark.isNull())
        return;
    painter->save();
    painter->setFont(m_font);
    painter->setPen(Qt::blue);
    painter->drawText(QRectF(mark, QSizeF(m_lineHeight, m_lineHeight)), Qt::AlignLeft | Qt::AlignTop, lineEndMark());
    painter->restore();
}
