/*
 * Supplies factory time ranges and turns stored or typed text into checked stop values and
 * fixed-size record fields.
 */
#include "cardlib/CardSettingsKeys.h"

#include "platform/Exceptions.h"
#include "widgets/FloSpValue.h"

#include <algorithm>
#include <cstring>

namespace cardlib {

TTimeRangeRecord factoryTimeRange(int32_t tacIndex)
{
    // An index of -1 gives setting 0 and 20 gives 13. For "50ns" the calibration is 50 / 1024,
    // about 0.0488 ns per channel.
    const int32_t i = std::clamp<int32_t>(tacIndex, 0, TacSettingCount - 1);
    TTimeRangeRecord r;
    r.name = TacSettingNames[i];
    r.tacCalibration = TacRangesNs[i] / 1024.0;
    r.tacIndex = i;
    r.tacDAC = 2048;
    r.tacOffsetVar = 0;
    r.tacOffsetFixed = 100;
    r.delayIndex = 0;
    return r;
}

double stopTextValue(const std::string& text)
{
    double v = 0;
    if (!vexa::parseFloSpText(QString::fromLatin1(text.c_str()), v))
        throw vexa::Exception("'" + text + "' is not a valid floating point value");
    return v;
}

std::string stopTextFault(const std::string& text)
{
    double v = 0;
    try {
        v = stopTextValue(text);
    } catch (const vexa::Exception& e) {
        return e.message();
    }
    if (v < 0 || v > MaxStopValue)
        return "'" + text + "' is not a stop value from 0 to 16777216";
    return {};
}

void copyText(char* field, size_t size, const QString& text)
{
    // size must be at least 1. The zero fill also ends the text: a field of 8 takes 7 characters.
    const QByteArray bytes = text.toLatin1();
    std::memset(field, 0, size);
    std::memcpy(field, bytes.constData(), std::min(size - 1, size_t(bytes.size())));
}

} // namespace cardlib
