#pragma once
// The small borderless "Plot3D" form that stays over a plot window while
// its 3-D scene is built, rendered or spooled.

#include <QWidget>

class QLabel;

class TFormPlot3DWait : public QWidget {
    Q_OBJECT
public:
    explicit TFormPlot3DWait(QWidget* owner);
    // Shows the form with the message, centred over the owner's client
    // area, and lets it paint.
    void ShowMessage(const QString& message);

private:
    QWidget* owner_;
    QLabel* message_;
};
