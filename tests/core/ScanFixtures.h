#pragma once
// Records of the scan classes written out from their layout, field by field
// (never through the model's writer), and fakes of the run services.

#include "CoreFiles.h"
#include "core/MeasurementFiles.h"
#include "core/ScanRun.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <typeinfo>

namespace vexa::test {

// The TScan record up to its class tail, the tail, then the data arrays.
// HeaderSize is the count of the bytes between it and the data, unless
// `storedHeaderSize` gives the value the class writes as it stands.
inline std::string scanRecord(const MeasFields& f, const std::string& description,
                              int32_t pointCount, float step, const std::string& tail,
                              const std::vector<std::vector<float>>& arrays,
                              std::optional<int32_t> storedHeaderSize = std::nullopt)
{
    Bytes after;
    after.nul(description).i32(100).i32(pointCount).i32(100).f32(step).append(tail);
    std::string rec = measurementRecord(f, after.str());
    if (storedHeaderSize) {
        // The int32 after "QAZ name" NUL CR LF, the code and the comment.
        const size_t at = 4 + f.typeName.size() + 1 + 2 + 4 + f.comment.size() + 1;
        std::memcpy(rec.data() + at, &*storedHeaderSize, 4);
    }
    Bytes all;
    all.append(rec);
    for (const auto& a : arrays)
        for (float v : a)
            all.f32(v);
    return all.str();
}

// A TWaveArmSettings record (a TArmSettings record without the wavelength).
inline std::string armRecord(uint8_t polIn, float angle, float slit, uint16_t detIndex,
                             const std::string& name, std::optional<float> wavelength)
{
    Bytes b;
    b.byte(polIn).f32(angle).f32(slit).raw(&detIndex, 2).nul(name);
    if (wavelength)
        b.f32(*wavelength);
    return b.str();
}

// Answers of the fake instrument, by step name.
class FakeInstrument : public RunInstrument {
public:
    FakeInstrument() { installRunInstrument(this); }
    ~FakeInstrument() override { installRunInstrument(nullptr); }

    int MoveSampleHolder(float position) override { return step("sample " + num(position)); }
    int MoveMonochromator(int arm, float nm) override { return step("mono" + std::to_string(arm) + " " + num(nm)); }
    int SetPolariser(int arm, bool in, float angle) override
    {
        return step("pol" + std::to_string(arm) + " " + (in ? "in " : "out ") + num(angle));
    }
    int SetSlit(int arm, float nm) override { return step("slit" + std::to_string(arm) + " " + num(nm)); }
    int SelectDetector(int arm, int index) override
    {
        return step("detector" + std::to_string(arm) + " " + std::to_string(index));
    }
    void ShowCountPanel(int arm) override { calls.push_back("show count" + std::to_string(arm)); }
    void HideCountPanel(int arm) override { calls.push_back("hide count" + std::to_string(arm)); }
    bool TemperatureSourcePresent() const override { return temperatureSource; }
    int ReadSampleTemperature(float& value, std::string& unit) override
    {
        calls.push_back("read temperature");
        value = temperature;
        unit = temperatureUnit;
        return temperatureResult;
    }
    int WaitControllerFree(const std::string& tag) override
    {
        calls.push_back("wait " + tag);
        return 0;
    }
    NanosecondLampReading NanosecondLamp() const override { return nsLamp; }
    MicrosecondLampReading MicrosecondLamp() const override { return usLamp; }

    // The answer of the first call whose text starts with a key; 0 otherwise.
    std::map<std::string, int> failures;
    // Called after each device step (to request an abort part-way).
    std::function<void(const std::string&)> afterStep;
    std::vector<std::string> calls;
    bool temperatureSource = false;
    float temperature = 0;
    std::string temperatureUnit;
    int temperatureResult = 0;
    NanosecondLampReading nsLamp;
    MicrosecondLampReading usLamp;

    static std::string num(float v)
    {
        char t[32];
        std::snprintf(t, sizeof t, "%g", static_cast<double>(v));
        return t;
    }

private:
    int step(const std::string& call)
    {
        calls.push_back(call);
        int result = 0;
        for (const auto& [key, answer] : failures)
            if (call.rfind(key, 0) == 0)
                result = answer;
        if (afterStep)
            afterStep(call);
        return result;
    }
};

class FakeRunWindow : public RunWindow {
public:
    FakeRunWindow() { installRunWindow(this); }
    ~FakeRunWindow() override { installRunWindow(nullptr); }
    void BeginMeasurement() override { calls.push_back("begin"); }
    void EndMeasurement() override { calls.push_back("end"); }
    bool AbortRequested() const override { return abort; }
    void SetCaption(const std::string& control, const std::string& text) override
    {
        calls.push_back(control + "='" + text + "'");
    }
    void SetVisible(const std::string& control, bool visible) override
    {
        calls.push_back(control + (visible ? " shown" : " hidden"));
    }
    bool abort = false;
    std::vector<std::string> calls;
};

// Reads one record through the type-code table's entry for `code`; every
// byte must be used.
inline std::unique_ptr<TMeasurement> readRecord(int32_t code, const std::string& bytes)
{
    const ScanClassEntry* entry = MeasurementClasses::scanClass(code);
    if (!entry)
        throw std::runtime_error("no class for code " + std::to_string(code));
    QByteArray data = toQBytes(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    NativeReader reader(buffer);
    std::unique_ptr<TMeasurement> m = entry->create();
    entry->read(*m, reader);
    if (reader.remaining() != 0)
        throw std::runtime_error(std::to_string(reader.remaining()) + " bytes left unread");
    return m;
}

inline std::string recordOf(TMeasurement& m)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    NativeWriter w(buffer);
    m.WriteToFile(w);
    w.flush();
    return buffer.data().toStdString();
}

// One scan class's record: how to make the scan, the record it must write
// (from the layout), the class its type code reads back into, and where its
// class tail starts.
struct RecordCase {
    const char* name;
    int32_t code;
    const std::type_info& readAs;
    std::function<std::unique_ptr<TScan>()> make;
    std::string golden;
    size_t tailStart;
};

// Offset of the class tail: after the TScan record of a scan described so.
inline size_t tailStartOf(const MeasFields& f, const std::string& description)
{
    return measurementRecord(f, "").size() + description.size() + 1 + 16;
}

// Each scan writes its record; the record reads back into its class, which
// writes it again unchanged, and so does a copy.
inline void expectRecordsRoundTrip(const std::vector<RecordCase>& cases)
{
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TScan> scan = c.make();
        EXPECT_EQ(recordOf(*scan), c.golden);
        std::unique_ptr<TMeasurement> read = readRecord(c.code, c.golden);
        EXPECT_EQ(typeid(*read), c.readAs);
        EXPECT_EQ(recordOf(*read), c.golden);
        std::unique_ptr<TMeasurement> copy = CopyScan(*read);
        EXPECT_EQ(typeid(*copy), c.readAs);
        EXPECT_EQ(recordOf(*copy), c.golden);
    }
}

// A container file holding every record reads each into its class.
inline void expectContainerReadsClasses(const std::vector<RecordCase>& cases, int32_t containerCode,
                                        const std::string& fileName)
{
    std::vector<std::string> records;
    for (const RecordCase& c : cases)
        records.push_back(c.golden);
    const MeasFields container{"Multiple Scans", containerCode, "", 0, 0, "", "", 0, 100, ""};
    const std::string path = tempPath(fileName);
    writeFile(path, containerFile(container, static_cast<int32_t>(records.size()), records));
    TMeasContainer c("", containerCode, "");
    c.LoadFromFile(path);
    ASSERT_EQ(c.ScanCount(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(typeid(c.GetScan(static_cast<int>(i))), cases[i].readAs) << cases[i].name;
}

// A record cut anywhere inside its class tail is an input/output error.
inline void expectTruncatedTailsFail(const std::vector<RecordCase>& cases)
{
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t cut = c.tailStart; cut < c.golden.size(); ++cut)
            EXPECT_THROW(readRecord(c.code, c.golden.substr(0, cut)), EInOutError) << cut;
    }
}

} // namespace vexa::test
