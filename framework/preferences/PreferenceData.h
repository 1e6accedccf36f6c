#pragma once

#include <QObject>
#include <QString>
#include <memory>

class PreferenceItem;
class PreferenceManager;

// An application's preferences as the Q_PROPERTYs of one object. A subclass names its
// preference properties in installPreferenceItems and gives their defaults in
// resetDefaultValues; its constructor calls initPreferences, after which every declared
// property holds its stored value, and every key that had none holds the default.
class PreferenceData : public QObject {
    Q_OBJECT
public:
    explicit PreferenceData(QObject* parent = nullptr);

    virtual void resetDefaultValues() {}
    virtual void installPreferenceItems() {}

    void addBooleanWithName(const QString& name);
    void addNSStringWithName(const QString& name);
    void addNSIntegerWithName(const QString& name);
    void addFloatWithName(const QString& name);
    void addDoubleWithName(const QString& name);
    void addNSColorWithName(const QString& name);
    void addNSDataWithName(const QString& name);

    PreferenceManager* manager() const { return manager_; }
    void installManager(PreferenceManager* manager) { manager_ = manager; }
    void setManager(PreferenceManager* manager) { manager_ = manager; }
    virtual bool shouldImportPreference(PreferenceItem* item) { return true; }

protected:
    // resetDefaultValues, then installPreferenceItems.
    void initPreferences();

private:
    template <class Item> void addItem(const QString& name);

    PreferenceManager* manager_ = nullptr;
};
