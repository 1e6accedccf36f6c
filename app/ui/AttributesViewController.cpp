/*
 * Moves speech attributes between the panel's controls and the document's current style. Pop-up
 * values travel as integer tags through PopupButtons, and the two text fields pass through
 * formatDuration and formatTimbre. A user's change goes from the widget's signal to an action that
 * compares the control with the model, then through the window's undoer, if there is one, to
 * commonAction, which saves the panel and marks the audio dirty. A save copies all the attribute
 * controls, not just the changed one, so loadData must have shown the current style before an edit
 * arrives. The style is looked up anew through the window each time and is not kept here.
 */
#include "app/ui/AttributesViewController.h"

#include "app/model/StyleItem.h"
#include "app/model/Undoer.h"
#include "app/model/VocalyneData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/VoiceTable.h"
#include "app/ui/PopupButtons.h"
#include "app/ui/VocalyneWindowController.h"
#include "framework/data/Numbers.h"
#include "ui_AttributesViewController.h"

#include <QSignalBlocker>
#include <algorithm>
#include <utility>

namespace {

using Items = QList<std::pair<QString, int>>;

// "Extra Soft", "Soft", "Medium", "Loud", "Extra Loud" as codes 1 to 5.
Items levelItems(const QString& low, const QString& high)
{
    // The same codes serve rate and pitch: with Slow and Fast, 1 is Extra Slow and 5 is Extra
    // Fast.
    return {{QStringLiteral("Extra ") + low, 1}, {low, 2}, {QStringLiteral("Medium"), 3}, {high, 4},
            {QStringLiteral("Extra ") + high, 5}};
}

// Off has a code of its own, so a style can say Off outright, apart from the inherited entry.
const Items onOffItems{{QStringLiteral("On"), 1}, {QStringLiteral("Off"), 2}};

} // namespace

// setupUi has to run first, since it creates the widgets the later calls use. The window is
// already asked for its document here, through loadVoices and enableAttributes, so it must be able
// to answer by now, if only with null.
AttributesViewController::AttributesViewController(VocalyneWindowController* window, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::AttributesViewController>()), m_windowController(window)
{
    m_ui->setupUi(this);
    PopupButtons::nameByBuddyLabels(this);
    m_ui->standardStackView->arrangeViews();
    m_ui->standardNeuralStackView->arrangeViews();
    adjustVerticalSpacing(5);
    loadDefaults();
    enableAttributes();
    connectActions();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
AttributesViewController::~AttributesViewController() = default;

// Null when the window is gone, which the QPointer notices, or when it has no document. A document
// is expected to have its controller.
VocalyneData* AttributesViewController::data() const
{
    return m_windowController && m_windowController->document()
        ? m_windowController->document()->controller()->data()
        : nullptr;
}

std::shared_ptr<StyleItem> AttributesViewController::currentStyleData() const
{
    VocalyneData* model = data();
    return model ? model->currentStyleData() : nullptr;
}

QComboBox* AttributesViewController::voicePopup() const { return m_ui->voicePopup; }
QComboBox* AttributesViewController::languagePopup() const { return m_ui->languagePopup; }
QComboBox* AttributesViewController::volumePopup() const { return m_ui->volumePopup; }
QComboBox* AttributesViewController::ratePopup() const { return m_ui->ratePopup; }
QComboBox* AttributesViewController::compressionPopup() const { return m_ui->compressionPopup; }
QComboBox* AttributesViewController::emphasisPopup() const { return m_ui->emphasisPopup; }
QComboBox* AttributesViewController::pitchPopup() const { return m_ui->pitchPopup; }
QComboBox* AttributesViewController::speakSoftlyPopup() const { return m_ui->speakSoftlyPopup; }
QComboBox* AttributesViewController::whisperPopup() const { return m_ui->whisperPopup; }
QComboBox* AttributesViewController::voiceStylePopup() const { return m_ui->voiceStylePopup; }
QLineEdit* AttributesViewController::durationField() const { return m_ui->durationField; }
QLineEdit* AttributesViewController::timbreField() const { return m_ui->timbreField; }

// With spacing 5 and views 20 and 30 high after the first, they land at y 5 and 35, and the next
// at 75. The order is that of children(), so it depends on the order in which the form creates its
// widgets.
void AttributesViewController::adjustVerticalSpacing(int spacing)
{
    int y = spacing;
    bool first = true;
    for (QObject* child : children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (!view || view->isWindow())
            continue;
        // exchange returns true just once, so the first child widget keeps its place and does not
        // count towards y.
        if (std::exchange(first, false))
            continue;
        view->move(view->x(), y);
        y += view->height() + 2 * spacing;
    }
}

void AttributesViewController::loadDefaults()
{
    Items languages;
    for (const LanguageTableItem& language : VoiceTable::shared().languageList())
        languages.append({language.name(), language.languageCode()});
    PopupButtons::fillWithInherited(m_ui->languagePopup, languages);
    PopupButtons::fillWithInherited(m_ui->volumePopup, levelItems(QStringLiteral("Soft"), QStringLiteral("Loud")));
    PopupButtons::fillWithInherited(m_ui->ratePopup, levelItems(QStringLiteral("Slow"), QStringLiteral("Fast")));
    PopupButtons::fillWithInherited(m_ui->pitchPopup, levelItems(QStringLiteral("Low"), QStringLiteral("High")));
    PopupButtons::fillWithInherited(m_ui->emphasisPopup, {{QStringLiteral("Strong"), 1},
                                                          {QStringLiteral("Moderate"), 2},
                                                          {QStringLiteral("Reduced"), 3}});
    PopupButtons::fillWithInherited(m_ui->compressionPopup, onOffItems);
    PopupButtons::fillWithInherited(m_ui->speakSoftlyPopup, onOffItems);
    PopupButtons::fillWithInherited(m_ui->whisperPopup, onOffItems);
    PopupButtons::fillWithInherited(m_ui->voiceStylePopup, {{QStringLiteral("Newscaster"), 1}});
    loadVoices();
    m_ui->durationField->setText(formatDuration(m_ui->durationField->text()));
    m_ui->timbreField->setText(formatTimbre(m_ui->timbreField->text()));
}

// Filling the pop-up again replaces its items, so the document's voice has to be selected anew.
void AttributesViewController::loadVoices()
{
    PopupButtons::fillWithVoices(m_ui->voicePopup, VoiceTable::shared().populateVoiceMenu());
    if (VocalyneData* model = data())
        PopupButtons::selectItemWithTag(m_ui->voicePopup, model->voice());
}

void AttributesViewController::reloadVoices()
{
    loadVoices();
}

// Setting controls here does not come back as an edit: QComboBox does not emit activated for a
// selection made in code, nor QLineEdit editingFinished for setText. The voice is read from the
// document, not from the style.
void AttributesViewController::loadData(const std::shared_ptr<StyleItem>& style)
{
    const std::shared_ptr<StyleItem> shown = style ? style : std::make_shared<StyleItem>(false, 0);
    if (VocalyneData* model = data())
        PopupButtons::selectItemWithTag(m_ui->voicePopup, model->voice());
    PopupButtons::selectItemWithTag(m_ui->languagePopup, shown->language());
    PopupButtons::selectItemWithTag(m_ui->volumePopup, shown->volume());
    PopupButtons::selectItemWithTag(m_ui->ratePopup, shown->rate());
    PopupButtons::selectItemWithTag(m_ui->compressionPopup, shown->compression());
    PopupButtons::selectItemWithTag(m_ui->emphasisPopup, shown->emphasis());
    PopupButtons::selectItemWithTag(m_ui->pitchPopup, shown->pitch());
    PopupButtons::selectItemWithTag(m_ui->speakSoftlyPopup, shown->speakSoftly());
    PopupButtons::selectItemWithTag(m_ui->whisperPopup, shown->whisper());
    PopupButtons::selectItemWithTag(m_ui->voiceStylePopup, shown->voiceStyle());
    m_ui->durationField->setText(formatDuration(shown->duration()));
    // A stored value outside the range is shown clamped, and timbreAction formats the style's
    // value the same way before comparing.
    m_ui->timbreField->setText(formatTimbre(intToStr(qint32(shown->timbre()))));
    enableAttributes();
}

QList<QWidget*> AttributesViewController::attributeControls() const
{
    return {m_ui->languagePopup, m_ui->volumePopup,      m_ui->ratePopup,       m_ui->compressionPopup,
            m_ui->emphasisPopup, m_ui->pitchPopup,       m_ui->speakSoftlyPopup, m_ui->whisperPopup,
            m_ui->voiceStylePopup, m_ui->durationField, m_ui->timbreField};
}

// The voice belongs to the document, so its pop-up is open only while the document style is
// current; the other controls need just some current style.
void AttributesViewController::enableAttributes()
{
    const std::shared_ptr<StyleItem> style = currentStyleData();
    m_ui->voicePopup->setEnabled(style && style->isDocumentStyle());
    for (QWidget* control : attributeControls())
        control->setEnabled(style != nullptr);
}

void AttributesViewController::saveData()
{
    const std::shared_ptr<StyleItem> style = currentStyleData();
    if (!style)
        return;
    // data() cannot be null here, because the style was obtained through it. For other styles the
    // voice pop-up is disabled and its value is left out.
    if (style->isDocumentStyle())
        data()->setVoice(PopupButtons::selectedTag(m_ui->voicePopup));
    style->setLanguage(PopupButtons::selectedTag(m_ui->languagePopup));
    style->setVolume(PopupButtons::selectedTag(m_ui->volumePopup));
    style->setRate(PopupButtons::selectedTag(m_ui->ratePopup));
    style->setCompression(PopupButtons::selectedTag(m_ui->compressionPopup));
    style->setEmphasis(PopupButtons::selectedTag(m_ui->emphasisPopup));
    style->setPitch(PopupButtons::selectedTag(m_ui->pitchPopup));
    style->setSpeakSoftly(PopupButtons::selectedTag(m_ui->speakSoftlyPopup));
    style->setWhisper(PopupButtons::selectedTag(m_ui->whisperPopup));
    style->setVoiceStyle(PopupButtons::selectedTag(m_ui->voiceStylePopup));
    // The duration is passed on as the field's text, unit included, such as "2.50s", while the
    // timbre is passed as a number, 50 for "50%".
    style->setDuration(m_ui->durationField->text());
    style->setTimbre(strToInt(m_ui->timbreField->text()));
}

// Negative input becomes "0.00s". Formatting a text that is already formatted leaves it as it is,
// which lets the actions compare formatted texts.
QString AttributesViewController::formatDuration(const QString& text)
{
    return doubleToStr(2, std::max(0.0, strToDouble(text))) + QLatin1Char('s');
}

// Values below the range are raised to its lower end: "-80" becomes "-50%".
QString AttributesViewController::formatTimbre(const QString& text)
{
    return intToStr(std::clamp(strToInt(text), -50, 100)) + QLatin1Char('%');
}

// The voice has a handler of its own because it is stored in the document and has no StyleItem
// getter to compare with.
void AttributesViewController::connectActions()
{
    connect(m_ui->voicePopup, &QComboBox::activated, this, &AttributesViewController::voiceAction);
    connectPopup(m_ui->languagePopup, QStringLiteral("Language"), &StyleItem::language);
    connectPopup(m_ui->volumePopup, QStringLiteral("Volume"), &StyleItem::volume);
    connectPopup(m_ui->ratePopup, QStringLiteral("Rate"), &StyleItem::rate);
    connectPopup(m_ui->compressionPopup, QStringLiteral("Compression"), &StyleItem::compression);
    connectPopup(m_ui->emphasisPopup, QStringLiteral("Emphasis"), &StyleItem::emphasis);
    connectPopup(m_ui->pitchPopup, QStringLiteral("Pitch"), &StyleItem::pitch);
    connectPopup(m_ui->speakSoftlyPopup, QStringLiteral("Speak Softly"), &StyleItem::speakSoftly);
    connectPopup(m_ui->whisperPopup, QStringLiteral("Whisper"), &StyleItem::whisper);
    connectPopup(m_ui->voiceStylePopup, QStringLiteral("Voice Style"), &StyleItem::voiceStyle);
    connect(m_ui->durationField, &QLineEdit::editingFinished, this, &AttributesViewController::durationAction);
    connect(m_ui->timbreField, &QLineEdit::editingFinished, this, &AttributesViewController::timbreAction);
}

// Choosing the value the style already has is no change: no step is recorded.
void AttributesViewController::connectPopup(QComboBox* popup, const QString& undoName,
                                            int (StyleItem::*value)() const)
{
    // The getter pointer lets one handler serve all the style pop-ups. The lambda outlives this
    // call, so it captures its arguments by copy.
    connect(popup, &QComboBox::activated, this, [this, popup, undoName, value] {
        const std::shared_ptr<StyleItem> style = currentStyleData();
        if (style && PopupButtons::selectedTag(popup) != (style.get()->*value)())
            attributeAction(undoName);
    });
}

// The panel's values go into the current style as one step named after the attribute.
void AttributesViewController::attributeAction(const QString& undoName)
{
    // The edit is passed as a callback instead of being made first, so the style still holds its
    // old values when changeCurrentStyle is entered.
    if (m_windowController && m_windowController->undoer())
        m_windowController->undoer()->changeCurrentStyle(undoName, [this] { commonAction(); });
    else
        commonAction();
}

// Callers get here only after finding a current style or a model, both of which come from the
// window's document, so that document is taken to exist.
void AttributesViewController::commonAction()
{
    saveData();
    if (m_windowController)
        m_windowController->document()->controller()->audioDirty();
}

// Leaving the field without changing the value it showed records nothing.
void AttributesViewController::durationAction()
{
    const std::shared_ptr<StyleItem> style = currentStyleData();
    const QString shown = formatDuration(m_ui->durationField->text());
    // Both sides are formatted, so typing "2.5" over a stored "2.50s" counts as no change. The
    // field is still rewritten, to put the typed text into its standard form.
    if (!style || shown == formatDuration(style->duration())) {
        m_ui->durationField->setText(shown);
        return;
    }
    // The field must hold the new text before attributeAction, because saveData reads the value
    // from the field.
    m_ui->durationField->setText(shown);
    attributeAction(QStringLiteral("Duration"));
}

// Works like durationAction. The comparison is made after clamping, so typing "150" over a stored
// 100 gives "100%" on both sides and records nothing.
void AttributesViewController::timbreAction()
{
    const std::shared_ptr<StyleItem> style = currentStyleData();
    const QString shown = formatTimbre(m_ui->timbreField->text());
    if (!style || shown == formatTimbre(intToStr(qint32(style->timbre())))) {
        m_ui->timbreField->setText(shown);
        return;
    }
    m_ui->timbreField->setText(shown);
    attributeAction(QStringLiteral("Timbre"));
}

void AttributesViewController::voiceAction()
{
    VocalyneData* model = data();
    const int voice = PopupButtons::selectedTag(m_ui->voicePopup);
    if (!model || voice == model->voice())
        return;
    // saveData in commonAction writes the same voice again while the document style is current;
    // without an undoer, that write is the one that stores it.
    if (m_windowController && m_windowController->undoer())
        m_windowController->undoer()->setDocumentVoice(voice);
    enableAttributes();
    commonAction();
    // Reads the model back, so the panel shows what was actually stored after the voice change.
    loadData(currentStyleData());
}
