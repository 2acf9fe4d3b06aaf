// Every real that the native reader takes from a file, stored as NaN or an
// infinity: the file is refused, or it opens with the warning that names
// the file and the value, or the value is not kept (the file saved again is
// the same as one saved from the sound file). The rows are the reals the
// reader itself reads, so a field that no one listed is tried too.
#include "CoreFiles.h"
#include "ScriptedUi.h"
#include "core/MeasurementClasses.h"
#include "core/NativeFileTrace.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>

using namespace vexa::test;

namespace {

std::unique_ptr<TMeasContainer> makeContainer(int32_t code)
{
    return vexa::MeasurementClasses::containerClass(code)->create("", code, "");
}

// A scan of the class with a few points on a rising axis.
std::unique_ptr<TMeasurement> makeScan(int32_t code)
{
    std::unique_ptr<TMeasurement> scan = vexa::MeasurementClasses::scanClass(code)->create();
    auto& s = dynamic_cast<TScan&>(*scan);
    s.SetRange(10, 13, 1);
    s.Data() = std::vector<float>{1, 2, 3, 4};
    s.SetDescription("code " + std::to_string(code));
    return scan;
}

struct Opened {
    bool refused = false;
    std::string savedAgain; // the container saved again, when it opened
};

Opened open(int32_t containerCode, const std::string& path, const std::string& resaved)
{
    Opened out;
    auto c = makeContainer(containerCode);
    try {
        c->LoadFromFile(path);
    } catch (const EInOutError&) {
        out.refused = true;
        return out;
    }
    c->SaveAs(resaved);
    out.savedAgain = readFile(resaved);
    return out;
}

void checkEveryStoredReal(int32_t containerCode, TMeasContainer& sound, const std::string& name)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    const std::string path = tempPath(name + ".fl");
    const std::string resaved = tempPath(name + "-again.fl");
    ASSERT_TRUE(sound.SaveAs(path));
    const std::string bytes = readFile(path);

    // The rows: every real the reader takes from this file.
    std::set<int64_t> offsets;
    vexa::SetNativeFloatObserver([&](int64_t at) { offsets.insert(at); });
    const Opened baseline = open(containerCode, path, resaved);
    vexa::SetNativeFloatObserver(nullptr);
    ASSERT_FALSE(baseline.refused);
    ASSERT_TRUE(ui.messages().empty()) << ui.messages()[0].text.toStdString();
    ASSERT_GT(offsets.size(), 5u);

    const float values[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()};
    for (int64_t at : offsets) {
        for (float value : values) {
            SCOPED_TRACE("the real at byte " + std::to_string(at) + " stored as " + std::to_string(value));
            std::string patched = bytes;
            std::memcpy(patched.data() + at, &value, 4);
            writeFile(path, patched);
            ui.clear();
            const Opened opened = open(containerCode, path, resaved);
            if (opened.refused || opened.savedAgain == baseline.savedAgain)
                continue;
            // Kept as stored: told, naming the file and the value.
            EXPECT_EQ(ui.messages().size(), 1u) << "kept without a word";
            if (ui.messages().empty())
                continue;
            const QString text = ui.messages()[0].text;
            EXPECT_TRUE(text.contains(QString::fromStdString(path))) << text.toStdString();
            EXPECT_TRUE(text.contains(std::isnan(value) ? " is nan." : " is -inf.")) << text.toStdString();
        }
    }
}

} // namespace

TEST(StoredReals, EveryRealOfEveryScanClassThatIsNotFiniteIsRefusedOrTold)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    TMeasContainer all("", 1500, "Multiple Scans");
    for (int32_t code : vexa::MeasurementClasses::scanCodes())
        all.AddScan(makeScan(code));
    all.UpdateXRange();
    checkEveryStoredReal(1500, all, "every-scan-class");
}

TEST(StoredReals, EveryRealOfEveryContainerClassThatIsNotFiniteIsRefusedOrTold)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    for (int32_t code : vexa::MeasurementClasses::containerCodes()) {
        SCOPED_TRACE("container code " + std::to_string(code));
        auto c = makeContainer(code);
        c->AddScan(makeScan(TTestScan::kCode));
        c->UpdateXRange();
        checkEveryStoredReal(code, *c, "container-" + std::to_string(code));
    }
}
