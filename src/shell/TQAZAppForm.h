#pragma once

#include <QMainWindow>

class QMdiArea;

// The main window: an MDI frame whose children are the plot windows.
class TQAZAppForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TQAZAppForm(QWidget* parent = nullptr);
    QMdiArea* mdiArea() const { return mdi_; }

private:
    QMdiArea* mdi_;
};
