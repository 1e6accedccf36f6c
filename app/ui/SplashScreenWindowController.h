#pragma once

#include <QWidget>

class QLabel;

// The About window: the application's icon, name and "Version <version>", and a button to
// the application's page. One at a time; a new one is made after it closes.
class SplashScreenWindowController : public QWidget {
    Q_OBJECT
public:
    SplashScreenWindowController();

    QString versionText() const;
    void setVersionNumber();

private:
    QLabel* m_versionNumber;
};
