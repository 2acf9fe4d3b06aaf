#include "TQAZAppForm.h"

#include <QMdiArea>

TQAZAppForm::TQAZAppForm(QWidget* parent) : QMainWindow(parent), mdi_(new QMdiArea(this))
{
    setObjectName("QAZAppForm");
    setWindowTitle("Vexa");
    setCentralWidget(mdi_);
    resize(1024, 720);
}
