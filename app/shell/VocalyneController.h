#pragma once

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
class StyleItem;
class VocalyneData;

// What the document model asks of its window. The window controller implements it; with
// no window the controller does the model's part itself, so loading, saving, builds and the
// command-line tool run without one.
class DocumentWindow {
public:
    virtual ~DocumentWindow() = default;
    // Rebuilds the applied-style table from the text's marks, merges and re-applies, redraws.
    virtual void updateEditor() = 0;
    virtual std::vector<TextRange> applyStyle(const StyleItem& style, TextRange range) = 0;
    virtual void deleteActiveStyleItem(ActiveStyleItem* item) = 0;
    virtual void selectActiveStyle(ActiveStyleItem* item, bool state) = 0;
    virtual TextRange selectedRange() const = 0;
    virtual QRectF attachmentBounds() const = 0;
    virtual void reloadUserStyles() = 0;
};

// One per document: owns the text storage and the document data; the later parts of a
// document (service proxy, undo registrar, the last sound) hang off it too.
class VocalyneController : public QObject, public AWSPollyProxyProtocol {
    Q_OBJECT
public:
    explicit VocalyneController(QObject* parent = nullptr);
    ~VocalyneController() override;

    VocalyneData* data() const { return data_.get(); }
    TextStorage* textStorage() const { return textStorage_.get(); }

    // The window controller, held weakly; `window` must be the same object.
    void setWindowController(QObject* windowObject);
    DocumentWindow* windowController() const;

    // The window's operations, or the model's own when there is no window.
    void updateEditor();
    std::vector<TextRange> applyStyle(const StyleItem& style, TextRange range);
    void deleteActiveStyleItem(ActiveStyleItem* item);
    void selectActiveStyle(ActiveStyleItem* item, bool state);
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range) { selectedRange_ = range; } // used with no window
    QRectF attachmentBounds() const;
    void reloadUserStyles();

    // One undo step that brings back the document data `before` and redoes `after`. The undo
    // registrar installs the handler; until it exists nothing is recorded (a document being
    // read registers no undo steps).
    using SnapshotUndoHandler = std::function<void(const QByteArray& before, const QByteArray& after,
                                                   const QString& name)>;
    void setSnapshotUndoHandler(SnapshotUndoHandler handler) { snapshotUndo_ = std::move(handler); }
    void recordSnapshotUndo(const QByteArray& before, const QByteArray& after, const QString& name);

    // --- the service proxy and the last sound ---

    // The document's service proxy, installed on first use so that documents that are never
    // built (and the tools that only read files) do not touch the credential store.
    AWSPollyProxy* awsProxy();
    // Replaces the proxy with one made with the stored credentials when they are valid for
    // this installation, else with the fallback credentials, else with two empty strings.
    // True when the stored credentials were used.
    bool installAWSProxy();
    // The credentials changed: a new proxy with the new ones.
    void updateKitchenSink() { installAWSProxy(); }
    // Credentials for when none valid are stored; only the command-line tool sets them (from
    // its environment). The window never does: there the stored credentials are the only ones.
    void setFallbackCredentials(std::optional<StoredCredentials> credentials) { fallbackCredentials_ = std::move(credentials); }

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
    QPointer<QObject> windowObject_;
    TextRange selectedRange_;
    SnapshotUndoHandler snapshotUndo_;
    std::unique_ptr<AWSPollyProxy> awsProxy_;
    std::optional<StoredCredentials> fallbackCredentials_;
    std::shared_ptr<AudioData> audioData_;
};
