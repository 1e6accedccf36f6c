#pragma once

#include "app/speech/VoiceTable.h"

#include <QList>
#include <QString>
#include <utility>

class QComboBox;
class QWidget;

// Pop-up buttons over QComboBox: an item's tag (its stored code) is its Qt::UserRole data,
// separators and headers carry none and cannot be chosen.
namespace PopupButtons {

// "Inherited" (tag 0), a separator, then the titled items with their tags.
void fillWithInherited(QComboBox* popup, const QList<std::pair<QString, int>>& items);
// The catalogue's voices under disabled language headings, as populateVoiceMenu lists them.
void fillWithVoices(QComboBox* popup, const QList<VoiceMenuEntry>& entries);
// Appends a heading that shows but cannot be chosen.
void addHeading(QComboBox* popup, const QString& title);
// Selects the first item carrying the tag; with none, nothing is selected.
void selectItemWithTag(QComboBox* popup, int tag);
// The selected item's tag; 0 with none selected.
int selectedTag(const QComboBox* popup);

// Gives every control inside `root` that a label names (its buddy) the label's text as its
// accessible name, without the colon, unless it has one: "Volume:" names its pop-up "Volume".
void nameByBuddyLabels(QWidget* root);

} // namespace PopupButtons
