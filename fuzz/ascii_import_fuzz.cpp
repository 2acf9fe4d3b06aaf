// ASCII import text: any bytes split into lines, find their data start and
// delimiters and parse with and without x values, without a fault.
#include "FuzzSupport.h"

#include "importexport/AsciiImport.h"

#include <cstdlib>

using namespace vexa::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    const vexa::AsciiText text =
        vexa::AsciiText::fromBytes(std::string(reinterpret_cast<const char*>(data), size));
    const int start = vexa::FindDataStart(text);
    for (bool readX : {false, true}) {
        vexa::AsciiParseOptions o;
        o.delimiters = vexa::DetectDelimiters(text, start);
        o.autoDetect = true;
        o.readX = readX;
        o.xColumn = 1;
        o.dataColumn = 2;
        vexa::AsciiFileRecord record;
        int faultLine = -1;
        const int code = vexa::ParseAsciiText(text, o, record, faultLine);
        if (code != 0 && (faultLine < 0 || size_t(faultLine) >= text.lineCount()))
            std::abort();
    }
    return 0;
}
