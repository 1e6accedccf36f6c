#pragma once

#include <QWidget>

// A panel area painted with the named colour "PanelBackgroundColor".
class PanelBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit PanelBackgroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
