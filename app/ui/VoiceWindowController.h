#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

class InlineAttachment;
class QComboBox;
class QPushButton;
class StyleItem;

namespace Ui {
class VoiceWindowController;
}

// The voice sheet: a window-modal dialog choosing the voice a voice-change marker switches to
// and the user style of the speech after it. It ends with 1 (Set) or 0 (Cancel, Escape); after
// Set, voiceId and voiceStyle hold the choice. The marker itself is not changed here.
class VoiceWindowController : public QDialog {
    Q_OBJECT
public:
    VoiceWindowController(QWidget* parentWindow, std::shared_ptr<InlineAttachment> attachment,
                          const std::vector<std::shared_ptr<StyleItem>>& userStyles);
    ~VoiceWindowController() override;

    void beginSheet();

    qint32 voiceId() const { return m_voiceId; }
    const QString& voiceStyle() const { return m_voiceStyle; }
    QComboBox* voicePopup() const;
    QComboBox* stylePopup() const;
    QPushButton* setButton() const;
    QPushButton* cancelButton() const;

public slots:
    void setAction();
    void cancelAction();

protected:
    void reject() override;

private:
    void buildVoicePopup();
    void buildStylePopup(const QString& styleId, const std::vector<std::shared_ptr<StyleItem>>& userStyles);
    void updateButtons();
    QString selectedStyleId() const;

    std::unique_ptr<Ui::VoiceWindowController> m_ui;
    QPointer<QWidget> m_parentWindow;
    std::shared_ptr<InlineAttachment> m_attachment;
    qint32 m_voiceId = 0;
    QString m_voiceStyle;
};
