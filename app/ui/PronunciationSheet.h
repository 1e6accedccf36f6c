#pragma once

#include "app/speech/lexicon/PronunciationLexicon.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class Undoer;
class VocalyneData;

// The Pronunciation sheet: the document's lexicon as a table (written form, what is said,
// kind, problems), and a form below it for the selected entry. Adding, changing, deleting and
// moving an entry, and changing the alphabet, are each one undo step of the document. Return
// in the form changes the selected entry, or adds one when none is selected; Delete in the
// table deletes the selected entry; Escape or Done closes the sheet.
class PronunciationSheet : public QDialog {
    Q_OBJECT
public:
    PronunciationSheet(QWidget* parentWindow, VocalyneData* data, Undoer* undoer);
    ~PronunciationSheet() override;

    void beginSheet();

    QTableWidget* table() const { return m_table; }
    QComboBox* alphabetPopup() const { return m_alphabet; }
    QLineEdit* writtenField() const { return m_written; }
    QComboBox* kindPopup() const { return m_kind; }
    QLineEdit* saysField() const { return m_says; }
    QLabel* problemLabel() const { return m_problems; }
    QLabel* languageLabel() const { return m_language; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* upButton() const { return m_up; }
    QPushButton* downButton() const { return m_down; }
    QPushButton* listenButton() const { return m_listen; }
    QPushButton* doneButton() const { return m_done; }

    // The row of the selected entry; -1 when none is.
    int selectedRow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void reload(int selectRow);
    void showSelected();
    void updateControls();
    LexiconEntry formEntry() const;
    void addAction();
    void changeAction();
    void deleteAction();
    void moveAction(int delta);
    void alphabetAction();
    void returnAction();
    // Records the lexicon as it is under `name`, then makes `entries` the lexicon's.
    void setLexicon(const PronunciationLexicon& lexicon, const QString& name);
    void commit(const QList<LexiconEntry>& entries, const QString& name, int selectRow);

    VocalyneData* m_data;
    QPointer<Undoer> m_undoer;
    QTableWidget* m_table = nullptr;
    QComboBox* m_alphabet = nullptr;
    QLineEdit* m_written = nullptr;
    QComboBox* m_kind = nullptr;
    QLineEdit* m_says = nullptr;
    QLabel* m_problems = nullptr;
    QLabel* m_language = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_listen = nullptr;
    QPushButton* m_done = nullptr;
};
