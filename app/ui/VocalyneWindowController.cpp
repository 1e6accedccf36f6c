/*
 * Runs the script window: it builds the editor, side panels and build controls, and ties them to
 * the document's controller and sound session. An edit or command goes through updateEditor, which
 * has the model brought in line with the text; showRefreshedModel then refits fonts, markers and
 * style bars. Build and play requests go to the session, whose signals come back to
 * showSoundState, the place where buttons, panels and menus are enabled. Saving and closing open
 * sheets that return at once, so their outcome travels through callbacks. The document can go
 * before the window, which is why several methods test m_document first.
 */
#include "app/ui/VocalyneWindowController.h"

#include "app/audio/AudioData.h"
#include "app/audio/AudioPlayer.h"
#include "app/audio/Captions.h"
#include "app/audio/SoundExporter.h"
#include "app/model/ActiveStyleItem.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/StyleRanges.h"
#include "app/model/Undoer.h"
#include "app/model/VocalyneData.h"
#include "app/service/BuildEstimate.h"
#include "app/service/CredentialStore.h"
#include "app/service/SpeechCache.h"
#include "app/service/CredentialSource.h"
#include "app/service/VocalynePreferenceData.h"
#include "app/shell/Document.h"
#include "app/shell/PronunciationPreview.h"
#include "app/shell/SoundSession.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/RequestCheck.h"
#include "app/speech/RequestList.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/AttributesViewController.h"
#include "app/ui/BuildControlsView.h"
#include "app/ui/CustomPauseWindowController.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/InlineAttachmentCell.h"
#include "app/ui/PanelBackgroundView.h"
#include "app/ui/PronunciationSheet.h"
#include "app/ui/StylesViewController.h"
#include "app/ui/StyleBarsController.h"
#include "app/ui/SpokenWordHighlighter.h"
#include "app/ui/VocalyneLayoutManager.h"
#include "app/ui/VoiceWindowController.h"
#include "framework/data/Environment.h"
#include "framework/ui/Sheets.h"
#include "platform/TextUndoBridge.h"

#include <QApplication>
#include <QTableWidget>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QtConcurrentRun>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

// The order here matters. The views are made before the style bars and the highlighter that take
// the editor, the undo bridge before the editor receives it, and nearly all of the wiring before
// the first refresh. checkCredentials ends in showSoundState, which uses the controls, the panels
// and m_spokenWord, so it can run only after those exist.
VocalyneWindowController::VocalyneWindowController(Document* document, AppDelegate* application)
    : m_document(document), m_application(application)
{
    // An accepted close deletes the window through the event loop, a little later. A close event
    // that is ignored leaves it alive, and closeEvent relies on that while it asks about unsaved
    // changes.
    setAttribute(Qt::WA_DeleteOnClose);
    VocalyneController* controller = m_document->controller();
    QTextDocument* text = controller->textStorage()->document();
    m_layout = new VocalyneLayoutManager(text);
    // The layout belongs to the text document from its construction on, so m_layout is a borrowed
    // pointer and must not be deleted here.
    text->setDocumentLayout(m_layout);
    m_currentVolume = VocalynePreferenceData::shared()->defaultSoundVolume();
    m_session = controller->soundSession();

    // The maker captures this window and reads m_font at the moment a cell is made. Because the
    // controller keeps it, the destructor has to take it back before the window is gone.
    controller->setAttachmentCellMaker([this](InlineAttachment& marker) { return makeAttachmentCell(marker); });
    controller->installUndoer(m_document->undoManager());
    setupWindowViews();
    m_styleBars = new StyleBarsController(this, m_editor, m_layout);
    m_editor->setViewportOverlay([this](QPainter& painter, const QRect& clip) { m_styleBars->paint(painter, clip); });
    setUpEditorView();
    // The model says what changed, and the window shows it; the window tells the model the
    // editor's selection.
    connect(controller, &DocumentHost::editorRefreshed, this, &VocalyneWindowController::showRefreshedModel);
    connect(controller, &DocumentHost::userStylesChanged, m_stylesViewController, &StylesViewController::reloadUserStyles);
    connect(controller, &DocumentHost::styleShown, m_stylesViewController, &StylesViewController::showStyleSelection);
    // Three signals lead here because none covers the others. Dropping a selection while the caret
    // stays put changes no cursor position, and an edit can shift offsets. The same range may
    // therefore be told twice, so setSelectedRange has to cope with repeats.
    auto tellSelection = [this, controller] { controller->setSelectedRange(selectedRange()); };
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, tellSelection);
    connect(m_editor, &QTextEdit::selectionChanged, this, tellSelection);
    connect(text, &QTextDocument::contentsChanged, this, tellSelection);
    m_spokenWord = new SpokenWordHighlighter(m_editor, this);
    connect(m_session, &SoundSession::stateChanged, this, &VocalyneWindowController::showSoundState);
    connect(m_session, &SoundSession::revised, this, &VocalyneWindowController::showSoundState);
    connect(m_session, &SoundSession::progressChanged, m_controls, &BuildControlsView::showProgress);
    connect(m_session, &SoundSession::problemsFound, this, &VocalyneWindowController::showRequestProblems);
    connect(m_session, &SoundSession::buildFailed, this, &VocalyneWindowController::showBuildFailure);
    connect(m_session, &SoundSession::builtToPlay, this, &VocalyneWindowController::startPlaying);
    connect(m_session, &SoundSession::playingStarted, m_spokenWord, &SpokenWordHighlighter::follow);
    // The estimate follows the script when typing pauses, not at every keystroke.
    m_estimateTimer.setSingleShot(true);
    // Starting a running single-shot timer begins its wait again. Two state changes 300 ms apart
    // therefore give one estimate, 1000 ms after the first of them.
    m_estimateTimer.setInterval(700);
    connect(&m_estimateTimer, &QTimer::timeout, this, &VocalyneWindowController::updateCostField);
    connect(&m_costText, &QFutureWatcher<QString>::finished, this,
            [this] { BuildControlsView::setStateText(m_controls->costField(), m_costText.result()); });
    m_undoBridge = new TextUndoBridge(text, m_document->undoManager(), this);
    m_editor->setDocumentController(controller, m_undoBridge);
    connect(m_editor, &EditorTextView::customPauseRequested, this, &VocalyneWindowController::showCustomPauseSheet);
    connect(m_editor, &EditorTextView::voiceParametersRequested, this, &VocalyneWindowController::showVoiceSheet);
    connect(m_document, &AbstractDocument::editedChanged, this, &VocalyneWindowController::updateTitle);
    connect(m_document, &AbstractDocument::displayNameChanged, this, &VocalyneWindowController::updateTitle);
    connect(m_document, &AbstractDocument::saved, m_undoBridge, &TextUndoBridge::breakUndoCoalescing);
    m_application->populateMenuBar(this);

    setVolumeLevel(m_currentVolume);
    checkCredentials();
    m_editor->setTextCursor(QTextCursor(text));
    // By now the editorRefreshed connection is in place, so what this first refresh reports
    // reaches showRefreshedModel and the markers and style bars are fitted before the user sees
    // them.
    updateEditor();
    m_stylesViewController->documentStyleAction();
    connect(VocalynePreferenceData::shared(), &VocalynePreferenceData::credentialsChanged, this,
            &VocalyneWindowController::useStoredCredentials);
    // Set-up has gone through the same paths as editing, so the change count is cleared after the
    // last step that could raise it. updateTitle follows because it reads that state for the
    // modified mark.
    m_document->updateChangeCount(ChangeCount::ChangeCleared);
    updateTitle();
}

void VocalyneWindowController::useStoredCredentials()
{
    if (!m_document)
        return;
    // The proxy is installed anew before the controls are updated, so that a build enabled by
    // checkCredentials already goes out with the new credentials.
    m_document->controller()->installAWSProxy();
    checkCredentials();
}

void VocalyneWindowController::checkCredentials()
{
    // The answer is kept in m_hasCredentials, so showSoundState, which runs at many state changes,
    // and the Listen button can use it without looking for a source again.
    m_hasCredentials = hasCredentialSource(*VocalynePreferenceData::shared());
    showSoundState();
}

// The window's parts go before its QObject lets go of its connections: nothing the document
// reports during that time may reach them.
VocalyneWindowController::~VocalyneWindowController()
{
    // When the document has gone first there is nothing to undo, and the pointers reached through
    // it must not be followed. Otherwise the cell maker goes first, since the controller would
    // keep calling a lambda that holds this window, and then the senders are cut off one by one.
    if (m_document) {
        m_document->controller()->setAttachmentCellMaker(nullptr);
        m_document->controller()->disconnect(this);
        m_document->controller()->textStorage()->document()->disconnect(this);
        m_editor->disconnect(this);
        m_document->disconnect(this);
        m_session->disconnect(this);
        m_document->undoManager()->disconnect(this);
    }
}

QString VocalyneWindowController::windowTitleForDocumentDisplayName(const QString& name)
{
    // The last suffix and any folder are dropped: "talk.part.vocalyne" gives "talk.part". A name
    // with no suffix, such as "Untitled", comes back as it was.
    const QFileInfo info(name);
    return info.suffix().isEmpty() ? name : info.completeBaseName();
}

// The editor keeps 16 points of margin on every side of its area, left of the two panels;
// below runs the strip of the build controls. The window opens at its minimum size.
void VocalyneWindowController::setupWindowViews()
{
    // The editor's area has the stretch in the row, and the row has it in the column, while the
    // panels have a fixed width and the control strip a fixed height. Extra window space therefore
    // goes to the editor alone.
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_editor = new EditorTextView(m_document->controller()->textStorage());
    m_editor->setFrameShape(QFrame::StyledPanel);
    m_editor->setObjectName(QStringLiteral("editor"));
    m_editor->setAccessibleName(QStringLiteral("Script"));
    // The filter sees key events before the editor does, which eventFilter needs to take undo and
    // redo away from it.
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
    m_attributesViewController = new AttributesViewController(this);
    m_stylesViewController = new StylesViewController(this);
    // Both view controllers are created as children of the window; adding them to a panel's layout
    // moves them under that panel, which owns them from then on and disables them with itself.
    auto fill = [](QWidget* panel, QWidget* view) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    };
    fill(m_stylesPanel, m_stylesViewController);
    fill(m_attributesPanel, m_attributesViewController);

    m_controls = new BuildControlsView;
    m_controls->setFixedHeight(contentHeight - editorAreaHeight);
    column->addWidget(m_controls);
    connect(m_controls->buildButton(), &QPushButton::clicked, this, &VocalyneWindowController::buildButtonAction);
    connect(m_controls->playButton(), &QPushButton::clicked, this, &VocalyneWindowController::playButtonAction);
    connect(m_controls->exportButton(), &QPushButton::clicked, this, &VocalyneWindowController::exportButtonAction);
    connect(m_controls->volumeSlider(), &QSlider::valueChanged, this, &VocalyneWindowController::volumeAction);

    setCentralWidget(content);
    // The strip's height, contentHeight less editorAreaHeight, is added to the attributes panel's
    // height, so the panel fits above the strip at the smallest size. That minimum applies to the
    // central widget, while resize covers the whole window; the menu bar's height is therefore
    // added there.
    const QSize minimum(contentWidth, attributesPanelHeight + contentHeight - editorAreaHeight);
    content->setMinimumSize(minimum);
    resize(minimum.width(), minimum.height() + menuBar()->sizeHint().height());
}

void VocalyneWindowController::updateTitle()
{
    // Qt replaces the "[*]" with its modified mark when setWindowModified is true and hides it
    // otherwise. Without the placeholder the mark could not be shown.
    setWindowTitle(windowTitleForDocumentDisplayName(m_document->displayName()) + QStringLiteral("[*]"));
    setWindowModified(m_document->isDocumentEdited());
}

// The controls follow the credentials, which are looked for when they change in the program and
// each time the window comes to the front, not at every keystroke.
void VocalyneWindowController::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Activation changes arrive both when the window gains the front and when it loses it;
    // isActiveWindow keeps just the first case.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_document)
        checkCredentials();
}

void VocalyneWindowController::closeEvent(QCloseEvent* event)
{
    // An edited document takes two passes. The first refuses the event and opens the prompt; once
    // the user has decided, closeWithPrompt sets m_closeDecided and calls close again. The flag is
    // needed because after "Don't Save" the document still counts as edited, and the question
    // would come back without end.
    if (!m_closeDecided && m_document && m_document->isDocumentEdited()) {
        event->ignore();
        closeWithPrompt();
        return;
    }
    m_session->stopPlaying();
    m_session->stopBuild();
    event->accept();
    // Listeners get a window that is still whole, since its deletion is left to the event loop.
    emit windowClosed(this);
}

void VocalyneWindowController::closeWithPrompt(std::function<void(bool closed)> done)
{
    // All outcomes end here. For a yes the flag is set before close, so closeEvent lets it
    // through, and done is called after close has returned. For a no the window stays open and the
    // caller still hears false.
    auto finish = [this, done](bool closed) {
        if (closed) {
            m_closeDecided = true;
            close();
        }
        if (done)
            done(closed);
    };
    // With nothing to save there is no prompt, so done can run before this method returns; callers
    // must not count on a later call.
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
    // Save closes the window only if the file was written, because the result of saveDocument is
    // handed straight to finish. Don't Save gives true. Cancel, or leaving the alert with neither
    // of those two buttons, gives false and changes nothing.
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
    // A document without a file is sent to the save dialog, which takes over the callback. The
    // other routes end in the write below or in a refused overwrite, so done gets one answer
    // either way.
    if (m_document->filePath().isEmpty()) {
        saveDocumentAs(std::move(done));
        return;
    }
    auto write = [this, done] {
        const bool saved = writeTo(m_document->filePath());
        if (done)
            done(saved);
    };
    if (m_document->diskState() != AbstractDocument::DiskState::Changed) {
        write();
        return;
    }
    // The write waits for the answer: confirming runs it and reports its result, and any other
    // response reports false. A pending close is then called off as if the save had failed.
    alertSheet(this, QStringLiteral("Another program changed this file. Overwrite it?"),
               QStringLiteral("“%1” on the disk is no longer what this window opened or last saved.")
                   .arg(QFileInfo(m_document->filePath()).fileName()),
               QStringLiteral("Overwrite"), QStringLiteral("Cancel"), [write, done](int response) {
                   if (response == AlertFirstButtonReturn)
                       write();
                   else if (done)
                       done(false);
               });
}

void VocalyneWindowController::addBarAboveContent(QWidget* bar)
{
    // The cast relies on setupWindowViews giving the central widget a vertical layout as its
    // outermost one. Index 0 puts the bar above the editor row, and above bars added earlier. The
    // layout makes the bar a child of the central widget, which then owns it.
    static_cast<QVBoxLayout*>(centralWidget()->layout())->insertWidget(0, bar);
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
    // An unsaved document offers its display name, so "Untitled" becomes "Untitled.vocalyne". A
    // saved one offers its full path, which also opens the dialog in the file's own folder.
    if (current.isEmpty())
        dialog->selectFile(m_document->displayName() + QStringLiteral(".vocalyne"));
    else
        dialog->selectFile(current);
    // The finished signal comes for acceptance and for cancelling alike, so the callback is
    // answered in both cases. The conditions are tested from left to right: nothing is written
    // unless the dialog was accepted and names a file.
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
    // A failure is explained to the user here, so callers need only pass the false along and must
    // not show a second alert.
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
    // A document that was not saved yet has no stored version to go back to, so the command does
    // nothing.
    if (m_document->filePath().isEmpty())
        return;
    const QString question = QStringLiteral("Do you want to revert to the most recently saved version of “%1”?")
                                 .arg(windowTitleForDocumentDisplayName(m_document->displayName()));
    alertSheet(this, question, QStringLiteral("Your current changes will be lost."), QStringLiteral("Revert"),
               QStringLiteral("Cancel"), [this](int response) {
                   // The response is tested first, so cancelling does not touch the document; the
                   // alert appears only when a confirmed revert fails.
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
    // Qt first offers a key as ShortcutOverride and then, if that is accepted, sends it as a
    // KeyPress. Accepting the first keeps a menu shortcut from taking the key; the step itself
    // runs on the second, so one stroke undoes one step. Returning true for both keeps the editor
    // from handling it too.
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

// --- the editor: its set-up, sizes and refresh ---

void VocalyneWindowController::setUpEditorView()
{
    QTextDocument* text = m_document->controller()->textStorage()->document();
    text->setDocumentMargin(editorInset);
    connect(m_editor, &QTextEdit::selectionChanged, this, &VocalyneWindowController::textViewDidChangeSelection);
    setEditorFontSize(VocalynePreferenceData::shared()->editorFontSize());
}

int VocalyneWindowController::getEditorSizeType() const
{
    // Turns the size index back into pixels: 1 gives 14, 2 gives 21 and 3 gives 28. An index
    // outside that range gives the medium size, 21.
    return m_sizeIndex >= 1 && m_sizeIndex <= 3 ? m_sizeIndex * 7 + 7 : 21;
}

int VocalyneWindowController::editorSizeToIndex(double size)
{
    // The sizes are compared exactly. A size other than 14 or 28 counts as medium, so a size of 18
    // is shown until the next refresh, which asks getEditorSizeType and gets 21.
    if (size == 14)
        return 1;
    if (size == 28)
        return 3;
    return 2;
}

// The editor's font is Arial at `size`, measured as the layout measures, in device-independent
// pixels; a line is 1.33 sizes high with its baseline at the font's ascent.
void VocalyneWindowController::setEditorFontSize(double size)
{
    m_sizeIndex = editorSizeToIndex(size);
    QFont font(QStringLiteral("Arial"));
    // Qt takes only pixel sizes above zero, so a very small or negative size is raised to 1.
    font.setPixelSize(std::max(1, qRound(size)));
    // The cells must also be redone at an unchanged font when m_markersNeedCells is set, as after
    // a voice change. m_font and m_lineHeight are stored before updateMarkerSizes because the new
    // cells and bounds are made from them. At size 21 a line is 27.93 high.
    const bool changed = font != m_font || m_markersNeedCells;
    m_font = font;
    m_baseline = QFontMetricsF(font).ascent();
    m_lineHeight = size * 1.33;
    if (changed)
        updateMarkerSizes();
    // This comes after the markers have their new size, because the lines are measured with them.
    // The layout cannot tell from the font and the two heights that a cell has changed, so it is
    // forced then.
    m_layout->setEditorMetrics(m_font, m_lineHeight, m_baseline, changed);
    validateMenus();
}

// Every marker gets the new size and a cell drawn at the new font (a voice change composes its
// badge again). The first time this also gives cells to the markers read before the window
// existed.
void VocalyneWindowController::updateMarkerSizes()
{
    m_markersNeedCells = false;
    m_editor->setAttachmentBounds(QRectF(0, 0, m_lineHeight, m_lineHeight));
    // The bounds are read back from the editor, so the model and the editor work with the same
    // marker size: a square as high as a line.
    m_document->controller()->setAttachmentBounds(m_editor->attachmentBounds());
    for (const std::shared_ptr<InlineAttachment>& marker : m_editor->attachments()) {
        if (marker->attachmentType() != AttachmentTypeVoiceChange)
            marker->createImage();
    }
}

void VocalyneWindowController::deleteStyleAction()
{
    m_styleBars->deleteStyleAction();
}

void VocalyneWindowController::normalizeStyleBoundariesAction()
{
    m_styleBars->normalizeStyleBoundariesAction();
}

std::unique_ptr<TextAttachmentCell> VocalyneWindowController::makeAttachmentCell(InlineAttachment& attachment)
{
    return std::make_unique<InlineAttachmentCell>(attachment, m_font);
}

void VocalyneWindowController::editorTextSizeAction(int tag)
{
    // The tags are the same numbers as the size index, so validateMenus can compare them directly
    // to place the tick.
    setEditorFontSize(tag == 1 ? 14 : tag == 3 ? 28 : 21);
    updateEditor();
}

void VocalyneWindowController::updateEditor()
{
    m_document->controller()->updateEditor();
}

// The model was brought in line with the text.
void VocalyneWindowController::showRefreshedModel()
{
    // The list comes first, since updateMarkerSizes goes through it and would miss a marker that
    // was just added. The style bars come last because they are placed along the lines, which the
    // font step may have moved. When neither font nor markers changed, the middle step leaves the
    // cells alone.
    m_editor->updateAttachmentsList();
    setEditorFontSize(getEditorSizeType());
    m_styleBars->setNeedsPositioning();
}

TextRange VocalyneWindowController::selectedRange() const
{
    const QTextCursor cursor = m_editor->textCursor();
    // The start is the smaller end whichever way the user dragged: selecting from 7 back to 3
    // gives start 3 and length 4. A bare caret at 5 gives 5 and length 0.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

Undoer* VocalyneWindowController::undoer() const
{
    return m_document ? m_document->controller()->undoer() : nullptr;
}

CustomPauseWindowController* VocalyneWindowController::customPauseController() const
{
    return m_customPauseController;
}

VoiceWindowController* VocalyneWindowController::voiceController() const
{
    return m_voiceController;
}

// The step that brings the old length back is the one the marker's menu recorded before the
// sheet opened; it swaps in whatever length the marker has when it is undone.
void VocalyneWindowController::showCustomPauseSheet(const std::shared_ptr<InlineAttachment>& marker)
{
    // The stored pointer doubles as the mark that a sheet is open, so a second request is ignored
    // until the first sheet has finished.
    if (!marker || m_customPauseController)
        return;
    // A nonzero pauseValue wins over the custom length when the sheet opens. That is why
    // confirming sets it to 0 below: otherwise the next opening would start from the old value and
    // not from the one just entered.
    const float start = marker->pauseValue() != 0 ? float(marker->pauseValue()) : marker->customPauseValue();
    auto* sheet = new CustomPauseWindowController(this, start);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_customPauseController = sheet;
    // The lambda holds the marker by shared pointer, so it stays valid even if it leaves the text
    // while the sheet is open. Code 1 is a confirmed sheet; other codes leave the lengths as they
    // are, and in both cases the pointer is cleared so that a new sheet can open.
    connect(sheet, &QDialog::finished, this, [this, sheet, marker](int code) {
        if (code == 1) {
            marker->setPauseValue(0);
            marker->setCustomPauseValue(sheet->pauseValue());
            if (Undoer* registrar = undoer())
                registrar->markAsDirty();
        }
        m_customPauseController = nullptr;
    });
    sheet->beginSheet();
}

// Confirmed or not, the sheet leaves a "Voice Parameters" step with the marker's old values:
// cancelled, the marker keeps them.
void VocalyneWindowController::showVoiceSheet(const std::shared_ptr<InlineAttachment>& marker)
{
    if (!marker || m_voiceController)
        return;
    auto* sheet = new VoiceWindowController(this, marker, m_document->controller()->data()->userStyles());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_voiceController = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet, marker](int code) {
        const bool confirmed = code == 1;
        if (Undoer* registrar = undoer())
            registrar->setVoiceParameters(marker, confirmed ? sheet->voiceId() : marker->voiceId(),
                                          confirmed ? sheet->voiceStyle() : marker->voiceStyle());
        m_voiceController = nullptr;
        m_markersNeedCells = true; // the badge names the voice and style
        // The flag has to be set before this call. The refresh reaches setEditorFontSize with an
        // unchanged font, and the flag is then the one reason for the cells to be made and the
        // lines laid out again.
        updateEditor();
    });
    sheet->beginSheet();
}

PronunciationSheet* VocalyneWindowController::pronunciationSheet() const
{
    return m_pronunciationSheet;
}

void VocalyneWindowController::showPronunciationSheet()
{
    // One sheet at a time, and none while the session forbids edits, since the sheet changes data
    // that a build is reading.
    if (m_pronunciationSheet || !m_session->editsAllowed())
        return;
    auto* sheet = new PronunciationSheet(this, m_document->controller()->data(), undoer());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_pronunciationSheet = sheet;
    connectListening(sheet);
    sheet->beginSheet();
}

// Listen says the selected entry through the service; the button tells what that bills.
void VocalyneWindowController::connectListening(PronunciationSheet* sheet)
{
    // The preview is a child of the sheet, so it goes when the sheet is deleted and its answer
    // cannot arrive at a closed sheet.
    auto* preview = new PronunciationPreview(m_document->controller(), sheet);
    QPushButton* listen = sheet->listenButton();
    VocalyneData* data = m_document->controller()->data();
    const auto showCost = [this, sheet, listen, data] {
        const qsizetype characters = PronunciationPreview::billedCharacters(*data, sheet->selectedRow());
        listen->setEnabled(characters > 0 && m_hasCredentials);
        listen->setToolTip(characters > 0 ? QStringLiteral("Say the selected written form through the speech service: "
                                                           "one request, %1 billed characters")
                                                .arg(characters)
                                          : QStringLiteral("Select an entry to listen to it"));
        listen->setAccessibleDescription(listen->toolTip());
    };
    connect(sheet->table(), &QTableWidget::itemSelectionChanged, sheet, showCost);
    // Selecting a row updates the button, but no signal has come yet for the state the sheet
    // starts in, so this is run once by hand.
    showCost();
    connect(listen, &QPushButton::clicked, preview, [preview, sheet] { preview->listen(sheet->selectedRow()); });
    connect(preview, &PronunciationPreview::finished, sheet, [sheet](const QString& error) {
        if (error.isEmpty())
            return;
        QApplication::beep();
        alertSheet(sheet, QStringLiteral("Unable to Listen"), error, QStringLiteral("OK"), QString(), {});
    });
}

void VocalyneWindowController::textViewDidChangeSelection()
{
    // The model hears whether text is selected before the Apply buttons are refreshed, so both
    // steps describe the same selection.
    const QTextCursor cursor = m_editor->textCursor();
    m_document->controller()->data()->setUserTextSelected(cursor.hasSelection());
    if (m_stylesViewController)
        m_stylesViewController->refreshApplyButtons();
    // Commands that need an insertion point follow the selection, shortcuts included.
    validateMenus();
}

// --- menus ---

// Every item carries the rule that enables it, read from the session and the editor each time
// its menu opens and whenever their state changes.
void VocalyneWindowController::populateDocumentMenus(QMenuBar* bar)
{
    auto add = [this](QMenu* menu, const QString& title, const QKeySequence& key, std::function<void()> run,
                      std::function<bool()> enabled = {}) {
        QAction* action = menu->addAction(title);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, std::move(run));
        // An entry without a rule, such as Force Build or the three sizes, is stored with an empty
        // function; validateMenus skips it and it stays enabled.
        m_documentActions.push_back({action, std::move(enabled)});
        return action;
    };
    // These rules read the buttons and do not work out the state again, so a menu item and its
    // button agree. It also means that the buttons must be set before validateMenus runs.
    const auto canBuild = [this] { return m_controls->buildButton()->isEnabled(); };
    const auto canPlay = [this] { return m_controls->playButton()->isEnabled(); };
    const auto canExport = [this] { return m_controls->exportButton()->isEnabled(); };
    const auto canEdit = [this] { return m_session->editsAllowed(); };
    QMenu* sound = bar->addMenu(QStringLiteral("&Sound"));
    add(sound, QStringLiteral("Build"), QKeySequence(Qt::CTRL | Qt::Key_B), [this] { buildButtonAction(); }, canBuild);
    add(sound, QStringLiteral("Force Build"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B),
        [this] { forceBuildButtonAction(); });
    add(sound, QStringLiteral("Play"), QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { playButtonAction(); }, canPlay);
    add(sound, QStringLiteral("Export…"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { exportButtonAction(); },
        canExport);
    add(sound, QStringLiteral("Export Captions…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [this] { exportCaptionsAction(); }, canExport);

    QMenu* insert = bar->addMenu(QStringLiteral("&Insert"));
    add(insert, QStringLiteral("Add Pause"), QKeySequence(Qt::CTRL | Qt::Key_1), [this] { m_editor->addPauseAction(); },
        [this] { return m_editor->canAddMarker(AttachmentTypePause); });
    add(insert, QStringLiteral("Add Breath"), QKeySequence(Qt::CTRL | Qt::Key_2), [this] { m_editor->addBreathAction(); },
        [this] { return m_editor->canAddMarker(AttachmentTypeBreath); });
    add(insert, QStringLiteral("Add Voice"), QKeySequence(Qt::CTRL | Qt::Key_3), [this] { m_editor->addVoiceAction(); },
        [this] { return m_editor->canAddMarker(AttachmentTypeVoiceChange); });

    QMenu* format = bar->addMenu(QStringLiteral("F&ormat"));
    const QStringList sizes = {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")};
    const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    for (int tag = 1; tag <= 3; ++tag) {
        // The sizes use Ctrl+Shift with 1 to 3, because plain Ctrl with those digits already
        // inserts markers.
        QAction* action = add(format, sizes[tag - 1], QKeySequence(Qt::CTRL | Qt::SHIFT | keys[tag - 1]),
                              [this, tag] { editorTextSizeAction(tag); });
        action->setCheckable(true);
        action->setData(tag);
        m_sizeActions[tag - 1] = action;
    }
    format->addSeparator();
    add(format, QStringLiteral("Delete Style"), QKeySequence(), [this] { deleteStyleAction(); }, canEdit)
        ->setObjectName(QStringLiteral("deleteStyleAction"));
    add(format, QStringLiteral("Normalize Styles…"), QKeySequence(), [this] { normalizeStyleBoundariesAction(); },
        canEdit)
        ->setObjectName(QStringLiteral("normalizeStyleBoundariesAction"));
    format->addSeparator();
    add(format, QStringLiteral("Pronunciation…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
        [this] { showPronunciationSheet(); }, canEdit)
        ->setObjectName(QStringLiteral("pronunciationAction"));
    for (QMenu* menu : {sound, insert, format})
        connect(menu, &QMenu::aboutToShow, this, &VocalyneWindowController::validateMenus);
    validateMenus();
}

void VocalyneWindowController::validateMenus()
{
    for (const auto& [action, enabled] : m_documentActions)
        if (action && enabled)
            action->setEnabled(enabled());
    // Qt flips a checkable action when it is chosen, so picking the current size would remove its
    // tick. Choosing a size ends up here, and setting all three puts the tick back on the one that
    // matches m_sizeIndex.
    for (int tag = 1; tag <= 3; ++tag)
        if (m_sizeActions[tag - 1])
            m_sizeActions[tag - 1]->setChecked(tag == m_sizeIndex);
}

// --- building and playing: the window shows the document's sound session ---

bool VocalyneWindowController::isBuilding() const
{
    return m_session->isBuilding();
}

void VocalyneWindowController::buildButtonAction()
{
    buildAction(false);
}

void VocalyneWindowController::forceBuildButtonAction()
{
    buildAction(true);
}

void VocalyneWindowController::buildAction(bool force)
{
    // The Build button reads "Stop" during a build, so the same action ends it. Force Build takes
    // this route too: during a build it stops the work and does not start a new one.
    if (m_session->isBuilding()) {
        m_session->stopBuild();
        return;
    }
    // A field's pending value must reach the model first, then the model is brought in line with
    // the text, and only then does the session read the script. In another order the build could
    // miss the last edit.
    commitFieldEdit();
    updateEditor();
    m_session->build(SoundSession::Intent::Build, force);
}

// A field edit in progress is committed before the script is read.
void VocalyneWindowController::commitFieldEdit()
{
    // Losing the focus is what makes a field hand over its text; giving it back lets the user go
    // on typing. Focus in another window, such as a sheet, is left alone.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == this) {
        focus->clearFocus();
        focus->setFocus();
    }
}

void VocalyneWindowController::playButtonAction()
{
    if (m_session->state() == SoundSession::State::Playing) {
        stopAudio();
        return;
    }
    if (m_session->isBuilding())
        return;
    commitFieldEdit();
    updateEditor();
    // A sound that is ready plays at once. Otherwise a build is started with the intent to play,
    // and startPlaying is called later through the session's builtToPlay signal.
    if (m_session->hasSound())
        startPlaying();
    else
        m_session->build(SoundSession::Intent::Play, false);
}

// Plays from the caret at the current volume, marking the word being spoken; a caret no sound
// can start from beeps.
void VocalyneWindowController::startPlaying()
{
    const QString text = m_document->controller()->textStorage()->string();
    if (!m_session->play(text, m_editor->textCursor().position(), float(m_currentVolume)))
        QApplication::beep();
}

void VocalyneWindowController::stopAudio()
{
    m_session->stopPlaying();
}

// The service would refuse the script: the places are shown, and nothing was sent.
void VocalyneWindowController::showRequestProblems(QStringList places)
{
    constexpr qsizetype shown = 10;
    // The excess is counted before the list is cut: 12 places become the first 10 and "… and 2
    // more", while exactly 10 are shown as they are. The list is a copy, so the sender's stays
    // whole.
    if (places.size() > shown) {
        const qsizetype more = places.size() - shown;
        places.resize(shown);
        places.append(QStringLiteral("… and %1 more").arg(more));
    }
    QApplication::beep();
    alertSheet(this, QStringLiteral("The Speech Service Would Refuse This Script"),
               QStringLiteral("Nothing was sent. Change the script at these places (line:column) and build again:\n")
                   + places.join(QLatin1Char('\n')),
               QStringLiteral("OK"), QString(), {});
}

// Without credentials nothing was sent, and their source's message says what to do.
void VocalyneWindowController::showBuildFailure(const QString& message)
{
    QApplication::beep();
    alertSheet(this, QStringLiteral("Unable to Build the Sound"),
               !message.isEmpty() ? message
                                  : QStringLiteral("Either you stopped the build, your AWS credentials were incorrect "
                                                   "or the internet connection was unavailable."),
               QStringLiteral("OK"), QString(), {});
}

// The controls, the editor and the panels as the session's state allows: nothing edits the
// script while a build reads it.
void VocalyneWindowController::showSoundState()
{
    if (!m_document)
        return;
    // These flags drive everything below. Without credentials a sound that exists counts as
    // neither available nor playing, so Play, Export and, unless a build is running, Build are all
    // disabled.
    const bool hasText = !m_document->controller()->textStorage()->document()->isEmpty();
    const bool credentials = m_hasCredentials;
    const bool building = m_session->isBuilding();
    const bool available = credentials && m_session->hasSound();
    const bool playing = credentials && m_session->state() == SoundSession::State::Playing;

    m_controls->buildButton()->setText(building ? QStringLiteral("Stop") : QStringLiteral("Build"));
    // During a build the button must stay enabled, since it is the way to stop. Otherwise it needs
    // credentials, some text and no ready sound; with a ready sound, Force Build is the way to
    // build again.
    m_controls->buildButton()->setEnabled(building || (credentials && !available && hasText));
    m_controls->playButton()->setText(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    m_controls->playButton()->setEnabled(!building && credentials && hasText);
    m_controls->exportButton()->setEnabled(available);
    m_controls->setIndicatorState(available);
    // Outside a build the total is given as -1, which sets this case apart from a build whose
    // total is 0.
    m_controls->showProgress(m_session->progressDone(), building ? m_session->progressTotal() : -1);
    updateDurationField();
    if (!playing)
        m_spokenWord->stop();
    m_editor->setReadOnly(building);
    m_stylesPanel->setEnabled(!building);
    m_attributesPanel->setEnabled(!building);
    // Each call outside a build restarts the wait, so a burst of changes leads to one estimate
    // after the last of them.
    if (!building)
        m_estimateTimer.start();
    // This has to come last, because the Build, Play and Export rules read the buttons set above.
    validateMenus();
}

namespace {

QString costText(const BuildEstimate& estimate, const BuildEstimate::Prices& prices)
{
    // What the cache already holds is taken off the sum of audio and speech marks: 1200 and 1200
    // with 400 cached leaves 2000 to bill. The price is added only when the configuration gives
    // complete prices, so without them the text still tells characters and requests.
    const qint64 billed = estimate.audio().billedCharacters + estimate.speechMarks().billedCharacters
        - estimate.cached().billedCharacters;
    const qsizetype requests = qsizetype(estimate.requests().size());
    const qsizetype cached = std::count_if(estimate.requests().begin(), estimate.requests().end(),
                                           [](const BuildEstimate::Request& request) { return request.cached; });
    const QLocale locale;
    QString text = QStringLiteral("%1 characters to bill").arg(locale.toString(billed));
    if (prices.isComplete())
        text += QStringLiteral(", about %1 %2").arg(prices.currency, locale.toString(estimate.uncachedCost(), 'f', 4));
    return text + QStringLiteral("; %1 of %2 requests cached").arg(cached).arg(requests);
}

} // namespace

void VocalyneWindowController::updateCostField()
{
    VocalyneController* controller = m_document->controller();
    // A build names its requests' opening mark with a fresh identifier; the cache knows a
    // request by that name's length, so the estimate takes one of the same kind.
    const RequestList list(controller->textStorage()->string(), controller->data(), nullptr, createUuidString());
    // Being static, the prices are read at the first estimate and kept while the program runs; a
    // later change of configuration shows after a restart. The worker can use them without a
    // capture.
    static const BuildEstimate::Prices prices = BuildEstimate::Prices::fromConfiguration();
    // The requests are cut here, from the document; looking each one up in the speech cache
    // reads the disk, so that runs on a worker and a key pressed meanwhile is not kept waiting.
    // Watching a newer estimate drops the older one's answer.
    m_costText.setFuture(QtConcurrent::run([requests = list.requests(), cache = SpeechCache::shared()] {
        return costText(BuildEstimate(requests, prices, cache.get()), prices);
    }));
}

void VocalyneWindowController::updateDurationField()
{
    const std::shared_ptr<AudioData> audio = m_session->sound();
    // A missing sound and a sound object without audio are treated alike: the placeholder text is
    // shown and the loudness display is given null.
    const bool available = audio && audio->audioAvailable();
    BuildControlsView::setStateText(m_controls->durationField(), available ? audio->getDisplayDuration()
                                                                           : QStringLiteral("Duration ---"));
    m_controls->showLoudness(available ? audio : nullptr);
}

// --- volume ---

void VocalyneWindowController::setVolumeLevel(qint64 volume)
{
    // Values outside the slider's range are brought to its ends, so 130 becomes 100 and -5 becomes
    // 0.
    m_currentVolume = std::clamp<qint64>(volume, 0, 100);
    // With signals on, setValue would come back through volumeAction. Blocking them keeps this a
    // pure display update, and so the field's text has to be set here as well.
    QSignalBlocker quiet(m_controls->volumeSlider());
    m_controls->volumeSlider()->setValue(int(m_currentVolume));
    BuildControlsView::setStateText(m_controls->volumeField(), QStringLiteral("%1%").arg(m_currentVolume));
}

void VocalyneWindowController::volumeAction(int value)
{
    BuildControlsView::setStateText(m_controls->volumeField(), QStringLiteral("%1%").arg(value));
    // The value is stored as well as passed to the session, because startPlaying reads it the next
    // time a sound starts.
    m_currentVolume = value;
    m_session->setVolume(float(value) / 100.0f);
}

// --- export ---

void VocalyneWindowController::exportButtonAction()
{
    updateEditor();
    exportAudio(windowTitleForDocumentDisplayName(m_document->displayName()));
}

void VocalyneWindowController::exportAudio(const QString& name)
{
    // The choices come from the exporter's own list, so a format added there appears in the sheet
    // with no change here. The chosen format is not passed on; writeExport finds it again from the
    // extension of the path.
    QList<SaveSheetFileType> types;
    for (SoundExporter::Format format : SoundExporter::formats())
        types.append({SoundExporter::formatName(format), SoundExporter::extension(format)});
    showSaveSheet(this, QStringLiteral("Export"), QStringLiteral("Export the Speech"), types, name,
                  [this](int response, const QString& path) {
                      if (response == SaveSheetOK)
                          writeExport(path);
                  });
}

// In the format of the name's extension, with the export preferences; an untagged WAV
// without loudness normalisation is the image that plays, as it is.
void VocalyneWindowController::writeExport(const QString& path)
{
    // The shared pointer keeps this sound alive until the file is written, even if the session
    // replaces it. No sound, or an extension that matches no format, ends in a beep and no file.
    const std::shared_ptr<AudioData> audio = m_session->sound();
    const std::optional<SoundExporter::Format> format = SoundExporter::formatForPath(path);
    if (!audio || !format) {
        QApplication::beep();
        return;
    }
    const SoundExporter::Settings settings = VocalynePreferenceData::shared()->exportSettings(
        *format, windowTitleForDocumentDisplayName(m_document->displayName()));
    writeExportFile(path, QStringLiteral("speech"), [&](QSaveFile& file) {
        // The sound's own measurement, waited for while it is still being made.
        return SoundExporter::write(file, audio->audio(), *format, settings,
                                    settings.loudnessTarget ? audio->loudness().result() : std::nullopt)
            .error;
    });
}

// Captions of the sound in SubRip (.srt) or WebVTT (.vtt), by the name the user gives; any
// other name gets ".srt".
void VocalyneWindowController::exportCaptionsAction()
{
    updateEditor();
    const QString name = windowTitleForDocumentDisplayName(m_document->displayName()) + QStringLiteral(".srt");
    showSaveSheet(this, QStringLiteral("Export"), QStringLiteral("Export the Captions"), QString(), name,
                  [this](int response, const QString& chosen) {
                      if (response != SaveSheetOK)
                          return;
                      // The sound and the text are fetched after the user has answered, not when
                      // the sheet opened, so the captions are made from what the session and
                      // document hold at that moment.
                      const std::shared_ptr<AudioData> audio = m_session->sound();
                      if (!audio) {
                          QApplication::beep();
                          return;
                      }
                      const std::optional<Captions::Format> format = Captions::formatForPath(chosen);
                      // A known extension is kept, "talk" becomes "talk.srt" and "talk.txt"
                      // becomes "talk.txt.srt". The content follows the same choice, since an
                      // unknown format falls back to SubRip.
                      const QString path = format ? chosen : chosen + QStringLiteral(".srt");
                      const QString text = m_document->controller()->textStorage()->string();
                      const QByteArray bytes = Captions::writeForSound(*audio, text, format.value_or(Captions::Format::Srt));
                      // A short write counts as a failure too: unless the whole text went out, the
                      // file's error is returned. The lambda may refer to the local bytes because
                      // writeExportFile runs it before returning.
                      writeExportFile(path, QStringLiteral("captions"), [&bytes](QSaveFile& file) {
                          return file.write(bytes) == bytes.size() ? QString() : file.errorString();
                      });
                  });
}

// Written atomically: a failure beeps and says why, and whatever was at the path stays.
void VocalyneWindowController::writeExportFile(const QString& path, const QString& what,
                                               const std::function<QString(QSaveFile&)>& write)
{
    // QSaveFile writes to a temporary file and puts it in place at commit. Unbuffered, a write
    // error shows at the write itself, where the writer can report it.
    QSaveFile file(path);
    QString problem = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ? write(file) : file.errorString();
    // Success is a null string, not merely an empty one: a writer that returns "" would skip the
    // commit and raise the alert. Without a commit the temporary file is dropped when the
    // QSaveFile goes out of scope.
    if (problem.isNull() && !file.commit())
        problem = file.errorString();
    if (problem.isNull())
        return;
    QApplication::beep();
    showAlert(QStringLiteral("The %1 could not be exported to “%2”.").arg(what, QFileInfo(path).fileName()), problem);
}
