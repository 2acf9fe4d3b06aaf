#pragma once
// Scale arithmetic of the oscilloscope component. Scale texts are Latin-1,
// such as "4 ns/div", "500 mV/div" or "1 \xB5s/div".

#include <string>
#include <vector>

namespace vexa {

// base^exponent; -1 when base <= 0 or exponent < 0.
long long IntPow(long long base, int exponent);

// " " + number + an exponent by unit ("ns/div" "E-9", "\xB5s/div" "E-6",
// "ms/div" "E-3", "s/div" "E0", "mV/div" "E-3", "V/div" "E0"): "500 mV/div"
// gives " 500E-3". Any other unit (or no blank) gives "".
std::string ScaleToNumber(const std::string& text);

// The value of a scale text (0 when it has none).
double ScaleValue(const std::string& text);

// v = mantissa x 10^exponent, exponent a multiple of 3 and the mantissa in
// about [1, 1000); an exponent below -12 gives the mantissa 0. Only for
// v > 0: valid is false for anything else.
struct EngNumber {
    double mantissa = 0;
    int exponent = 0;
    bool valid = false;
};
EngNumber EngSplit(double v);

// "p" -12, "n" -9, "\xB5" -6, "m" -3, nothing otherwise; then the unit.
std::string UnitPrefix(int exponent, const std::string& unit);

// The index in list of the value text written as a scale text, -1 when it
// is not there or the text is no positive number.
int IndexOfScale(const std::vector<std::string>& list, const std::string& valueText, const std::string& unit);

// The scale texts from start towards stop (not included) in the sequence
// "1-2-4" or "1-2-5".
void BuildScaleList(std::vector<std::string>& list, const std::string& sequence, const std::string& unit,
                    double stop, double start);

// The text becomes n zero characters.
void ZeroString(std::string& text, size_t n);

} // namespace vexa
