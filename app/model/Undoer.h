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

// A document's undo registrar: makes every change of the model that the text's own undo does
// not cover (styles, markers and their values, the document voice, the lexicon, pastes with
// markers) together with its typed step on the document's undo manager. There is no way to
// record a step apart from its change: each public function below either takes the new value
// and sets it, or takes the change as a function and runs it, and records the step around it.
//
// A step is a function holding the values it brings back; running it applies them, tells the
// views, and registers the opposite step, which holds the values it replaced (a swap), or the
// other of two recorded states (a toggle).
//
// The text and the model share one history (TextUndoBridge). A change that edits the text
// and the model together is recorded in one group with the text's own step: the text's step
// brings back the characters and their style marks, and the registrar's step only what lies
// outside the text, so applying a step never edits the text in the middle of an undo.
class Undoer : public QObject {
    Q_OBJECT
public:
    Undoer(DocumentHost* controller, UndoManager* undoManager, QObject* parent = nullptr);
    ~Undoer() override;

    DocumentHost* controller() const { return controller_; }
    VocalyneData* data() const;
    UndoManager* undoManager() const { return undoManager_; }

    // Runs `body` (edits and changes) as one undo step.
    void inOneStep(const std::function<void()>& body);
    // Runs `edits` as one step named `name` that also brings back the document's styles and
    // settings from before and after them (getSettingsAndStylesData: the text comes back
    // through its own step, so the snapshots leave it out). When the edits change nothing no
    // step is left.
    void recordEditorContents(const QString& name, const std::function<void()>& edits);

    // --- changes, each with its step; each marks the sound dirty. The caller refreshes its
    // own views after the change; undo and redo refresh them through the document. ---
    void setDocumentVoice(qint32 voice);
    // `change` edits the current style's attributes; `name` is the attribute's ("Volume").
    void changeCurrentStyle(const QString& name, const std::function<void()>& change);
    void setStyleColor(const StyleItem& style, const QColor& color);
    void setStyleName(const StyleItem& style, const QString& name);
    // The user styles become `styles`: "Add Style", "Delete Styles", "Reorder Styles".
    void setUserStyles(const QString& name, const StyleList& styles);
    // `edits` take the applied style's marks out of the text; they come back with the text's
    // own step, recorded in the same group.
    void deleteActiveStyle(const std::function<void()>& edits);
    // `insert` puts a marker of `type` into the text and returns it; the step keeps it.
    void insertMarker(qint32 type, const std::function<std::shared_ptr<InlineAttachment>()>& insert);
    void setPauseValue(const std::shared_ptr<InlineAttachment>& marker, qint32 pauseValue, float customValue);
    void setBreathDuration(const std::shared_ptr<InlineAttachment>& marker, qint32 breathDuration);
    void setBreathVolume(const std::shared_ptr<InlineAttachment>& marker, qint32 breathVolume);
    void setVoiceParameters(const std::shared_ptr<InlineAttachment>& marker, qint32 voiceId,
                            const QString& voiceStyle);
    // `name` is the change's ("Add Pronunciation").
    void setLexicon(const PronunciationLexicon& lexicon, const QString& name);

    // The sound no longer matches the document. The change itself is counted by the
    // document's change count, which follows the undo manager.
    void markAsDirty();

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
    // Reads the present value, writes `next`, and records the step that swaps them back;
    // `announce` tells the views when an undo or redo writes.
    template <class Value>
    void changeBySwap(const QString& name, Value next, const std::function<Value()>& read,
                      const std::function<void(const Value&)>& write, const std::function<void()>& announce = {});
    void selectStyle(const StyleItem* style);
    void restoreSnapshot(const QByteArray& snapshot);
    std::shared_ptr<StyleItem> userStyleWithId(const QString& styleId) const;
    void styleListChanged();

    QPointer<DocumentHost> controller_;
    QPointer<UndoManager> undoManager_;
};
