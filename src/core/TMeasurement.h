#pragma once
// TMeasurement: the base of every stored object (scans, single measurements,
// containers). It carries the identity of a measurement class in files and in
// code (type string "QAZ " + type name, type code, plot kind), the labels and
// ranges shared by all of them, and the first part of every native record.
//
// Record (WriteToFile / ReadFromFile, little-endian): TypeString NUL, CR LF,
// TypeCode int32, Comment NUL, HeaderSize int32, Version int32, XMin float32,
// XMax float32, XTitle NUL, XUnit NUL, YMin float32, YMax float32, YTitle NUL.
//
// Extending the record: a class writes its parent's record first and then its
// own tail, which starts with the class's own int32 record version. Reading
// is not virtual: each class has a non-virtual ReadFromFile(NativeReader&)
// that calls its parent's first and then reads its tail; the type-code table
// (MeasurementClasses.h) calls the reader of the class it creates.
//
// Texts are 8-bit Latin-1 std::string; they become QString only at the UI.
// Objects are not copyable in the C++ sense: copies go through Assign, which
// asks the source to AssignTo the destination (own fields first, then the
// parent's).

#include "core/NativeFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexa {

// What a member counts as when a container looks for a decay and its fit:
// TTimeScan and its descendants answer TimeScan, the fit curves of TFitScan
// FitCurve, weighted residuals and their autocorrelation FitResiduals.
enum class ScanFamily { Other, TimeScan, FitCurve, FitResiduals };

// The 4-byte file magic that begins every type string and every record.
inline constexpr char kTypeMagic[] = "QAZ ";

} // namespace vexa

class TMeasurement {
public:
    // Construction, in this order: SetDescription(name) (with the character
    // rule; an empty name gives no message), SetTypeName(typeName), the type
    // code, empty texts and zero ranges, then, for a plot kind above 0, the
    // default x and y titles of that kind from the plot options.
    TMeasurement(const std::string& name, int32_t typeCode, const std::string& typeName,
                 int32_t plotKind);
    virtual ~TMeasurement();
    TMeasurement(const TMeasurement&) = delete;
    TMeasurement& operator=(const TMeasurement&) = delete;

    // Copy protocol: Assign(source) asks source.AssignTo(*this). AssignTo
    // copies Description (without the character rule), TypeString, TypeCode,
    // Comment, HeaderSize, XMin, XMax, XTitle, XUnit, YMin, YMax, YTitle; not
    // Version or PlotKind. Descendants copy their own fields first when the
    // destination is of their class, then call their parent's.
    void Assign(const TMeasurement& source) { source.AssignTo(*this); }
    virtual void AssignTo(TMeasurement& dest) const;
    // A new, empty object of this object's own class (empty name and type
    // name, type code 0), for type-preserving copies (CopyScan). Every class
    // with fields or behaviour of its own overrides it.
    virtual std::unique_ptr<TMeasurement> NewInstance() const = 0;

    // Writes this class's record; descendants write their parent's first.
    virtual void WriteToFile(vexa::NativeWriter& file);
    // Reads the TMeasurement record into this object.
    void ReadFromFile(vexa::NativeReader& file);

    // Removes every double quote, asterisk, slash, less-than, greater-than,
    // backslash and vertical bar; when any was removed the operator is told
    // so ("Description Label"); then stores the text.
    virtual void SetDescription(const std::string& text);
    // TypeString := "QAZ " + name.
    virtual void SetTypeName(const std::string& name);
    virtual void UpdateYRange() = 0;
    virtual vexa::ScanFamily Family() const { return vexa::ScanFamily::Other; }
    // The header values read from a file that hold a NaN or an infinity
    // where the program stores a number, by name ("acquisition time"):
    // kept as read, and told with the warning of non-finite data.
    virtual void NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const;

    // " " + text is appended unless the description already contains it.
    void AppendToDescription(const std::string& text);
    // Each non-empty argument replaces its title; an empty one keeps it.
    void SetAxisTitles(const std::string& xTitle, const std::string& xUnit,
                       const std::string& yTitle);

    // Plot kind of a type name: the kind of the last of the 44 known names
    // (in table order) that occurs in it, -1 when none does.
    static int PlotKindFromTypeName(const std::string& typeName);
    // The refined kind (meant for containers): from the type name, 5 for a
    // decay with its fit set, the first scan's kind for a generic container,
    // else the stored kinds; -1 when nothing decides.
    int GetPlotKind() const;

    // Bytes that follow the HeaderSize field up to the data:
    // len(XTitle) + len(XUnit) + len(YTitle) + 23.
    int32_t HeaderSize() const;

    const std::string& GetDescription() const { return FDescription; }
    const std::string& GetTypeString() const { return FTypeString; }
    std::string GetTypeName() const;
    int32_t GetTypeCode() const { return FTypeCode; }
    void SetTypeCode(int32_t code) { FTypeCode = code; }
    const std::string& GetComment() const { return FComment; }
    void SetComment(const std::string& comment) { FComment = comment; }
    int32_t GetHeaderSize() const { return FHeaderSize; }
    void SetHeaderSize(int32_t size) { FHeaderSize = size; }
    int32_t GetVersion() const { return FMeasVersion; }
    float GetXMin() const { return FXMin; }
    float GetXMax() const { return FXMax; }
    void SetXMin(float x) { FXMin = x; }
    void SetXMax(float x) { FXMax = x; }
    const std::string& GetXTitle() const { return FXTitle; }
    const std::string& GetXUnit() const { return FXUnit; }
    void SetXUnit(const std::string& unit) { FXUnit = unit; }
    const std::string& GetYTitle() const { return FYTitle; }
    void SetYTitle(const std::string& title) { FYTitle = title; }
    float GetYMin() const { return FYMin; }
    float GetYMax() const { return FYMax; }
    void GetYRange(float& yMin, float& yMax) const
    {
        yMin = FYMin;
        yMax = FYMax;
    }
    // The kind given by the class at construction (never stored in files).
    int32_t GetStoredPlotKind() const { return FPlotKind; }

protected:
    int32_t FMeasVersion = 100;
    std::string FTypeString;
    std::string FDescription;
    int32_t FTypeCode = 0;
    std::string FComment;
    int32_t FHeaderSize = 0;
    float FXMin = 0;
    float FXMax = 0;
    std::string FXTitle;
    std::string FXUnit;
    float FYMin = 0;
    float FYMax = 0;
    std::string FYTitle;
    int32_t FPlotKind = 0;
};
