#include "Locale.h"
#include "TQAZAppForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    vexa::initNumericLocale();
    QApplication app(argc, argv);
    vexa::initNumericLocale();
    QApplication::setApplicationName("Vexa");
    QApplication::setApplicationVersion(VEXA_VERSION);
    TQAZAppForm form;
    form.show();
    return app.exec();
}
