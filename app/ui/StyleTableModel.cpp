/*
 * Presents the document's user styles as a flat table without keeping a copy: rows, names and
 * colours are read from the document on request. Since nothing is cached, views learn of changes
 * only when reload or refreshApplyButtons is called. Edits and drops are not carried out here but
 * handed to the callbacks the owner sets, and an unset callback means nothing happens.
 */
#include "app/ui/StyleTableModel.h"

#include "app/model/DocumentHost.h"
#include "app/model/StyleItem.h"
#include "app/model/VocalyneData.h"

#include <QMimeData>

StyleTableModel::StyleTableModel(DocumentHost* controller, const QString& dropType, QObject* parent)
    : QAbstractTableModel(parent), m_controller(controller), m_dropType(dropType)
{
}

// The controller is held by a QPointer, so once it is destroyed this gives null and the table
// reports zero rows.
VocalyneData* StyleTableModel::data() const
{
    return m_controller ? m_controller->data() : nullptr;
}

// Gives null for a row out of range, including the -1 of an invalid index, which lets callers test
// the style alone.
std::shared_ptr<StyleItem> StyleTableModel::styleAt(int row) const
{
    VocalyneData* model = data();
    if (!model || row < 0 || row >= int(model->userStyles().size()))
        return nullptr;
    return model->userStyles()[size_t(row)];
}

// A full reset makes attached views drop their selection and current index along with what they
// had read.
void StyleTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

void StyleTableModel::refreshApplyButtons()
{
    // With no rows the last index would be row -1, which is invalid, so nothing is emitted.
    if (rowCount() > 0)
        emit dataChanged(index(0, ApplyColumn), index(rowCount() - 1, ApplyColumn), {ApplyEnabledRole});
}

int StyleTableModel::rowCount(const QModelIndex& parent) const
{
    VocalyneData* model = data();
    return parent.isValid() || !model ? 0 : int(model->userStyles().size());
}

int StyleTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StyleTableModel::data(const QModelIndex& index, int role) const
{
    const std::shared_ptr<StyleItem> style = styleAt(index.row());
    if (!style)
        return {};
    switch (index.column()) {
    case ApplyColumn:
        if (role == Qt::AccessibleTextRole)
            return QStringLiteral("Apply");
        if (role == Qt::ToolTipRole)
            return QStringLiteral("Apply “%1” to the selected text").arg(style->styleName());
        // Asked of the document at each call, so a change in the text selection shows only after
        // refreshApplyButtons has signalled it.
        if (role == ApplyEnabledRole)
            return data() && data()->userTextSelected();
        break;
    case ColorColumn:
        if (role == Qt::AccessibleTextRole)
            return QStringLiteral("Style Color");
        if (role == Qt::AccessibleDescriptionRole)
            return style->styleColor().name();
        if (role == Qt::ToolTipRole)
            return QStringLiteral("Change the colour of “%1”").arg(style->styleName());
        if (role == Qt::BackgroundRole || role == Qt::EditRole)
            return style->styleColor();
        break;
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
            return style->styleName();
        break;
    }
    return {};
}

bool StyleTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const std::shared_ptr<StyleItem> style = styleAt(index.row());
    if (!style || index.column() != NameColumn || role != Qt::EditRole)
        return false;
    // The style itself is left untouched here; storing the new name is up to the callback. An
    // unchanged name is accepted without calling it.
    if (value.toString() != style->styleName() && nameEdited)
        nameEdited(index.row(), value.toString());
    return true;
}

Qt::ItemFlags StyleTableModel::flags(const QModelIndex& index) const
{
    // Only the invalid root index accepts drops. Rows lack the flag, so a drop can land between
    // them but not on one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == NameColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList StyleTableModel::mimeTypes() const
{
    return {m_dropType};
}

// Each dragged row is an empty item of the panel's own type: the rows are the panel's to know.
QMimeData* StyleTableModel::mimeData(const QModelIndexList&) const
{
    auto* mime = new QMimeData;
    mime->setData(m_dropType, QByteArray());
    return mime;
}

Qt::DropActions StyleTableModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

Qt::DropActions StyleTableModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

// Only between rows (or after the last one), only while this table's rows are dragged.
bool StyleTableModel::canDropMimeData(const QMimeData* mime, Qt::DropAction, int row, int,
                                      const QModelIndex& parent) const
{
    if (!mime || !mime->hasFormat(m_dropType) || parent.isValid() || !dragInProgress || !dragInProgress())
        return false;
    // Row -1 means a drop on the empty area rather than at a certain gap, and dropMimeData turns
    // it into the end: with 4 rows, -1 becomes insertion row 4.
    return row >= -1 && row <= rowCount();
}

bool StyleTableModel::dropMimeData(const QMimeData* mime, Qt::DropAction action, int row, int column,
                                   const QModelIndex& parent)
{
    if (!canDropMimeData(mime, action, row, column, parent) || !rowsDropped)
        return false;
    return rowsDropped(row < 0 ? rowCount() : row);
}
