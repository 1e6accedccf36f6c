/*
 * Keeps a single console window behind one file-local pointer: shared() builds the window when
 * that pointer is empty, while existing() just reads it. Lines come in through appendLine(), which
 * adds them to a read-only text widget and scrolls to the end; clearAction() empties the same
 * widget. Building the window does not show it.
 */
#include "framework/ui/ConsoleWindowController.h"

#include "framework/ui/Fonts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Turns null by itself when the window is destroyed, so shared() then builds a new window instead
// of returning a dangling pointer.
QPointer<ConsoleWindowController> sharedConsole;

} // namespace

ConsoleWindowController* ConsoleWindowController::shared()
{
    if (!sharedConsole)
        sharedConsole = new ConsoleWindowController;
    return sharedConsole;
}

ConsoleWindowController* ConsoleWindowController::existing()
{
    return sharedConsole;
}

ConsoleWindowController::ConsoleWindowController()
{
    setWindowTitle(tr("Console"));
    setAccessibleName(tr("Console"));
    resize(600, 400);

    m_textDisplay = new QPlainTextEdit(this);
    m_textDisplay->setReadOnly(true);
    m_textDisplay->setAccessibleName(tr("Console"));
    // Monaco where it is installed, otherwise the system's fixed-width font; 12 points, black.
    QFont font = getFont(QStringLiteral("Monaco"), false, false, 12)
                     .value_or(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The system font brings its own size, so 12 points is set again here for the fallback.
    font.setPointSize(12);
    m_textDisplay->setFont(font);
    QPalette palette = m_textDisplay->palette();
    palette.setColor(QPalette::Text, Qt::black);
    // Set together with the text colour, so the black text does not end up on a dark desktop
    // theme's background.
    palette.setColor(QPalette::Base, Qt::white);
    m_textDisplay->setPalette(palette);

    m_clearButton = new QPushButton(tr("Clear"), this);
    connect(m_clearButton, &QPushButton::clicked, this, &ConsoleWindowController::clearAction);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_clearButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_textDisplay);
    layout->addLayout(buttons);
}

ConsoleWindowController::~ConsoleWindowController() = default;

void ConsoleWindowController::appendLine(const QString& text)
{
    // An empty text that is not null passes and adds a blank line.
    if (text.isNull())
        return;
    m_textDisplay->appendPlainText(text);
    m_textDisplay->verticalScrollBar()->setValue(m_textDisplay->verticalScrollBar()->maximum());
}

QString ConsoleWindowController::text() const
{
    return m_textDisplay->toPlainText();
}

void ConsoleWindowController::showConsole()
{
    show();
    raise();
}

void ConsoleWindowController::hideConsole()
{
    hide();
}

void ConsoleWindowController::clearAction()
{
    m_textDisplay->clear();
}
