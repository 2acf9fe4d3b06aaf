/*
 * Finds the members of a polarisation set by type name, checks that their axes agree, and computes
 * G factors, anisotropy spectra and anisotropy decays from them. Calculations that start from
 * member scans follow one path: find the two scans, tell the operator and stop if one is missing
 * or the axes differ, then work through the points. Spectra are computed on corrected copies,
 * decays on the raw counts. Excitation and decay sets carry a G factor in their file header; the
 * emission set stores none and can take a whole G spectrum as an argument instead.
 */
#include "core/TAnisoContainer.h"

#include "core/MeasurementClasses.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "platform/UiService.h"

#include <algorithm>
#include <cmath>

namespace {
const vexa::ContainerClassRegistration<TAnisoExContainer> exRegistration(1100);
const vexa::ContainerClassRegistration<TAnisoEmContainer> emRegistration(1200);
const vexa::ContainerClassRegistration<TAnisoTimeContainer> timeRegistration(1510);

constexpr const char* kZeroVVAndVH =
    "Anisotropy curve cannot be produced as VV and VH \ndata value is zero at one wavelength";

void tellError(const std::string& text)
{
    vexa::messageBox(QString::fromLatin1(text), QStringLiteral("Error"), vexa::MsgIcon::Error,
                     vexa::MsgButtons::Ok);
}

// A quotient the calculation can store: a divisor that is not 0 and a
// finite float32 result. The quotient is formed in extended precision and
// rounded to float32 once, when it is stored.
bool divide(long double numerator, long double denominator, float& result)
{
    if (denominator == 0)
        return false;
    // On a false answer caused by an overflow or an undefined quotient, result already holds that
    // value, so the caller must replace or discard it. After a zero divisor result is untouched.
    result = static_cast<float>(numerator / denominator);
    return std::isfinite(result);
}

// The first member of class T whose type name contains text.
template <class T>
T* findMember(const std::vector<std::unique_ptr<TMeasurement>>& members, const std::string& text)
{
    // The match is case-sensitive and may fall anywhere in the type name. Members of other classes
    // are passed over even when their names match. The container keeps ownership of the scan
    // returned.
    for (const auto& m : members)
        if (auto* s = dynamic_cast<T*>(m.get()); s && s->GetTypeName().find(text) != std::string::npos)
            return s;
    return nullptr;
}

size_t commonPoints(const TScan& a, const TScan& b)
{
    // A negative point count is raised to 0 before the cast, which would otherwise turn it into a
    // huge unsigned number. Both array lengths limit the loop as well: 100 points with arrays of
    // 100 and 90 values give 90.
    const size_t n = static_cast<size_t>(std::max(a.GetPointCount(), 0));
    return std::min({n, a.Data().size(), b.Data().size()});
}

std::unique_ptr<TScan> correctedCopy(TScan& scan)
{
    // The cast is unchecked, so CopyScanCorrected has to answer a TScan here. release() hands the
    // ownership to the new pointer, so the copy is deleted once.
    return std::unique_ptr<TScan>(static_cast<TScan*>(CopyScanCorrected(scan).release()));
}

// Description, type name, y title and polarisers of an anisotropy spectrum.
void nameAnisotropy(TScan& result, const TScan& vvCorrected)
{
    result.SetDescription(vvCorrected.GetDescription().substr(0, 4) + "Aniso");
    const std::string typeName = result.GetTypeName();
    // The tail is cut at the first space followed by a capital E: "VV Emission Scan" would give
    // "Anisotropy Emission Scan". A name that merely starts with E has no such space before it and
    // gives plain "Anisotropy".
    const size_t e = typeName.find(" E");
    result.SetTypeName("Anisotropy" + (e == std::string::npos ? std::string() : typeName.substr(e)));
    result.SetYTitle("Anisotropy");
    if (auto* s = dynamic_cast<TExEmSpectralScan*>(&result)) {
        s->SetPolariserIn(false);
        s->SetFixedPolIn(false);
    }
}

// r = (g_i x VV - VH) / (g_i x VV + 2 x VH) over corrected copies of VV and
// VH, g_i from `gAt`; nullptr after telling the operator when a divisor is 0.
template <class GAt>
std::unique_ptr<TScan> anisotropySpectrum(TExEmSpectralScan& vv, TExEmSpectralScan& vh, GAt gAt)
{
    const std::unique_ptr<TScan> vvc = correctedCopy(vv);
    const std::unique_ptr<TScan> vhc = correctedCopy(vh);
    // The result starts as another copy of VV so that it brings VV's axis and settings along; its
    // points are then overwritten while vvc keeps the inputs.
    std::unique_ptr<TScan> result = correctedCopy(vv);
    const size_t n = commonPoints(*vvc, *vhc);
    for (size_t i = 0; i < n; ++i) {
        // Only G x VV is rounded to float32; numerator and divisor are
        // formed in extended precision.
        const float a = gAt(i) * vvc->Data()[i];
        const long double h = vhc->Data()[i];
        // With G 0.5, VV 600 and VH 100, a is 300 and the point becomes (300 - 100) / (300 + 200)
        // = 0.4. One failing point gives up the whole spectrum, and the half-written result is
        // deleted on return.
        if (!divide(a - h, a + 2 * h, result->Data()[i])) {
            tellError(kZeroVVAndVH);
            return nullptr;
        }
    }
    nameAnisotropy(*result, *vvc);
    return result;
}

} // namespace

bool DivideOrDefault(float& result, float defaultValue, float denominator, float numerator)
{
    if (denominator == 0) {
        result = defaultValue;
        return false;
    }
    // True says only that the divisor was not 0. The quotient may still be infinite or not a
    // number, so callers that store it test it with std::isfinite. Mind the argument order: the
    // denominator comes before the numerator.
    result = numerator / denominator;
    return true;
}

// --- TAnisoContainer -----------------------------------------------------------

TExEmSpectralScan* TAnisoContainer::FindPolarisedScan(const std::string& text) const
{
    return findMember<TExEmSpectralScan>(FScans, text);
}

bool TAnisoContainer::CheckCompatible(const TScan& a, const TScan& b) const
{
    const char* reason = nullptr;
    // The step is tested first, so when step and range both differ only the step is named. Point
    // counts are not compared, which is why the loops limit themselves through commonPoints.
    if (a.GetStep() != b.GetStep())
        reason = "because the step sizes differ.";
    else if (a.GetXMin() != b.GetXMin() || a.GetXMax() != b.GetXMax())
        reason = "because the data Sets have different ranges.";
    if (!reason)
        return true;
    const std::string text =
        "between '" + a.GetDescription() + "' and '" + b.GetDescription() + "',\n" + reason;
    vexa::messageBox(QString::fromLatin1(text), QStringLiteral("Data Compatibility Error"),
                     vexa::MsgIcon::Error, vexa::MsgButtons::Ok);
    return false;
}

std::unique_ptr<TScan> TAnisoContainer::CalcAnisotropy(float gFactor)
{
    TExEmSpectralScan* vv = FindPolarisedScan("VV");
    TExEmSpectralScan* vh = FindPolarisedScan("VH");
    if (!vv || !vh) {
        tellError("Anisotropy curve calculation\nrequires VV and VH measurements");
        return nullptr;
    }
    if (!CheckCompatible(*vv, *vh))
        return nullptr;
    // One G serves all wavelengths, so the lambda ignores its index. The value is used but not
    // stored; only the decay set's CalcAnisotropy keeps the G it is given.
    return anisotropySpectrum(*vv, *vh, [gFactor](size_t) { return gFactor; });
}

// --- TAnisoExContainer ---------------------------------------------------------

TAnisoExContainer::TAnisoExContainer(const std::string& name, int32_t typeCode,
                                     const std::string& typeName)
    : TAnisoContainer(name, typeCode, typeName)
{
}

// Gives an empty container of the same class. Its G factor starts at 0; AssignTo is what carries
// the G over.
std::unique_ptr<TMeasContainer> TAnisoExContainer::NewContainer(const std::string& name,
                                                                int32_t typeCode,
                                                                const std::string& typeName) const
{
    return std::make_unique<TAnisoExContainer>(name, typeCode, typeName);
}

void TAnisoExContainer::AssignTo(TMeasurement& dest) const
{
    // A destination of another class gets no G, but the base call below still runs for it.
    if (auto* d = dynamic_cast<TAnisoExContainer*>(&dest))
        d->FGFactor = FGFactor;
    TAnisoContainer::AssignTo(dest);
}

int32_t TAnisoExContainer::HeaderSize() const
{
    // Four bytes for the version and four for G. This must change together with ReadHeader and
    // WriteHeader.
    return TMeasContainer::HeaderSize() + 8;
}

void TAnisoExContainer::ReadHeader(vexa::NativeReader& file, int32_t& scanCount)
{
    TMeasContainer::ReadHeader(file, scanCount);
    // The order has to match WriteHeader: base header, version, G. The version is kept as read and
    // written back unchanged; a container that was never read writes 100.
    FAnisoVersion = file.readInt32();
    FGFactor = file.readFloat();
}

void TAnisoExContainer::WriteHeader(vexa::NativeWriter& file, int32_t scanCount)
{
    TMeasContainer::WriteHeader(file, scanCount);
    file.writeInt32(FAnisoVersion);
    file.writeFloat(FGFactor);
}

// --- TAnisoEmContainer ---------------------------------------------------------

std::unique_ptr<TMeasContainer> TAnisoEmContainer::NewContainer(const std::string& name,
                                                                int32_t typeCode,
                                                                const std::string& typeName) const
{
    return std::make_unique<TAnisoEmContainer>(name, typeCode, typeName);
}

std::unique_ptr<TScan> TAnisoEmContainer::CalcGFactorCurve()
{
    TExEmSpectralScan* hv = FindPolarisedScan("HV");
    TExEmSpectralScan* hh = FindPolarisedScan("HH");
    if (!hv || !hh) {
        tellError("G factor curve calculation requires \nHV and HH measurements");
        return nullptr;
    }
    if (!CheckCompatible(*hv, *hh))
        return nullptr;
    const std::unique_ptr<TScan> hvc = correctedCopy(*hv);
    const std::unique_ptr<TScan> hhc = correctedCopy(*hh);
    std::unique_ptr<TScan> result = correctedCopy(*hv);
    const size_t n = commonPoints(*hvc, *hhc);
    for (size_t i = 0; i < n; ++i) {
        // g refers into the result, so the quotient lands there directly: HH 120 over HV 100 gives
        // 1.2.
        float& g = result->Data()[i];
        // A point where HV is 0 has no G: 0, without a message.
        if (DivideOrDefault(g, 0, hvc->Data()[i], hhc->Data()[i]) && !std::isfinite(g)) {
            tellError("G factor curve cannot be produced as a HV data value is zero");
            return nullptr;
        }
    }
    result->SetTypeName("Emission Scan G Factor");
    result->SetDescription(hvc->GetDescription().substr(0, 4) + "G Factor");
    return result;
}

std::unique_ptr<TScan> TAnisoEmContainer::CalcAnisotropy(const TScan* gFactorScan)
{
    TExEmSpectralScan* vv = FindPolarisedScan("VV");
    TExEmSpectralScan* vh = FindPolarisedScan("VH");
    if (!vv || !vh || !gFactorScan) {
        tellError("Anisotropy curve calculation requires\nVV,VH and G Factor measurements");
        return nullptr;
    }
    // VH needs no test against the G spectrum: the comparison is exact, so two scans that both
    // agree with VV agree with each other.
    if (!CheckCompatible(*vv, *vh) || !CheckCompatible(*vv, *gFactorScan))
        return nullptr;
    const vexa::FloatArray& g = gFactorScan->Data();
    // Past the end of the G data the factor is 0, as it is where the G curve holds 0. The point
    // then becomes -VH / (2 x VH) = -0.5, or ends the calculation when VH is 0 too.
    return anisotropySpectrum(*vv, *vh, [&g](size_t i) { return i < g.size() ? g[i] : 0.0f; });
}

// --- TAnisoTimeContainer -------------------------------------------------------

std::unique_ptr<TMeasContainer> TAnisoTimeContainer::NewContainer(const std::string& name,
                                                                  int32_t typeCode,
                                                                  const std::string& typeName) const
{
    return std::make_unique<TAnisoTimeContainer>(name, typeCode, typeName);
}

int32_t TAnisoTimeContainer::HeaderSize() const
{
    // The four bytes are the G that ReadHeader and WriteHeader handle after the base header; there
    // is no version field here.
    return TMeasContainer::HeaderSize() + 4;
}

void TAnisoTimeContainer::ReadHeader(vexa::NativeReader& file, int32_t& scanCount)
{
    TMeasContainer::ReadHeader(file, scanCount);
    FGFactor = file.readFloat();
}

void TAnisoTimeContainer::WriteHeader(vexa::NativeWriter& file, int32_t scanCount)
{
    TMeasContainer::WriteHeader(file, scanCount);
    file.writeFloat(FGFactor);
}

TTimeScan* TAnisoTimeContainer::FindDecay(const std::string& text) const
{
    return findMember<TTimeScan>(FScans, text);
}

float TAnisoTimeContainer::CalcGFactor()
{
    TTimeScan* hv = FindDecay("HV");
    TTimeScan* hh = FindDecay("HH");
    if (!hv || !hh) {
        tellError("G factor calculation requires both HV and HH measurements");
        return FGFactor;
    }
    if (!CheckCompatible(*hv, *hh))
        return FGFactor;
    // Adds up the raw points held by both the array and the point count. An empty decay sums to 0,
    // which as HV leads to the fallback G of 1.
    auto sum = [](const TScan& s) {
        float total = 0;
        const size_t n = std::min(s.Data().size(), static_cast<size_t>(std::max(s.GetPointCount(), 0)));
        for (size_t i = 0; i < n; ++i)
            total += s.Data()[i];
        return total;
    };
    float g = 0;
    // Sums of 900 for HH and 1000 for HV give G 0.9. A quotient that is not finite also ends in
    // the branch below, so FGFactor receives a finite number either way.
    if (!divide(sum(*hh), sum(*hv), g)) {
        tellError("G factor cannot be produced as HV data values are all zero");
        g = 1.0f;
    }
    FGFactor = g;
    return FGFactor;
}

float TAnisoTimeContainer::SetGFactorFromSums(float hvSum, float hhSum)
{
    // The quotient goes straight into FGFactor, so the failure branch must overwrite it: it could
    // be holding an infinity. No member scan is looked at.
    if (!divide(hhSum, hvSum, FGFactor)) {
        tellError("G factor cannot be produced as HV datum is zero");
        FGFactor = 1.0f;
    }
    return FGFactor;
}

std::unique_ptr<TTimeAnisoScan> TAnisoTimeContainer::CalcAnisotropy(float gFactor)
{
    // Stored before any check, so the container keeps this G even when the calculation answers
    // nullptr, a G of 0 included.
    FGFactor = gFactor;
    TTimeScan* vv = FindDecay("VV");
    TTimeScan* vh = FindDecay("VH");
    if (!vv || !vh || gFactor == 0) {
        tellError("Anisotropy curve calculation requires\nVV,VH and G Factor measurements");
        return nullptr;
    }
    if (!CheckCompatible(*vv, *vh))
        return nullptr;

    auto r = std::make_unique<TTimeAnisoScan>("", 5100, "");
    r->Assign(*vv);
    // Set again after Assign, so that the code is 5100 whatever was taken over from VV.
    r->SetTypeCode(5100);
    // A mean of two temperatures has a meaning only in one unit; otherwise the temperature stays
    // as Assign left it.
    if (vv->GetTemperatureUnit() == vh->GetTemperatureUnit())
        r->SetTemperature(vv->GetTemperatureUnit(),
                          (vv->GetTemperature() + vh->GetTemperature()) / 2);
    r->SetAcqTime(vv->GetAcqTime() + vh->GetAcqTime());
    r->SetGFactor(gFactor);
    r->SetStatistics(2);
    const size_t count = static_cast<size_t>(std::max(r->GetPointCount(), 0));
    r->Data().resize(count);
    r->SecondData().assign(count, 0.0f);

    const float g = gFactor;
    const size_t n = commonPoints(*vv, *vh);
    for (size_t i = 0; i < n; ++i) {
        const float v = vv->Data()[i];
        const float h = vh->Data()[i];
        const float num = g * v - h;
        // 3 h + (G v - h) is the divisor G v + 2 h. With G 1, v 300 and h 100, num is 200, den is
        // 500 and r is 0.4.
        const float den = 3 * h + num;
        float value = 1.0f;
        if (den != 0)
            value = num / den;
        // Not at most 1.05 includes a value that is not a number.
        if (!(value <= 1.05f))
            value = 1.05f;
        if (value < -0.65f)
            value = -0.65f;
        const float numSquared = num * num;
        const float denSquared = den * den;
        float first = 0, second = 0;
        // The numerators are the variances of num and den when each count's variance equals the
        // count. For G 1, v 300, h 100 the terms are 400 / 40000 = 0.01 and 700 / 250000 = 0.0028,
        // so the variance is 0.16 x 0.0128 = 0.002048. A channel without counts gets 0.
        DivideOrDefault(first, 0, numSquared, g * g * v + h);
        DivideOrDefault(second, 0, denSquared, g * g * v + 4 * h);
        const float variance = value * value * (first + second);
        // The squares are tested too because an infinite one would turn its term into 0 and leave
        // a variance that looks finite.
        if (!std::isfinite(numSquared) || !std::isfinite(denSquared) || !std::isfinite(variance)) {
            tellError("G factor cannot be produced\nV-V and V-H data are both zero at index " +
                      std::to_string(i));
            return nullptr;
        }
        r->Data()[i] = value;
        r->SecondData()[i] = variance;
    }
    // Before the rise and after the counts end there is no anisotropy: the
    // trace holds only the channels from the first to the last with counts
    // in VV or VH (a trace has no gaps; a channel without counts between
    // them keeps the value of a zero divisor).
    const auto counted = [&](size_t i) { return vv->Data()[i] != 0 || vh->Data()[i] != 0; };
    size_t first = 0;
    while (first < n && !counted(first))
        ++first;
    // last is one past the final counted channel. With counts in channels 5 to 7 of 10, first is
    // 5, last stops at 8 and three points are kept.
    size_t last = n;
    while (last > first && !counted(last - 1))
        --last;
    // Without counts first runs up to n, where last starts, so the two meet. Empty decays end here
    // as well.
    if (first == last) {
        tellError("Anisotropy curve cannot be produced as VV and VH hold no counts");
        return nullptr;
    }
    const auto kept = static_cast<int32_t>(last - first);
    r->DropLeadingPoints(static_cast<int32_t>(first), kept);
    // The start moves by the dropped channels so that the others keep their times: start 0, step
    // 0.5 and first 4 give 2. The sum is rounded to float32 once.
    r->SetXMin(static_cast<float>(r->GetXMin() + static_cast<long double>(r->GetStep()) * first));
    r->KeepLeadingPoints(kept);
    r->SetDescription("Aniso");
    r->SetTypeName("Anisotropy Time Scan");
    r->SetYTitle("Anisotropy");
    return r;
}
