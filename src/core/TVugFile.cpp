/*
 * Turns the short texts of a legacy record into a polariser flag, an angle and a unit, keeping no
 * state between calls.
 */
#include "core/TVugFile.h"

#include <QByteArray>

#include <cctype>
#include <cmath>

namespace {

std::string upper(const std::string& text)
{
    std::string u = text;
    // toupper is undefined for negative values, so a byte above 0x7F must pass through unsigned
    // char.
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

} // namespace

bool VugPolariserPresent(const std::string& text)
{
    return !text.empty() && upper(text) != "NO";
}

float VugPolariserAngle(const std::string& text)
{
    const std::string u = upper(text);
    // Tested before "H", so a text holding both letters, such as "VH", gives 0.
    if (u.find('V') != std::string::npos || u.find("NO") != std::string::npos ||
        text.find("__") != std::string::npos)
        return 0;
    if (u.find('H') != std::string::npos)
        return 90;
    // Digits, sign and point only: no "inf", "nan" or hexadecimal.
    const QByteArray bytes = QByteArray::fromStdString(text).trimmed();
    for (char c : bytes) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+')
            return 0;
    }
    bool ok = false;
    const double value = bytes.toDouble(&ok);
    return ok && std::isfinite(value) ? static_cast<float>(value) : 0.0f;
}

std::string VugTemperatureUnit(const std::string& text)
{
    // The literal is split because "\xB0C" would read C as another hexadecimal digit.
    return text.empty() ? std::string("\xB0" "C") : text;
}
