#pragma once

#include "platform/RecoveryStore.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

// Offers, at start, the scripts whose recovery copies a program left when it ended without
// closing them: each with its name, where it was saved ("never saved" for a new script) and
// when its copy was written. Recover, Discard or Later; closing the dialog is Later.
class RecoveryDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Recover, Discard, Later };
    Q_ENUM(Choice)

    explicit RecoveryDialog(const std::vector<RecoveryStore::LeftCopy>& copies, QWidget* parent = nullptr);

    static QString question(size_t count);
    QTreeWidget* list() const { return m_list; }
    QPushButton* button(Choice choice) const;

signals:
    void chosen(RecoveryDialog::Choice choice);

private:
    void choose(Choice choice);

    QLabel* m_question;
    QTreeWidget* m_list;
    QPushButton* m_recover;
    QPushButton* m_discard;
    QPushButton* m_later;
    bool m_chosen = false;
};
