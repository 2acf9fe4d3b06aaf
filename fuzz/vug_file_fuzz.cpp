// Vug files: a file loads or raises EInOutError; a loaded record saves to
// the bytes it was read from, and the plausibility test never throws. A
// record's axis advances: a file without a step (a channel axis) is read
// with a step of one channel, never zero.
#include "FuzzSupport.h"

#include "importexport/VugFileIO.h"

#include <QBuffer>

#include <cstdlib>

using namespace vexa::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)vexa::IsValidVugHeader(bytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TVugFile vug;
    try {
        vexa::ReadVug(vug, buffer);
    } catch (const EInOutError&) {
        return 0;
    }
    if (vug.DerivedStep == 0.0f)
        fail("a loaded record's axis does not advance");
    QByteArray out;
    if (!vexa::SerialiseVug(vug, out) || out != bytes.left(buffer.pos()))
        fail("a loaded record does not save to the bytes it was read from");
    return 0;
}
