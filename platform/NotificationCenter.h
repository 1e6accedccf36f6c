#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <vector>

// Process-wide broadcast of named notifications, delivered synchronously on the
// posting thread to every observer registered for the name (and, when one was given,
// for that sender).
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    struct Notification {
        QString name;
        QObject* object = nullptr;
        QVariant userInfo;
    };

    static NotificationCenter* defaultCenter();

    // Calls `method` (a slot or Q_INVOKABLE taking one `const NotificationCenter::Notification&`
    // argument, or none) on `observer` when `name` is posted by `sender` (any sender when null).
    void addObserver(QObject* observer, const QString& name, const QByteArray& method,
                     QObject* sender = nullptr);
    void removeObserver(QObject* observer, const QString& name);
    void removeObserver(QObject* observer);

    void post(const QString& name, QObject* object = nullptr, const QVariant& userInfo = {});

private:
    struct Registration {
        QPointer<QObject> observer;
        QString name;
        QByteArray method;
        QPointer<QObject> sender;
        bool anySender = true;
        quint64 serial = 0;
    };
    bool isRegistered(quint64 serial) const;

    std::vector<Registration> registrations_;
    quint64 nextSerial_ = 1;
};

Q_DECLARE_METATYPE(NotificationCenter::Notification)
