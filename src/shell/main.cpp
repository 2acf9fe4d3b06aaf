#include "Locale.h"
#include "VexaProgram.h"

#include <QApplication>

int main(int argc, char** argv)
{
    vexa::initNumericLocale();
    QApplication app(argc, argv);
    vexa::initNumericLocale();
    QApplication::setApplicationVersion(VEXA_VERSION);
    return vexa::runProgram(app);
}
