#pragma once

// Document windows for the widget tests: a private home, the application's delegate, new
// windows typed into with real keys, and the controls driven with real clicks.

#include "app/model/Undoer.h"
#include "app/model/VocalyneData.h"
#include "app/shell/Document.h"
#include "app/shell/VocalyneController.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/EditorTextView.h"
#include "app/ui/GlobalResources.h"
#include "app/ui/VocalyneWindowController.h"
#include "platform/UndoManager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

class WindowFixture {
public:
    void start()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Vocalyne"));
        QCoreApplication::setOrganizationName(QStringLiteral("Quillmoor"));
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("VOCALYNE_CREDENTIAL_KEYS", "VGVzdEtleTE=,S2V5VHdvISE=");
        m_resources = std::make_unique<GlobalResources>();
        m_app = std::make_unique<AppDelegate>(m_resources->preferences(), m_resources->help());
    }

    void closeAll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                dialog->done(0);
        for (VocalyneWindowController* window : m_app->windows()) {
            window->document()->updateChangeCount(ChangeCount::ChangeCleared);
            window->close();
        }
        QTRY_VERIFY(m_app->windows().empty());
    }

    AppDelegate* app() const { return m_app.get(); }
    QString path(const QString& name) const { return m_home.filePath(name); }

    // A new document window, active, with `text` typed into its editor (a line break as
    // Return), the caret at the end.
    VocalyneWindowController* newWindow(const QString& text = QString())
    {
        const std::vector<VocalyneWindowController*> open = m_app->windows();
        m_app->newDocumentAction();
        VocalyneWindowController* window = nullptr;
        for (VocalyneWindowController* candidate : m_app->windows())
            if (std::find(open.begin(), open.end(), candidate) == open.end())
                window = candidate;
        if (!window)
            return nullptr;
        QApplication::setActiveWindow(window);
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        window->editorView()->setFocus();
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(window->editorView(), Qt::Key_Return);
            QTest::keyClicks(window->editorView(), lines[i]);
        }
        return window;
    }

    static VocalyneData* data(VocalyneWindowController* window)
    {
        return window->document()->controller()->data();
    }

    static UndoManager* undoManager(VocalyneWindowController* window)
    {
        return window->document()->undoManager();
    }

    static void selectText(VocalyneWindowController* window, int start, int length)
    {
        QTextCursor cursor(window->editorView()->document());
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        window->editorView()->setTextCursor(cursor);
    }

    // Opens the pop-up and chooses the item with the title, as a user does.
    static bool choose(QComboBox* popup, const QString& title)
    {
        const int index = popup->findText(title);
        if (index < 0 || !popup->isEnabled())
            return false;
        popup->showPopup();
        QAbstractItemView* list = popup->view();
        if (!QTest::qWaitForWindowExposed(list->window()))
            return false;
        // The pop-up scrolls its current item under the button as it opens: the item is
        // chosen with the keyboard, as its position in the list is not settled yet.
        const QModelIndex item = list->model()->index(index, popup->modelColumn(), list->rootIndex());
        list->setCurrentIndex(item);
        QTest::keyClick(list, Qt::Key_Return);
        return QTest::qWaitFor([list] { return !list->isVisible(); }) && popup->currentIndex() == index;
    }

    // Replaces the field's text by typing and ends the editing with Return.
    static void typeAndReturn(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<GlobalResources> m_resources;
    std::unique_ptr<AppDelegate> m_app;
};
