#include "CardSettingsKeys.h"

#include "Exceptions.h"
#include "TFloSpEdit.h"

#include <algorithm>

namespace cardlib {

TTimeRangeRecord factoryTimeRange(int32_t tacIndex)
{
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

} // namespace cardlib
