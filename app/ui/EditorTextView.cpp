#include "app/ui/EditorTextView.h"

#include "app/model/EditorContents.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/Undoer.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/InlineAttachmentCell.h"
#include "framework/ui/Menus.h"
#include "platform/TextStorage.h"
#include "platform/TextUndoBridge.h"

#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocumentFragment>

namespace {
struct MenuEntry {
    const char* title;
    int tag;
};
} // namespace

EditorTextView::EditorTextView(TextStorage* text, QWidget* parent)
    : QTextEdit(parent), m_text(text)
{
    setDocument(text->document());
    // Pasted text from elsewhere arrives plain: no foreign fonts or colours in the script.
    setAcceptRichText(false);
    viewport()->setMouseTracking(true);
    // Typing and undo change the text without a rebuild of the list; the pointer rebuilds it
    // before it looks for a marker.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { m_attachmentsStale = true; });
}

void EditorTextView::setDocumentController(VocalyneController* controller, TextUndoBridge* undoBridge)
{
    m_controller = controller;
    m_undoBridge = undoBridge;
}

// --- markers ---

void EditorTextView::updateAttachmentsList()
{
    m_attachmentsStale = false;
    m_attachments.clear();
    m_text->enumerateRuns({0, m_text->length()}, [this](const TextRun& run) {
        if (auto marker = std::dynamic_pointer_cast<InlineAttachment>(run.attachment))
            m_attachments.push_back(std::move(marker));
        return true;
    });
}

void EditorTextView::setAttachmentBounds(const QRectF& bounds)
{
    m_attachmentBounds = bounds;
    updateAttachmentsList();
    for (const std::shared_ptr<InlineAttachment>& marker : m_attachments)
        marker->updateSize(bounds.width(), bounds.height());
    viewport()->update();
}

std::shared_ptr<InlineAttachment> EditorTextView::addAttachment(qint32 type, int insertionPoint)
{
    auto marker = std::make_shared<InlineAttachment>(type, m_controller);
    marker->setBounds(m_attachmentBounds);
    marker->updateSize(m_attachmentBounds.width(), m_attachmentBounds.height());
    m_text->insertAttachment(insertionPoint, marker);
    m_attachments.push_back(marker);
    return marker;
}

void EditorTextView::deleteAttachment(int index)
{
    QTextCursor cursor(document());
    cursor.setPosition(index);
    cursor.setPosition(index + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void EditorTextView::addPauseAction() { addMarker(AttachmentTypePause); }
void EditorTextView::addBreathAction() { addMarker(AttachmentTypeBreath); }
void EditorTextView::addVoiceAction() { addMarker(AttachmentTypeVoiceChange); }

// The marker goes in at the insertion point (the start of a selection) in one undo step with
// the registrar's record of it, named after the command.
void EditorTextView::addMarker(qint32 type)
{
    if (isReadOnly() || !m_controller || !m_controller->undoer())
        return;
    if (type != AttachmentTypeVoiceChange && textCursor().hasSelection()) {
        QApplication::beep();
        return;
    }
    const int position = textCursor().selectionStart();
    m_controller->undoer()->insertMarker(type, [&] { return addAttachment(type, position); });
    m_controller->updateEditor();
    setInsertionPoint(position + 1);
}

// Tags 1 to 10 are whole seconds; 0 asks for a length of the writer's own. The step is
// recorded at once either way: for a length of the writer's own it keeps the value until the
// sheet answers, and the step's swap then takes the sheet's answer back with it.
void EditorTextView::choosePauseValue(const std::shared_ptr<InlineAttachment>& marker, int tag)
{
    if (isReadOnly() || !marker || !m_controller || !m_controller->undoer())
        return;
    const qint32 value = tag == 0 ? marker->pauseValue() : tag;
    m_controller->undoer()->setPauseValue(marker, value, marker->customPauseValue());
    if (tag == 0)
        emit customPauseRequested(marker);
}

void EditorTextView::chooseBreathDuration(const std::shared_ptr<InlineAttachment>& marker, int tag)
{
    if (isReadOnly() || !marker || !m_controller || !m_controller->undoer())
        return;
    m_controller->undoer()->setBreathDuration(marker, tag);
}

void EditorTextView::chooseBreathVolume(const std::shared_ptr<InlineAttachment>& marker, int tag)
{
    if (isReadOnly() || !marker || !m_controller || !m_controller->undoer())
        return;
    m_controller->undoer()->setBreathVolume(marker, tag);
}

void EditorTextView::chooseVoiceParameters(const std::shared_ptr<InlineAttachment>& marker)
{
    if (isReadOnly())
        return;
    if (marker)
        emit voiceParametersRequested(marker);
    if (m_controller)
        m_controller->updateEditor();
}

bool EditorTextView::canAddMarker(qint32 type) const
{
    return !isReadOnly() && (type == AttachmentTypeVoiceChange || !textCursor().hasSelection());
}

QMenu* EditorTextView::createAttachmentMenu(const std::shared_ptr<InlineAttachment>& marker)
{
    if (isReadOnly())
        return nullptr; // a marker's values are part of the script
    using Choose = void (EditorTextView::*)(const std::shared_ptr<InlineAttachment>&, int);
    auto addItems = [this, &marker](QMenu* menu, std::initializer_list<MenuEntry> entries, Choose choose,
                                    int checked) {
        for (const MenuEntry& entry : entries) {
            const int tag = entry.tag;
            QAction* item = addMenuItem(
                menu, QString::fromLatin1(entry.title), [this, marker, choose, tag] { (this->*choose)(marker, tag); },
                true);
            item->setCheckable(true);
            item->setChecked(tag == checked);
        }
    };
    QMenu* menu = createMenuWithName(QString(), this);
    switch (marker->attachmentType()) {
    case AttachmentTypePause:
        addItems(menu, {{"Custom Pause", 0}}, &EditorTextView::choosePauseValue, marker->pauseValue());
        menu->addSeparator();
        addItems(menu,
                 {{"1 Second", 1}, {"2 Seconds", 2}, {"3 Seconds", 3}, {"4 Seconds", 4}, {"5 Seconds", 5},
                  {"6 Seconds", 6}, {"7 Seconds", 7}, {"8 Seconds", 8}, {"9 Seconds", 9}, {"10 Seconds", 10}},
                 &EditorTextView::choosePauseValue, marker->pauseValue());
        break;
    case AttachmentTypeBreath:
        addItems(addSubmenu(menu, QStringLiteral("Duration")),
                 {{"Extra Short", 0}, {"Short", 1}, {"Medium", 2}, {"Long", 3}, {"Extra Long", 4}},
                 &EditorTextView::chooseBreathDuration, marker->breathDuration());
        addItems(addSubmenu(menu, QStringLiteral("Volume")),
                 {{"Extra Soft", 0}, {"Soft", 1}, {"Medium", 2}, {"Loud", 3}, {"Extra Loud", 4}},
                 &EditorTextView::chooseBreathVolume, marker->breathVolume());
        break;
    case AttachmentTypeVoiceChange:
        addMenuItem(menu, QStringLiteral("Set Voice Parameters"), [this, marker] { chooseVoiceParameters(marker); },
                    true);
        break;
    default:
        delete menu;
        return nullptr;
    }
    return menu;
}

// --- typing ---

// Text typed from the start of a styled stretch up to (not including) its end takes the
// stretch's style; anywhere else it keeps what the text edit gave it.
void EditorTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cut)) {
        cutAction();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // The styled stretch holding the insertion point is the run of its character's style mark,
    // read from the text itself: the applied-style table may not have caught up with the last
    // keystroke yet.
    const int start = textCursor().selectionStart();
    const QString styleId = m_controller ? m_text->audioStyleAt(start) : QString();
    const int revision = document()->revision();
    QTextEdit::keyPressEvent(event);
    const int end = textCursor().position();
    // Only typed text: a key that moves the caret or extends the selection changes nothing.
    if (!styleId.isNull() && end > start && document()->revision() != revision)
        applyTypingStyle(start, end, styleId);
}

void EditorTextView::applyTypingStyle(int start, int end, const QString& styleId)
{
    const std::shared_ptr<StyleItem> style = m_controller->data()->findStyleItem(styleId);
    if (!style)
        return;
    auto apply = [&] { m_controller->applyStyle(*style, {start, end - start}); };
    if (m_undoBridge)
        m_undoBridge->joinPreviousEditBlock(apply);
    else
        apply();
    // The typed text joins its stretch's mark; the bars follow the marks when the layout
    // completes, and the applied-style table is read from them when next needed.
    setInsertionPoint(end);
}

void EditorTextView::setInsertionPoint(int position)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(position, 0, m_text->length()));
    setTextCursor(cursor);
}

// --- pasteboard ---

// The plain text (markers left out) for other programs, and the editor's own encoding.
QMimeData* EditorTextView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(cursor.selection().toPlainText().remove(TextStorage::AttachmentCharacter));
    if (m_controller && cursor.hasSelection()) {
        const TextRange range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
        data->setData(QString::fromLatin1(pasteboardType), EditorContents(m_controller).encodeRange(range));
    }
    return data;
}

bool EditorTextView::canInsertFromMimeData(const QMimeData* source) const
{
    if (isReadOnly())
        return false;
    return source->hasFormat(QString::fromLatin1(pasteboardType)) || QTextEdit::canInsertFromMimeData(source);
}

// Pasted and dropped contents alike; nothing goes into a read-only script.
void EditorTextView::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly())
        return;
    const QByteArray bytes = source->data(QString::fromLatin1(pasteboardType));
    if (!m_controller || EditorContents::isDataTextOnly(bytes)) {
        QTextEdit::insertFromMimeData(source);
        const int position = textCursor().position();
        if (m_controller)
            m_controller->updateEditor();
        setInsertionPoint(position);
        return;
    }
    pasteVocalyneData(bytes);
}

// Markers and styles come back in one undo step; a block that does not decode completely
// pastes nothing at all.
void EditorTextView::pasteVocalyneData(const QByteArray& bytes)
{
    if (!EditorContents::decodesCompletely(bytes)) {
        QApplication::beep();
        return;
    }
    Undoer* undoer = m_controller->undoer();
    const QTextCursor cursor = textCursor();
    TextRange selection{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    int position = selection.location;
    auto paste = [&] { position = EditorContents(m_controller).pasteVocalyneData(bytes, selection); };
    if (undoer)
        undoer->recordEditorContents(QStringLiteral("Vocalyne Paste"), paste);
    else
        paste();
    m_controller->updateEditor();
    setInsertionPoint(position);
}

void EditorTextView::cutAction()
{
    if (isReadOnly())
        return;
    cut();
    if (m_controller)
        m_controller->updateEditor();
}

void EditorTextView::deleteAction()
{
    QTextCursor cursor = textCursor();
    if (isReadOnly() || !cursor.hasSelection())
        return;
    cursor.removeSelectedText();
    if (!m_controller)
        return;
    m_controller->updateEditor();
    if (Undoer* undoer = m_controller->undoer())
        undoer->undoManager()->setActionName(QStringLiteral("Delete Text"));
}

// --- the pointer ---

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

std::shared_ptr<InlineAttachment> EditorTextView::attachmentAt(const QPointF& viewportPosition)
{
    if (m_attachmentsStale)
        updateAttachmentsList();
    const QPointF point = viewportPosition + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (const std::shared_ptr<InlineAttachment>& marker : m_attachments) {
        auto* cell = dynamic_cast<InlineAttachmentCell*>(marker->attachmentCell());
        if (cell && cell->cellFrame().contains(point))
            return marker;
    }
    return nullptr;
}

// Cells remember where they drew themselves in document coordinates; the first marker whose
// frame holds the pointer becomes the current one.
void EditorTextView::trackHover(const QPointF& viewportPosition)
{
    const std::shared_ptr<InlineAttachment> marker = attachmentAt(viewportPosition);
    if (!marker) {
        exitCurrentAttachment();
        return;
    }
    if (marker == m_currentAttachment)
        return;
    exitCurrentAttachment();
    m_currentAttachment = marker;
    auto* cell = static_cast<InlineAttachmentCell*>(marker->attachmentCell());
    const QRectF frame = cell->cellFrame().adjusted(-5, -5, 5, 5).translated(-horizontalScrollBar()->value(),
                                                                               -verticalScrollBar()->value());
    cell->mouseEntered(QRect(viewport()->mapToGlobal(frame.topLeft().toPoint()), frame.size().toSize()));
    emit attachmentEntered(marker.get());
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

// Shift-click on a marker opens its menu; any other click collapses a selection first and
// then goes to the text edit.
void EditorTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        if (const std::shared_ptr<InlineAttachment> marker = attachmentAt(event->position())) {
            exitCurrentAttachment();
            if (QMenu* menu = createAttachmentMenu(marker)) {
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(event->globalPosition().toPoint());
            }
            event->accept();
            return;
        }
    }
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
