/*
 * Builds window-modal message boxes and save dialogs on the heap, opens them with open() and
 * returns at once. The answer arrives in a lambda connected to finished, which works out a
 * response code and, for saving, a path, schedules the dialog's deletion and then calls the
 * completion. The single-type save call only packs its suffix into a list and hands over to the
 * list version.
 */
#include "framework/ui/Sheets.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Resolves a child widget to its top-level window, the one a window-modal dialog blocks; null
// gives a dialog without a parent.
QWidget* sheetParent(QWidget* window)
{
    return window ? window->window() : nullptr;
}

} // namespace

QMessageBox* alertSheet(QWidget* window, const QString& message, const QString& informativeText,
                        const QString& firstButton, const QString& secondButton,
                        std::function<void(int)> completion)
{
    auto* alert = new QMessageBox(sheetParent(window));
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(message);
    alert->setInformativeText(informativeText);

    QList<QAbstractButton*> buttons;
    for (const QString& title : {firstButton, secondButton}) {
        // Codes count the buttons actually added: with a null first title and "Delete" as the
        // second, "Delete" answers 1000. An empty title that is not null still makes a button.
        if (title.isNull())
            continue;
        // One role for all, so the buttons keep the order they were given in.
        QPushButton* button = alert->addButton(title, QMessageBox::ActionRole);
        if (title == QLatin1String("Cancel"))
            alert->setEscapeButton(button);
        buttons << button;
    }
    if (buttons.isEmpty())
        buttons << alert->addButton(QMessageBox::Ok);
    if (buttons.size() == 1)
        alert->setEscapeButton(buttons.first());
    alert->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));

    QObject::connect(alert, &QDialog::finished, alert, [alert, buttons, completion = std::move(completion)] {
        // clickedButton is null when done() ended the alert, so the lookup gives -1 and the code
        // is 0. The second of two buttons has index 1 and gives 1001.
        const qsizetype index = buttons.indexOf(alert->clickedButton());
        const int response = index < 0 ? int(AlertNoButtonReturn) : int(AlertFirstButtonReturn + index);
        // deleteLater waits for the event loop, so the alert still exists while the completion
        // runs.
        alert->deleteLater();
        if (completion)
            completion(response);
    });
    alert->open();
    return alert;
}

QFileDialog* showSaveSheet(QWidget* window, const QString& prompt, const QString& message,
                           const QString& fileType, const QString& defaultName,
                           std::function<void(int, const QString&)> completion)
{
    QList<SaveSheetFileType> types;
    // ".wav" and "wav" both become the suffix "wav". An empty type leaves the list empty, and then
    // no filter or suffix is applied.
    if (!fileType.isEmpty())
        types.append({QString(), fileType.startsWith(QLatin1Char('.')) ? fileType.mid(1) : fileType});
    return showSaveSheet(window, prompt, message, types, defaultName, std::move(completion));
}

namespace {

QString nameFilter(const SaveSheetFileType& type)
{
    const QString pattern = QStringLiteral("*.") + type.suffix;
    return type.description.isEmpty() ? pattern : QStringLiteral("%1 (%2)").arg(type.description, pattern);
}

// The path with the chosen type's suffix where it has none of the offered ones.
QString withOfferedSuffix(const QString& path, const QList<SaveSheetFileType>& types, qsizetype chosen)
{
    if (types.isEmpty())
        return path;
    // suffix() is what follows the last dot. With mp3 and wav offered, "take.WAV" stays as it is,
    // while "take.v2" becomes "take.v2.mp3" when mp3 is chosen.
    const QString suffix = QFileInfo(path).suffix();
    for (const SaveSheetFileType& type : types) {
        if (suffix.compare(type.suffix, Qt::CaseInsensitive) == 0)
            return path;
    }
    // A chosen index of -1, for a filter not found in the list, falls back to the first type.
    return path + QLatin1Char('.') + types.value(std::max<qsizetype>(chosen, 0)).suffix;
}

} // namespace

QFileDialog* showSaveSheet(QWidget* window, const QString& prompt, const QString& message,
                           const QList<SaveSheetFileType>& fileTypes, const QString& defaultName,
                           std::function<void(int, const QString&)> completion)
{
    auto* dialog = new QFileDialog(sheetParent(window));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const SaveSheetFileType& type : fileTypes)
        filters << nameFilter(type);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        dialog->setDefaultSuffix(fileTypes.front().suffix);
    }
    // filterSelected comes only when a filter is picked, so the first type's suffix had to be set
    // above. filters and fileTypes run in parallel, one filter for each type in the same order,
    // which lets an index into one serve for the other.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog, filters, fileTypes](const QString& filter) {
        if (const qsizetype index = filters.indexOf(filter); index >= 0)
            dialog->setDefaultSuffix(fileTypes[index].suffix);
    });
    if (!message.isNull())
        dialog->setWindowTitle(message);
    if (!prompt.isNull())
        dialog->setLabelText(QFileDialog::Accept, prompt);
    if (!defaultName.isNull())
        dialog->selectFile(defaultName);

    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, filters, fileTypes, completion = std::move(completion)](int result) {
        // An accepted dialog with no file counts as cancelled, so constFirst below never meets an
        // empty list.
        const bool accepted = result == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
        const QString path = accepted ? withOfferedSuffix(dialog->selectedFiles().constFirst(), fileTypes,
                                                          filters.indexOf(dialog->selectedNameFilter()))
                                      : QString();
        dialog->deleteLater();
        if (completion)
            completion(accepted ? SaveSheetOK : SaveSheetCancel, path);
    });
    dialog->open();
    return dialog;
}
