#include "app/model/Undoer.h"

#include "app/model/DocumentHost.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "framework/ui/ObserverProxy.h"
#include "platform/TextStorage.h"
#include "platform/UndoManager.h"

#include <algorithm>

Undoer::Undoer(DocumentHost* controller, UndoManager* undoManager, QObject* parent)
    : QObject(parent), controller_(controller), undoManager_(undoManager), observer_(new ObserverProxy(this, nullptr))
{
    observer_->setParent(this);
    observer_->addObserverForKey(UndoManager::DidUndoChangeNotification, undoManager);
    observer_->addObserverForKey(UndoManager::DidRedoChangeNotification, undoManager);
}

Undoer::~Undoer() = default;

VocalyneData* Undoer::data() const
{
    return controller_ ? controller_->data() : nullptr;
}

void Undoer::inOneStep(const std::function<void()>& body)
{
    if (!undoManager_) {
        body();
        return;
    }
    undoManager_->beginUndoGrouping();
    body();
    undoManager_->endUndoGrouping();
}

void Undoer::recordEditorContents(const QString& name, const std::function<void()>& edits)
{
    VocalyneData* model = data();
    TextStorage* text = controller_ ? controller_->textStorage() : nullptr;
    if (!model || !text) {
        edits();
        return;
    }
    inOneStep([&] {
        const QByteArray before = model->getSettingsAndStylesData();
        const int textSteps = text->document()->availableUndoSteps();
        edits();
        const QByteArray after = model->getSettingsAndStylesData();
        if (after != before || text->document()->availableUndoSteps() != textSteps)
            undoWithEditorContents(before, after, name);
    });
}

// --- recording ---

void Undoer::record(const std::shared_ptr<UndoItem>& item, const QByteArray& action)
{
    UndoItem::registerUndoItem(item, undoManager_, this, action);
    markAsDirty();
}

void Undoer::undoCustomPasteWithData(const QByteArray& data, const QByteArray& modifiedData)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Vocalyne Paste"));
    item->addDictionaryPairItem1(data, modifiedData);
    record(item, "undoCustomPaste:");
}

void Undoer::undoWithEditorContents(const QByteArray& data, const QByteArray& changedData, const QString& name)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, name);
    item->addDictionaryPairItem1(data, changedData);
    record(item, "undoEditorContents:");
}

void Undoer::undoWithDocumentVoice(qint64 oldVoice, qint64 newVoice)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Document Voice"));
    item->setDataInteger(oldVoice);
    item->setDataUInteger(quint64(newVoice));
    record(item, "undoDocumentVoice:");
}

void Undoer::undoWithName(const QString& name)
{
    VocalyneData* model = data();
    if (!model || !model->currentStyleData())
        return;
    auto item = UndoItem::initWithType(UndoItem::Undo, name);
    model->currentStyleData()->saveUndoData(item->dataDictionary());
    record(item, "undoStyle:");
}

void Undoer::undoWithStyleColor(const StyleItem& style)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Style Color"));
    item->setDataObject(style.styleColor());
    item->setDataString(style.ID());
    record(item, "undoStyleColor:");
}

void Undoer::undoWithStyleName(const StyleItem& style)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Style Name"));
    item->setDataObject(style.styleName());
    item->setDataString(style.ID());
    record(item, "undoStyleName:");
}

void Undoer::undoWithAddStyle(const std::shared_ptr<StyleItem>& style)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Add Style"));
    item->setDataObject(QVariant::fromValue(style));
    record(item, "undoAddStyle:");
}

void Undoer::undoWithDeleteStyles(const StyleList& before, const StyleList& after)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Delete Styles"));
    item->dataList() = {QVariant::fromValue(before), QVariant::fromValue(after)};
    record(item, "undoDeleteStyles:");
}

void Undoer::undoWithReorderStyles(const StyleList& before)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Reorder Styles"));
    item->setDataObject(QVariant::fromValue(before));
    record(item, "undoReorderStyles:");
}

void Undoer::undoWithDeleteActiveStyle(const QString& styleId)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Delete Active Style"));
    item->setDataString(styleId);
    record(item, "undoDeleteActiveStyle:");
}

void Undoer::recordMarker(const QString& name, const QByteArray& action,
                          const std::shared_ptr<InlineAttachment>& marker, quint64 insertionPoint)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, name);
    item->setDataObject(QVariant::fromValue(marker));
    item->setDataUInteger(insertionPoint);
    record(item, action);
}

void Undoer::undoWithUndoAddPause(const std::shared_ptr<InlineAttachment>& marker, quint64 insertionPoint)
{
    recordMarker(QStringLiteral("Add Pause"), "undoAddPause:", marker, insertionPoint);
}

void Undoer::undoWithUndoAddBreath(const std::shared_ptr<InlineAttachment>& marker, quint64 insertionPoint)
{
    recordMarker(QStringLiteral("Add Breath"), "undoAddBreath:", marker, insertionPoint);
}

void Undoer::undoWithUndoAddVoice(const std::shared_ptr<InlineAttachment>& marker, quint64 insertionPoint)
{
    recordMarker(QStringLiteral("Add Voice"), "undoAddVoice:", marker, insertionPoint);
}

void Undoer::undoWithUndoPauseValue(const std::shared_ptr<InlineAttachment>& marker, qint64 pauseValue,
                                    double customValue)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Change Pause Value"));
    item->setDataObject(QVariant::fromValue(marker));
    item->setDataUInteger(quint64(pauseValue));
    item->setDataFloat(customValue);
    record(item, "undoPauseValue:");
}

void Undoer::undoWithBreathDurationValue(const std::shared_ptr<InlineAttachment>& marker, qint64 breathDuration)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Change Breath Duration Value"));
    item->setDataObject(QVariant::fromValue(marker));
    item->setDataUInteger(quint64(breathDuration));
    record(item, "undoBreathDurationValue:");
}

void Undoer::undoWithBreathVolumeValue(const std::shared_ptr<InlineAttachment>& marker, qint64 breathVolume)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Change Breath Volume Value"));
    item->setDataObject(QVariant::fromValue(marker));
    item->setDataUInteger(quint64(breathVolume));
    record(item, "undoBreathVolumeValue:");
}

void Undoer::undoWithVoiceParameters(const std::shared_ptr<InlineAttachment>& marker, qint64 voiceType,
                                     const QString& voiceStyle)
{
    auto item = UndoItem::initWithType(UndoItem::Undo, QStringLiteral("Voice Parameters"));
    item->setDataObject(QVariant::fromValue(marker));
    item->setDataUInteger(quint64(voiceType));
    item->setDataString(voiceStyle);
    record(item, "undoVoiceParameters:");
}

void Undoer::markAsDirty()
{
    if (controller_)
        controller_->audioDirty();
}

void Undoer::selectStyle(const StyleItem* style)
{
    if (controller_ && style)
        controller_->showStyleSelection(style);
}

// --- applying ---

std::shared_ptr<UndoItem> Undoer::counterOf(const UndoItem& item) const
{
    return UndoItem::initWithType(item.isUndo() ? UndoItem::Redo : UndoItem::Undo, item.name());
}

void Undoer::registerCounter(const std::shared_ptr<UndoItem>& counter, const QByteArray& action)
{
    UndoItem::registerUndoItem(counter, undoManager_, this, action);
}

// Steps whose state the text's own step, undone in the same group, brings back: the counter
// carries the item's data over.
void Undoer::carryOver(const std::shared_ptr<UndoItem>& item, const QByteArray& action)
{
    auto counter = std::make_shared<UndoItem>(*item);
    counter->setIsUndo(!item->isUndo());
    registerCounter(counter, action);
}

void Undoer::restoreSnapshot(const QVariant& snapshot)
{
    if (VocalyneData* model = data())
        model->restoreSettingsAndStyles(snapshot.toByteArray());
    if (controller_)
        controller_->reloadUserStyles();
}

void Undoer::undoCustomPaste(const std::shared_ptr<UndoItem>& item)
{
    auto counter = std::make_shared<UndoItem>(*item);
    counter->setIsUndo(!item->isUndo());
    counter->swapDictionaryPairItems();
    restoreSnapshot(item->getDictionaryPairItem1());
    registerCounter(counter, "undoCustomPaste:");
}

void Undoer::undoEditorContents(const std::shared_ptr<UndoItem>& item)
{
    restoreSnapshot(item->isUndo() ? item->getDictionaryPairItem1() : item->getDictionaryPairItem2());
    carryOver(item, "undoEditorContents:");
}

void Undoer::undoDocumentVoice(const std::shared_ptr<UndoItem>& item)
{
    if (VocalyneData* model = data()) {
        model->setVoice(qint32(item->isUndo() ? item->dataInteger() : qint64(item->dataUInteger())));
        selectStyle(model->documentStyle().get());
    }
    carryOver(item, "undoDocumentVoice:");
}

void Undoer::undoStyle(const std::shared_ptr<UndoItem>& item)
{
    VocalyneData* model = data();
    const auto style = model ? model->findStyleItem(item->dataDictionary().value(QStringLiteral("dataItem_id")).toString())
                             : nullptr;
    auto counter = counterOf(*item);
    if (style) {
        style->saveUndoData(counter->dataDictionary());
        style->loadUndoData(item->dataDictionary());
        selectStyle(style.get());
    }
    registerCounter(counter, "undoStyle:");
}

std::shared_ptr<StyleItem> Undoer::userStyleWithId(const QString& styleId) const
{
    VocalyneData* model = data();
    if (!model)
        return nullptr;
    const int row = model->findUserStyleRow(styleId);
    return row >= 0 ? model->userStyles()[size_t(row)] : nullptr;
}

void Undoer::styleListChanged()
{
    if (!controller_)
        return;
    controller_->reloadUserStyles();
    controller_->updateAllActiveStyles();
}

void Undoer::undoStyleColor(const std::shared_ptr<UndoItem>& item)
{
    auto counter = counterOf(*item);
    counter->setDataString(item->dataString());
    if (const auto style = userStyleWithId(item->dataString())) {
        counter->setDataObject(style->styleColor());
        style->setStyleColor(item->dataObject().value<QColor>());
        style->updateNameColorForContrast();
    }
    styleListChanged();
    registerCounter(counter, "undoStyleColor:");
}

void Undoer::undoStyleName(const std::shared_ptr<UndoItem>& item)
{
    auto counter = counterOf(*item);
    counter->setDataString(item->dataString());
    if (const auto style = userStyleWithId(item->dataString())) {
        counter->setDataObject(style->styleName());
        style->setStyleName(item->dataObject().toString());
    }
    styleListChanged();
    registerCounter(counter, "undoStyleName:");
}

void Undoer::undoAddStyle(const std::shared_ptr<UndoItem>& item)
{
    const auto style = item->dataObject().value<std::shared_ptr<StyleItem>>();
    if (VocalyneData* model = data(); model && style) {
        StyleList& styles = model->userStyles();
        if (item->isUndo())
            std::erase_if(styles, [&](const auto& s) { return s->ID() == style->ID(); });
        else if (model->findUserStyleRow(style->ID()) < 0)
            styles.push_back(style);
    }
    styleListChanged();
    carryOver(item, "undoAddStyle:");
}

void Undoer::undoDeleteStyles(const std::shared_ptr<UndoItem>& item)
{
    const QVariantList& lists = item->dataList();
    if (VocalyneData* model = data(); model && lists.size() >= 2)
        model->userStyles() = lists.at(item->isUndo() ? 0 : 1).value<StyleList>();
    styleListChanged();
    carryOver(item, "undoDeleteStyles:");
}

void Undoer::undoReorderStyles(const std::shared_ptr<UndoItem>& item)
{
    auto counter = counterOf(*item);
    if (VocalyneData* model = data()) {
        counter->setDataObject(QVariant::fromValue(model->userStyles()));
        model->userStyles() = item->dataObject().value<StyleList>();
    }
    styleListChanged();
    registerCounter(counter, "undoReorderStyles:");
}

void Undoer::undoDeleteActiveStyle(const std::shared_ptr<UndoItem>& item)
{
    carryOver(item, "undoDeleteActiveStyle:");
}

void Undoer::undoAddPause(const std::shared_ptr<UndoItem>& item)
{
    carryOver(item, "undoAddPause:");
}

void Undoer::undoAddBreath(const std::shared_ptr<UndoItem>& item)
{
    carryOver(item, "undoAddBreath:");
}

void Undoer::undoAddVoice(const std::shared_ptr<UndoItem>& item)
{
    carryOver(item, "undoAddVoice:");
}

void Undoer::undoPauseValue(const std::shared_ptr<UndoItem>& item)
{
    const auto marker = item->dataObject().value<std::shared_ptr<InlineAttachment>>();
    auto counter = counterOf(*item);
    counter->setDataObject(item->dataObject());
    if (marker) {
        counter->setDataUInteger(quint64(marker->pauseValue()));
        counter->setDataFloat(marker->customPauseValue());
        marker->setPauseValue(qint32(item->dataUInteger()));
        marker->setCustomPauseValue(float(item->dataFloat()));
    }
    registerCounter(counter, "undoPauseValue:");
}

// A marker value held in dataUInteger: the present value goes to the counter, the stored one
// to the marker.
void Undoer::applyMarkerValue(const std::shared_ptr<UndoItem>& item, const QByteArray& action,
                              qint32 (InlineAttachment::*value)() const, void (InlineAttachment::*setValue)(qint32))
{
    const auto marker = item->dataObject().value<std::shared_ptr<InlineAttachment>>();
    auto counter = counterOf(*item);
    counter->setDataObject(item->dataObject());
    if (marker) {
        counter->setDataUInteger(quint64((*marker.*value)()));
        (*marker.*setValue)(qint32(item->dataUInteger()));
    }
    registerCounter(counter, action);
}

void Undoer::undoBreathDurationValue(const std::shared_ptr<UndoItem>& item)
{
    applyMarkerValue(item, "undoBreathDurationValue:", &InlineAttachment::breathDuration,
                     &InlineAttachment::setBreathDuration);
}

void Undoer::undoBreathVolumeValue(const std::shared_ptr<UndoItem>& item)
{
    applyMarkerValue(item, "undoBreathVolumeValue:", &InlineAttachment::breathVolume,
                     &InlineAttachment::setBreathVolume);
}

void Undoer::undoVoiceParameters(const std::shared_ptr<UndoItem>& item)
{
    const auto marker = item->dataObject().value<std::shared_ptr<InlineAttachment>>();
    auto counter = counterOf(*item);
    counter->setDataObject(item->dataObject());
    if (marker) {
        counter->setDataUInteger(quint64(marker->voiceId()));
        counter->setDataString(marker->voiceStyle());
        marker->setVoiceId(qint32(item->dataUInteger()));
        marker->setVoiceStyle(item->dataString());
    }
    registerCounter(counter, "undoVoiceParameters:");
}

// Every step taken back or done again changes the document, so the sound no longer matches
// it, whether or not the step touched the text.
void Undoer::NSUndoManagerDidUndoChangeNotificationAction()
{
    if (!controller_)
        return;
    controller_->updateEditor();
    controller_->audioDirty();
}

void Undoer::NSUndoManagerDidRedoChangeNotificationAction()
{
    NSUndoManagerDidUndoChangeNotificationAction();
}
