/*
 * Shows a name in a small borderless window beside a given frame, without taking the focus.
 * showNamePopover() removes any earlier popover, builds a new one around a label, places it by the
 * preferred edge, and moves it into the screen's available area. hideNamePopover() destroys it,
 * and the destructor calls that too, so the popover does not outlive its controller.
 */
#include "framework/ui/NamePopoverController.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace {

// The field's distance from the popover's edges.
constexpr int horizontalMargin = 10;
constexpr int verticalMargin = 5;

// Centres the popover along the chosen edge, just touching the frame. Since y grows downwards,
// MinYEdge means below the frame and the default above it. For a 40 x 20 frame at (100, 50) and a
// 60 x 30 popover, MaxXEdge gives (140, 45) and the default (90, 20).
QPoint placeBeside(const QRect& frame, const QSize& size, int edge)
{
    const int centredX = frame.x() + (frame.width() - size.width()) / 2;
    const int centredY = frame.y() + (frame.height() - size.height()) / 2;
    switch (edge) {
    case NamePopoverController::MinXEdge:
        return {frame.x() - size.width(), centredY};
    case NamePopoverController::MaxXEdge:
        return {frame.x() + frame.width(), centredY};
    case NamePopoverController::MinYEdge:
        return {centredX, frame.y() + frame.height()};
    default:
        return {centredX, frame.y() - size.height()};
    }
}

} // namespace

NamePopoverController::NamePopoverController(const QString& name, const QRect& proxyFrame, int preferredEdge,
                                             QObject* parent)
    : QObject(parent), m_name(name), m_proxyFrame(proxyFrame), m_preferredEdge(preferredEdge)
{
}

NamePopoverController::~NamePopoverController()
{
    hideNamePopover();
}

void NamePopoverController::showNamePopover()
{
    hideNamePopover();

    // A tool tip window: never activated, never given focus, no frame, drawn in the tool
    // tip colours.
    auto* popover = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    popover->setAttribute(Qt::WA_ShowWithoutActivating);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFocusPolicy(Qt::NoFocus);

    auto* field = new QLabel(m_name, popover);
    field->setAlignment(Qt::AlignCenter);
    // A name containing something like "<b>" is shown as typed, not read as markup.
    field->setTextFormat(Qt::PlainText);
    field->setTextInteractionFlags(Qt::NoTextInteraction);
    field->setFocusPolicy(Qt::NoFocus);
    field->setAccessibleName(m_name);
    field->adjustSize();
    field->move(horizontalMargin, verticalMargin);
    popover->resize(field->width() + 2 * horizontalMargin, field->height() + 2 * verticalMargin);

    QPoint position = placeBeside(m_proxyFrame, popover->size(), m_preferredEdge);
    if (QScreen* screen = QGuiApplication::screenAt(m_proxyFrame.center())) {
        const QRect available = screen->availableGeometry();
        // right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a 100 wide
        // popover gets at most x = 1820. If it is wider than the screen, qMax keeps the bounds in
        // order and its left edge stays visible.
        position.setX(qBound(available.left(), position.x(), qMax(available.left(), available.right() + 1 - popover->width())));
        position.setY(qBound(available.top(), position.y(), qMax(available.top(), available.bottom() + 1 - popover->height())));
    }
    popover->move(position);
    popover->show();

    m_popover = popover;
    m_nameField = field;
}

void NamePopoverController::hideNamePopover()
{
    if (m_popover) {
        m_popover->hide();
        // Hiding does not trigger WA_DeleteOnClose and the popover has no parent, so it is deleted
        // explicitly, taking its child label with it.
        delete m_popover.data();
    }
    m_nameField = nullptr;
}
