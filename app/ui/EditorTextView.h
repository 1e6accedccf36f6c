#pragma once

#include <QRectF>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <vector>

class InlineAttachment;
class QAction;
class TextStorage;
class TextUndoBridge;
class VocalyneController;

// The script editor: a QTextEdit over the document's text that knows the markers in it.
// - Text typed inside a styled stretch (from its start up to, not including, its end) takes
//   that stretch's style, in the same undo step as the typing.
// - Pauses, breaths and voice changes go in at the caret and change through their menus
//   (Shift-click on a marker); each change is one undo step.
// - Copying puts "vocalyne.editor.text" beside the plain text, so markers and styles come
//   back when pasted here; text from other programs is pasted plain.
// - Resting the pointer on a marker shows what the marker does in a popover below it; moving
//   straight from one marker onto the next leaves the first and enters the second.
// - A click inside a selection collapses it first, so it places the caret rather than
//   dragging text.
class EditorTextView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr const char* pasteboardType = "vocalyne.editor.text";

    explicit EditorTextView(TextStorage* text, QWidget* parent = nullptr);

    // The document the editor edits: its data, its undo registrar, and the bridge that puts
    // the text's own undo into the document's history.
    void setDocumentController(VocalyneController* controller, TextUndoBridge* undoBridge);

    // The markers of the text in text order, as of the last rebuild.
    const std::vector<std::shared_ptr<InlineAttachment>>& attachments() const { return m_attachments; }
    void updateAttachmentsList();
    InlineAttachment* currentAttachment() const { return m_currentAttachment.get(); }
    // Drawn over the text in every paint of the viewport (the style bars), with the region's
    // bounding rectangle in viewport coordinates.
    void setViewportOverlay(std::function<void(QPainter&, const QRect&)> overlay) { m_overlay = std::move(overlay); }

    // The frame every new marker gets; setting it resizes every marker.
    QRectF attachmentBounds() const { return m_attachmentBounds; }
    void setAttachmentBounds(const QRectF& bounds);
    // Inserts a new marker of the type at the index straight into the text and returns it.
    std::shared_ptr<InlineAttachment> addAttachment(qint32 type, int insertionPoint);
    void deleteAttachment(int index);

    // The commands of the editor (Edit and Insert menus, marker menus). Nothing changes the
    // script while the editor is read-only (a build is reading it).
    void addPauseAction();
    void addBreathAction();
    void addVoiceAction();
    void choosePauseValue(const std::shared_ptr<InlineAttachment>& marker, int tag);
    void chooseBreathDuration(const std::shared_ptr<InlineAttachment>& marker, int tag);
    void chooseBreathVolume(const std::shared_ptr<InlineAttachment>& marker, int tag);
    void chooseVoiceParameters(const std::shared_ptr<InlineAttachment>& marker);
    void cutAction();
    void deleteAction();
    // Whether a marker of the type can go in now: pauses and breaths need an insertion point,
    // not a selection.
    bool canAddMarker(qint32 type) const;

    // The menu a Shift-click on the marker opens, with the marker's values checked; null for
    // a marker of no known type.
    QMenu* createAttachmentMenu(const std::shared_ptr<InlineAttachment>& marker);

signals:
    void attachmentEntered(InlineAttachment* attachment);
    void attachmentExited(InlineAttachment* attachment);
    // The pause marker asks for a length of its own.
    void customPauseRequested(const std::shared_ptr<InlineAttachment>& marker);
    // The voice-change marker asks for its voice and style.
    void voiceParametersRequested(const std::shared_ptr<InlineAttachment>& marker);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void trackHover(const QPointF& viewportPosition);
    void exitCurrentAttachment();
    std::shared_ptr<InlineAttachment> attachmentAt(const QPointF& viewportPosition);
    void addMarker(qint32 type);
    void applyTypingStyle(int start, int end, const QString& styleId);
    void pasteVocalyneData(const QByteArray& bytes);
    void setInsertionPoint(int position);

    TextStorage* m_text;
    VocalyneController* m_controller = nullptr;
    TextUndoBridge* m_undoBridge = nullptr;
    QRectF m_attachmentBounds;
    std::vector<std::shared_ptr<InlineAttachment>> m_attachments;
    std::shared_ptr<InlineAttachment> m_currentAttachment;
    bool m_attachmentsStale = false;
    std::function<void(QPainter&, const QRect&)> m_overlay;
};
