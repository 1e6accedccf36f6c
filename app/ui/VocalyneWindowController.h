#pragma once

#include "app/shell/Document.h"
#include "platform/TextAttachment.h"
#include "platform/TextStorage.h"

#include <QFont>
#include <QFutureWatcher>
#include <QList>
#include <QMainWindow>
#include <QTimer>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QSaveFile;
class AppDelegate;
class AttributesViewController;
class BuildControlsView;
class CustomPauseWindowController;
class EditorTextView;
class PronunciationSheet;
class InlineAttachment;
class SoundSession;
class StylesViewController;
class StyleBarsController;
class SpokenWordHighlighter;
class VocalyneLayoutManager;

class QAction;
class QMenuBar;
class QPushButton;
class QTextEdit;
class TextUndoBridge;
class Undoer;
class VoiceWindowController;

// The window of one document: the script editor left, the styles and attributes panel areas
// right, the build controls' strip below. It closes, saves and reverts its document with the
// questions a desktop editor asks, and routes every undo and redo through the document's
// undo manager, so typing and the model's own steps form one history. It builds, plays and
// exports the document's sound; the controls always show the state of that sound.
class VocalyneWindowController : public QMainWindow {
    Q_OBJECT
public:
    // The stored layout: content size, panel widths, the editor area's height.
    static constexpr int contentWidth = 1200;
    static constexpr int contentHeight = 760;
    static constexpr int attributesPanelWidth = 240;
    static constexpr int attributesPanelHeight = 700;
    static constexpr int stylesPanelWidth = 260;
    static constexpr int editorAreaHeight = 700;
    static constexpr int editorMargin = 16;
    static constexpr int editorInset = 10; // the text's inset inside the editor

    VocalyneWindowController(Document* document, AppDelegate* application);
    ~VocalyneWindowController() override;

    Document* document() const { return m_document; }
    EditorTextView* editorView() const { return m_editor; }
    QWidget* stylesPanel() const { return m_stylesPanel; }
    QWidget* attributesPanel() const { return m_attributesPanel; }
    BuildControlsView* buildControls() const { return m_controls; }
    VocalyneLayoutManager* layoutManager() const { return m_layout; }
    StylesViewController* stylesViewController() const { return m_stylesViewController; }
    AttributesViewController* attributesViewController() const { return m_attributesViewController; }
    // The open marker sheets, or nullptr.
    CustomPauseWindowController* customPauseController() const;
    VoiceWindowController* voiceController() const;
    PronunciationSheet* pronunciationSheet() const;
    StyleBarsController* styleBars() const { return m_styleBars; }

    // --- editor sizes: 1 small (14), 2 medium (21), 3 large (28) ---
    int currentEditorSizeIndex() const { return m_sizeIndex; }
    qreal currentLineHeight() const { return m_lineHeight; }
    qreal currentBaseline() const { return m_baseline; }
    const QFont& currentFont() const { return m_font; }
    int getEditorSizeType() const;
    void setEditorFontSize(double size);
    void editorTextSizeAction(int tag);
    // Brings the model in line with the text; the editor then shows it (the current size
    // applied again, the style bars made anew).
    void updateEditor();

    // The editor's selection.
    TextRange selectedRange() const;
    Undoer* undoer() const;

    // --- the marker sheets ---
    // Asks for a pause length in seconds for the pause marker; confirmed, the marker becomes
    // a custom pause of that length.
    void showCustomPauseSheet(const std::shared_ptr<InlineAttachment>& marker);
    // Asks for the voice and style the voice-change marker switches to.
    void showVoiceSheet(const std::shared_ptr<InlineAttachment>& marker);
    // Shows the document's pronunciation lexicon for editing.
    void showPronunciationSheet();

    // The menus of the window's own commands (Sound, Insert, Format), added to the window's
    // bar. Build, Play and Export follow their buttons, the editing commands the session and
    // the editor; the chosen size carries the check mark.
    void populateDocumentMenus(QMenuBar* bar);

    // --- building, playing, exporting ---
    void stopAudio();
    qint64 currentVolume() const { return m_currentVolume; }
    // The document's sound: its build, its state, its playing.
    SoundSession* soundSession() const { return m_session; }
    bool isBuilding() const;

    // --- drawing the document ---
    std::unique_ptr<TextAttachmentCell> makeAttachmentCell(InlineAttachment& attachment);
    // The Format menu's style commands (StyleBarsController).
    void deleteStyleAction();
    void normalizeStyleBoundariesAction();

    // Closes the window, first asking Save / Don't Save / Cancel when the document is edited.
    // `done` learns whether the window closed.
    void closeWithPrompt(std::function<void(bool closed)> done = {});
    // Saves to the document's file, or asks for one first; a failure is shown in an alert and
    // the document stays edited. A file another program changed is overwritten only when the
    // user says so.
    void saveDocument(std::function<void(bool saved)> done = {});
    void saveDocumentAs(std::function<void(bool saved)> done = {});
    // After asking, reads the saved file again and forgets the undo history.
    void revertDocumentToSaved();
    // Places a bar (a message about the document) across the top of the window.
    void addBarAboveContent(QWidget* bar);

public slots:
    // The credentials changed: the document gets a service proxy with the new ones.
    void useStoredCredentials();

signals:
    void windowClosed(VocalyneWindowController* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRefreshedModel();
    // The sheet's Listen button says the selected entry through the service.
    void connectListening(PronunciationSheet* sheet);
    // The display name without its file extension.
    static QString windowTitleForDocumentDisplayName(const QString& name);
    static int editorSizeToIndex(double size);

    void buildButtonAction();
    void forceBuildButtonAction();
    void playButtonAction();
    void exportButtonAction();
    void exportCaptionsAction();
    void setVolumeLevel(qint64 volume);
    void setupWindowViews();
    void setUpEditorView();
    void textViewDidChangeSelection();
    void validateMenus();
    void buildAction(bool force);
    void commitFieldEdit();
    void showSoundState();
    // Looks for a credential source again (the shared AWS files may have changed outside the
    // program) and shows the controls that follow it.
    void checkCredentials();
    void showRequestProblems(QStringList places);
    void showBuildFailure(const QString& message);
    void startPlaying();
    void exportAudio(const QString& name);
    void writeExport(const QString& path);
    // write: fills the file; answers why it could not (null when it could).
    void writeExportFile(const QString& path, const QString& what, const std::function<QString(QSaveFile&)>& write);
    void updateDurationField();
    void updateCostField();
    void volumeAction(int value);
    void updateMarkerSizes();
    void updateTitle();
    bool writeTo(const QString& path);
    void showAlert(const QString& message, const QString& informative);

    QPointer<Document> m_document;
    AppDelegate* m_application;
    EditorTextView* m_editor = nullptr;
    QWidget* m_stylesPanel = nullptr;
    QWidget* m_attributesPanel = nullptr;
    StylesViewController* m_stylesViewController = nullptr;
    AttributesViewController* m_attributesViewController = nullptr;
    QPointer<CustomPauseWindowController> m_customPauseController;
    QPointer<VoiceWindowController> m_voiceController;
    QPointer<PronunciationSheet> m_pronunciationSheet;
    BuildControlsView* m_controls = nullptr;
    VocalyneLayoutManager* m_layout = nullptr;
    StyleBarsController* m_styleBars = nullptr;
    SoundSession* m_session = nullptr; // the document's
    SpokenWordHighlighter* m_spokenWord = nullptr;
    // The window's menu items, each with the rule that enables it (none: always enabled).
    std::vector<std::pair<QPointer<QAction>, std::function<bool()>>> m_documentActions;
    std::array<QPointer<QAction>, 3> m_sizeActions; // Small, Medium, Large
    int m_sizeIndex = 2;
    QFont m_font;
    qreal m_lineHeight = 0;
    qreal m_baseline = 0;
    qint64 m_currentVolume = 50;
    bool m_markersNeedCells = true;
    bool m_hasCredentials = false;
    QTimer m_estimateTimer;
    QFutureWatcher<QString> m_costText; // the newest estimate, made off the main thread
    TextUndoBridge* m_undoBridge = nullptr;
    bool m_closeDecided = false;
};
