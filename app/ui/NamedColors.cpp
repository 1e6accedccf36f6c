/*
 * Looks colours up by name in a table read once from the JSON resource and then kept for the whole
 * run.
 */
#include "app/ui/NamedColors.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QHash<QString, QColor> loadTable()
{
    QHash<QString, QColor> table;
    QFile file(QStringLiteral(":/colors/colors.json"));
    // An unreadable resource gives an empty table, so each name then yields an invalid colour.
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QJsonObject colours = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = colours.begin(); it != colours.end(); ++it)
        table.insert(it.key(), QColor::fromString(it.value().toString()));
    return table;
}

} // namespace

QColor namedColor(const QString& name)
{
    static const QHash<QString, QColor> table = loadTable();
    return table.value(name);
}
