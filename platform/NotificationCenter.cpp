#include "platform/NotificationCenter.h"

#include "platform/Diagnostics.h"

#include <QMetaMethod>
#include <QtDebug>
#include <algorithm>

NotificationCenter* NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return &center;
}

void NotificationCenter::addObserver(QObject* observer, const QString& name, const QByteArray& method,
                                     QObject* sender)
{
    registrations_.push_back({observer, name, method, sender, sender == nullptr, nextSerial_++});
}

bool NotificationCenter::isRegistered(quint64 serial) const
{
    return std::any_of(registrations_.begin(), registrations_.end(),
                       [&](const Registration& r) { return r.serial == serial; });
}

void NotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    std::erase_if(registrations_, [&](const Registration& r) {
        return r.observer.isNull() || (r.observer == observer && r.name == name);
    });
}

void NotificationCenter::removeObserver(QObject* observer)
{
    std::erase_if(registrations_, [&](const Registration& r) {
        return r.observer.isNull() || r.observer == observer;
    });
}

// Looks the handler up first, so that a handler without the argument is called without the
// warning QMetaObject::invokeMethod prints for each signature it does not find.
static void deliver(QObject* target, const QByteArray& method, const NotificationCenter::Notification& note)
{
    const QMetaObject* meta = target->metaObject();
    int index = meta->indexOfMethod(method + "(NotificationCenter::Notification)");
    if (index >= 0) {
        meta->method(index).invoke(target, Qt::DirectConnection, Q_ARG(NotificationCenter::Notification, note));
        return;
    }
    index = meta->indexOfMethod(method + "()");
    if (index >= 0) {
        meta->method(index).invoke(target, Qt::DirectConnection);
        return;
    }
    qCWarning(lcVocalyne, "%s has no handler %s for the notification \"%s\"", meta->className(), method.constData(),
             qUtf8Printable(note.name));
}

void NotificationCenter::post(const QString& name, QObject* object, const QVariant& userInfo)
{
    const Notification note{name, object, userInfo};
    // Copy first: a handler may add or remove observers while we deliver. One removed by an
    // earlier handler of this post is skipped; one added is first called on the next post.
    const std::vector<Registration> targets = registrations_;
    for (const Registration& r : targets) {
        if (r.observer.isNull() || r.name != name || !isRegistered(r.serial))
            continue;
        // A sender that is gone must not turn the registration into one for null senders.
        if (!r.anySender && (r.sender.isNull() || r.sender != object))
            continue;
        deliver(r.observer.data(), r.method, note);
    }
}
