#include "framework/ui/Menus.h"

#include "platform/Diagnostics.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QPointer>
#include <QWidget>

namespace {

constexpr char actionProperty[] = "vocalyneMenuAction";
constexpr char targetProperty[] = "vocalyneMenuTarget";

QMetaMethod findMethod(const QObject* object, const QByteArray& method, const char* arguments)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(method + arguments).constData());
    return index < 0 ? QMetaMethod() : meta->method(index);
}

bool respondsTo(const QObject* object, const QByteArray& method)
{
    return findMethod(object, method, "(QAction*)").isValid() || findMethod(object, method, "()").isValid();
}

// Where an item without a target goes: the object nearest to the user's focus that handles it.
QObject* focusChainTarget(const QByteArray& method)
{
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (respondsTo(widget, method))
            return widget;
    }
    if (QWidget* window = QApplication::activeWindow(); window && respondsTo(window, method))
        return window;
    if (QCoreApplication* application = QCoreApplication::instance(); application && respondsTo(application, method))
        return application;
    return nullptr;
}

void sendItemAction(QAction* item)
{
    const QByteArray method = item->property(actionProperty).toByteArray();
    if (method.isEmpty())
        return;
    QObject* target = menuItemTarget(item);
    if (!target)
        target = focusChainTarget(method);
    if (!target) {
        qCWarning(lcVocalyne, "menu item \"%s\": nothing handles %s", qPrintable(item->text()), method.constData());
        return;
    }
    if (const QMetaMethod withItem = findMethod(target, method, "(QAction*)"); withItem.isValid())
        withItem.invoke(target, Qt::DirectConnection, Q_ARG(QAction*, item));
    else
        callAction(target, method);
}

} // namespace

QMenu* createMenuWithName(const QString& title, QWidget* parent)
{
    return new QMenu(title, parent);
}

QAction* addMenuItem(QMenu* menu, const QString& title, const QByteArray& action, bool enabled)
{
    QAction* item = menu->addAction(title);
    item->setProperty(actionProperty, action);
    item->setEnabled(enabled);
    QObject::connect(item, &QAction::triggered, item, [item] { sendItemAction(item); });
    return item;
}

void setMenuItemTarget(QAction* item, QObject* target)
{
    item->setProperty(targetProperty, QVariant::fromValue(QPointer<QObject>(target)));
}

QObject* menuItemTarget(const QAction* item)
{
    return item->property(targetProperty).value<QPointer<QObject>>().data();
}

QMenu* addSubmenu(QMenu* menu, const QString& title)
{
    QMenu* submenu = menu->addMenu(title);
    submenu->menuAction()->setEnabled(true);
    return submenu;
}

bool callAction(QObject* target, const QByteArray& method)
{
    if (!target)
        return false;
    const QMetaMethod found = findMethod(target, method, "()");
    if (!found.isValid()) {
        qCWarning(lcVocalyne, "%s has no method %s()", target->metaObject()->className(), method.constData());
        return false;
    }
    return found.invoke(target, Qt::DirectConnection);
}
