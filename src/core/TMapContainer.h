#pragma once
// Map containers: containers whose scans form a second axis, each scan one
// row taken at a parameter value that steps evenly from row to row (an
// excitation or emission wavelength, a wavelength offset, a temperature, a
// laser-flash delay). The contour and 3-D views draw that map axis as their
// second dimension. Also the multiple-measurement container and the
// conversion of a container of like scans into its map.
//
//   class               parent             code  window
//   TMapContainer       TMeasContainer     1300  spectral
//   TTempMapContainer   TMapContainer      1400  spectral
//   TTRESContainer      TMapContainer      1501  lifetime
//   TTempTimeContainer  TTempMapContainer  1502  lifetime
//   TMultiContainer     TMeasContainer     1520  lifetime
//
// Header tails (after the container's version and scan count):
//   TMapContainer: map version int32 (written as held), axis start, stop,
//     step float32, axis title NUL, axis unit NUL.
//   TTempMapContainer (also 1502): version int32, temperature band float32,
//     stabilisation period int32 (s).
//   TMultiContainer: two reserved bytes.
// A copy (CopyContainer) is of the source's own class, so that its header is
// written as its type code is read back.

#include "core/TMeasContainer.h"

#include <array>

class TMapContainer : public TMeasContainer {
public:
    TMapContainer(const std::string& name, int32_t typeCode, const std::string& typeName);

    std::unique_ptr<TMeasContainer> NewContainer(const std::string& name, int32_t typeCode,
                                                 const std::string& typeName) const override;
    // The map axis (start, stop, step, title, unit), then the measurement
    // fields; not the record version.
    void AssignTo(TMeasurement& dest) const override;
    // TMeasContainer's + len(title) + len(unit) + 18.
    int32_t HeaderSize() const override;
    void ReadHeader(vexa::NativeReader& file, int32_t& scanCount) override;
    // Also tells a map axis of step 0 (kept as read) for several rows.
    void ReportLoadWarnings(const std::string& path,
                            const std::vector<std::pair<std::string, float>>& header) const override;
    void WriteHeader(vexa::NativeWriter& file, int32_t scanCount) override;

    void GetMapAxis(float& start, float& stop, float& step) const;
    void SetMapAxis(float start, float stop, float step);
    const std::string& GetMapAxisTitle() const { return FMapTitle; }
    const std::string& GetMapAxisUnit() const { return FMapUnit; }
    void SetMapAxisTitles(const std::string& title, const std::string& unit);
    // After the rows outside first .. last were removed: the axis describes
    // the kept rows (start + first x step to start + last x step).
    void CropMapAxis(int first, int last);

protected:
    int32_t FMapVersion = 100;
    float FMapStart = 0;
    float FMapStop = 0;
    float FMapStep = 0;
    std::string FMapTitle;
    std::string FMapUnit;
};

class TTempMapContainer : public TMapContainer {
public:
    TTempMapContainer(const std::string& name, int32_t typeCode, const std::string& typeName);

    std::unique_ptr<TMeasContainer> NewContainer(const std::string& name, int32_t typeCode,
                                                 const std::string& typeName) const override;
    // The band and the period, then the map fields.
    void AssignTo(TMeasurement& dest) const override;
    // TMapContainer's + 12.
    int32_t HeaderSize() const override;
    void ReadHeader(vexa::NativeReader& file, int32_t& scanCount) override;
    void WriteHeader(vexa::NativeWriter& file, int32_t scanCount) override;

    float GetTemperatureBand() const { return FTempBand; }
    void NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const override;
    void SetTemperatureBand(float band) { FTempBand = band; }
    int32_t GetStabilisationPeriod() const { return FStabilisationS; }
    void SetStabilisationPeriod(int32_t seconds) { FStabilisationS = seconds; }

protected:
    int32_t FTempMapVersion = 100;
    float FTempBand = 0;
    int32_t FStabilisationS = 0;
};

// The map axis of a container being measured ends at x, keeping its start
// and step, so that the axis always describes the rows measured so far;
// nothing without a container (its window was closed).
void UpdateMapAxisStop(TMapContainer* container, float x);

// A map of decays over a wavelength (time-resolved emission spectra).
class TTRESContainer : public TMapContainer {
public:
    using TMapContainer::TMapContainer;
    std::unique_ptr<TMeasContainer> NewContainer(const std::string& name, int32_t typeCode,
                                                 const std::string& typeName) const override;
};

// A map of decays over temperature.
class TTempTimeContainer : public TTempMapContainer {
public:
    using TTempMapContainer::TTempMapContainer;
    std::unique_ptr<TMeasContainer> NewContainer(const std::string& name, int32_t typeCode,
                                                 const std::string& typeName) const override;

protected:
    int32_t FTempTimeVersion = 100; // memory only
};

// Multiple lifetime measurements.
class TMultiContainer : public TMeasContainer {
public:
    // initialYMax becomes YMax (the kinetic and multiple-measurement runs,
    // and the file reader, pass 1000).
    TMultiContainer(const std::string& name, int32_t typeCode, const std::string& typeName,
                    float initialYMax = 1000.0f);

    std::unique_ptr<TMeasContainer> NewContainer(const std::string& name, int32_t typeCode,
                                                 const std::string& typeName) const override;
    // TMeasContainer's + 2.
    int32_t HeaderSize() const override;
    void ReadHeader(vexa::NativeReader& file, int32_t& scanCount) override;
    void WriteHeader(vexa::NativeWriter& file, int32_t scanCount) override;

    // Created 0, read and written with the header, never copied.
    std::array<uint8_t, 2> Reserved{};
};

// Orders two scans by a sort key: 1 emission wavelength, 2 excitation
// wavelength, 3 sample temperature of two TTimeScans; 4 temperature and 5
// fixed-arm wavelength of two TExEmSpectralScans; 6 wavelength offset and 7
// temperature of two TSynSpectralScans; 8 gate delay of two
// TLpSpectralScans. -1 when a's value is below b's, 1 when above, 0 when
// equal, and 0 when the scans are not both of the key's class or the key is
// not 1 to 8.
int CompareScansBySortKey(const TMeasurement& a, const TMeasurement& b, int key);

// A new map built from copies of the container's scans when exactly one
// parameter varies between them in even steps (at least three scans of one
// family: decays, excitation or emission scans, synchronous scans or
// laser-flash spectra); nullptr otherwise. The container is not changed; the
// map is sorted by its parameter and takes the container's description and
// comment.
std::unique_ptr<TMeasContainer> ConvertContainerToMap(const TMeasContainer& container);

// One scan taken from a map and the row it held there (0-based).
struct MapRow {
    int row;
    const TMeasurement* scan;
};

// Whether scans taken from a map lie where its axis puts their rows (row i
// at start + i x step). One of the parameters the conversion above knows
// for the scans' family must vary among them and place every scan within
// half a step of its row's value. Scans in which no such parameter varies
// (or of mixed or unknown families) cannot contradict the axis: true. A map
// whose rows are in another order than its axis, or scans of another
// container, give false.
bool ScansFollowMapAxis(const std::vector<MapRow>& rows, float start, float step);
