/*
 * Runs a sheet that asks for a pause length and holds the answer in m_pauseValue. The field is
 * only text: fieldValue parses it afresh for each use, losing focus rewrites it in clamped form,
 * and Set checks the parsed number without clamping it. Set and Cancel both store their value
 * before calling done, so code reacting to the end of the dialog already finds the answer.
 */
#include "app/ui/CustomPauseWindowController.h"

#include "app/ui/PopupButtons.h"
#include "framework/data/Numbers.h"
#include "ui_CustomPauseWindowController.h"

#include <QApplication>
#include <QEvent>
#include <algorithm>

CustomPauseWindowController::CustomPauseWindowController(QWidget* parentWindow, float pauseValue)
    : QDialog(parentWindow), m_ui(std::make_unique<Ui::CustomPauseWindowController>()),
      m_parentWindow(parentWindow), m_pauseValue(pauseValue)
{
    m_ui->setupUi(this);
    PopupButtons::nameByBuddyLabels(this);
    setWindowModality(Qt::WindowModal);
    m_ui->pauseField->setAccessibleDescription(QStringLiteral("seconds"));
    m_ui->pauseField->setText(formatString(pauseValue));
    m_ui->pauseField->selectAll();
    // Leaving the field shows the value as it will be used; Return goes straight to Set, which
    // refuses a value out of range with a beep.
    m_ui->pauseField->installEventFilter(this);
    connect(m_ui->setButton, &QPushButton::clicked, this, &CustomPauseWindowController::setAction);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &CustomPauseWindowController::cancelAction);
}

CustomPauseWindowController::~CustomPauseWindowController()
{
    // The field is a child widget and outlives m_ui, which goes before the base class deletes the
    // children, so the filter comes off while m_ui can still reach the field.
    m_ui->pauseField->removeEventFilter(this);
}

void CustomPauseWindowController::beginSheet()
{
    // open returns at once, so the answer must be read after the dialog finishes, not after this
    // call.
    open();
}

QLineEdit* CustomPauseWindowController::pauseField() const
{
    return m_ui->pauseField;
}

QPushButton* CustomPauseWindowController::setButton() const
{
    return m_ui->setButton;
}

QPushButton* CustomPauseWindowController::cancelButton() const
{
    return m_ui->cancelButton;
}

QString CustomPauseWindowController::formatString(double seconds)
{
    return doubleToStr(2, std::clamp(seconds, minimumPause, maximumPause));
}

double CustomPauseWindowController::fieldValue() const
{
    return strToDouble(m_ui->pauseField->text());
}

bool CustomPauseWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->pauseField && event->type() == QEvent::FocusOut)
        controlTextDidEndEditing();
    return QDialog::eventFilter(watched, event);
}

void CustomPauseWindowController::controlTextDidEndEditing()
{
    m_ui->pauseField->setText(formatString(fieldValue()));
}

void CustomPauseWindowController::setAction()
{
    const double value = fieldValue();
    // The limits themselves pass; 10.01 beeps, keeps the sheet open and leaves m_pauseValue as it
    // was.
    if (value < minimumPause || value > maximumPause) {
        QApplication::beep();
        return;
    }
    m_pauseValue = float(value);
    done(1);
}

void CustomPauseWindowController::cancelAction()
{
    m_pauseValue = 0;
    // Not reject(), which is overridden to call this method and would recurse without end.
    done(0);
}

// Escape cancels as the button does.
void CustomPauseWindowController::reject()
{
    cancelAction();
}
