#pragma once
// Shared pieces of the model tests: a byte builder that writes records from
// their layout (independently of the model's writer), a small scan class
// registered under a test-only type code, and fakes of the plot window and
// the plot options' axis defaults.

#include "core/MeasurementClasses.h"
#include "core/PlotAxisDefaults.h"
#include "core/PlotWindow.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"

#include <QByteArray>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexa::test {

// Little-endian bytes written field by field.
class Bytes {
public:
    Bytes& i32(int32_t v) { return raw(&v, 4); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& byte(uint8_t v) { return raw(&v, 1); }
    Bytes& text(const std::string& s) { data_ += s; return *this; }
    Bytes& nul(const std::string& s) { data_ += s; data_ += '\0'; return *this; }
    Bytes& crlf() { data_ += "\r\n"; return *this; }
    Bytes& raw(const void* p, size_t n)
    {
        data_.append(static_cast<const char*>(p), n);
        return *this;
    }
    Bytes& append(const std::string& bytes) { data_ += bytes; return *this; }
    const std::string& str() const { return data_; }
    size_t size() const { return data_.size(); }

private:
    std::string data_;
};

// A leaf scan class of the tests (type code 9100): the TScan record, its own
// record version 7, a family tag byte, then the data. Its family is settable
// so that containers can be given decays, fits and residuals.
class TTestScan : public TScan {
public:
    static constexpr int32_t kCode = 9100;
    TTestScan(const std::string& name, int32_t typeCode, const std::string& typeName)
        : TScan(name, typeCode, typeName, 2)
    {
    }
    std::unique_ptr<TMeasurement> NewInstance() const override
    {
        return std::make_unique<TTestScan>("", 0, "");
    }
    void AssignTo(TMeasurement& dest) const override
    {
        if (auto* d = dynamic_cast<TTestScan*>(&dest))
            d->family_ = family_;
        TScan::AssignTo(dest);
    }
    void WriteToFile(vexa::NativeWriter& file) override
    {
        if (FTypeCode == kCode)
            FHeaderSize = HeaderSize();
        TScan::WriteToFile(file);
        file.writeInt32(7);
        file.writeByte(static_cast<uint8_t>(family_));
        if (FTypeCode == kCode)
            WriteData(file);
    }
    void ReadFromFile(vexa::NativeReader& file)
    {
        TScan::ReadFromFile(file);
        file.readInt32();
        family_ = static_cast<ScanFamily>(file.readByte());
        ReadData(file);
    }
    int32_t HeaderSize() const { return TScan::HeaderSize() + 5; }
    ScanFamily Family() const override { return family_; }
    void setFamily(ScanFamily f) { family_ = f; }

    // A scan with the given grid and data.
    static std::unique_ptr<TTestScan> make(const std::string& name, float start, float step,
                                           std::vector<float> data,
                                           const std::string& typeName = "Time Scan")
    {
        auto s = std::make_unique<TTestScan>(name, kCode, typeName);
        s->SetRange(start, start + step * static_cast<float>(data.size() - 1), step);
        s->Data() = std::move(data);
        return s;
    }

private:
    ScanFamily family_ = ScanFamily::Other;
};

// One plot window: records what the model asked of it and owns its
// container, as the real window does.
class FakePlotWindow : public PlotWindow {
public:
    FakePlotWindow(PlotWindowKind kind, TMeasContainer& container, std::string caption, bool live)
        : kind(kind), container(&container), caption(std::move(caption)), live(live)
    {
    }
    void SetCaption(const std::string& prefix) override { log("SetCaption " + prefix); }
    void InitTrace(int index, const std::string& label, int count, float step, float start) override
    {
        log("InitTrace " + std::to_string(index) + " " + label + " " + std::to_string(count) +
            " " + num(step) + " " + num(start));
    }
    void SetTraceLabel(int index, const std::string& label) override
    {
        log("SetTraceLabel " + std::to_string(index) + " " + label);
    }
    void AddTrace(int index, const float*, const std::string& label, int count, float step,
                  float start) override
    {
        log("AddTrace " + std::to_string(index) + " " + label + " " + std::to_string(count) +
            " " + num(step) + " " + num(start));
    }
    void InsertTrace(int position, const float*, const std::string& label, int count,
                     float step, float start) override
    {
        log("InsertTrace " + std::to_string(position) + " " + label + " " +
            std::to_string(count) + " " + num(step) + " " + num(start));
    }
    void LoadTraces() override { log("LoadTraces"); }
    void SetupAxes() override { log("SetupAxes"); }
    void SetLiveMode() override { log("SetLiveMode"); }
    void EraseAnnotation() override { log("EraseAnnotation"); }
    void DrawAnnotation() override { log("DrawAnnotation"); }
    void Redraw() override { log("Redraw"); }
    void PrepareScanPass(int index, int pass, int passes) override
    {
        log("PrepareScanPass " + std::to_string(index) + " " + std::to_string(pass) + " " +
            std::to_string(passes));
    }
    void EndScanPass(int pass, int passes) override
    {
        log("EndScanPass " + std::to_string(pass) + " " + std::to_string(passes));
    }
    bool Closed() const override { return false; }

    PlotWindowKind kind;
    std::unique_ptr<TMeasContainer> container;
    std::string caption;
    bool live;
    std::vector<std::string> calls;

private:
    void log(std::string s) { calls.push_back(std::move(s)); }
    static std::string num(float v)
    {
        char t[64];
        std::snprintf(t, sizeof t, "%g", static_cast<double>(v));
        return t;
    }
};

// Installed for its lifetime; keeps (and finally frees) every window made.
class FakePlotWindowFactory : public PlotWindowFactory {
public:
    FakePlotWindowFactory() { installPlotWindowFactory(this); }
    ~FakePlotWindowFactory() override { installPlotWindowFactory(nullptr); }
    PlotWindow* CreatePlotWindow(PlotWindowKind kind, TMeasContainer& container,
                                 const std::string& caption, bool live) override
    {
        windows.push_back(std::make_unique<FakePlotWindow>(kind, container, caption, live));
        return windows.back().get();
    }
    FakePlotWindow& window(size_t i) { return *windows.at(i); }
    std::vector<std::unique_ptr<FakePlotWindow>> windows;
};

// Axis titles "X<kind>" / "Y<kind>", installed for its lifetime.
class FakeAxisDefaults : public PlotAxisDefaults {
public:
    FakeAxisDefaults() { installPlotAxisDefaults(this); }
    ~FakeAxisDefaults() override { installPlotAxisDefaults(nullptr); }
    AxisTitles axisTitles(int kind) override
    {
        ++calls;
        return {"X" + std::to_string(kind), "Y" + std::to_string(kind)};
    }
    int calls = 0;
};

inline QByteArray toQBytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace vexa::test
