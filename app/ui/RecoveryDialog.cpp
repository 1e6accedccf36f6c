/*
 * Builds a dialog that lists recovery copies and reports one decision about all of them. The
 * constructor turns each copy into a row of text, so the list is not read again afterwards. Button
 * clicks and a rejected dialog all end in choose(), which emits the choice and closes the dialog.
 * The copies themselves are neither opened nor deleted here; that is left to whoever receives the
 * signal.
 */
#include "app/ui/RecoveryDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Gives the folder only: a script at /home/a/play.txt shows /home/a. An empty path means the
// script has no file yet.
QString savedIn(const RecoveryStore::Owner& owner)
{
    if (owner.filePath.isEmpty())
        return QStringLiteral("never saved");
    return QDir::toNativeSeparators(QFileInfo(owner.filePath).absolutePath());
}

// A copy from the current date shows only its clock time after "Today"; an older one shows date
// and time in the locale's short format.
QString writtenAt(const QDateTime& time)
{
    const QLocale locale;
    const QString clock = locale.toString(time.time(), QLocale::ShortFormat);
    if (time.date() == QDate::currentDate())
        return QStringLiteral("Today, %1").arg(clock);
    return locale.toString(time, QLocale::ShortFormat);
}

} // namespace

RecoveryDialog::RecoveryDialog(const std::vector<RecoveryStore::LeftCopy>& copies, QWidget* parent)
    : QDialog(parent)
    , m_question(new QLabel(question(copies.size()), this))
    , m_list(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("Vocalyne"));
    // Closing deletes the dialog, so it must be created with new, and pointers to it or its
    // buttons end with it.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont bold = m_question->font();
    bold.setBold(true);
    m_question->setFont(bold);
    auto* explanation = new QLabel(QStringLiteral("Recovered scripts open with their changes not yet saved. "
                                                  "Later keeps them for the next start."),
                                   this);
    explanation->setWordWrap(true);

    m_list->setAccessibleName(QStringLiteral("Scripts to recover"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHeaderLabels({QStringLiteral("Script"), QStringLiteral("Saved in"), QStringLiteral("Changed")});
    for (const RecoveryStore::LeftCopy& copy : copies) {
        auto* item = new QTreeWidgetItem(m_list, {copy.owner.name, savedIn(copy.owner), writtenAt(copy.time)});
        // The column shows just the folder, so the full path goes in its tooltip; a script never
        // saved gets an empty one.
        item->setToolTip(1, copy.owner.filePath);
    }
    // With this off, the folder column alone takes the spare width and the other two fit their
    // contents.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);

    auto* buttons = new QDialogButtonBox(this);
    m_recover = buttons->addButton(QStringLiteral("Recover"), QDialogButtonBox::AcceptRole);
    m_discard = buttons->addButton(QStringLiteral("Discard"), QDialogButtonBox::DestructiveRole);
    m_later = buttons->addButton(QStringLiteral("Later"), QDialogButtonBox::RejectRole);
    m_recover->setDefault(true);
    m_recover->setToolTip(QStringLiteral("Open every script listed, with its changes"));
    m_discard->setToolTip(QStringLiteral("Delete the recovered changes for good"));
    m_later->setToolTip(QStringLiteral("Keep them and ask again at the next start"));
    connect(m_recover, &QPushButton::clicked, this, [this] { choose(Choice::Recover); });
    connect(m_discard, &QPushButton::clicked, this, [this] { choose(Choice::Discard); });
    connect(m_later, &QPushButton::clicked, this, [this] { choose(Choice::Later); });
    // Escape and the window's close button leave everything for later.
    connect(this, &QDialog::rejected, this, [this] { choose(Choice::Later); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);
    column->addWidget(m_question);
    column->addWidget(explanation);
    column->addWidget(m_list, 1);
    column->addWidget(buttons);
    resize(620, 300);
}

QString RecoveryDialog::question(size_t count)
{
    if (count == 1)
        return QStringLiteral("Vocalyne quit unexpectedly. Recover 1 script?");
    return QStringLiteral("Vocalyne quit unexpectedly. Recover %1 scripts?").arg(count);
}

QPushButton* RecoveryDialog::button(Choice choice) const
{
    switch (choice) {
    case Choice::Recover:
        return m_recover;
    case Choice::Discard:
        return m_discard;
    case Choice::Later:
        return m_later;
    }
    // Reached only by a value outside the enumerators.
    return nullptr;
}

// Every way out of the dialog comes through here, and only the first call counts.
void RecoveryDialog::choose(Choice choice)
{
    if (m_chosen)
        return;
    // Set before the signal, so a slot that closes the dialog cannot cause a second choice to be
    // emitted through rejected().
    m_chosen = true;
    emit chosen(choice);
    accept();
}
