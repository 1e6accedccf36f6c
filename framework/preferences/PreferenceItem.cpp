/*
 * Ties one property of a target object to one text in the store. synchronize() moves the value one
 * way, with a stored text taking precedence, and then connects the property's change signal to
 * valueChangedAction(), which saves each new value.
 */
#include "framework/preferences/PreferenceItem.h"

#include "framework/preferences/PreferenceStore.h"

#include <QMetaProperty>

PreferenceItem::PreferenceItem(QObject* target, const QString& keyPath)
    : name_(keyPath), nameWithSuffix_(keyPath), target_(target)
{
}

QString PreferenceItem::load() const
{
    return hasUserDefault(nameWithSuffix_) ? getUserDefault(nameWithSuffix_) : QString();
}

void PreferenceItem::save(const QString& text)
{
    setUserDefault(nameWithSuffix_, text);
    savePreferences();
}

bool PreferenceItem::preferenceExists() const
{
    return hasUserDefault(name_);
}

QVariant PreferenceItem::getNSNumber() const
{
    // target_ becomes null when the target is destroyed, and reads then give an invalid QVariant.
    return target_ ? target_->property(name_.toUtf8().constData()) : QVariant();
}

void PreferenceItem::setNSNumber(const QVariant& value)
{
    if (target_)
        target_->setProperty(name_.toUtf8().constData(), value);
}

QString PreferenceItem::dumpPreference() const
{
    return QStringLiteral("%1 - %2").arg(nameWithSuffix_, getUserDefault(nameWithSuffix_));
}

void PreferenceItem::valueChangedAction()
{
    save(textFromValue(getNSNumber()));
}

// Relies on textFromValue and valueFromText, which are still pure virtual while the base
// constructor runs, so only a subclass's constructor can call it.
void PreferenceItem::synchronize()
{
    if (!target_)
        return;
    if (preferenceExists()) {
        const QVariant value = valueFromText(load());
        if (value.isValid())
            setNSNumber(value);
    } else {
        save(textFromValue(getNSNumber()));
    }
    // Observed only from here on: reading the stored value in must not write it back.
    const QMetaObject* meta = target_->metaObject();
    const int property = meta->indexOfProperty(name_.toUtf8().constData());
    if (property >= 0 && meta->property(property).hasNotifySignal()) {
        // The slot is looked up by its text signature, so renaming it breaks the connection at run
        // time, not at compile time.
        const QMetaMethod handler = staticMetaObject.method(staticMetaObject.indexOfSlot("valueChangedAction()"));
        proxy_ = connect(target_, meta->property(property).notifySignal(), this, handler);
    }
}
