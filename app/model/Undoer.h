#pragma once

#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "framework/data/UndoItem.h"
#include "platform/UndoManager.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class DocumentHost;
class ObserverProxy;
class VocalyneData;

using StyleList = std::vector<std::shared_ptr<StyleItem>>;
Q_DECLARE_METATYPE(StyleList)

// A document's undo registrar: records every change of the model that the text's own undo
// does not cover (styles, markers and their values, the document voice, pastes with markers)
// as an UndoItem on the document's undo manager, and applies it back when the manager hands
// the item over, registering the opposite step.
//
// The text and the model share one history (TextUndoBridge). A change that edits the text
// and the model together is recorded in one group with the text's own step (inOneStep, or
// recordEditorContents for snapshot steps): the text's step brings back the characters and
// their style marks, and the registrar's step only what lies outside the text, so applying a
// step never edits the text in the middle of an undo.
class Undoer : public QObject {
    Q_OBJECT
public:
    Undoer(DocumentHost* controller, UndoManager* undoManager, QObject* parent = nullptr);
    ~Undoer() override;

    DocumentHost* controller() const { return controller_; }
    VocalyneData* data() const;
    UndoManager* undoManager() const { return undoManager_; }

    // Runs `body` (edits and registrations) as one undo step.
    void inOneStep(const std::function<void()>& body);
    // Runs `edits` as one step named `name` that also brings back the document's styles and
    // settings from before and after them (getSettingsAndStylesData: the text comes back
    // through its own step, so the snapshots leave it out). When the edits change nothing no
    // step is left.
    void recordEditorContents(const QString& name, const std::function<void()>& edits);

    // --- recording; each marks the sound dirty ---
    void undoCustomPasteWithData(const QByteArray& data, const QByteArray& modifiedData);
    void undoWithEditorContents(const QByteArray& data, const QByteArray& changedData, const QString& name);
    void undoWithDocumentVoice(qint64 oldVoice, qint64 newVoice);
    // Before an attribute of the current style changes; `name` is the attribute's ("Volume").
    void undoWithName(const QString& name);
    void undoWithStyleColor(const StyleItem& style);
    void undoWithStyleName(const StyleItem& style);
    void undoWithAddStyle(const std::shared_ptr<StyleItem>& style);
    void undoWithDeleteStyles(const StyleList& before, const StyleList& after);
    void undoWithReorderStyles(const StyleList& before);
    // The applied style's marks come back with the text's own step, recorded in one group.
    void undoWithDeleteActiveStyle(const QString& styleId);
    void undoWithUndoAddPause(const std::shared_ptr<InlineAttachment>& marker, quint64 insertionPoint);
    void undoWithUndoAddBreath(const std::shared_ptr<InlineAttachment>& marker, quint64 insertionPoint);
    void undoWithUndoAddVoice(const std::shared_ptr<InlineAttachment>& marker, quint64 insertionPoint);
    void undoWithUndoPauseValue(const std::shared_ptr<InlineAttachment>& marker, qint64 pauseValue, double customValue);
    void undoWithBreathDurationValue(const std::shared_ptr<InlineAttachment>& marker, qint64 breathDuration);
    void undoWithBreathVolumeValue(const std::shared_ptr<InlineAttachment>& marker, qint64 breathVolume);
    void undoWithVoiceParameters(const std::shared_ptr<InlineAttachment>& marker, qint64 voiceType,
                                 const QString& voiceStyle);

    // The sound no longer matches the document. The change itself is counted by the
    // document's change count, which follows the undo manager.
    void markAsDirty();
    // Shows the style in the styles panel: the document style's selection, or its row.
    void selectStyle(const StyleItem* style);

    // --- applying, called by the undo manager ---
    Q_INVOKABLE void undoCustomPaste(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoEditorContents(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoDocumentVoice(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoStyle(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoStyleColor(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoStyleName(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoAddStyle(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoDeleteStyles(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoReorderStyles(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoDeleteActiveStyle(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoAddPause(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoAddBreath(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoAddVoice(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoPauseValue(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoBreathDurationValue(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoBreathVolumeValue(const std::shared_ptr<UndoItem>& item);
    Q_INVOKABLE void undoVoiceParameters(const std::shared_ptr<UndoItem>& item);

    // After every undo and redo the editor is brought in step with the model.
    Q_INVOKABLE void NSUndoManagerDidUndoChangeNotificationAction();
    Q_INVOKABLE void NSUndoManagerDidRedoChangeNotificationAction();

private:
    void record(const std::shared_ptr<UndoItem>& item, const QByteArray& action);
    void registerCounter(const std::shared_ptr<UndoItem>& counter, const QByteArray& action);
    std::shared_ptr<UndoItem> counterOf(const UndoItem& item) const;
    void recordMarker(const QString& name, const QByteArray& action,
                      const std::shared_ptr<InlineAttachment>& marker, quint64 insertionPoint);
    void carryOver(const std::shared_ptr<UndoItem>& item, const QByteArray& action);
    void applyMarkerValue(const std::shared_ptr<UndoItem>& item, const QByteArray& action,
                          qint32 (InlineAttachment::*value)() const, void (InlineAttachment::*setValue)(qint32));
    void restoreSnapshot(const QVariant& snapshot);
    std::shared_ptr<StyleItem> userStyleWithId(const QString& styleId) const;
    void styleListChanged();

    QPointer<DocumentHost> controller_;
    QPointer<UndoManager> undoManager_;
    ObserverProxy* observer_ = nullptr;
};
