#include "platform/Locale.h"

#include <QLocale>
#include <clocale>
#include <cstdlib>

namespace vexa {

void initNumericLocale()
{
    // Qt's application object reads the environment's locale when it is
    // created; the environment variable keeps it from changing LC_NUMERIC.
    setenv("LC_NUMERIC", "C", 1);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

} // namespace vexa
