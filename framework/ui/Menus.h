#pragma once

#include <QByteArray>
#include <QString>

class QAction;
class QMenu;
class QObject;
class QWidget;

// Context menus. An item's action is a method named like a selector ("breathVolumeAction"):
// when the item is triggered it is called on the item's target, or, when the item has none,
// on the first object of the focus chain that has it (the focus widget, its ancestors, the
// active window, the application). A method taking the item (`QAction*`) is preferred to one
// taking nothing, so a handler can read the item's data() (its tag or represented object).
// Qt never enables or disables items by itself; each item keeps the state it is given.

// A new menu with that title; owned by `parent` when one is given, else by the caller.
QMenu* createMenuWithName(const QString& title, QWidget* parent = nullptr);

// Appends an item with the title, the action method and no shortcut, enabled as told.
QAction* addMenuItem(QMenu* menu, const QString& title, const QByteArray& action, bool enabled);

// The object an item's action is sent to; null sends it along the focus chain.
void setMenuItemTarget(QAction* item, QObject* target);
QObject* menuItemTarget(const QAction* item);

// Appends an enabled item without action whose submenu, titled the same, is returned.
QMenu* addSubmenu(QMenu* menu, const QString& title);

// Calls `target`'s method `method` taking no arguments, at once. Nothing happens for a null
// target; a target without such a method is reported as a diagnostic. True when it was called.
bool callAction(QObject* target, const QByteArray& method);
