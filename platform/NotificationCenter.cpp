#include "platform/NotificationCenter.h"

#include <QMetaMethod>
#include <algorithm>

NotificationCenter* NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return &center;
}

void NotificationCenter::addObserver(QObject* observer, const QString& name, const QByteArray& method,
                                     QObject* sender)
{
    registrations_.push_back({observer, name, method, sender, sender == nullptr});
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

void NotificationCenter::post(const QString& name, QObject* object, const QVariant& userInfo)
{
    const Notification note{name, object, userInfo};
    // Copy first: a handler may add or remove observers while we deliver.
    const std::vector<Registration> targets = registrations_;
    for (const Registration& r : targets) {
        if (r.observer.isNull() || r.name != name)
            continue;
        if (!r.anySender && r.sender != object)
            continue;
        QObject* target = r.observer.data();
        if (!QMetaObject::invokeMethod(target, r.method.constData(), Qt::DirectConnection,
                                       Q_ARG(NotificationCenter::Notification, note)))
            QMetaObject::invokeMethod(target, r.method.constData(), Qt::DirectConnection);
    }
}
