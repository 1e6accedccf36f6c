/*
 * Binds one target to a notification centre and records each name it registers in keyPaths_, so
 * that removal, and in the end the destructor, can undo them by name. Target and centre are held
 * weakly, so once either is gone adding does nothing and removing only drops the record.
 */
#include "framework/ui/ObserverProxy.h"

ObserverProxy::ObserverProxy(QObject* target, NotificationCenter* center)
    : target_(target), center_(center ? center : NotificationCenter::defaultCenter())
{
}

ObserverProxy::~ObserverProxy()
{
    removeAllObservers();
}

QByteArray ObserverProxy::handlerName(const QString& name)
{
    return name.toUtf8() + "Action";
}

void ObserverProxy::addObserverForKey(const QString& name, QObject* sender)
{
    if (target_.isNull() || center_.isNull())
        return;
    center_->addObserver(target_, name, handlerName(name), sender);
    keyPaths_.insert(name, QString(""));
}

void ObserverProxy::removeObserverWithKey(const QString& name)
{
    if (!target_.isNull() && !center_.isNull())
        center_->removeObserver(target_, name);
    keyPaths_.remove(name);
}

void ObserverProxy::removeAllObservers()
{
    // Copied first, because removeObserverWithKey erases from keyPaths_ during the loop.
    const QStringList names = keyPaths_.keys();
    for (const QString& name : names)
        removeObserverWithKey(name);
    keyPaths_.clear();
}

void ObserverProxy::postNotification(const QString& name)
{
    if (!center_.isNull())
        center_->post(name, this);
}

void ObserverProxy::sendNotification(const QString& name, QObject* object, NotificationCenter* center)
{
    (center ? center : NotificationCenter::defaultCenter())->post(name, object);
}
