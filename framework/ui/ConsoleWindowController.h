#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// The console window: the diagnostic lines of this process, one a line, in a fixed-width
// font, with a button that empties it. One per process, made by console() on first use.
class ConsoleWindowController : public QWidget {
    Q_OBJECT
public:
    // The process's console window, made (not shown) when there is none yet.
    static ConsoleWindowController* shared();
    // The console window if one was made, else null.
    static ConsoleWindowController* existing();

    ~ConsoleWindowController() override;

    // Appends the text as a line and scrolls to it; a null text appends nothing.
    void appendLine(const QString& text);
    QString text() const;

    void showConsole();
    void hideConsole();

    QPlainTextEdit* textDisplay() const { return m_textDisplay; }
    QPushButton* clearButton() const { return m_clearButton; }

public slots:
    void clearAction();

private:
    ConsoleWindowController();

    QPlainTextEdit* m_textDisplay = nullptr;
    QPushButton* m_clearButton = nullptr;
};
