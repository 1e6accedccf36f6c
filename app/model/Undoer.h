#pragma once

#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "platform/UndoManager.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class DocumentHost;
class PronunciationLexicon;
class VocalyneData;

using StyleList = std::vector<std::shared_ptr<StyleItem>>;
Q_DECLARE_METATYPE(StyleList)

// A document's undo registrar: records every change of the model that the text's own undo
// does not cover (styles, markers and their values, the document voice, pastes with markers)
// as a typed step on the document's undo manager. A step is a function holding the values it
// brings back; running it applies them and registers the opposite step, which holds the
// values it replaced (a swap), or the other of two recorded states (a toggle).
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
    // Before the document's lexicon changes; `name` is the change's ("Add Pronunciation").
    void undoWithLexicon(const PronunciationLexicon& before, const QString& name);

    // The sound no longer matches the document. The change itself is counted by the
    // document's change count, which follows the undo manager.
    void markAsDirty();
    // Shows the style in the styles panel: the document style's selection, or its row.
    void selectStyle(const StyleItem* style);

signals:
    // The document's lexicon changed through an undo or redo.
    void lexiconChanged();

private:
    // After every undo and redo the editor is brought in step with the model.
    void historyStepTaken();
    void registerStep(const QString& name, std::function<void()> undo);
    void registerToggle(const QString& name, bool undo, const std::function<void(bool undo)>& apply);
    template <class Value>
    void registerSwap(const QString& name, Value stored, const std::function<Value()>& read,
                      const std::function<void(const Value&)>& write);
    void recordToggle(const QString& name, const std::function<void(bool undo)>& apply);
    template <class Value>
    void recordSwap(const QString& name, Value stored, const std::function<Value()>& read,
                    const std::function<void(const Value&)>& write);
    void restoreSnapshot(const QByteArray& snapshot);
    std::shared_ptr<StyleItem> userStyleWithId(const QString& styleId) const;
    void styleListChanged();

    QPointer<DocumentHost> controller_;
    QPointer<UndoManager> undoManager_;
};
