#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class PreferenceManager;

// One preference: a property of a target object kept in the store under the property's
// name. Each typed subclass gives the text form of its value type and, once constructed, has
// synchronised the property with the store: a stored text is read into the property, or the
// property's current value is written as the first stored text. While the item lives, every
// change of the property (its NOTIFY signal) is saved at once.
class PreferenceItem : public QObject {
    Q_OBJECT
public:
    PreferenceItem(QObject* target, const QString& keyPath);

    QString name() const { return name_; }
    QString nameWithSuffix() const { return nameWithSuffix_; }
    QObject* target() const { return target_; }
    PreferenceManager* manager() const { return manager_; }
    void setManager(PreferenceManager* manager) { manager_ = manager; }

    // The stored text, or a null QString when the key is absent.
    QString load() const;
    // Stores the text and writes the store to disk.
    void save(const QString& text);
    bool preferenceExists() const;

    QVariant getNSNumber() const;
    void setNSNumber(const QVariant& value);

    // "key - stored value"
    QString dumpPreference() const;

    // The text form of a property value, and the value a stored text stands for (an invalid
    // QVariant when the text stands for nothing and the property should keep its value).
    virtual QString textFromValue(const QVariant& value) const = 0;
    virtual QVariant valueFromText(const QString& text) const = 0;

public slots:
    void valueChangedAction();

protected:
    // Called by each typed subclass at the end of its constructor.
    void synchronize();

private:
    QString name_;
    QString nameWithSuffix_;
    QPointer<QObject> target_;
    PreferenceManager* manager_ = nullptr;
    QMetaObject::Connection proxy_;
};
