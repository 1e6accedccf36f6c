#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <functional>

class DocumentHost;
class StyleItem;
class VocalyneData;

// The document's user styles as table rows: the apply button, the style colour and the
// editable name. Rows can be dragged only within the table they came from (a drag type of
// the panel's own); what a drop does is the panel's business.
class StyleTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ApplyColumn = 0, ColorColumn = 1, NameColumn = 2, ColumnCount = 3 };
    // Whether the row's apply button can be pressed (the editor has selected text).
    static constexpr int ApplyEnabledRole = Qt::UserRole + 1;

    StyleTableModel(DocumentHost* controller, const QString& dropType, QObject* parent = nullptr);

    VocalyneData* data() const;
    std::shared_ptr<StyleItem> styleAt(int row) const;
    // Everything shown may have changed: styles added, removed, reordered or renamed.
    void reload();
    // The apply buttons follow the editor's selection.
    void refreshApplyButtons();

    // Called with the edited row and the new name when a name's editing ends with a change.
    std::function<void(int row, const QString& name)> nameEdited;
    // Called with the insertion row of a drop between rows; answers whether it was taken.
    std::function<bool(int row)> rowsDropped;
    // Whether rows of this table are being dragged now.
    std::function<bool()> dragInProgress;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    QPointer<DocumentHost> m_controller;
    QString m_dropType;
};
