/*
 * Hands undo items to the undo manager and keeps their value pairs. Both kinds of pair live in the
 * item's general dictionary under fixed keys, so they share it with whatever callers put there
 * through dataDictionary().
 */
#include "framework/data/UndoItem.h"

#include "platform/UndoManager.h"

namespace {
const QString kDictionaryPairItem1 = QStringLiteral("dictionaryPairItem1");
const QString kDictionaryPairItem2 = QStringLiteral("dictionaryPairItem2");
const QString kIntegerPairItem1 = QStringLiteral("integerPairItem1");
const QString kIntegerPairItem2 = QStringLiteral("integerPairItem2");
} // namespace

void UndoItem::registerUndoItem(const std::shared_ptr<UndoItem>& item, UndoManager* undoManager,
                                QObject* parent, const QByteArray& action)
{
    if (!undoManager || !item)
        return;
    // The variant holds its own shared pointer, so the item lives at least as long as that variant
    // does.
    undoManager->registerUndo(parent, action, QVariant::fromValue(item));
    undoManager->setActionName(item->name());
}

void UndoItem::addDictionaryPairItem1(const QVariant& item1, const QVariant& item2)
{
    dataDictionary_.insert(kDictionaryPairItem1, item1);
    dataDictionary_.insert(kDictionaryPairItem2, item2);
}

// Before a pair is stored, both getters return an invalid QVariant.
QVariant UndoItem::getDictionaryPairItem1() const { return dataDictionary_.value(kDictionaryPairItem1); }
QVariant UndoItem::getDictionaryPairItem2() const { return dataDictionary_.value(kDictionaryPairItem2); }

void UndoItem::swapDictionaryPairItems()
{
    // Both getters return copies before the call starts, so the first insert cannot overwrite a
    // value still to be read.
    addDictionaryPairItem1(getDictionaryPairItem2(), getDictionaryPairItem1());
}

void UndoItem::addIntegerPairItem1(qint64 item1, qint64 item2)
{
    dataDictionary_.insert(kIntegerPairItem1, item1);
    dataDictionary_.insert(kIntegerPairItem2, item2);
}

// A missing entry converts to 0, so an unset pair cannot be told from a pair of zeros.
qint64 UndoItem::getIntegerPairItem1() const { return dataDictionary_.value(kIntegerPairItem1).toLongLong(); }
qint64 UndoItem::getIntegerPairItem2() const { return dataDictionary_.value(kIntegerPairItem2).toLongLong(); }

void UndoItem::swapIntegerPairItems(const UndoItem& other)
{
    addIntegerPairItem1(other.getIntegerPairItem2(), other.getIntegerPairItem1());
}
