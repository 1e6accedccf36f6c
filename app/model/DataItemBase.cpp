/*
 * Carries a model object's identifier through creation, archiving and undo. The archive and the
 * undo record use different keys for it, and both must stay matched between writing and reading.
 */
#include "app/model/DataItemBase.h"

#include "framework/data/Environment.h"
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"

DataItemBase::DataItemBase()
{
    createNewId();
}

DataItemBase::~DataItemBase() = default;

void DataItemBase::createNewId()
{
    id_ = createUuidString();
}

void DataItemBase::initWithCoder(const KeyedUnarchiver* coder)
{
    id_ = coder ? coder->decodeString(QStringLiteral("id")) : QString();
}

void DataItemBase::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeString(id_, QStringLiteral("id"));
}

void DataItemBase::saveUndoData(UndoRecord& record) const
{
    record.insert(QStringLiteral("dataItem_id"), id_);
}

void DataItemBase::loadUndoData(const UndoRecord& record)
{
    // A record without this key makes the identifier null instead of keeping the old one.
    id_ = record.value(QStringLiteral("dataItem_id")).toString();
}
