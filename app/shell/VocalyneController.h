#pragma once

#include "app/model/DocumentHost.h"
#include "app/service/AWSPollyProxyProtocol.h"
#include "app/service/CredentialStore.h"
#include "platform/TextStorage.h"

#include <QObject>
#include <QPointer>
#include <QByteArray>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AWSPollyProxy;
class ActiveStyleItem;
class AudioData;
class SoundSession;
class StyleItem;
class UndoManager;
class Undoer;
class VocalyneData;

// One per document: owns the text storage and the document data; the later parts of a
// document (service proxy, undo registrar, the last sound) hang off it too. It is the
// document its model objects reach (DocumentHost).
class VocalyneController : public DocumentHost, public AWSPollyProxyProtocol {
    Q_OBJECT
public:
    explicit VocalyneController(QObject* parent = nullptr);
    ~VocalyneController() override;

    VocalyneData* data() const override { return data_.get(); }
    TextStorage* textStorage() const override { return textStorage_.get(); }

    void updateEditor() override;
    TextRange selectedRange() const override { return selectedRange_; }
    void setSelectedRange(TextRange range) { selectedRange_ = range; }
    QRectF attachmentBounds() const override { return attachmentBounds_; }
    void setAttachmentBounds(const QRectF& bounds) { attachmentBounds_ = bounds; }
    void reloadUserStyles() override;
    // The editor that shows the document makes the markers' cells; an empty maker, none.
    using AttachmentCellMaker = std::function<std::unique_ptr<TextAttachmentCell>(InlineAttachment&)>;
    void setAttachmentCellMaker(AttachmentCellMaker maker) { attachmentCellMaker_ = std::move(maker); }
    std::unique_ptr<TextAttachmentCell> makeAttachmentCell(InlineAttachment& marker) override;

    // The undo registrar, made with the document's window and its undo manager; until it
    // exists nothing is recorded (a document being read registers no undo steps).
    Undoer* undoer() const { return undoer_.get(); }
    Undoer* installUndoer(UndoManager* undoManager);
    void recordSnapshotStep(const QString& name, const std::function<void()>& edits) override;

    std::vector<TextRange> applyStyle(const StyleItem& style, TextRange range) override;
    void deleteActiveStyleItem(ActiveStyleItem* item) override;
    void selectActiveStyle(ActiveStyleItem* item, bool state) override;
    void applyAllActiveStyles() override;
    void updateAllActiveStyles() override;
    void audioDirty() override;
    void showStyleSelection(const StyleItem* style) override;

    // --- the service proxy and the last sound ---

    // The document's service proxy, installed on first use so that documents that are never
    // built (and the tools that only read files) do not touch the credential store.
    AWSPollyProxy* awsProxy();
    // Replaces the proxy with one signing with the credentials the user chose (see
    // CredentialSource.h): the stored key pair when it is valid and no profile is chosen, else
    // the fallback key pair, else the environment's and the shared files'. True when the stored
    // credentials were used.
    bool installAWSProxy();
    // The credentials changed: a new proxy with the new ones.
    void updateKitchenSink() { installAWSProxy(); }
    // Credentials for when none valid are stored; only the command-line tool sets them (from
    // its environment). The window never does: there the stored credentials are the only ones.
    void setFallbackCredentials(std::optional<StoredCredentials> credentials) { fallbackCredentials_ = std::move(credentials); }
    // The AWS profile named on the command line, ahead of every other source.
    void setCredentialsProfile(const QString& profile) { credentialsProfile_ = profile; }

    // The life of the document's sound in a window (build, play), made on first use.
    SoundSession* soundSession();

    // The proxy's delivery at the end of a build: kept as the current sound, whatever its
    // state, and announced through audioSynthesisComplete.
    void awsAudioData(std::shared_ptr<AudioData> audioData) override;
    const std::shared_ptr<AudioData>& audioData() const { return audioData_; }
    void setAudioData(std::shared_ptr<AudioData> audioData) { audioData_ = std::move(audioData); }

signals:
    // A build's results are in and stored as audioData().
    void audioSynthesisComplete();

private:
    std::unique_ptr<TextStorage> textStorage_;
    std::unique_ptr<VocalyneData> data_;
    TextRange selectedRange_;
    QRectF attachmentBounds_;
    AttachmentCellMaker attachmentCellMaker_;
    std::unique_ptr<Undoer> undoer_;
    std::unique_ptr<AWSPollyProxy> awsProxy_;
    std::optional<StoredCredentials> fallbackCredentials_;
    QString credentialsProfile_;
    std::shared_ptr<AudioData> audioData_;
    SoundSession* soundSession_ = nullptr;
};
