/*
 * Gives the analysis workflows their shared helpers: source names on result scans, typed numbers,
 * error boxes and the guard around one scan's arithmetic. runGuarded turns an arithmetic fault
 * into a message and a false return, so a caller's loop can drop that scan and go on with the
 * next.
 */
#include "analysis/ProcessingResult.h"

#include "core/TMeasContainer.h"
#include "platform/Exceptions.h"
#include "platform/UiService.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vexa {

void AppendSourceName(TMeasurement& scan, const TMeasContainer& container,
                      const NamingOptions& options)
{
    if (!options.appendFileNames || options.mode != ResultMode::NewWindow ||
        container.ScanCount() <= 1)
        return;
    scan.SetDescription(scan.GetDescription() + "(" + container.GetDescription() + ")");
}

std::optional<double> parseTypedNumber(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    const std::string t = text.substr(b, e - b);
    if (t.empty())
        return std::nullopt;
    // Only digits, one sign, point and exponent: strtod alone would take
    // "nan", "inf" and "0x1p3".
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' &&
            c != 'e' && c != 'E')
            return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod must reach the end of the trimmed text: "1.5e" stops at the e and "1-2" at the minus,
    // so both are refused. "1e999" is read whole but gives infinity, which isfinite refuses.
    if (end != t.c_str() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void showError(const std::string& text, const std::string& caption)
{
    messageBox(QString::fromLatin1(text.c_str()), QString::fromLatin1(caption.c_str()),
               MsgIcon::Error);
}

bool runGuarded(std::string description, const std::function<void()>& operation)
{
    // The description as it was before the operation renamed the scan.
    try {
        FpGuard guard;
        operation();
        // Inside the try, so that a fault which only raised a status flag ends in the same catch
        // as a thrown one.
        guard.check();
        return true;
    } catch (const EMathError& fault) {
        showError("'" + description + "': " + fault.message(), "Error");
        return false;
    }
}

} // namespace vexa
