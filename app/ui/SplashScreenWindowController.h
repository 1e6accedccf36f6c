#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class SplashScreenWindowController;
}

// The About window: the application's icon, name and "Version <version>", and a button to
// the application's page. One at a time; a new one is made after it closes.
class SplashScreenWindowController : public QWidget {
    Q_OBJECT
public:
    SplashScreenWindowController();
    ~SplashScreenWindowController() override;

    QString versionText() const;
    void setVersionNumber();

private:
    std::unique_ptr<Ui::SplashScreenWindowController> m_ui;
};
