#include "app/ui/EditorTextView.h"

#include "app/model/InlineAttachment.h"
#include "app/ui/InlineAttachmentCell.h"
#include "platform/TextStorage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

EditorTextView::EditorTextView(TextStorage* text, QWidget* parent)
    : QTextEdit(parent), m_text(text)
{
    setDocument(text->document());
    viewport()->setMouseTracking(true);
}

void EditorTextView::updateAttachmentsList()
{
    m_attachments.clear();
    m_text->enumerateRuns({0, m_text->length()}, [this](const TextRun& run) {
        if (auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment))
            m_attachments.push_back(std::move(marker));
        return true;
    });
}

void EditorTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton) {
        QTextEdit::mouseMoveEvent(event);
        return;
    }
    trackHover(event->position());
}

void EditorTextView::leaveEvent(QEvent* event)
{
    exitCurrentAttachment();
    QTextEdit::leaveEvent(event);
}

// Cells remember where they drew themselves in document coordinates; the first marker whose
// frame holds the pointer becomes the current one.
void EditorTextView::trackHover(const QPointF& viewportPosition)
{
    const QPointF point = viewportPosition + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (const std::shared_ptr<InlineAttachment>& marker : m_attachments) {
        auto* cell = dynamic_cast<InlineAttachmentCell*>(marker->attachmentCell());
        if (!cell || !cell->cellFrame().contains(point))
            continue;
        if (marker == m_currentAttachment)
            return;
        exitCurrentAttachment();
        m_currentAttachment = marker;
        const QRectF frame = cell->cellFrame().adjusted(-5, -5, 5, 5).translated(-horizontalScrollBar()->value(),
                                                                                   -verticalScrollBar()->value());
        cell->mouseEntered(QRect(viewport()->mapToGlobal(frame.topLeft().toPoint()), frame.size().toSize()));
        emit attachmentEntered(marker.get());
        return;
    }
    exitCurrentAttachment();
}

void EditorTextView::exitCurrentAttachment()
{
    if (!m_currentAttachment)
        return;
    const std::shared_ptr<InlineAttachment> marker = std::move(m_currentAttachment);
    m_currentAttachment.reset();
    if (auto* cell = dynamic_cast<InlineAttachmentCell*>(marker->attachmentCell()))
        cell->mouseExited();
    emit attachmentExited(marker.get());
}

void EditorTextView::mousePressEvent(QMouseEvent* event)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        cursor.setPosition(cursor.selectionStart());
        setTextCursor(cursor);
    }
    QTextEdit::mousePressEvent(event);
}

void EditorTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (!m_overlay)
        return;
    QPainter painter(viewport());
    m_overlay(painter, event->rect());
}
