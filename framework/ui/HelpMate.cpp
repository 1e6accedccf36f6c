/*
 * Owns one help window, built along with this object, and forwards show requests to it.
 */
#include "framework/ui/HelpMate.h"

#include "framework/ui/HelpMateWindow.h"

HelpMate::HelpMate(const QString& directory, const QString& language, const QString& title, const QSize& size,
                   const QString& root)
    : m_helpWindowController(std::make_unique<HelpMateWindow>(directory, language, title, size, root))
{
}

HelpMate::~HelpMate() = default;

QString HelpMate::path() const
{
    const QUrl start = m_helpWindowController->rootPath();
    // A page in the resources has no local file path, so its qrc: URL is returned as text.
    return start.isLocalFile() ? start.toLocalFile() : start.toString();
}

void HelpMate::showHelpWindow()
{
    m_helpWindowController->showHelpWindow();
}
