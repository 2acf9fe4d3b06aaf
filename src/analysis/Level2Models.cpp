/*
 * Holds a model's parameter sets and curves and gives access to them by letter. SetPointCount has
 * to run before curve values are set: until then the curves are empty, so writes to them are
 * dropped and reads give 0.0. The parameter sets work from construction on.
 */
#include "analysis/Level2Models.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace vexa {

tModel::tModel(std::string name) : name_(std::move(name)) {}

tModel::~tModel() = default;

void tModel::SetPointCount(int32_t n)
{
    // Stored before the virtual call, so an override of AllocateCurves can already read the new
    // count.
    pointCount_ = n;
    AllocateCurves();
}

void tModel::AllocateCurves()
{
    FreeCurves();
    for (std::vector<float>* c : {&x_, &d_, &i_, &m_, &s_, &r_})
        c->assign(size_t(kL2CurveChannels), 0.0f);
}

void tModel::FreeCurves()
{
    // Swapping with an empty temporary releases the memory, which clear() would keep as capacity.
    for (std::vector<float>* c : {&x_, &d_, &i_, &m_, &s_, &r_})
        std::vector<float>().swap(*c);
}

std::vector<float>* tModel::CurveOf(char letter)
{
    // Casting const away is valid because this overload runs only on a non-const model.
    return const_cast<std::vector<float>*>(std::as_const(*this).CurveOf(letter));
}

const std::vector<float>* tModel::CurveOf(char letter) const
{
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'X': return &x_;
    case 'D': return &d_;
    case 'I': return &i_;
    case 'M': return &m_;
    case 'S': return &s_;
    case 'R': return &r_;
    default: return nullptr;
    }
}

void tModel::SetValue(char letter, int32_t index, double value)
{
    // The cast to unsigned char matters: toupper is undefined for a negative char.
    const char l = char(std::toupper(static_cast<unsigned char>(letter)));
    if (l == 'C' || l == 'P') {
        if (index >= 0 && index < kL2MaxParameters)
            (l == 'C' ? C_ : P_)[size_t(index)] = value;
        return;
    }
    // U ends up here too, matches no curve and is dropped, which keeps the deviations read only.
    if (std::vector<float>* c = CurveOf(letter); c && index >= 0 && size_t(index) < c->size())
        (*c)[size_t(index)] = float(value);
}

double tModel::GetValue(char letter, int32_t index) const
{
    const char l = char(std::toupper(static_cast<unsigned char>(letter)));
    if (l == 'C' || l == 'P' || l == 'U') {
        if (index < 0 || index >= kL2MaxParameters)
            return 0.0;
        return (l == 'C' ? C_ : l == 'P' ? P_ : U_)[size_t(index)];
    }
    if (const std::vector<float>* c = CurveOf(letter); c && index >= 0 && size_t(index) < c->size())
        return (*c)[size_t(index)];
    return 0.0;
}

void tModel::SetXAxis(double xFirst, double xLast)
{
    xFirst_ = xFirst;
    xLast_ = xLast;
    const int32_t n = std::min<int32_t>(pointCount_, int32_t(x_.size()));
    if (n < 1)
        return;
    // Five points from 0 to 10 give a step of 2.5; a single point would divide by zero, so its
    // step is 0.
    const double step = n > 1 ? (xLast - xFirst) / (pointCount_ - 1) : 0.0;
    for (int32_t i = 0; i < n; ++i)
        x_[size_t(i)] = float(xFirst + step * i);
}

} // namespace vexa
