/*
 * Fills combo boxes with tagged items and reads or sets the choice by tag instead of by index. The
 * fill functions and selectItemWithTag block the box's signals, so listeners do not take a change
 * made by code for the user's choice.
 */
#include "app/ui/PopupButtons.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace PopupButtons {

void fillWithInherited(QComboBox* popup, const QList<std::pair<QString, int>>& items)
{
    const QSignalBlocker quiet(popup);
    popup->clear();
    popup->addItem(QStringLiteral("Inherited"), 0);
    popup->insertSeparator(popup->count());
    for (const auto& [title, tag] : items)
        popup->addItem(title, tag);
    popup->setCurrentIndex(0);
}

void addHeading(QComboBox* popup, const QString& title)
{
    popup->addItem(title);
    // Clearing the flags makes the item neither enabled nor selectable; it needs the standard item
    // model.
    if (auto* model = qobject_cast<QStandardItemModel*>(popup->model()))
        model->item(popup->count() - 1)->setFlags(Qt::NoItemFlags);
}

void fillWithVoices(QComboBox* popup, const QList<VoiceMenuEntry>& entries)
{
    const QSignalBlocker quiet(popup);
    popup->clear();
    for (const VoiceMenuEntry& entry : entries) {
        if (entry.separator) {
            // A separator at the very top would divide nothing, so it is dropped.
            if (popup->count() > 0)
                popup->insertSeparator(popup->count());
        } else if (!entry.enabled || !entry.voice) {
            addHeading(popup, entry.title);
        } else {
            popup->addItem(entry.title, entry.tag);
        }
    }
}

void selectItemWithTag(QComboBox* popup, int tag)
{
    const QSignalBlocker quiet(popup);
    for (int i = 0; i < popup->count(); ++i) {
        const QVariant data = popup->itemData(i);
        // Headings and separators hold no data, and toInt would read that as 0; without isValid a
        // search for tag 0 could stop at one.
        if (data.isValid() && data.toInt() == tag) {
            popup->setCurrentIndex(i);
            return;
        }
    }
    popup->setCurrentIndex(-1);
}

int selectedTag(const QComboBox* popup)
{
    return popup->currentIndex() < 0 ? 0 : popup->currentData().toInt();
}

void nameByBuddyLabels(QWidget* root)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        QWidget* control = label->buddy();
        if (!control || !control->accessibleName().isEmpty())
            continue;
        QString name = label->text();
        // "&Phoneme alphabet:" becomes "Phoneme alphabet".
        name.remove(QLatin1Char('&'));
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        control->setAccessibleName(name.trimmed());
    }
}

} // namespace PopupButtons
