#include "app/ui/ApplicationLinks.h"

#include "app/service/CredentialKeys.h"

#include <QSettings>

QUrl applicationLink(const char* key)
{
    const QString path = applicationConfigurationPath();
    if (path.isEmpty())
        return QUrl();
    const QString text = QSettings(path, QSettings::IniFormat).value(QStringLiteral("links/") + QLatin1String(key)).toString();
    const QUrl url(text);
    // Only web addresses: the configuration file is the user's to edit, but the Help menu
    // must not become a way to start programs.
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http") ? url : QUrl();
}
