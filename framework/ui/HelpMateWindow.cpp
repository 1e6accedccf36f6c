/*
 * Shows help pages in a text browser and keeps a process-wide list of the open help windows. The
 * constructor works out the start page, wires the buttons to their slots, joins the list and loads
 * the page. Navigation slots act on the browser and then refresh the buttons, which also follow
 * the browser's history signal. Closing takes a window off the list, and showHelpWindow() puts it
 * back if needed.
 */
#include "framework/ui/HelpMateWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QList<HelpMateWindow*>& helpWindows()
{
    static QList<HelpMateWindow*> windows;
    return windows;
}

// Resource paths (":/...") become qrc: URLs, which QTextBrowser reads, and relative links
// resolve against; anything else is a folder of the file system.
QUrl startPage(const QString& root, const QString& directory, const QString& language)
{
    // Cleaning removes the doubled slash that a root ending in one produces: ":/", "help" and "en"
    // give "://help/en/index.html", which becomes ":/help/en/index.html" and, below,
    // "qrc:/help/en/index.html".
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + directory + QLatin1Char('/') + language
                                         + QStringLiteral("/index.html"));
    if (path.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + path);
    // A relative root is resolved against the current working directory.
    return QUrl::fromLocalFile(QDir(path).absolutePath());
}

QToolButton* toolButton(const QString& text, QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

} // namespace

HelpMateWindow::HelpMateWindow(const QString& directory, const QString& language, const QString& title,
                               const QSize& size, const QString& root, QWidget* parent)
    : QWidget(parent, Qt::Window), m_directory(directory), m_language(language), m_title(title), m_size(size),
      m_root(root), m_rootPath(startPage(root, directory, language))
{
    setWindowTitle(title);
    resize(size);

    m_homeControl = toolButton(tr("Home"), QStyle::SP_DirHomeIcon, this);
    m_backControl = toolButton(tr("Back"), QStyle::SP_ArrowBack, this);
    m_forwardControl = toolButton(tr("Forward"), QStyle::SP_ArrowForward, this);
    m_helpNewControl = toolButton(tr("New Help Window"), QStyle::SP_FileDialogNewFolder, this);
    m_helpContentControl = new QTextBrowser(this);
    m_helpContentControl->setAccessibleName(title);
    m_helpContentControl->setOpenExternalLinks(true);

    auto* toolbar = new QHBoxLayout;
    toolbar->addWidget(m_homeControl);
    toolbar->addWidget(m_backControl);
    toolbar->addWidget(m_forwardControl);
    toolbar->addStretch();
    toolbar->addWidget(m_helpNewControl);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(m_helpContentControl);

    connect(m_homeControl, &QToolButton::clicked, this, &HelpMateWindow::homeAction);
    connect(m_backControl, &QToolButton::clicked, this, &HelpMateWindow::backAction);
    connect(m_forwardControl, &QToolButton::clicked, this, &HelpMateWindow::forwardAction);
    connect(m_helpNewControl, &QToolButton::clicked, this, &HelpMateWindow::helpNewAction);
    // Connected before the first setSource(), so links followed inside the browser update the
    // buttons as well, not just the slots here.
    connect(m_helpContentControl, &QTextBrowser::historyChanged, this, &HelpMateWindow::updateButtons);

    helpWindows().append(this);
    m_helpContentControl->setSource(m_rootPath);
    updateButtons();
}

HelpMateWindow::~HelpMateWindow()
{
    // Covers a window destroyed without being closed; after closeEvent() the entry is already gone
    // and this does nothing.
    helpWindows().removeAll(this);
}

QList<HelpMateWindow*> HelpMateWindow::openHelpWindows()
{
    return helpWindows();
}

void HelpMateWindow::showHelpWindow()
{
    // The constructor has already listed a new window, so this adds one that was closed in
    // between. It then goes to the end of the list.
    if (!helpWindows().contains(this))
        helpWindows().append(this);
    show();
    raise();
    activateWindow();
}

void HelpMateWindow::homeAction()
{
    m_helpContentControl->setSource(m_rootPath);
    updateButtons();
}

void HelpMateWindow::backAction()
{
    m_helpContentControl->backward();
    updateButtons();
}

void HelpMateWindow::forwardAction()
{
    m_helpContentControl->forward();
    updateButtons();
}

HelpMateWindow* HelpMateWindow::helpNewAction()
{
    // Built from the same stored arguments but without a parent, so it is a top-level window that
    // does not depend on this one.
    auto* window = new HelpMateWindow(m_directory, m_language, m_title, m_size, m_root);
    // Set here and not in the constructor: HelpMate holds its window in a unique_ptr, and a window
    // deleting itself on close would be deleted twice. The pointer returned below is valid until
    // the new window is closed and deleted.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->showHelpWindow();
    updateButtons();
    return window;
}

void HelpMateWindow::updateButtons()
{
    m_backControl->setEnabled(m_helpContentControl->isBackwardAvailable());
    m_forwardControl->setEnabled(m_helpContentControl->isForwardAvailable());
    m_homeControl->setEnabled(true);
    m_helpNewControl->setEnabled(true);
}

void HelpMateWindow::closeEvent(QCloseEvent* event)
{
    // Closing need not destroy the window, so it leaves the list here and not just in the
    // destructor.
    helpWindows().removeAll(this);
    QWidget::closeEvent(event);
}
