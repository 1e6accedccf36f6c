/*
 * Binds named properties of a preferences object to stored texts. The typed add functions share
 * addItem, which checks that the property exists, constructs the matching item, whose constructor
 * exchanges the value with the store, and hands the item to the manager if one is set.
 */
#include "framework/preferences/PreferenceData.h"

#include "framework/preferences/PreferenceBOOLItem.h"
#include "framework/preferences/PreferenceColorItem.h"
#include "framework/preferences/PreferenceDataItem.h"
#include "framework/preferences/PreferenceDoubleItem.h"
#include "framework/preferences/PreferenceFloatItem.h"
#include "framework/preferences/PreferenceIntegerItem.h"
#include "framework/preferences/PreferenceManager.h"
#include "framework/preferences/PreferenceStringItem.h"
#include "platform/Diagnostics.h"

#include <QtDebug>

PreferenceData::PreferenceData(QObject* parent) : QObject(parent) {}

void PreferenceData::initPreferences()
{
    // Defaults must come first: an item whose key is absent saves the property's present value,
    // and defaults set after the items were made would replace the values just read from the
    // store.
    resetDefaultValues();
    installPreferenceItems();
}

// The item synchronises the property as it is made. Without a manager nothing keeps it, so
// later changes of the property reach the store only through explicit saves.
template <class Item> void PreferenceData::addItem(const QString& name)
{
    // Checked up front because setProperty on an undeclared name would quietly create a dynamic
    // property.
    if (metaObject()->indexOfProperty(name.toUtf8().constData()) < 0) {
        qCWarning(lcVocalyne, "%s has no property %s to keep as a preference", metaObject()->className(), qUtf8Printable(name));
        return;
    }
    auto item = std::make_unique<Item>(this, name);
    if (manager_) {
        // The item is told its manager before the move, which leaves the local pointer null.
        item->setManager(manager_);
        manager_->addPreferenceItem(std::move(item));
    }
}

void PreferenceData::addBooleanWithName(const QString& name) { addItem<PreferenceBOOLItem>(name); }
void PreferenceData::addNSStringWithName(const QString& name) { addItem<PreferenceStringItem>(name); }
void PreferenceData::addNSIntegerWithName(const QString& name) { addItem<PreferenceIntegerItem>(name); }
void PreferenceData::addFloatWithName(const QString& name) { addItem<PreferenceFloatItem>(name); }
void PreferenceData::addDoubleWithName(const QString& name) { addItem<PreferenceDoubleItem>(name); }
void PreferenceData::addNSColorWithName(const QString& name) { addItem<PreferenceColorItem>(name); }
void PreferenceData::addNSDataWithName(const QString& name) { addItem<PreferenceDataItem>(name); }
