/*
 * Ties a document window to a watcher on its file and shows what the watcher reports. A report
 * arrives in showState, which picks the message and shows or hides the bar. Reload goes through
 * askBeforeReloading to reload, while Keep Mine and a save of the document just hide the bar. The
 * window is held through a QPointer, which turns null when the window goes, so the slots test it
 * first.
 */
#include "app/ui/FileChangedBar.h"

#include "app/ui/EditorTextView.h"
#include "app/ui/NamedColors.h"
#include "app/ui/VocalyneWindowController.h"
#include "framework/ui/Sheets.h"
#include "platform/DocumentFileWatcher.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

FileChangedBar::FileChangedBar(VocalyneWindowController* window)
    : QFrame(window)
    , m_window(window)
    , m_watcher(new DocumentFileWatcher(window->document(), this))
    , m_message(new QLabel(this))
    , m_reload(new QPushButton(QStringLiteral("Reload"), this))
    , m_keepMine(new QPushButton(QStringLiteral("Keep Mine"), this))
{
    setObjectName(QStringLiteral("fileChangedBar"));
    setAccessibleName(QStringLiteral("File changed"));
    // The selector matches the object name set above, so the colours apply to the bar and not to
    // its label and buttons.
    setStyleSheet(QStringLiteral("#fileChangedBar { background: %1; border-bottom: 1px solid %2; }")
                      .arg(namedColor(QStringLiteral("InfoBarColor")).name(),
                           namedColor(QStringLiteral("InfoBarBorder")).name()));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_reload->setAccessibleName(QStringLiteral("Reload"));
    m_reload->setToolTip(QStringLiteral("Show the file as the other program left it"));
    m_keepMine->setAccessibleName(QStringLiteral("Keep Mine"));
    m_keepMine->setToolTip(QStringLiteral("Keep what this window shows; saving will ask before it overwrites the file"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->addWidget(m_message, 1);
    row->addWidget(m_reload);
    row->addWidget(m_keepMine);
    // Hidden until the watcher reports a change; an explicit hide also keeps the bar from
    // appearing together with its parent.
    hide();

    connect(m_watcher, &DocumentFileWatcher::diskStateChanged, this, &FileChangedBar::showState);
    connect(m_reload, &QPushButton::clicked, this, &FileChangedBar::askBeforeReloading);
    connect(m_keepMine, &QPushButton::clicked, this, &QWidget::hide);
    connect(window->document(), &AbstractDocument::saved, this, &QWidget::hide);
    window->addBarAboveContent(this);
}

void FileChangedBar::showState(AbstractDocument::DiskState state)
{
    Document* document = m_window ? m_window->document() : nullptr;
    if (!document || state == AbstractDocument::DiskState::Unchanged) {
        hide();
        return;
    }
    const QString name = QFileInfo(document->filePath()).fileName();
    const bool missing = state == AbstractDocument::DiskState::Missing;
    if (missing) {
        m_message->setText(QStringLiteral("Another program deleted or moved “%1”. Save to write it again.").arg(name));
        // A document that already counts as edited is left alone, so repeated reports do not add
        // further changes to its count.
        if (!document->isDocumentEdited())
            document->updateChangeCount(ChangeCount::ChangeDone);
    } else if (document->isDocumentEdited()) {
        m_message->setText(
            QStringLiteral("Another program changed “%1”. This window has changes that are not saved.").arg(name));
    } else {
        m_message->setText(QStringLiteral("Another program changed “%1”.").arg(name));
    }
    // A missing file leaves nothing to read. Visibility is set both ways, because an earlier
    // report may have hidden the button.
    m_reload->setVisible(!missing);
    show();
}

void FileChangedBar::askBeforeReloading()
{
    if (!m_window || !m_window->document()->isDocumentEdited()) {
        reload();
        return;
    }
    alertSheet(m_window, QStringLiteral("Reload “%1” and lose your changes?").arg(QFileInfo(m_window->document()->filePath()).fileName()),
               QStringLiteral("The changes made in this window since it was last saved will be lost."),
               QStringLiteral("Reload"), QStringLiteral("Cancel"), [this](int response) {
                   // Any other answer leaves the document and the bar as they are.
                   if (response == AlertFirstButtonReturn)
                       reload();
               });
}

void FileChangedBar::reload()
{
    if (!m_window)
        return;
    EditorTextView* editor = m_window->editorView();
    // Both positions are read before the revert, which replaces the text they belong to.
    const int caret = editor->textCursor().position();
    const int scroll = editor->verticalScrollBar()->value();
    QString error;
    // On failure the bar stays up, so Reload can be tried again.
    if (!m_window->document()->revertToSaved(&error)) {
        alertSheet(m_window, QStringLiteral("The document could not be reloaded."), error, QString(), QString(), {});
        return;
    }
    hide();
    QTextCursor cursor = editor->textCursor();
    // The new text may be shorter. characterCount includes the final paragraph mark, so "abc"
    // counts 4 and a caret at 10 lands at 3; an empty text gives 0.
    cursor.setPosition(std::clamp(caret, 0, editor->document()->characterCount() - 1));
    editor->setTextCursor(cursor);
    // Set after the cursor, because setTextCursor may scroll to bring the caret into view.
    editor->verticalScrollBar()->setValue(scroll);
}
