#pragma once

namespace vexa {

// Numbers are written and read in the C locale everywhere: sets LC_NUMERIC
// to "C" and QLocale::c() as Qt's default. Called first thing by the program
// and by every test main.
void initNumericLocale();

} // namespace vexa
