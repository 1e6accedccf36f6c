#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

// Context menus whose items call the function they were made with. Qt never enables or
// disables items by itself; each item keeps the state it is given.

// A new menu with that title; owned by `parent` when one is given, else by the caller.
QMenu* createMenuWithName(const QString& title, QWidget* parent = nullptr);

// Appends an item with the title and no shortcut, enabled as told; choosing it calls `run`.
QAction* addMenuItem(QMenu* menu, const QString& title, std::function<void()> run, bool enabled);

// Appends an enabled item without action whose submenu, titled the same, is returned.
QMenu* addSubmenu(QMenu* menu, const QString& title);
