/*
 * Records each model change as a closure that, when run, applies a state and registers its own
 * opposite, so one registration serves repeated undo and redo. A change is normally made first,
 * then its step is registered and the sound marked dirty. Closures for styles and settings look
 * the model up again when they run, and those for a single style find it by identifier, while
 * marker closures hold the marker itself. Once the manager reports an undo or redo, the editor is
 * updated for whatever the steps did.
 */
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

// The controller is held by a QPointer and reads as null once the host is destroyed, so model
// steps left in the history then find no model and leave it alone.
VocalyneData* Undoer::data() const
{
    return controller_ ? controller_->data() : nullptr;
}

void Undoer::inOneStep(const std::function<void()>& body)
{
    // Without a manager the body still runs; only the grouping is lost.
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
    // The edits must happen even when there is nothing to take a snapshot of, so they run
    // unrecorded.
    if (!model || !text) {
        edits();
        return;
    }
    inOneStep([&] {
        const QByteArray before = model->getSettingsAndStylesData();
        // An edit of the text alone leaves both snapshots equal, so the text's step count is
        // compared as well. Going from 3 steps to 4 is enough to record the named step.
        const int textSteps = text->document()->availableUndoSteps();
        edits();
        const QByteArray after = model->getSettingsAndStylesData();
        if (after != before || text->document()->availableUndoSteps() != textSteps)
            recordToggle(name, [this, before, after](bool undo) { restoreSnapshot(undo ? before : after); });
    });
}

// --- the steps ---

void Undoer::registerStep(const QString& name, std::function<void()> undo)
{
    if (!undoManager_)
        return;
    // Toggles and swaps call this again from inside a running undo or redo, and count on the
    // manager to file that registration on the opposite side.
    undoManager_->registerUndo(this, std::move(undo));
    undoManager_->setActionName(name);
}

// Undoing applies the state before the change, redoing the state after it, each time
// registering the opposite step.
void Undoer::registerToggle(const QString& name, bool undo, const std::function<void(bool undo)>& apply)
{
    // The first registration has undo true: undoing calls apply(true) and registers false, redoing
    // calls apply(false) and registers true again.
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
        // The present value must be read before the write, or the opposite step would have nothing
        // to bring back. After a change from 3 to 5 the step stores 3; undoing reads 5, writes 3
        // and registers a step storing 5.
        Value current = read();
        write(stored);
        registerSwap(name, std::move(current), read, write);
    });
}

void Undoer::recordToggle(const QString& name, const std::function<void(bool undo)>& apply)
{
    // The change has already been made, so the first step to run is the undo.
    registerToggle(name, true, apply);
    markAsDirty();
}

template <class Value>
void Undoer::changeBySwap(const QString& name, Value next, const std::function<Value()>& read,
                          const std::function<void(const Value&)>& write, const std::function<void()>& announce)
{
    Value previous = read();
    write(next);
    // The write is wrapped with the announcement only for the recorded step; the first write above
    // stays silent. No comparison is made, so writing an equal value also records a step.
    registerSwap<Value>(name, std::move(previous), read, [write, announce](const Value& value) {
        write(value);
        if (announce)
            announce();
    });
    markAsDirty();
}

// --- changes ---

void Undoer::setDocumentVoice(qint32 voice)
{
    VocalyneData* model = data();
    if (!model)
        return;
    const qint32 before = model->voice();
    model->setVoice(voice);
    // The closure keeps the two voice numbers and fetches the model when it runs.
    recordToggle(QStringLiteral("Document Voice"), [this, before, voice](bool undo) {
        if (VocalyneData* model = data()) {
            model->setVoice(undo ? before : voice);
            selectStyle(model->documentStyle().get());
        }
    });
}

void Undoer::setLexicon(const PronunciationLexicon& lexicon, const QString& name)
{
    changeBySwap<PronunciationLexicon>(
        name, lexicon,
        [this] {
            VocalyneData* model = data();
            return model ? model->lexicon() : PronunciationLexicon();
        },
        [this](const PronunciationLexicon& lexicon) {
            if (VocalyneData* model = data())
                model->setLexicon(lexicon);
        },
        [this] { emit lexiconChanged(); });
}

void Undoer::changeCurrentStyle(const QString& name, const std::function<void()>& change)
{
    VocalyneData* model = data();
    // With no current style there is nothing to save, but the requested change is still carried
    // out.
    if (!model || !model->currentStyleData()) {
        change();
        return;
    }
    // Another style may be current when the step runs, so the step remembers the identifier. If no
    // style has it by then, reading gives an empty record and writing does nothing.
    const QString styleId = model->currentStyleData()->ID();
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
    // The change is a function and not a value, so changeBySwap cannot make it. The same order is
    // kept by hand: read the old state, change, register, mark dirty.
    const UndoRecord before = read();
    change();
    registerSwap<UndoRecord>(name, before, read, write);
    markAsDirty();
}

void Undoer::setStyleColor(const StyleItem& style, const QColor& color)
{
    // The identifier is copied because the step can outlive the referenced style.
    const QString styleId = style.ID();
    changeBySwap<QColor>(
        QStringLiteral("Style Color"), color,
        [this, styleId] {
            const auto found = userStyleWithId(styleId);
            return found ? found->styleColor() : QColor();
        },
        [this, styleId](const QColor& color) {
            if (const auto found = userStyleWithId(styleId)) {
                found->setStyleColor(color);
                // The name colour is not stored in the step; each write, undo and redo included,
                // derives it from the style colour just set.
                found->updateNameColorForContrast();
            }
        },
        [this] { styleListChanged(); });
}

void Undoer::setStyleName(const StyleItem& style, const QString& name)
{
    const QString styleId = style.ID();
    changeBySwap<QString>(
        QStringLiteral("Style Name"), name,
        [this, styleId] {
            const auto found = userStyleWithId(styleId);
            return found ? found->styleName() : QString();
        },
        [this, styleId](const QString& name) {
            if (const auto found = userStyleWithId(styleId))
                found->setStyleName(name);
        },
        [this] { styleListChanged(); });
}

void Undoer::setUserStyles(const QString& name, const StyleList& styles)
{
    VocalyneData* model = data();
    if (!model)
        return;
    // The copied lists share the same style objects. Undo therefore brings back membership and
    // order but not attribute values, and a deleted style stays alive as long as a step holds it.
    const StyleList before = model->userStyles();
    model->userStyles() = styles;
    recordToggle(name, [this, before, styles](bool undo) {
        if (VocalyneData* model = data())
            model->userStyles() = undo ? before : styles;
        styleListChanged();
    });
}

// The steps below change the text and its marks only: the text's own step, undone in the same
// group, brings them back, so these steps keep the group's name and place in the history.
void Undoer::deleteActiveStyle(const std::function<void()>& edits)
{
    inOneStep([&] {
        // Running this empty step only registers its opposite, which carries the name over to the
        // other side of the history.
        recordToggle(QStringLiteral("Delete Active Style"), [](bool) {});
        edits();
    });
}

void Undoer::insertMarker(qint32 type, const std::function<std::shared_ptr<InlineAttachment>()>& insert)
{
    // Any type other than pause or breath is named as a voice.
    const QString name = type == AttachmentTypePause    ? QStringLiteral("Add Pause")
                         : type == AttachmentTypeBreath ? QStringLiteral("Add Breath")
                                                        : QStringLiteral("Add Voice");
    inOneStep([&] {
        // The marker has to exist before the step can capture it, so the insertion comes first
        // here. The captured pointer keeps the marker alive while undo has it out of the text.
        const std::shared_ptr<InlineAttachment> marker = insert();
        recordToggle(name, [marker](bool) {}); // the step keeps the marker
    });
}

void Undoer::setPauseValue(const std::shared_ptr<InlineAttachment>& marker, qint32 pauseValue, float customValue)
{
    using Pause = std::pair<qint32, float>;
    // Both values travel as one pair, so a single undo restores them together. No announcement is
    // passed, since historyStepTaken updates the editor after the step.
    changeBySwap<Pause>(
        QStringLiteral("Change Pause Value"), Pause(pauseValue, customValue),
        [marker] { return Pause(marker->pauseValue(), marker->customPauseValue()); },
        [marker](const Pause& pause) {
            marker->setPauseValue(pause.first);
            marker->setCustomPauseValue(pause.second);
        });
}

void Undoer::setBreathDuration(const std::shared_ptr<InlineAttachment>& marker, qint32 breathDuration)
{
    // Duration and volume are recorded separately, so changing both takes two undos unless the
    // caller wraps them in inOneStep.
    changeBySwap<qint32>(
        QStringLiteral("Change Breath Duration Value"), breathDuration,
        [marker] { return marker->breathDuration(); },
        [marker](const qint32& value) { marker->setBreathDuration(value); });
}

void Undoer::setBreathVolume(const std::shared_ptr<InlineAttachment>& marker, qint32 breathVolume)
{
    changeBySwap<qint32>(
        QStringLiteral("Change Breath Volume Value"), breathVolume,
        [marker] { return marker->breathVolume(); },
        [marker](const qint32& value) { marker->setBreathVolume(value); });
}

void Undoer::setVoiceParameters(const std::shared_ptr<InlineAttachment>& marker, qint32 voiceId,
                                const QString& voiceStyle)
{
    using Voice = std::pair<qint32, QString>;
    // Pairing the two keeps an undo from leaving one voice's identifier with another voice's
    // style.
    changeBySwap<Voice>(
        QStringLiteral("Voice Parameters"), Voice(voiceId, voiceStyle),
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
    // The reload follows the restore so that the views read the styles just brought back.
    if (controller_)
        controller_->reloadUserStyles();
}

// Gives null when there is no model or no user style has the identifier, which turns a colour or
// name step into a write that changes nothing.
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
    // This runs after the manager's signal, so the editor reads the model as the steps left it.
    controller_->updateEditor();
    controller_->audioDirty();
}
