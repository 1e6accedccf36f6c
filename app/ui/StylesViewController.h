#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QColor;
class QColorDialog;
class QPushButton;
class QToolButton;
class StyleItem;
class StyleItemDelegate;
class StyleTableModel;
class StyleTableView;
class VocalyneData;
class VocalyneWindowController;

namespace Ui {
class StylesViewController;
}

// The styles panel: the document style toggle and the table of the document's user styles.
// It makes, deletes, renames, recolours, reorders, copies, pastes and applies styles, and
// decides the document's current style (the document style, the one selected row, or none
// while no row or several rows are selected), which the attributes panel shows.
class StylesViewController : public QWidget {
    Q_OBJECT
public:
    explicit StylesViewController(VocalyneWindowController* window, QWidget* parent = nullptr);
    ~StylesViewController() override;

    std::shared_ptr<StyleItem> currentStyleData() const;
    QPushButton* documentStyleButton() const;
    StyleTableView* userStyleTable() const;
    StyleTableModel* tableModel() const { return m_model; }
    QToolButton* addStyleItemButton() const;
    QToolButton* deleteStyleItemButton() const;
    // The colour dialog of a style, while it is open.
    QColorDialog* colorWell() const;

    void documentStyleAction();
    // With `documentStyle` the document style becomes current and every row is deselected;
    // otherwise the one selected row's style, or none. The attributes panel then shows it.
    void handleSelection(bool documentStyle);
    void updateDeleteButton();

    void addStyleAction();
    // Deletes the selected styles and takes their marks off the text, as one undo step.
    void deleteStyleButton();
    // Applies the row's style to the editor's selection, which stays as it was.
    void applyStyleAction(int row);
    void openColorWell(int row);
    void styleColorWell(const std::shared_ptr<StyleItem>& style, const QColor& color);
    void styleNameDidEndEditing(int row, const QString& name);

    std::vector<std::shared_ptr<StyleItem>> selectedStyles() const;
    std::vector<int> selectedRows() const;
    // Appends the styles in the data, selects them, and beeps when any line failed to decode.
    void pasteAudioStyleData(const QByteArray& data);

    // Shows the table again with the same styles selected (by identity) as before.
    void reloadUserStyles();
    void refreshApplyButtons();
    // Selects the document style button or the style's row.
    void showStyleSelection(const StyleItem* style);

    // --- dragging rows within the table ---
    void beginDraggingRows();
    void endDraggingRows();
    bool isDraggingRows() const { return !m_dragSelectedRowsIndexes.empty(); }
    // Moves the dragged rows to the insertion row and selects them there.
    bool acceptDrop(int row);
    const QString& dropType() const { return m_dropType; }

private:
    VocalyneData* data() const;
    void removeActiveStyles(const StyleItem& style);
    void setUserStyles(const QString& name, const std::vector<std::shared_ptr<StyleItem>>& styles);
    void loadAttributes();

    std::unique_ptr<Ui::StylesViewController> m_ui;
    QPointer<VocalyneWindowController> m_windowController;
    StyleTableModel* m_model = nullptr;
    StyleItemDelegate* m_delegate = nullptr;
    QPointer<QColorDialog> m_colorWell;
    std::vector<int> m_dragSelectedRowsIndexes;
    QString m_dropType;
    quint64 m_nextNameId = 0;
};
