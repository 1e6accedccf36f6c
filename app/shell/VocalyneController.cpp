/*
 * Holds the state of one document and stands between its model objects and the rest of the
 * program. Style changes are passed on to StyleRanges, which works on the data or the text
 * storage, while requests about the display leave as signals. The undoer, the service proxy and
 * the sound session are made after the document, so their pointers may still be null and the
 * methods here test for that. A finished build returns through awsAudioData.
 */
#include "app/shell/VocalyneController.h"

#include <QTextDocument>
#include "app/shell/SoundSession.h"

#include "app/audio/AudioData.h"
#include "app/model/ActiveStyleItem.h"
#include "app/model/StyleItem.h"
#include "app/model/StyleRanges.h"
#include "app/model/Undoer.h"
#include "app/model/VocalyneData.h"
#include "app/service/AWSPollyProxy.h"
#include "app/service/CredentialSource.h"
#include "app/service/VocalynePreferenceData.h"

VocalyneController::VocalyneController(QObject* parent)
    : DocumentHost(parent), textStorage_(std::make_unique<TextStorage>())
{
    // Built in the body, after textStorage_, because the data gets a pointer to this controller
    // and the text must already exist by then.
    data_ = std::make_unique<VocalyneData>(this);
    // The text says when its marks may have changed (once it is laid out in a window; without
    // one, whoever changes the text reads the table again: updateEditor).
    connect(textStorage_->document(), &QTextDocument::contentsChange, this, [this] {
        // During data_.reset() the pointer is already null while the items are being destroyed, so
        // text changes they cause on the way out stop here.
        if (data_)
            data_->marksChanged();
    });
}

VocalyneController::~VocalyneController()
{
    // Deleted by hand, since a QObject parent would delete its children only after the members of
    // this class are gone.
    delete soundSession_; // a build still running stops while the document is whole
    // The data's items reach the text storage while they go; drop them first.
    data_.reset();
}

void VocalyneController::updateEditor()
{
    StyleRanges::refresh(*data_);
    emit editorRefreshed();
}

std::vector<TextRange> VocalyneController::applyStyle(const StyleItem& style, TextRange range)
{
    return StyleRanges::applyStyle(*textStorage_, style.ID(), range);
}

void VocalyneController::deleteActiveStyleItem(ActiveStyleItem* item)
{
    StyleRanges::deleteActiveStyleItem(*data_, item);
}

void VocalyneController::selectActiveStyle(ActiveStyleItem* item, bool state)
{
    StyleRanges::selectActiveStyle(*data_, item, state);
}

void VocalyneController::reloadUserStyles()
{
    emit userStylesChanged();
}

std::unique_ptr<TextAttachmentCell> VocalyneController::makeAttachmentCell(InlineAttachment& marker)
{
    return attachmentCellMaker_ ? attachmentCellMaker_(marker) : nullptr;
}

Undoer* VocalyneController::installUndoer(UndoManager* undoManager)
{
    // A second call destroys the earlier undoer, so pointers obtained from undoer() before it must
    // not be kept.
    undoer_ = std::make_unique<Undoer>(this, undoManager);
    return undoer_.get();
}

void VocalyneController::recordSnapshotStep(const QString& name, const std::function<void()>& edits)
{
    // Without an undoer the edits still run; they just leave no undo step.
    if (undoer_)
        undoer_->recordEditorContents(name, edits);
    else
        edits();
}

void VocalyneController::updateAllActiveStyles()
{
    emit appliedStylesRestyled();
}

void VocalyneController::applyAllActiveStyles()
{
    StyleRanges::applyAllActiveStyles(*data_);
}

void VocalyneController::audioDirty()
{
    // Tests the member instead of calling soundSession(), so an edit does not create a session for
    // a document that has never been played.
    if (soundSession_)
        soundSession_->scriptChanged();
}

SoundSession* VocalyneController::soundSession()
{
    if (!soundSession_)
        soundSession_ = new SoundSession(this, this);
    return soundSession_;
}

void VocalyneController::showStyleSelection(const StyleItem* style)
{
    emit styleShown(style);
}

AWSPollyProxy* VocalyneController::awsProxy()
{
    if (!awsProxy_)
        installAWSProxy();
    return awsProxy_.get();
}

bool VocalyneController::installAWSProxy()
{
    const VocalynePreferenceData& preferences = *VocalynePreferenceData::shared();
    const CredentialsProviderChain::Choice choice = credentialsChoice(preferences, credentialsProfile_, fallbackCredentials_);
    // The former proxy is destroyed here, which ends the validity of pointers awsProxy() returned
    // earlier.
    awsProxy_ = std::make_unique<AWSPollyProxy>(this, sharedCredentialsProvider(choice), choice.profile);
    return choice.keyPair && validStoredCredentials(preferences).has_value();
}

void VocalyneController::awsAudioData(std::shared_ptr<AudioData> audioData)
{
    // Stored before the signal goes out, so that a directly connected slot already finds the new
    // sound in audioData().
    audioData_ = std::move(audioData);
    emit audioSynthesisComplete();
}
