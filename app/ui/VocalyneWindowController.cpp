#include "app/ui/VocalyneWindowController.h"

#include "app/audio/AudioData.h"
#include "app/model/StyleRanges.h"
#include "app/service/CredentialStore.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/PanelBackgroundView.h"
#include "framework/ui/ObserverProxy.h"
#include "framework/ui/Sheets.h"
#include "platform/TextUndoBridge.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

VocalyneWindowController::VocalyneWindowController(Document* document, AppDelegate* application)
    : m_document(document), m_application(application)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setupWindowViews();
    m_undoBridge = new TextUndoBridge(m_document->controller()->textStorage()->document(),
                                      m_document->undoManager(), this);
    connect(m_document, &AbstractDocument::editedChanged, this, &VocalyneWindowController::updateTitle);
    connect(m_document, &AbstractDocument::displayNameChanged, this, &VocalyneWindowController::updateTitle);
    connect(m_document, &AbstractDocument::saved, m_undoBridge, &TextUndoBridge::breakUndoCoalescing);
    m_application->populateMenuBar(this);
    m_observer = new ObserverProxy(this);
    m_observer->setParent(this);
    m_observer->addObserverForKey(vocalyneKitchenSink);
    updateTitle();
}

void VocalyneWindowController::vocalyneKitchenSinkAction()
{
    if (m_document)
        m_document->controller()->updateKitchenSink();
}

// The window's parts go before its QObject lets go of its connections: nothing the document
// reports during that time may reach them.
VocalyneWindowController::~VocalyneWindowController()
{
    if (m_document) {
        m_document->disconnect(this);
        m_document->undoManager()->disconnect(this);
    }
}

QString VocalyneWindowController::windowTitleForDocumentDisplayName(const QString& name)
{
    const QFileInfo info(name);
    return info.suffix().isEmpty() ? name : info.completeBaseName();
}

// The editor keeps 16 points of margin on every side of its area, left of the two panels;
// below runs the strip of the build controls. The window opens at its minimum size.
void VocalyneWindowController::setupWindowViews()
{
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_editor = new QTextEdit;
    m_editor->setDocument(m_document->controller()->textStorage()->document());
    m_editor->setObjectName(QStringLiteral("editor"));
    m_editor->setAccessibleName(QStringLiteral("Script"));
    m_editor->installEventFilter(this);
    auto* editorArea = new QVBoxLayout;
    editorArea->setContentsMargins(editorMargin, editorMargin, editorMargin, editorMargin);
    editorArea->addWidget(m_editor);
    row->addLayout(editorArea, 1);

    m_stylesPanel = new PanelBackgroundView;
    m_stylesPanel->setObjectName(QStringLiteral("stylesPanel"));
    m_stylesPanel->setAccessibleName(QStringLiteral("Styles"));
    m_stylesPanel->setFixedWidth(stylesPanelWidth);
    row->addWidget(m_stylesPanel);
    m_attributesPanel = new PanelBackgroundView;
    m_attributesPanel->setObjectName(QStringLiteral("attributesPanel"));
    m_attributesPanel->setAccessibleName(QStringLiteral("Attributes"));
    m_attributesPanel->setFixedWidth(attributesPanelWidth);
    row->addWidget(m_attributesPanel);
    column->addLayout(row, 1);

    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("buildControls"));
    controls->setFixedHeight(contentHeight - editorAreaHeight);
    column->addWidget(controls);

    setCentralWidget(content);
    const QSize minimum(contentWidth, attributesPanelHeight + contentHeight - editorAreaHeight);
    content->setMinimumSize(minimum);
    resize(minimum.width(), minimum.height() + menuBar()->sizeHint().height());
}

void VocalyneWindowController::updateTitle()
{
    setWindowTitle(windowTitleForDocumentDisplayName(m_document->displayName()) + QStringLiteral("[*]"));
    setWindowModified(m_document->isDocumentEdited());
}

void VocalyneWindowController::closeEvent(QCloseEvent* event)
{
    if (!m_closeDecided && m_document && m_document->isDocumentEdited()) {
        event->ignore();
        closeWithPrompt();
        return;
    }
    if (m_document && m_document->controller()->audioData())
        m_document->controller()->audioData()->stopPlayback();
    event->accept();
    emit windowClosed(this);
}

void VocalyneWindowController::closeWithPrompt(std::function<void(bool closed)> done)
{
    auto finish = [this, done](bool closed) {
        if (closed) {
            m_closeDecided = true;
            close();
        }
        if (done)
            done(closed);
    };
    if (!m_document->isDocumentEdited()) {
        finish(true);
        return;
    }
    raise();
    activateWindow();
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(),
                                  QStringLiteral("Do you want to save the changes you made in the document “%1”?")
                                      .arg(windowTitleForDocumentDisplayName(m_document->displayName())),
                                  QMessageBox::NoButton, this);
    alert->setInformativeText(QStringLiteral("Your changes will be lost if you don’t save them."));
    QPushButton* save = alert->addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* discard = alert->addButton(QStringLiteral("Don’t Save"), QMessageBox::DestructiveRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(save);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this, alert, save, discard, finish](int) {
        if (alert->clickedButton() == save)
            saveDocument(finish);
        else
            finish(alert->clickedButton() == discard);
    });
    alert->open();
}

void VocalyneWindowController::saveDocument(std::function<void(bool saved)> done)
{
    if (m_document->filePath().isEmpty()) {
        saveDocumentAs(std::move(done));
        return;
    }
    const bool saved = writeTo(m_document->filePath());
    if (done)
        done(saved);
}

void VocalyneWindowController::saveDocumentAs(std::function<void(bool saved)> done)
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Save"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("Vocalyne scripts (*.vocalyne)"));
    dialog->setDefaultSuffix(QStringLiteral("vocalyne"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString current = m_document->filePath();
    if (current.isEmpty())
        dialog->selectFile(m_document->displayName() + QStringLiteral(".vocalyne"));
    else
        dialog->selectFile(current);
    connect(dialog, &QFileDialog::finished, this, [this, dialog, done](int result) {
        const QStringList chosen = dialog->selectedFiles();
        const bool saved = result == QDialog::Accepted && !chosen.isEmpty() && writeTo(chosen.first());
        if (done)
            done(saved);
    });
    dialog->open();
}

bool VocalyneWindowController::writeTo(const QString& path)
{
    // Typing moves the applied styles with their marks in the text; the table the file
    // keeps is read from there.
    StyleRanges::syncActiveStylesFromStorage(*m_document->controller()->data());
    QString error;
    if (m_document->saveToFile(path, &error))
        return true;
    showAlert(QStringLiteral("The document “%1” could not be saved.")
                  .arg(windowTitleForDocumentDisplayName(QFileInfo(path).fileName())),
              error);
    return false;
}

void VocalyneWindowController::revertDocumentToSaved()
{
    if (m_document->filePath().isEmpty())
        return;
    const QString question = QStringLiteral("Do you want to revert to the most recently saved version of “%1”?")
                                 .arg(windowTitleForDocumentDisplayName(m_document->displayName()));
    alertSheet(this, question, QStringLiteral("Your current changes will be lost."), QStringLiteral("Revert"),
               QStringLiteral("Cancel"), [this](int response) {
                   QString error;
                   if (response == AlertFirstButtonReturn && !m_document->revertToSaved(&error))
                       showAlert(QStringLiteral("The document could not be reverted."), error);
               });
}

void VocalyneWindowController::showAlert(const QString& message, const QString& informative)
{
    alertSheet(this, message, informative, QStringLiteral("OK"), QString(), {});
}

// Undo and redo keys go to the document's undo manager, never to the text's own history.
bool VocalyneWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        const bool redo = key->matches(QKeySequence::Redo);
        if (undo || redo) {
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (undo)
                    m_document->undoManager()->undo();
                else
                    m_document->undoManager()->redo();
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
