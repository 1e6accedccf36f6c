#pragma once

#include <QTextEdit>
#include <functional>
#include <memory>
#include <vector>

class InlineAttachment;
class TextStorage;

// The script editor: a QTextEdit over the document's text that knows the markers in it.
// Resting the pointer on a marker shows what the marker does in a popover below it, moving
// straight from one marker onto the next leaves the first and enters the second, and a click
// inside a selection collapses it first, so it places the caret rather than dragging text.
class EditorTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit EditorTextView(TextStorage* text, QWidget* parent = nullptr);

    // The markers of the text in text order, as of the last rebuild.
    const std::vector<std::shared_ptr<InlineAttachment>>& attachments() const { return m_attachments; }
    void updateAttachmentsList();
    InlineAttachment* currentAttachment() const { return m_currentAttachment.get(); }
    // Drawn over the text in every paint of the viewport (the style bars), with the region's
    // bounding rectangle in viewport coordinates.
    void setViewportOverlay(std::function<void(QPainter&, const QRect&)> overlay) { m_overlay = std::move(overlay); }

signals:
    void attachmentEntered(InlineAttachment* attachment);
    void attachmentExited(InlineAttachment* attachment);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void trackHover(const QPointF& viewportPosition);
    void exitCurrentAttachment();

    TextStorage* m_text;
    std::vector<std::shared_ptr<InlineAttachment>> m_attachments;
    std::shared_ptr<InlineAttachment> m_currentAttachment;
    std::function<void(QPainter&, const QRect&)> m_overlay;
};
