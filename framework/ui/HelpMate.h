#pragma once

#include <QSize>
#include <QString>
#include <memory>

class HelpMateWindow;

// The application's help viewer: its first help window, made at once and shown on demand.
// See HelpMateWindow for where the pages are found.
class HelpMate {
public:
    HelpMate(const QString& directory, const QString& language, const QString& title, const QSize& size,
             const QString& root = QStringLiteral(":/"));
    ~HelpMate();
    HelpMate(const HelpMate&) = delete;
    HelpMate& operator=(const HelpMate&) = delete;

    // The start page's location, <root>/<directory>/<language>/index.html.
    QString path() const;
    HelpMateWindow* helpWindowController() const { return m_helpWindowController.get(); }

    void showHelpWindow();

private:
    std::unique_ptr<HelpMateWindow> m_helpWindowController;
};
