/*
 * Keeps the style table, the document style toggle and the model's current style in step, and
 * turns clicks, table edits and drops into changes of the document. A change to the list copies
 * it, edits the copy, hands that to setUserStyles and reloads the table; rows added or moved are
 * selected last, because they are in place only after the reload. Selection changes run through
 * handleSelection, which sets the current style and passes it to the attributes panel. Name and
 * colour changes use the undoer when there is one, then refresh the applied styles.
 */
#include "app/ui/StylesViewController.h"

#include "app/model/ActiveStyleItem.h"
#include "app/model/StyleItem.h"
#include "app/model/Undoer.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/AttributesViewController.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/StyleItemDelegate.h"
#include "app/ui/StylePasteboard.h"
#include "app/ui/StyleTableModel.h"
#include "app/ui/StyleTableView.h"
#include "app/ui/VocalyneWindowController.h"
#include "framework/data/ArrayUtilities.h"
#include "framework/data/Environment.h"
#include "framework/ui/WidgetUtilities.h"
#include "ui_StylesViewController.h"

#include <QApplication>
#include <QColorDialog>
#include <QHeaderView>
#include <QSet>
#include <QSignalBlocker>
#include <algorithm>

// The drop type contains a fresh UUID, so two panels do not share one.
StylesViewController::StylesViewController(VocalyneWindowController* window, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::StylesViewController>()), m_windowController(window),
      m_dropType(QStringLiteral("%1.type").arg(createUuidString()))
{
    m_ui->setupUi(this);
    m_model = new StyleTableModel(window->document()->controller(), m_dropType, this);
    m_model->nameEdited = [this](int row, const QString& name) { styleNameDidEndEditing(row, name); };
    m_model->rowsDropped = [this](int row) { return acceptDrop(row); };
    m_model->dragInProgress = [this] { return isDraggingRows(); };
    m_delegate = new StyleItemDelegate(this);

    StyleTableView* table = m_ui->userStyleTable;
    table->setPanel(this);
    table->setModel(m_model);
    table->setItemDelegate(m_delegate);
    table->horizontalHeader()->setSectionResizeMode(StyleTableModel::ApplyColumn, QHeaderView::Fixed);
    table->horizontalHeader()->setSectionResizeMode(StyleTableModel::ColorColumn, QHeaderView::Fixed);
    table->horizontalHeader()->setSectionResizeMode(StyleTableModel::NameColumn, QHeaderView::Stretch);
    table->setColumnWidth(StyleTableModel::ApplyColumn, 62);
    table->setColumnWidth(StyleTableModel::ColorColumn, 40);

    // This must follow setModel, which gives the view a new selection model; a connection made
    // earlier would stay on the old one.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        handleSelection(false);
        updateDeleteButton();
    });
    connect(m_delegate, &StyleItemDelegate::applyClicked, this, &StylesViewController::applyStyleAction);
    connect(m_delegate, &StyleItemDelegate::colorClicked, this, &StylesViewController::openColorWell);
    connect(m_ui->documentStyleButton, &QPushButton::clicked, this, &StylesViewController::documentStyleAction);
    connect(m_ui->addStyleItemButton, &QToolButton::clicked, this, &StylesViewController::addStyleAction);
    connect(m_ui->deleteStyleItemButton, &QToolButton::clicked, this, &StylesViewController::deleteStyleButton);
    updateDeleteButton();
}

// Defined here because the unique_ptr can destroy the Ui class only where that type is complete.
StylesViewController::~StylesViewController() = default;

// Null when the table model has no document data, so callers test the result before using it.
VocalyneData* StylesViewController::data() const
{
    return m_model->data();
}

std::shared_ptr<StyleItem> StylesViewController::currentStyleData() const
{
    VocalyneData* model = data();
    return model ? model->currentStyleData() : nullptr;
}

QPushButton* StylesViewController::documentStyleButton() const
{
    return m_ui->documentStyleButton;
}

StyleTableView* StylesViewController::userStyleTable() const
{
    return m_ui->userStyleTable;
}

QToolButton* StylesViewController::addStyleItemButton() const
{
    return m_ui->addStyleItemButton;
}

QToolButton* StylesViewController::deleteStyleItemButton() const
{
    return m_ui->deleteStyleItemButton;
}

QColorDialog* StylesViewController::colorWell() const
{
    return m_colorWell;
}

// --- selection and the current style ---

void StylesViewController::documentStyleAction()
{
    handleSelection(true);
}

void StylesViewController::handleSelection(bool documentStyle)
{
    VocalyneData* model = data();
    if (!model)
        return;
    if (documentStyle) {
        // The order matters. Clearing a selection emits selectionChanged at once, which runs
        // handleSelection(false): the toggle is released and the current style becomes none. The
        // two lines after it then put the document style in force; placed before the clearing,
        // they would be undone by it.
        m_ui->userStyleTable->clearSelection();
        m_ui->documentStyleButton->setChecked(true);
        model->setCurrentStyleToDocumentStyle();
    } else {
        m_ui->documentStyleButton->setChecked(false);
        const std::vector<int> rows = selectedRows();
        // One selected row gives its style; zero rows, or two and more, give null, so the
        // attributes panel is not tied to one style of several.
        model->setCurrentStyleToUserStyle(rows.size() == 1 ? m_model->styleAt(rows.front()) : nullptr);
    }
    loadAttributes();
}

void StylesViewController::loadAttributes()
{
    if (m_windowController && m_windowController->attributesViewController())
        m_windowController->attributesViewController()->loadData(currentStyleData());
}

void StylesViewController::updateDeleteButton()
{
    m_ui->deleteStyleItemButton->setEnabled(m_ui->userStyleTable->selectionModel()->hasSelection());
}

std::vector<int> StylesViewController::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_ui->userStyleTable->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model lists rows in no promised order. Callers rely on ascending rows:
    // deletion walks them backwards, and dragging keeps them as the rows to move.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::shared_ptr<StyleItem>> StylesViewController::selectedStyles() const
{
    std::vector<std::shared_ptr<StyleItem>> styles;
    for (int row : selectedRows())
        if (auto style = m_model->styleAt(row))
            styles.push_back(std::move(style));
    return styles;
}

void StylesViewController::reloadUserStyles()
{
    // Identities are noted before the reload because row numbers may mean other styles afterwards.
    QSet<QString> selected;
    for (const auto& style : selectedStyles())
        selected.insert(style->ID());
    m_model->reload();
    QItemSelectionModel* selection = m_ui->userStyleTable->selectionModel();
    {
        // Without the blocker each select call would run handleSelection on a half restored
        // selection and change the current style several times. The view misses those signals too,
        // hence the explicit viewport update below.
        const QSignalBlocker quiet(selection);
        selection->clearSelection();
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (selected.contains(m_model->styleAt(row)->ID()))
                selection->select(m_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    m_ui->userStyleTable->viewport()->update();
    // The document style stays current if it was chosen and no row came back selected; only the
    // panel is refreshed. Otherwise the current style is worked out again from the rows, which
    // gives none if the selected style has gone.
    if (m_ui->documentStyleButton->isChecked() && !selection->hasSelection())
        loadAttributes();
    else
        handleSelection(false);
    updateDeleteButton();
}

void StylesViewController::refreshApplyButtons()
{
    m_model->refreshApplyButtons();
}

void StylesViewController::showStyleSelection(const StyleItem* style)
{
    VocalyneData* model = data();
    if (!style || !model)
        return;
    if (style->isDocumentStyle()) {
        handleSelection(true);
        return;
    }
    selectRow(m_ui->userStyleTable, model->findUserStyleRow(style->ID()));
    // Called directly as well, because selecting a row that is already selected emits no
    // selectionChanged.
    handleSelection(false);
}

// --- commands ---

// The change goes through the document's undo registrar when there is one, as one step.
void StylesViewController::setUserStyles(const QString& name, const StyleList& styles)
{
    // Until this call the model's own list is unchanged, as callers edit a copy. The table is not
    // refreshed here; callers reload it themselves.
    if (Undoer* undoer = m_windowController ? m_windowController->undoer() : nullptr)
        undoer->setUserStyles(name, styles);
    else if (VocalyneData* model = data())
        model->userStyles() = styles;
}

void StylesViewController::addStyleAction()
{
    VocalyneData* model = data();
    if (!model)
        return;
    StyleList styles = model->userStyles();
    // The counter only goes up, so a number is not used again by this panel after its style is
    // deleted.
    styles.push_back(std::make_shared<StyleItem>(false, ++m_nextNameId));
    setUserStyles(QStringLiteral("Add Style"), styles);
    reloadUserStyles();
    selectRow(m_ui->userStyleTable, m_model->rowCount() - 1);
}

// Every stretch of text marked with the style loses the mark; the applied-style table is
// rebuilt from the marks when the editor is refreshed.
void StylesViewController::removeActiveStyles(const StyleItem& style)
{
    TextStorage* storage = data()->getTextStorage();
    if (!storage)
        return;
    // The ranges are collected first, so that no mark is removed while the runs are still being
    // walked.
    std::vector<TextRange> ranges;
    storage->enumerateRuns({0, storage->length()}, [&](const TextRun& run) {
        if (run.audioStyle == style.ID())
            ranges.push_back(run.range);
        return true;
    });
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
        storage->removeAudioStyle(*range);
}

void StylesViewController::deleteStyleButton()
{
    VocalyneData* model = data();
    const std::vector<int> rows = selectedRows();
    if (!model || rows.empty() || !m_windowController)
        return;
    auto remove = [&] {
        StyleList styles = model->userStyles();
        TextStorage* storage = model->getTextStorage();
        if (storage)
            storage->beginEditing();
        // Rows index the style list directly, so the highest goes first. With rows 1 and 3,
        // erasing 3 leaves row 1 in place; erasing 1 first would move the other style to row 2.
        // The marks are removed before the erase because they are found by the style's ID.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            removeActiveStyles(*styles[size_t(*row)]);
            styles.erase(styles.begin() + *row);
        }
        if (storage)
            storage->endEditing();
        setUserStyles(QStringLiteral("Delete Styles"), styles);
    };
    // The mark removals and the new list belong to one step, so one undo brings back both.
    if (Undoer* undoer = m_windowController->undoer())
        undoer->inOneStep(remove);
    else
        remove();
    m_model->reload();
    // The deleted styles were the selected ones, so no user style may remain current.
    model->setCurrentStyleToUserStyle(nullptr);
    m_ui->documentStyleButton->setChecked(false);
    loadAttributes();
    updateDeleteButton();
    m_windowController->updateEditor();
}

void StylesViewController::applyStyleAction(int row)
{
    const std::shared_ptr<StyleItem> style = m_model->styleAt(row);
    if (!style || !m_windowController)
        return;
    VocalyneWindowController* window = m_windowController;
    EditorTextView* editor = window->editorView();
    // The cursor and range are read before the step, since the editor is refreshed inside it.
    const QTextCursor remembered = editor->textCursor();
    const TextRange range = window->selectedRange();
    window->document()->controller()->recordSnapshotStep(QStringLiteral("Apply Style"), [&] {
        window->document()->controller()->applyStyle(*style, range);
        window->updateEditor();
    });
    QTextCursor restored(editor->document());
    // Setting the anchor first and then moving with KeepAnchor preserves the direction: a
    // selection made backwards from 20 to 5 comes back with its caret at 5.
    restored.setPosition(remembered.anchor());
    restored.setPosition(remembered.position(), QTextCursor::KeepAnchor);
    editor->setTextCursor(restored);
}

// The dialog reports a colour when it is confirmed: that is one step.
void StylesViewController::openColorWell(int row)
{
    const std::shared_ptr<StyleItem> style = m_model->styleAt(row);
    if (!style)
        return;
    // One colour dialog at a time. It deletes itself on closing, and the QPointer then turns null,
    // so colorWell() gives no dangling dialog.
    if (m_colorWell)
        m_colorWell->close();
    auto* dialog = new QColorDialog(style->styleColor(), window());
    dialog->setWindowTitle(QStringLiteral("Style Color"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    connect(dialog, &QColorDialog::colorSelected, this,
            [this, weak = std::weak_ptr<StyleItem>(style)](const QColor& color) {
                // open() returns at once, so the style may be deleted while the dialog is up. The
                // weak pointer does not keep it alive, and a colour for a vanished style is
                // dropped.
                if (const auto style = weak.lock())
                    styleColorWell(style, color);
            });
    m_colorWell = dialog;
    dialog->open();
}

void StylesViewController::styleColorWell(const std::shared_ptr<StyleItem>& style, const QColor& color)
{
    VocalyneData* model = data();
    // An unchanged colour makes no undo step, and a style no longer in the document's list is left
    // alone.
    if (!model || !color.isValid() || color == style->styleColor() || model->findUserStyleRow(style->ID()) < 0)
        return;
    if (Undoer* undoer = m_windowController->undoer()) {
        undoer->setStyleColor(*style, color);
    } else {
        style->setStyleColor(color);
        // The name's colour depends on the style's colour, so on this direct path it is recomputed
        // at once.
        style->updateNameColorForContrast();
    }
    m_windowController->document()->controller()->updateAllActiveStyles();
    const int row = model->findUserStyleRow(style->ID());
    // The whole row is announced as changed, because the colour may show in more than one column.
    emit m_model->dataChanged(m_model->index(row, 0), m_model->index(row, StyleTableModel::ColumnCount - 1));
}

void StylesViewController::styleNameDidEndEditing(int row, const QString& name)
{
    const std::shared_ptr<StyleItem> style = m_model->styleAt(row);
    if (!style || !m_windowController)
        return;
    if (Undoer* undoer = m_windowController->undoer())
        undoer->setStyleName(*style, name);
    else
        style->setStyleName(name);
    m_windowController->document()->controller()->updateAllActiveStyles();
}

// Each pasted style is recorded as added, all in one step, so the paste can be taken back and
// the document counts as changed.
void StylesViewController::pasteAudioStyleData(const QByteArray& bytes)
{
    VocalyneData* model = data();
    if (!model || bytes.isEmpty())
        return;
    const StylePasteboard::Decoded decoded = StylePasteboard::decodeAudioStyleData(bytes);
    // A bad line does not stop the paste: the beep reports it and the styles that did decode are
    // still added.
    if (decoded.failedLines > 0)
        QApplication::beep();
    if (decoded.styles.empty())
        return;
    // The old count is the row of the first pasted style: with 3 styles present and 2 pasted, the
    // range starts at 3 and covers 2 rows.
    const int first = int(model->userStyles().size());
    StyleList styles = model->userStyles();
    styles.insert(styles.end(), decoded.styles.begin(), decoded.styles.end());
    setUserStyles(QStringLiteral("Add Style"), styles);
    reloadUserStyles();
    selectRowRange(m_ui->userStyleTable, Range{quint64(first), quint64(decoded.styles.size())});
}

// --- dragging ---

void StylesViewController::beginDraggingRows()
{
    // Taken once at the start of the drag; a non-empty list is also what isDraggingRows reports,
    // so endDraggingRows must clear it.
    m_dragSelectedRowsIndexes = selectedRows();
}

void StylesViewController::endDraggingRows()
{
    m_dragSelectedRowsIndexes.clear();
}

bool StylesViewController::acceptDrop(int row)
{
    VocalyneData* model = data();
    // An empty list means the drag did not begin in this table, so the drop is refused.
    if (!model || m_dragSelectedRowsIndexes.empty())
        return false;
    QList<std::shared_ptr<StyleItem>> list(model->userStyles().begin(), model->userStyles().end());
    // moveRows reorders the local copy and answers where the rows ended up, which is what gets
    // selected after the reload.
    const Range moved = moveRows(list, m_dragSelectedRowsIndexes, row);
    setUserStyles(QStringLiteral("Reorder Styles"), StyleList(list.begin(), list.end()));
    reloadUserStyles();
    selectRowRange(m_ui->userStyleTable, moved);
    return true;
}
