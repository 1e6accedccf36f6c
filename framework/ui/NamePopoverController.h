#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

// Shows a name in full in a small borderless window next to a rectangle of the screen, for
// a name that is cut short where it normally shows. The window never takes focus or
// activation, so typing and the selection in the window below it go on undisturbed, and it
// stays until hideNamePopover (or the controller's end) takes it away.
class NamePopoverController : public QObject {
    Q_OBJECT
public:
    // The edge of `proxyFrame` the popover opens at, numbered as the rectangle edges of a
    // screen whose y grows upward: 0 left, 1 bottom (the popover opens below), 2 right,
    // 3 top (above).
    enum Edge { MinXEdge = 0, MinYEdge = 1, MaxXEdge = 2, MaxYEdge = 3 };

    // `proxyFrame` in global (screen) coordinates. Nothing is shown yet.
    NamePopoverController(const QString& name, const QRect& proxyFrame, int preferredEdge,
                          QObject* parent = nullptr);
    ~NamePopoverController() override;

    QString name() const { return m_name; }
    QRect proxyFrame() const { return m_proxyFrame; }
    int preferredEdge() const { return m_preferredEdge; }

    // Replaces any popover still shown by a new one at the preferred edge, kept on the screen.
    void showNamePopover();
    void hideNamePopover();

    // The popover window while shown, else null.
    QWidget* popover() const { return m_popover; }
    QLabel* nameField() const { return m_nameField; }

private:
    QString m_name;
    QRect m_proxyFrame;
    int m_preferredEdge = MaxYEdge;
    QPointer<QWidget> m_popover;
    QPointer<QLabel> m_nameField;
};
