#pragma once

#include "app/shell/Document.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>

class AppDelegate;
class ObserverProxy;

class QTextEdit;
class TextUndoBridge;

// The window of one document: the script editor left, the styles and attributes panel areas
// right, the build controls' strip below. It closes, saves and reverts its document with the
// questions a desktop editor asks, and routes every undo and redo through the document's
// undo manager, so typing and the model's own steps form one history.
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

    VocalyneWindowController(Document* document, AppDelegate* application);
    ~VocalyneWindowController() override;

    Document* document() const { return m_document; }
    QTextEdit* editorView() const { return m_editor; }
    QWidget* stylesPanel() const { return m_stylesPanel; }
    QWidget* attributesPanel() const { return m_attributesPanel; }

    // The display name without its file extension.
    static QString windowTitleForDocumentDisplayName(const QString& name);

    // Closes the window, first asking Save / Don't Save / Cancel when the document is edited.
    // `done` learns whether the window closed.
    void closeWithPrompt(std::function<void(bool closed)> done = {});
    // Saves to the document's file, or asks for one first; a failure is shown in an alert and
    // the document stays edited.
    void saveDocument(std::function<void(bool saved)> done = {});
    void saveDocumentAs(std::function<void(bool saved)> done = {});
    // After asking, reads the saved file again and forgets the undo history.
    void revertDocumentToSaved();

public slots:
    // The credentials changed: the document gets a service proxy with the new ones.
    void vocalyneKitchenSinkAction();

signals:
    void windowClosed(VocalyneWindowController* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupWindowViews();
    void updateTitle();
    bool writeTo(const QString& path);
    void showAlert(const QString& message, const QString& informative);

    QPointer<Document> m_document;
    AppDelegate* m_application;
    QTextEdit* m_editor = nullptr;
    QWidget* m_stylesPanel = nullptr;
    QWidget* m_attributesPanel = nullptr;
    TextUndoBridge* m_undoBridge = nullptr;
    ObserverProxy* m_observer = nullptr;
    bool m_closeDecided = false;
};
