/*
 * Edits the document's pronunciation lexicon in a table with a form below it. Table rows match the
 * lexicon's entries one to one, so the selected row is also the index into them. The add, change,
 * delete and move actions alter a copy of the entry list and hand it to commit, which stores it,
 * through the undoer if there is one, and rebuilds the table. Selecting a row fills the form, and
 * typing there runs updateControls, which decides which buttons can be used. The undoer's
 * lexiconChanged signal rebuilds the table as well.
 */
#include "app/ui/PronunciationSheet.h"

#include "app/model/DocumentHost.h"
#include "app/model/Undoer.h"
#include "app/model/VocalyneData.h"
#include "app/speech/DocumentLexicon.h"
#include "app/speech/lexicon/PhoneticAlphabet.h"
#include "app/ui/PopupButtons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The order is that of the header labels; ColumnCount must stay last, since it gives the table its
// number of columns.
enum Column { WrittenColumn, SaysColumn, KindColumn, ProblemsColumn, ColumnCount };

QPushButton* button(const QString& title, QWidget* parent)
{
    auto* result = new QPushButton(title, parent);
    // Return belongs to the form (see returnAction), never to a button that has been focused.
    result->setAutoDefault(false);
    return result;
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Leaves out the editable flag: entries are changed through the form, never in the table.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QString kindName(const LexiconEntry& entry)
{
    return entry.isPhoneme() ? QStringLiteral("Phoneme") : QStringLiteral("Alias");
}

} // namespace

PronunciationSheet::PronunciationSheet(QWidget* parentWindow, VocalyneData* data, Undoer* undoer)
    : QDialog(parentWindow), m_data(data), m_undoer(undoer)
{
    setWindowTitle(QStringLiteral("Pronunciation"));
    setWindowModality(Qt::WindowModal);
    buildControls();
    // Needs the labels to exist, so it follows buildControls. The form rows' labels have their
    // fields as buddies, so "&Says:" names its field "Says".
    PopupButtons::nameByBuddyLabels(this);
    // Selects the first entry, or none in an empty lexicon; this also fills the form and sets the
    // buttons for the first time.
    reload(m_data->lexicon().isEmpty() ? -1 : 0);
    // The selected row number is kept across the rebuild, not the entry: if rows moved, another
    // entry may now be selected.
    if (m_undoer)
        connect(m_undoer, &Undoer::lexiconChanged, this, [this] { reload(selectedRow()); });
}

PronunciationSheet::~PronunciationSheet()
{
    // The table is a child and is destroyed after this body, so the filter is taken off while the
    // sheet is still whole.
    m_table->removeEventFilter(this);
}

void PronunciationSheet::beginSheet()
{
    // Shows the sheet and returns at once, without waiting for it to close.
    open();
    m_table->setFocus();
}

void PronunciationSheet::buildControls()
{
    m_alphabet = new QComboBox(this);
    m_alphabet->addItem(QStringLiteral("IPA"), PronunciationLexicon::ipa);
    m_alphabet->addItem(QStringLiteral("X-SAMPA"), PronunciationLexicon::xSampa);
    auto* alphabetLabel = new QLabel(QStringLiteral("&Phoneme alphabet:"), this);
    alphabetLabel->setBuddy(m_alphabet);
    // The service applies a lexicon only to a voice of its language.
    m_language = new QLabel(this);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setAccessibleName(QStringLiteral("Pronunciations"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Written Form"), QStringLiteral("Says"), QStringLiteral("Kind"), QStringLiteral("Problems")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the table for the next control in the tab order below instead of walking
    // through the cells.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(WrittenColumn, 130);
    m_table->setColumnWidth(SaysColumn, 190);
    m_table->setColumnWidth(KindColumn, 80);
    m_table->installEventFilter(this);

    m_up = button(QStringLiteral("Move &Up"), this);
    m_down = button(QStringLiteral("Move D&own"), this);
    m_delete = button(QStringLiteral("&Delete"), this);

    m_written = new QLineEdit(this);
    m_kind = new QComboBox(this);
    m_kind->addItems({QStringLiteral("Alias"), QStringLiteral("Phoneme")});
    m_says = new QLineEdit(this);
    m_problems = new QLabel(this);
    m_problems->setWordWrap(true);
    m_problems->setForegroundRole(QPalette::BrightText);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Written form:"), m_written);
    form->addRow(QStringLiteral("&Kind:"), m_kind);
    form->addRow(QStringLiteral("&Says:"), m_says);
    form->addRow(QString(), m_problems);

    m_add = button(QStringLiteral("&Add"), this);
    m_change = button(QStringLiteral("&Change"), this);
    m_listen = button(QStringLiteral("&Listen"), this);
    m_listen->setEnabled(false);
    m_listen->setToolTip(QStringLiteral("Listening to one pronunciation is not available yet."));
    m_done = button(QStringLiteral("Done"), this);

    auto* top = new QHBoxLayout;
    top->addWidget(alphabetLabel);
    top->addWidget(m_alphabet);
    top->addStretch();
    top->addWidget(m_language);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(m_up);
    rowButtons->addWidget(m_down);
    rowButtons->addStretch();
    rowButtons->addWidget(m_delete);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_add);
    bottom->addWidget(m_change);
    bottom->addWidget(m_listen);
    bottom->addStretch();
    bottom->addWidget(m_done);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(rowButtons);
    layout->addLayout(form);
    layout->addLayout(bottom);
    resize(720, 480);

    // Each call places its second widget after its first, so the pairs form one chain and must
    // stay in this order. A new control needs its place between two of them.
    setTabOrder(m_table, m_written);
    setTabOrder(m_written, m_kind);
    setTabOrder(m_kind, m_says);
    setTabOrder(m_says, m_add);
    setTabOrder(m_add, m_change);
    setTabOrder(m_change, m_listen);
    setTabOrder(m_listen, m_up);
    setTabOrder(m_up, m_down);
    setTabOrder(m_down, m_delete);
    setTabOrder(m_delete, m_alphabet);
    setTabOrder(m_alphabet, m_done);

    connect(m_table, &QTableWidget::itemSelectionChanged, this, &PronunciationSheet::showSelected);
    connect(m_written, &QLineEdit::textChanged, this, &PronunciationSheet::updateControls);
    connect(m_says, &QLineEdit::textChanged, this, &PronunciationSheet::updateControls);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &PronunciationSheet::updateControls);
    connect(m_written, &QLineEdit::returnPressed, this, &PronunciationSheet::returnAction);
    connect(m_says, &QLineEdit::returnPressed, this, &PronunciationSheet::returnAction);
    // The activated signal comes from the user's choice alone, so reload can set the alphabet
    // without ending up in alphabetAction.
    connect(m_alphabet, &QComboBox::activated, this, &PronunciationSheet::alphabetAction);
    connect(m_add, &QPushButton::clicked, this, &PronunciationSheet::addAction);
    connect(m_change, &QPushButton::clicked, this, &PronunciationSheet::changeAction);
    connect(m_delete, &QPushButton::clicked, this, &PronunciationSheet::deleteAction);
    connect(m_up, &QPushButton::clicked, this, [this] { moveAction(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveAction(1); });
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
}

// The table allows a single selected row, so the first range is the whole selection; -1 means
// none.
int PronunciationSheet::selectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

// Rebuilds the whole table from the lexicon and selects the given row. A negative row selects
// nothing, and one past the end becomes the last row.
void PronunciationSheet::reload(int selectRow)
{
    const PronunciationLexicon& lexicon = m_data->lexicon();
    // findData gives -1 for an alphabet that is not in the list; the first item, IPA, is shown
    // then.
    m_alphabet->setCurrentIndex(std::max(0, m_alphabet->findData(lexicon.alphabet())));
    m_language->setText(QStringLiteral("Language: %1%2")
                            .arg(DocumentLexicon::language(*m_data),
                                 lexicon.language().isEmpty() ? QStringLiteral(" (the voice's)") : QString()));
    m_language->setAccessibleName(m_language->text());
    // While rows are being replaced the table and the entries may not match, so showSelected must
    // not run on selection changes. It is called once at the end instead.
    const QSignalBlocker quiet(m_table);
    m_table->clearSelection();
    m_table->setRowCount(int(lexicon.entries().size()));
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const LexiconEntry& entry = lexicon.entries().at(row);
        m_table->setItem(row, WrittenColumn, cell(entry.grapheme));
        m_table->setItem(row, SaysColumn, cell(entry.pronunciation()));
        m_table->setItem(row, KindColumn, cell(kindName(entry)));
        const QStringList problems = lexicon.problems(entry);
        QTableWidgetItem* problem = cell(problems.join(QLatin1Char(' ')));
        problem->setToolTip(problem->text());
        if (!problems.isEmpty())
            problem->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        m_table->setItem(row, ProblemsColumn, problem);
    }
    // After the last of three entries is deleted, row 2 is asked for and row 1 is selected. With
    // no rows left this gives -1, so nothing is selected.
    if (selectRow >= m_table->rowCount())
        selectRow = m_table->rowCount() - 1;
    if (selectRow >= 0) {
        m_table->selectRow(selectRow);
        m_table->setCurrentCell(selectRow, WrittenColumn);
    }
    showSelected();
}

// With no row selected the form keeps its text, which can then serve for a new entry.
void PronunciationSheet::showSelected()
{
    const int row = selectedRow();
    if (row >= 0) {
        const LexiconEntry& entry = m_data->lexicon().entries().at(row);
        m_written->setText(entry.grapheme);
        m_kind->setCurrentIndex(entry.isPhoneme() ? 1 : 0);
        m_says->setText(entry.pronunciation());
    }
    // The setters above signal only when a value really changes, so this call is needed for a row
    // whose values equal the form's. It also runs after all three fields are filled, which settles
    // any state reached halfway.
    updateControls();
}

// Outer spaces are trimmed, so a written form of spaces alone counts as empty and leaves Add
// disabled.
LexiconEntry PronunciationSheet::formEntry() const
{
    return m_kind->currentIndex() == 1 ? LexiconEntry::withPhoneme(m_written->text().trimmed(), m_says->text().trimmed())
                                       : LexiconEntry::withAlias(m_written->text().trimmed(), m_says->text().trimmed());
}

void PronunciationSheet::updateControls()
{
    const int row = selectedRow();
    const qsizetype count = m_data->lexicon().entries().size();
    const LexiconEntry entry = formEntry();
    // The form's problems are shown as it is typed, before the entry is added or changed.
    const QString problems = m_data->lexicon().problems(entry).join(QLatin1Char(' '));
    // An untouched form shows no problems, even if the lexicon finds some in an empty entry.
    m_problems->setText(entry.grapheme.isEmpty() && entry.pronunciation().isEmpty() ? QString() : problems);
    m_problems->setAccessibleName(m_problems->text());
    m_add->setEnabled(!entry.grapheme.isEmpty());
    // The row test must come first, because at(row) needs a valid index. Change stays disabled
    // while the form equals the selected entry.
    m_change->setEnabled(row >= 0 && entry != m_data->lexicon().entries().at(row));
    m_delete->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    // With three entries, row 1 can move down (1 + 1 < 3) but row 2 cannot.
    m_down->setEnabled(row >= 0 && row + 1 < count);
}

// The one place where the sheet writes to the document. With an undoer the change goes through it
// under the given name; without one it is stored directly and the name is not used.
void PronunciationSheet::setLexicon(const PronunciationLexicon& lexicon, const QString& name)
{
    if (m_undoer)
        m_undoer->setLexicon(lexicon, name);
    else
        m_data->setLexicon(lexicon);
}

void PronunciationSheet::commit(const QList<LexiconEntry>& entries, const QString& name, int selectRow)
{
    // Starting from a copy of the current lexicon keeps its other settings, such as the alphabet.
    PronunciationLexicon after = m_data->lexicon();
    after.setEntries(entries);
    setLexicon(after, name);
    // Runs after the store, so that it overrides the row chosen by a rebuild from lexiconChanged:
    // that one knows the old selection, not where the entry is now.
    reload(selectRow);
}

void PronunciationSheet::addAction()
{
    // Return in the form also leads here, past the button, so its enabled state is checked again.
    // This keeps out entries without a written form.
    if (!m_add->isEnabled())
        return;
    QList<LexiconEntry> entries = m_data->lexicon().entries();
    entries.append(formEntry());
    // The new entry is last, so its row is the size of the extended list minus 1.
    commit(entries, QStringLiteral("Add Pronunciation"), int(entries.size()) - 1);
}

void PronunciationSheet::changeAction()
{
    // An enabled button also means that a row is selected, which makes the index below valid.
    if (!m_change->isEnabled())
        return;
    const int row = selectedRow();
    QList<LexiconEntry> entries = m_data->lexicon().entries();
    entries[row] = formEntry();
    commit(entries, QStringLiteral("Edit Pronunciation"), row);
}

void PronunciationSheet::deleteAction()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    QList<LexiconEntry> entries = m_data->lexicon().entries();
    entries.removeAt(row);
    // The same row number now belongs to the entry that followed, so pressing Delete repeatedly
    // works down the list; reload handles the end of it.
    commit(entries, QStringLiteral("Delete Pronunciation"), row);
    // Focus returns to the table, even when the button was clicked, so the keyboard goes on
    // working there.
    m_table->setFocus();
}

void PronunciationSheet::moveAction(int delta)
{
    const int row = selectedRow();
    QList<LexiconEntry> entries = m_data->lexicon().entries();
    // The button state is not relied on here; a move past either end does nothing. The selection
    // follows the moved entry: row 2 with delta -1 ends at row 1.
    if (row < 0 || row + delta < 0 || row + delta >= entries.size())
        return;
    entries.move(row, row + delta);
    commit(entries, QStringLiteral("Move Pronunciation"), row + delta);
}

void PronunciationSheet::alphabetAction()
{
    const QString alphabet = m_alphabet->currentData().toString();
    // Choosing the alphabet already in use stores nothing and so adds no undo step.
    if (alphabet == m_data->lexicon().alphabet())
        return;
    PronunciationLexicon after = m_data->lexicon();
    // The entries are not touched here; the reload below works out their problems again with the
    // new alphabet.
    after.setAlphabet(alphabet);
    setLexicon(after, QStringLiteral("Pronunciation Alphabet"));
    reload(selectedRow());
}

// Return edits the selected entry, or adds one when no row is selected. Both actions check their
// own button, so Return does nothing while that button is disabled.
void PronunciationSheet::returnAction()
{
    if (selectedRow() >= 0)
        changeAction();
    else
        addAction();
}

bool PronunciationSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Both keys are consumed even with no row selected, when deleteAction itself does nothing.
        // The filter sits on the table alone, so they still edit text in the form's fields.
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            deleteAction();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
