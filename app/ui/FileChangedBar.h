#pragma once

#include "platform/AbstractDocument.h"

#include <QFrame>
#include <QPointer>

class DocumentFileWatcher;
class QLabel;
class QPushButton;
class VocalyneWindowController;

// The bar across the top of a document window that says another program changed or removed
// the document's file, so typing goes on undisturbed. Reload reads the file again and keeps
// the caret and the scroll position (asking first when the window has unsaved changes); Keep
// Mine keeps what the window shows, and the next save asks before it overwrites the file. A
// file that is gone leaves the document edited, so closing the window asks to save it.
class FileChangedBar : public QFrame {
    Q_OBJECT
public:
    explicit FileChangedBar(VocalyneWindowController* window);

    QPushButton* reloadButton() const { return m_reload; }
    QPushButton* keepMineButton() const { return m_keepMine; }
    QLabel* messageLabel() const { return m_message; }

    // Reads the file again, keeping the caret and the scroll position; an alert when it fails.
    void reload();

private:
    void showState(AbstractDocument::DiskState state);
    void askBeforeReloading();

    QPointer<VocalyneWindowController> m_window;
    DocumentFileWatcher* m_watcher;
    QLabel* m_message;
    QPushButton* m_reload;
    QPushButton* m_keepMine;
};
