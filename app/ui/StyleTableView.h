#pragma once

#include <QPointer>
#include <QTableView>
#include <optional>

class StylesViewController;

// The table of user styles: whole rows selected, always in the active selection colour; rows
// dragged only within the table; cut, copy, paste, delete and select all of styles from the
// keyboard while it has the focus. Space or Return on an apply or colour cell presses it.
class StyleTableView : public QTableView {
    Q_OBJECT
public:
    enum class Command { Cut, Copy, Paste, Delete, SelectAll };

    explicit StyleTableView(QWidget* parent = nullptr);

    void setPanel(StylesViewController* panel);
    // Whether the command can run now: cut, copy and delete need a selected row, paste style
    // data on the clipboard; select all always can.
    bool validateCommand(Command command) const;
    void perform(Command command);

    void copy();
    void cut();
    void paste();
    void deleteStyles();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    std::optional<Command> commandForKey(const QKeyEvent* key) const;

    QPointer<StylesViewController> m_panel;
};
