/*
 * Loads icons by name from the resources and caches them.
 */
#include "app/ui/NamedImages.h"

#include <QFile>
#include <QHash>

QIcon namedImage(const QString& name)
{
    static QHash<QString, QIcon> loaded;
    if (const auto found = loaded.constFind(name); found != loaded.constEnd())
        return *found;
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    const QIcon icon = QFile::exists(path) ? QIcon(path) : QIcon();
    // Null icons are cached too, so unknown names are not looked up again.
    loaded.insert(name, icon);
    return icon;
}
