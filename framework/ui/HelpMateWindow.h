#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

// A help window: the help pages in a text browser, with buttons to go to the start page,
// back and forward in the window's own history, and to open another help window.
//
// The start page is <root>/<directory>/<language>/index.html. The root is ":/" (the help
// pages compiled into the program's resources) unless another folder is given. Links to
// other sites open in the desktop's web browser.
class HelpMateWindow : public QWidget {
    Q_OBJECT
public:
    HelpMateWindow(const QString& directory, const QString& language, const QString& title, const QSize& size,
                   const QString& root = QStringLiteral(":/"), QWidget* parent = nullptr);
    ~HelpMateWindow() override;

    // Every help window made and not yet closed, oldest first.
    static QList<HelpMateWindow*> openHelpWindows();

    QString directory() const { return m_directory; }
    QString language() const { return m_language; }
    QString title() const { return m_title; }
    QSize helpSize() const { return m_size; }
    QUrl rootPath() const { return m_rootPath; }

    QToolButton* homeControl() const { return m_homeControl; }
    QToolButton* backControl() const { return m_backControl; }
    QToolButton* forwardControl() const { return m_forwardControl; }
    QToolButton* helpNewControl() const { return m_helpNewControl; }
    QTextBrowser* helpContentControl() const { return m_helpContentControl; }

    // Shows the window, raised, and counts it among the open help windows again.
    void showHelpWindow();

public slots:
    void homeAction();
    void backAction();
    void forwardAction();
    // Opens another help window on the same pages, title and size, with a history of its
    // own; it is deleted when closed.
    HelpMateWindow* helpNewAction();
    // Back and forward enabled exactly when there is somewhere to go; home and new always.
    void updateButtons();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_directory;
    QString m_language;
    QString m_title;
    QSize m_size;
    QString m_root;
    QUrl m_rootPath;

    QToolButton* m_homeControl = nullptr;
    QToolButton* m_backControl = nullptr;
    QToolButton* m_forwardControl = nullptr;
    QToolButton* m_helpNewControl = nullptr;
    QTextBrowser* m_helpContentControl = nullptr;
};
