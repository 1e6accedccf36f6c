#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class QComboBox;
class QLineEdit;
class StyleItem;
class VocalyneData;
class VocalyneWindowController;

namespace Ui {
class AttributesViewController;
}

// The attributes panel: shows and edits the speech attributes of the document's current style
// and, while that is the document style, the document's voice. Each change goes straight into
// the style as one undo step named after the attribute and makes the built sound out of date.
// With no current style every control is disabled and shows the defaults.
class AttributesViewController : public QWidget {
    Q_OBJECT
public:
    explicit AttributesViewController(VocalyneWindowController* window, QWidget* parent = nullptr);
    ~AttributesViewController() override;

    std::shared_ptr<StyleItem> currentStyleData() const;

    // Shows the style's values (the defaults with none) and enables the controls to suit it.
    void loadData(const std::shared_ptr<StyleItem>& style);
    void loadDefaults();
    void loadVoices();
    void enableAttributes();
    void saveData();

    // The leading number of the text, at least 0, with two decimals and "s": "2.5" -> "2.50s".
    static QString formatDuration(const QString& text);
    // The leading integer of the text, within -50..100, with "%": "150" -> "100%".
    static QString formatTimbre(const QString& text);
    // Places the panel's subviews from the second on top-down: `spacing` below the top edge,
    // then 2 * `spacing` apart, each keeping its x and size.
    void adjustVerticalSpacing(int spacing);

    QComboBox* voicePopup() const;
    QComboBox* languagePopup() const;
    QComboBox* volumePopup() const;
    QComboBox* ratePopup() const;
    QComboBox* compressionPopup() const;
    QComboBox* emphasisPopup() const;
    QComboBox* pitchPopup() const;
    QComboBox* speakSoftlyPopup() const;
    QComboBox* whisperPopup() const;
    QComboBox* voiceStylePopup() const;
    QLineEdit* durationField() const;
    QLineEdit* timbreField() const;

    // A new voice catalogue: the voice pop-up is built again, the document's voice chosen.
    void reloadVoices();

private:
    void connectActions();
    void connectPopup(QComboBox* popup, const QString& undoName, int (StyleItem::*value)() const);
    void voiceAction();
    void durationAction();
    void timbreAction();
    void attributeAction(const QString& undoName);
    void commonAction();
    QList<QWidget*> attributeControls() const;
    VocalyneData* data() const;

    std::unique_ptr<Ui::AttributesViewController> m_ui;
    QPointer<VocalyneWindowController> m_windowController;
};
