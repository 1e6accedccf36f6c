#pragma once

#include "platform/NotificationCenter.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

// Registers one target object for named notifications. A notification named N calls the
// target's slot or Q_INVOKABLE method N + "Action", with the notification
// (`const NotificationCenter::Notification&`) as argument or with none. The registrations
// end with the proxy: destroying it removes every name it added.
class ObserverProxy : public QObject {
    Q_OBJECT
public:
    explicit ObserverProxy(QObject* target, NotificationCenter* center = nullptr);
    ~ObserverProxy() override;

    QObject* target() const { return target_; }
    NotificationCenter* notificationCenter() const { return center_; }
    // The names registered so far; every value is the empty string.
    const QMap<QString, QString>& keyPaths() const { return keyPaths_; }

    // Registers the target for `name` from `sender`, or from any sender when null.
    void addObserverForKey(const QString& name, QObject* sender = nullptr);
    void removeObserverWithKey(const QString& name);
    void removeAllObservers();

    // Posts `name` on the proxy's centre with the proxy as the object.
    void postNotification(const QString& name);

    // Posts `name` on `center` (the default centre when null) with `object` as the sender.
    static void sendNotification(const QString& name, QObject* object = nullptr,
                                 NotificationCenter* center = nullptr);

    // The method a notification of this name calls: the name followed by "Action".
    static QByteArray handlerName(const QString& name);

private:
    QPointer<QObject> target_;
    QPointer<NotificationCenter> center_;
    QMap<QString, QString> keyPaths_;
};
