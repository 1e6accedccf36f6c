/*
 * Runs a modal choice of voice and style, starting from the values a marker holds now. The
 * constructor fills both popups from the marker, and each later change of selection runs
 * updateButtons, which compares the popups with the marker. Set copies the selection into the
 * result members and closes with 1, while the other ways out close with 0 and leave those members
 * untouched.
 */
#include "app/ui/VoiceWindowController.h"

#include "app/model/InlineAttachment.h"
#include "app/model/StyleItem.h"
#include "app/speech/VoiceTable.h"
#include "app/ui/PopupButtons.h"
#include "ui_VoiceWindowController.h"

#include <QSignalBlocker>

VoiceWindowController::VoiceWindowController(QWidget* parentWindow, std::shared_ptr<InlineAttachment> attachment,
                                             const std::vector<std::shared_ptr<StyleItem>>& userStyles)
    : QDialog(parentWindow), m_ui(std::make_unique<Ui::VoiceWindowController>()), m_parentWindow(parentWindow),
      m_attachment(std::move(attachment))
{
    m_ui->setupUi(this);
    PopupButtons::nameByBuddyLabels(this);
    setWindowModality(Qt::WindowModal);
    buildVoicePopup();
    buildStylePopup(m_attachment->voiceStyle(), userStyles);
    updateButtons();
    // Connected after both popups are filled, so updateButtons does not run on a half-filled
    // sheet; the direct call above sets the first state.
    connect(m_ui->voicePopup, &QComboBox::currentIndexChanged, this, &VoiceWindowController::updateButtons);
    connect(m_ui->stylePopup, &QComboBox::currentIndexChanged, this, &VoiceWindowController::updateButtons);
    connect(m_ui->setButton, &QPushButton::clicked, this, &VoiceWindowController::setAction);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &VoiceWindowController::cancelAction);
}

// Defined here because the unique_ptr needs the complete Ui class, which the header only declares.
VoiceWindowController::~VoiceWindowController() = default;

void VoiceWindowController::beginSheet()
{
    // Returns at once; the outcome arrives through the dialog's finished signal.
    open();
}

QComboBox* VoiceWindowController::voicePopup() const
{
    return m_ui->voicePopup;
}

QComboBox* VoiceWindowController::stylePopup() const
{
    return m_ui->stylePopup;
}

QPushButton* VoiceWindowController::setButton() const
{
    return m_ui->setButton;
}

QPushButton* VoiceWindowController::cancelButton() const
{
    return m_ui->cancelButton;
}

// A marker whose voice the catalogue does not know shows no voice selected.
void VoiceWindowController::buildVoicePopup()
{
    PopupButtons::fillWithVoices(m_ui->voicePopup, VoiceTable::shared().populateVoiceMenu());
    PopupButtons::selectItemWithTag(m_ui->voicePopup, m_attachment->voiceId());
}

// "No Style" stands for the empty identifier; a marker naming a style that no longer exists
// shows it too.
void VoiceWindowController::buildStylePopup(const QString& styleId,
                                            const std::vector<std::shared_ptr<StyleItem>>& userStyles)
{
    QComboBox* popup = m_ui->stylePopup;
    const QSignalBlocker quiet(popup);
    popup->clear();
    popup->addItem(QStringLiteral("No Style"), QString(""));
    popup->insertSeparator(1);
    for (const auto& style : userStyles)
        popup->addItem(style->styleName(), style->ID());
    popup->setCurrentIndex(0);
    // Styles start at 2, after "No Style" at 0 and the separator at 1: with two styles the loop
    // tests 2 and 3. Without a match, index 0 stays selected.
    for (int i = 2; i < popup->count(); ++i) {
        if (popup->itemData(i).toString() == styleId) {
            popup->setCurrentIndex(i);
            break;
        }
    }
}

QString VoiceWindowController::selectedStyleId() const
{
    return m_ui->stylePopup->currentData().toString();
}

void VoiceWindowController::updateButtons()
{
    // An empty selection has index -1, so a marker with an unknown voice keeps Set disabled until
    // a voice is picked, even if the style changes.
    const bool chosen = m_ui->voicePopup->currentIndex() >= 0 && m_ui->stylePopup->currentIndex() >= 0;
    const bool changed = PopupButtons::selectedTag(m_ui->voicePopup) != m_attachment->voiceId()
        || selectedStyleId() != m_attachment->voiceStyle();
    m_ui->setButton->setEnabled(chosen && changed);
}

void VoiceWindowController::setAction()
{
    // As a public slot this can be called without a click, so the button's rule is checked again.
    if (!m_ui->setButton->isEnabled())
        return;
    // Stored before done, whose finished signal may lead a receiver to read them.
    m_voiceId = PopupButtons::selectedTag(m_ui->voicePopup);
    m_voiceStyle = selectedStyleId();
    done(1);
}

void VoiceWindowController::cancelAction()
{
    done(0);
}

void VoiceWindowController::reject()
{
    cancelAction();
}
