#include "app/ui/SplashScreenWindowController.h"

#include "app/ui/ApplicationLinks.h"
#include "framework/data/Environment.h"

#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

SplashScreenWindowController::SplashScreenWindowController()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Vocalyne"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(10);

    auto* icon = new QLabel;
    icon->setPixmap(QIcon(QStringLiteral(":/icons/vocalyne.svg")).pixmap(128, 128));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QStringLiteral("Vocalyne"));
    layout->addWidget(icon);

    auto* name = new QLabel(QStringLiteral("Vocalyne"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    name->setAccessibleName(name->text());
    layout->addWidget(name);

    m_versionNumber = new QLabel;
    m_versionNumber->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_versionNumber);

    auto* tagline = new QLabel(QStringLiteral("Speech scripts, styled and built with Amazon Polly."));
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setAccessibleName(tagline->text());
    layout->addWidget(tagline);

    auto* store = new QPushButton(QStringLiteral("Vocalyne on the Web"));
    connect(store, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(applicationLink("storePage")); });
    layout->addWidget(store, 0, Qt::AlignCenter);

    setVersionNumber();
    setFixedSize(sizeHint());
}

QString SplashScreenWindowController::versionText() const
{
    return m_versionNumber->text();
}

void SplashScreenWindowController::setVersionNumber()
{
    m_versionNumber->setText(QStringLiteral("Version %1").arg(versionNumber(false)));
    m_versionNumber->setAccessibleName(m_versionNumber->text());
}
