/*
 * Builds menus and submenus whose items run a given function.
 */
#include "framework/ui/Menus.h"

#include <QAction>
#include <QMenu>

QMenu* createMenuWithName(const QString& title, QWidget* parent)
{
    return new QMenu(title, parent);
}

QAction* addMenuItem(QMenu* menu, const QString& title, std::function<void()> run, bool enabled)
{
    QAction* item = menu->addAction(title);
    item->setEnabled(enabled);
    // With the item as context object, the connection and the stored function go away when the
    // item is destroyed.
    QObject::connect(item, &QAction::triggered, item, std::move(run));
    return item;
}

QMenu* addSubmenu(QMenu* menu, const QString& title)
{
    QMenu* submenu = menu->addMenu(title);
    submenu->menuAction()->setEnabled(true);
    return submenu;
}
