/*
 * Runs the program; the numeric locale is set again because constructing a Qt application can
 * change it.
 */
#include "platform/Locale.h"
#include "shell/VexaApplication.h"
#include "shell/VexaProgram.h"

int main(int argc, char** argv)
{
    vexa::initNumericLocale();
    vexa::VexaApplication app(argc, argv);
    vexa::initNumericLocale();
    QApplication::setApplicationVersion(VEXA_VERSION);
    vexa::VexaProgram program;
    return program.Run(app);
}
