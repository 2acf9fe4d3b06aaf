#include "Locale.h"
#include "ProgramServices.h"
#include "VexaApplication.h"
#include "VexaProgram.h"

int main(int argc, char** argv)
{
    vexa::initNumericLocale();
    vexa::VexaApplication app(argc, argv);
    vexa::initNumericLocale();
    QApplication::setApplicationVersion(VEXA_VERSION);
    vexa::installProgramServices();
    return vexa::runProgram(app);
}
