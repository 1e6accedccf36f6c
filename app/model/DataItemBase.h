#pragma once

#include <QString>
#include <QVariantMap>

class KeyedArchiver;
class KeyedUnarchiver;

// The undo record's data dictionary: model objects write their state into it and read it
// back by key.
using UndoRecord = QVariantMap;

// Identity of a model object: a random UUID text made when the object is made, or the
// identifier read from an archive.
class DataItemBase {
public:
    DataItemBase(); // with a new identifier
    virtual ~DataItemBase();

    const QString& ID() const { return id_; }
    void createNewId();

    void encodeWithCoder(KeyedArchiver& coder) const;
    void saveUndoData(UndoRecord& record) const;
    void loadUndoData(const UndoRecord& record);

protected:
    struct NoIdentifier {};
    explicit DataItemBase(NoIdentifier) {}
    // Reads "id"; an absent reader or key leaves the identifier null.
    void initWithCoder(const KeyedUnarchiver* coder);
    void setID(const QString& id) { id_ = id; }

private:
    QString id_;
};
