#include "app/model/Undoer.h"

#include "app/model/DocumentHost.h"
#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"
#include "platform/TextStorage.h"
#include "platform/UndoManager.h"

#include <algorithm>

Undoer::Undoer(DocumentHost* controller, UndoManager* undoManager, QObject* parent)
    : QObject(parent), controller_(controller), undoManager_(undoManager)
{
    connect(undoManager, &UndoManager::didUndo, this, &Undoer::historyStepTaken);
    connect(undoManager, &UndoManager::didRedo, this, &Undoer::historyStepTaken);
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

// --- the steps ---

void Undoer::registerStep(const QString& name, std::function<void()> undo)
{
    if (!undoManager_)
        return;
    undoManager_->registerUndo(this, std::move(undo));
    undoManager_->setActionName(name);
}

// Undoing applies the state before the change, redoing the state after it, each time
// registering the opposite step.
void Undoer::registerToggle(const QString& name, bool undo, const std::function<void(bool undo)>& apply)
{
    registerStep(name, [this, name, undo, apply] {
        apply(undo);
        registerToggle(name, !undo, apply);
    });
}

// Puts `stored` back, and the step it registers puts back the value it replaced.
template <class Value>
void Undoer::registerSwap(const QString& name, Value stored, const std::function<Value()>& read,
                          const std::function<void(const Value&)>& write)
{
    registerStep(name, [this, name, stored, read, write] {
        Value current = read();
        write(stored);
        registerSwap(name, std::move(current), read, write);
    });
}

void Undoer::recordToggle(const QString& name, const std::function<void(bool undo)>& apply)
{
    registerToggle(name, true, apply);
    markAsDirty();
}

template <class Value>
void Undoer::recordSwap(const QString& name, Value stored, const std::function<Value()>& read,
                        const std::function<void(const Value&)>& write)
{
    registerSwap(name, std::move(stored), read, write);
    markAsDirty();
}

// --- recording ---

void Undoer::undoCustomPasteWithData(const QByteArray& data, const QByteArray& modifiedData)
{
    undoWithEditorContents(data, modifiedData, QStringLiteral("Vocalyne Paste"));
}

void Undoer::undoWithEditorContents(const QByteArray& data, const QByteArray& changedData, const QString& name)
{
    recordToggle(name, [this, data, changedData](bool undo) { restoreSnapshot(undo ? data : changedData); });
}

void Undoer::undoWithDocumentVoice(qint64 oldVoice, qint64 newVoice)
{
    recordToggle(QStringLiteral("Document Voice"), [this, oldVoice, newVoice](bool undo) {
        if (VocalyneData* model = data()) {
            model->setVoice(qint32(undo ? oldVoice : newVoice));
            selectStyle(model->documentStyle().get());
        }
    });
}

void Undoer::undoWithLexicon(const PronunciationLexicon& before, const QString& name)
{
    recordSwap<PronunciationLexicon>(
        name, before,
        [this] {
            VocalyneData* model = data();
            return model ? model->lexicon() : PronunciationLexicon();
        },
        [this](const PronunciationLexicon& lexicon) {
            if (VocalyneData* model = data())
                model->setLexicon(lexicon);
            emit lexiconChanged();
        });
}

void Undoer::undoWithName(const QString& name)
{
    VocalyneData* model = data();
    if (!model || !model->currentStyleData())
        return;
    UndoRecord stored;
    model->currentStyleData()->saveUndoData(stored);
    const QString styleId = stored.value(QStringLiteral("dataItem_id")).toString();
    auto read = [this, styleId] {
        UndoRecord record;
        if (VocalyneData* model = data())
            if (const auto style = model->findStyleItem(styleId))
                style->saveUndoData(record);
        return record;
    };
    auto write = [this, styleId](const UndoRecord& record) {
        if (VocalyneData* model = data())
            if (const auto style = model->findStyleItem(styleId)) {
                style->loadUndoData(record);
                selectStyle(style.get());
            }
    };
    recordSwap<UndoRecord>(name, stored, read, write);
}

void Undoer::undoWithStyleColor(const StyleItem& style)
{
    const QString styleId = style.ID();
    recordSwap<QColor>(
        QStringLiteral("Style Color"), style.styleColor(),
        [this, styleId] {
            const auto found = userStyleWithId(styleId);
            return found ? found->styleColor() : QColor();
        },
        [this, styleId](const QColor& color) {
            if (const auto found = userStyleWithId(styleId)) {
                found->setStyleColor(color);
                found->updateNameColorForContrast();
            }
            styleListChanged();
        });
}

void Undoer::undoWithStyleName(const StyleItem& style)
{
    const QString styleId = style.ID();
    recordSwap<QString>(
        QStringLiteral("Style Name"), style.styleName(),
        [this, styleId] {
            const auto found = userStyleWithId(styleId);
            return found ? found->styleName() : QString();
        },
        [this, styleId](const QString& name) {
            if (const auto found = userStyleWithId(styleId))
                found->setStyleName(name);
            styleListChanged();
        });
}

void Undoer::undoWithAddStyle(const std::shared_ptr<StyleItem>& style)
{
    recordToggle(QStringLiteral("Add Style"), [this, style](bool undo) {
        if (VocalyneData* model = data(); model && style) {
            StyleList& styles = model->userStyles();
            if (undo)
                std::erase_if(styles, [&](const auto& s) { return s->ID() == style->ID(); });
            else if (model->findUserStyleRow(style->ID()) < 0)
                styles.push_back(style);
        }
        styleListChanged();
    });
}

void Undoer::undoWithDeleteStyles(const StyleList& before, const StyleList& after)
{
    recordToggle(QStringLiteral("Delete Styles"), [this, before, after](bool undo) {
        if (VocalyneData* model = data())
            model->userStyles() = undo ? before : after;
        styleListChanged();
    });
}

void Undoer::undoWithReorderStyles(const StyleList& before)
{
    recordSwap<StyleList>(
        QStringLiteral("Reorder Styles"), before,
        [this] {
            VocalyneData* model = data();
            return model ? model->userStyles() : StyleList();
        },
        [this](const StyleList& styles) {
            if (VocalyneData* model = data())
                model->userStyles() = styles;
            styleListChanged();
        });
}

// The steps below change the text and its marks only: the text's own step, undone in the same
// group, brings them back, so these steps keep the group's name and place in the history.
void Undoer::undoWithDeleteActiveStyle(const QString&)
{
    recordToggle(QStringLiteral("Delete Active Style"), [](bool) {});
}

void Undoer::undoWithUndoAddPause(const std::shared_ptr<InlineAttachment>& marker, quint64)
{
    recordToggle(QStringLiteral("Add Pause"), [marker](bool) {}); // the step keeps the marker
}

void Undoer::undoWithUndoAddBreath(const std::shared_ptr<InlineAttachment>& marker, quint64)
{
    recordToggle(QStringLiteral("Add Breath"), [marker](bool) {}); // the step keeps the marker
}

void Undoer::undoWithUndoAddVoice(const std::shared_ptr<InlineAttachment>& marker, quint64)
{
    recordToggle(QStringLiteral("Add Voice"), [marker](bool) {}); // the step keeps the marker
}

void Undoer::undoWithUndoPauseValue(const std::shared_ptr<InlineAttachment>& marker, qint64 pauseValue,
                                    double customValue)
{
    using Pause = std::pair<qint32, float>;
    recordSwap<Pause>(
        QStringLiteral("Change Pause Value"), Pause(qint32(pauseValue), float(customValue)),
        [marker] { return Pause(marker->pauseValue(), marker->customPauseValue()); },
        [marker](const Pause& pause) {
            marker->setPauseValue(pause.first);
            marker->setCustomPauseValue(pause.second);
        });
}

void Undoer::undoWithBreathDurationValue(const std::shared_ptr<InlineAttachment>& marker, qint64 breathDuration)
{
    recordSwap<qint32>(
        QStringLiteral("Change Breath Duration Value"), qint32(breathDuration),
        [marker] { return marker->breathDuration(); },
        [marker](const qint32& value) { marker->setBreathDuration(value); });
}

void Undoer::undoWithBreathVolumeValue(const std::shared_ptr<InlineAttachment>& marker, qint64 breathVolume)
{
    recordSwap<qint32>(
        QStringLiteral("Change Breath Volume Value"), qint32(breathVolume),
        [marker] { return marker->breathVolume(); },
        [marker](const qint32& value) { marker->setBreathVolume(value); });
}

void Undoer::undoWithVoiceParameters(const std::shared_ptr<InlineAttachment>& marker, qint64 voiceType,
                                     const QString& voiceStyle)
{
    using Voice = std::pair<qint32, QString>;
    recordSwap<Voice>(
        QStringLiteral("Voice Parameters"), Voice(qint32(voiceType), voiceStyle),
        [marker] { return Voice(marker->voiceId(), marker->voiceStyle()); },
        [marker](const Voice& voice) {
            marker->setVoiceId(voice.first);
            marker->setVoiceStyle(voice.second);
        });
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

void Undoer::restoreSnapshot(const QByteArray& snapshot)
{
    if (VocalyneData* model = data())
        model->restoreSettingsAndStyles(snapshot);
    if (controller_)
        controller_->reloadUserStyles();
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

// Every step taken back or done again changes the document, so the sound no longer matches
// it, whether or not the step touched the text.
void Undoer::historyStepTaken()
{
    if (!controller_)
        return;
    controller_->updateEditor();
    controller_->audioDirty();
}
