#pragma once

#include <QList>
#include <QString>
#include <functional>

class QFileDialog;
class QMessageBox;
class QWidget;

// Alerts and save dialogs shown as sheets: window-modal on the window of the widget given,
// opened with open(), so the caller returns at once and learns the answer from its handler.

// Response codes of an alert: the buttons in the order they were added.
enum AlertResponse : int {
    AlertFirstButtonReturn = 1000,
    AlertSecondButtonReturn = 1001,
    // The alert was ended by its owner (QDialog::done) rather than by a button.
    AlertNoButtonReturn = 0,
};

// A warning alert with the message and informative text and a button for each title that is
// not null, the first and then the second; with neither, a single "OK". The first button
// answers Return; a button titled "Cancel" answers Escape (with one button, that one does).
// `completion` (may be empty) receives the code of the button chosen after the alert has
// closed; the alert deletes itself afterwards. Returned so the caller can keep a QPointer.
QMessageBox* alertSheet(QWidget* window, const QString& message, const QString& informativeText,
                        const QString& firstButton, const QString& secondButton,
                        std::function<void(int)> completion);

// Response codes of the save sheet.
enum SaveSheetResponse : int {
    SaveSheetCancel = 0,
    SaveSheetOK = 1,
};

// A save dialog for one file. With a file type ("wav" or ".wav") only that type is offered
// ("*.wav") and a name typed without it gets it appended. The prompt becomes the accept
// button's text and the default name the name field's contents; the message, which the
// dialog has no label for, becomes its window title. Null texts leave the dialog's own.
// Overwriting an existing file is confirmed by the dialog. `completion` (may be empty)
// receives SaveSheetOK and the chosen path, or SaveSheetCancel and a null QString; the dialog
// deletes itself afterwards.
QFileDialog* showSaveSheet(QWidget* window, const QString& prompt, const QString& message,
                           const QString& fileType, const QString& defaultName,
                           std::function<void(int, const QString&)> completion);

// One choice of a save sheet's list of file types: "MP3" and "mp3" show as "MP3 (*.mp3)".
struct SaveSheetFileType {
    QString description;
    QString suffix; // without the dot
};

// A save dialog offering several file types, the first one chosen at first. The chosen type
// sets the suffix: a name typed without one of the offered suffixes gets the chosen one's.
QFileDialog* showSaveSheet(QWidget* window, const QString& prompt, const QString& message,
                           const QList<SaveSheetFileType>& fileTypes, const QString& defaultName,
                           std::function<void(int, const QString&)> completion);
