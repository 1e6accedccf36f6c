/*
 * Defines a general-purpose record that carries the state of one undo or redo step. A caller
 * creates it through initWithType, fills the fields its action needs and passes it to
 * registerUndoItem, which wraps the shared pointer in a QVariant for the undo manager. The fields
 * are independent of each other, except that the dictionary and integer pairs are stored inside
 * the dictionary. Nothing here records which fields are in use, so the code that fills an item and
 * the action that reads it must agree on that.
 */
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class QObject;
class UndoManager;

// One recorded step of the undo registrar: the direction it applies in, its action name and
// whatever state applying it needs, in general-purpose fields.
class UndoItem {
public:
    enum Type { Redo = 0, Undo = 1 };

    // Any type other than Undo makes a redo item, so a value outside the enum, such as 7, counts
    // as Redo.
    UndoItem(int type, const QString& name) : isUndo_(type == Undo), name_(name) {}
    static std::shared_ptr<UndoItem> initWithType(int type, const QString& name)
    {
        return std::make_shared<UndoItem>(type, name);
    }

    // Registers a step on `undoManager` that calls `action` on `parent` with `item`, and names
    // the step after the item.
    static void registerUndoItem(const std::shared_ptr<UndoItem>& item, UndoManager* undoManager,
                                 QObject* parent, const QByteArray& action);

    // Stores both halves of the pair despite its name, replacing an earlier pair.
    void addDictionaryPairItem1(const QVariant& item1, const QVariant& item2);
    QVariant getDictionaryPairItem1() const;
    QVariant getDictionaryPairItem2() const;
    void swapDictionaryPairItems();

    // Also sets both halves, under keys of its own, so an item can hold an integer pair and a
    // dictionary pair at once.
    void addIntegerPairItem1(qint64 item1, qint64 item2);
    qint64 getIntegerPairItem1() const;
    qint64 getIntegerPairItem2() const;
    // Sets this item's integer pair to `other`'s, exchanged.
    void swapIntegerPairItems(const UndoItem& other);

    bool isUndo() const { return isUndo_; }
    void setIsUndo(bool value) { isUndo_ = value; }
    bool dataBoolean() const { return dataBoolean_; }
    void setDataBoolean(bool value) { dataBoolean_ = value; }
    const QString& name() const { return name_; }
    void setName(const QString& value) { name_ = value; }
    // Gives direct access to the map that also holds the pairs: clearing or replacing it drops
    // them as well.
    QVariantMap& dataDictionary() { return dataDictionary_; }
    const QVariantMap& dataDictionary() const { return dataDictionary_; }
    QVariantList& dataList() { return dataList_; }
    const QVariantList& dataList() const { return dataList_; }
    const QVariant& dataObject() const { return dataObject_; }
    void setDataObject(const QVariant& value) { dataObject_ = value; }
    const QString& dataString() const { return dataString_; }
    void setDataString(const QString& value) { dataString_ = value; }
    qint64 dataInteger() const { return dataInteger_; }
    void setDataInteger(qint64 value) { dataInteger_ = value; }
    quint64 dataUInteger() const { return dataUInteger_; }
    void setDataUInteger(quint64 value) { dataUInteger_ = value; }
    double dataFloat() const { return dataFloat_; }
    void setDataFloat(double value) { dataFloat_ = value; }

private:
    bool isUndo_ = true;
    bool dataBoolean_ = false;
    QString name_;
    QVariantMap dataDictionary_;
    QVariantList dataList_;
    QVariant dataObject_;
    QString dataString_;
    qint64 dataInteger_ = 0;
    quint64 dataUInteger_ = 0;
    double dataFloat_ = 0;
};

// Declares the shared pointer as a QVariant type at global scope, as the macro requires; the
// action has to extract exactly this type to get the item back.
Q_DECLARE_METATYPE(std::shared_ptr<UndoItem>)
