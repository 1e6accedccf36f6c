/*
 * Fills a small window from its generated form, adding the icon, the store link and the version
 * text.
 */
#include "app/ui/SplashScreenWindowController.h"

#include "app/ui/ApplicationLinks.h"
#include "framework/data/Environment.h"

#include <QDesktopServices>
#include <QIcon>
#include <QUrl>

#include "ui_SplashScreenWindowController.h"

SplashScreenWindowController::SplashScreenWindowController()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_ui(std::make_unique<Ui::SplashScreenWindowController>())
{
    m_ui->setupUi(this);
    // The window deletes itself on closing, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui->applicationIcon->setPixmap(QIcon(QStringLiteral(":/icons/vocalyne.svg")).pixmap(128, 128));
    connect(m_ui->storeButton, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(applicationLink("storePage")); });
    // Needs the label that setupUi() creates, so it comes after it.
    setVersionNumber();
}

// Defined here, where the generated form class is complete; the header only declares it, and
// unique_ptr needs the full type to delete it.
SplashScreenWindowController::~SplashScreenWindowController() = default;

QString SplashScreenWindowController::versionText() const
{
    return m_ui->versionNumber->text();
}

void SplashScreenWindowController::setVersionNumber()
{
    m_ui->versionNumber->setText(QStringLiteral("Version %1").arg(versionNumber(false)));
    m_ui->versionNumber->setAccessibleName(m_ui->versionNumber->text());
}
