#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui {
class CustomPauseWindowController;
}

// The custom pause sheet: a window-modal dialog asking for a pause length in seconds, 0.00 to
// 10.00 with two decimals. It ends with 1 (Set) or 0 (Cancel, Escape); pauseValue is the length
// entered after Set and 0 after Cancel.
class CustomPauseWindowController : public QDialog {
    Q_OBJECT
public:
    static constexpr double minimumPause = 0;
    static constexpr double maximumPause = 10;

    CustomPauseWindowController(QWidget* parentWindow, float pauseValue);
    ~CustomPauseWindowController() override;

    // Opens the sheet on the parent window.
    void beginSheet();

    float pauseValue() const { return m_pauseValue; }
    QLineEdit* pauseField() const;
    QPushButton* setButton() const;
    QPushButton* cancelButton() const;

    // The seconds clamped to 0..10 with two decimals: 2.5 -> "2.50", 12 -> "10.00".
    static QString formatString(double seconds);

public slots:
    void setAction();
    void cancelAction();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void controlTextDidEndEditing();
    double fieldValue() const;

    std::unique_ptr<Ui::CustomPauseWindowController> m_ui;
    QPointer<QWidget> m_parentWindow;
    float m_pauseValue = 0;
};
