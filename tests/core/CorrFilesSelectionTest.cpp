// The logic of the "Correction Files" form: rows shown, files picked and
// refused, OK applying the rows to the global set.
#include "core/CorrFilesSelection.h"
#include "platform/Registry.h"
#include "ScanFixtures.h"
#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace vexa::test;

namespace {

// A ".COR" file: one spectral container holding one spectral scan from
// 200 nm in 2 nm steps.
std::string corFile(const std::string& name, int32_t scans = 1)
{
    // Three points at 200, 202 and 204 nm. The record fields below repeat what follows from them:
    // X from 200 to 204, Y from 1 to 4, and the count 3 and step 2 passed to scanRecord. Change
    // them together.
    const std::vector<float> values{1, 2, 4};
    const MeasFields f{"Correction Emission Scan", 100, "", 200, 204, "Wavelength", "nm", 1, 4, ""};
    const std::string tail = Bytes()
                                 .i32(110).f32(1).i32(1).nul("")
                                 .append(armRecord(0, 0, 0, 0, "", std::nullopt))
                                 .f32(0).nul("")
                                 .str();
    const std::string record = scanRecord(f, "curve", 3, 2, tail, {values});
    const MeasFields container{"Multiple Correction Scans", 1000, "", 0, 0, "", "", 0, 100, ""};
    const std::string path = tempPath(name);
    // The header's scan count and the number of records written both come from `scans`, so a file
    // of two scans is well formed and can be refused only for its content.
    writeFile(path, containerFile(container, scans, std::vector<std::string>(static_cast<size_t>(scans), record)));
    return path;
}

// The range label of a corFile() curve: three points in 2 nm steps from 200 nm end at 200 + 2 * 2
// = 204 nm.
const char* kRange = "Range 200.00nm to 204.00nm, step 2.00nm";

} // namespace

TEST(CorrFilesSelection, ShowModifyAndOk)
{
    ScriptedUi ui;
    const std::string good = corFile("sel-good.COR");
    const std::string two = corFile("sel-two.COR", 2);
    vexa::Registry& reg = vexa::Registry::instance();
    // All six values are written, the unused ones as empty strings, so the rows checked below
    // don't depend on what the registry held before.
    reg.writeString(vexa::Hive::CurrentUser, vexa::CorrFilesKey, "ExFile", good);
    reg.writeString(vexa::Hive::CurrentUser, vexa::CorrFilesKey, "Em2AFile", good);
    for (const char* value : {"RefDetFile", "Em1AFile", "Em1BFile", "Em2BFile"})
        reg.writeString(vexa::Hive::CurrentUser, vexa::CorrFilesKey, value, "");

    CorrFilesSelection form;
    // FormCreate runs once, on this form, before the forms in the loop, which get only FormShow.
    // FormDestroy pairs with it near the end.
    form.FormCreate();
    for (const bool secondArm : {false, true}) {
        SCOPED_TRACE(secondArm ? "two emission arms" : "one emission arm");
        CorrFilesSelection shown;
        // The detector names run Em1A, Em1B, Em2A, Em2B, so the second one captions Em1B and the
        // fourth Em2B.
        shown.FormShow({secondArm, {"PMT", "APD", "MCP", "CCD"}, "/opt/vexa"});
        EXPECT_EQ(shown.Emission2Shown, secondArm);
        EXPECT_EQ(shown.HelpFile, "/opt/vexa/Help/DATA ACQUISITION SPECTRAL.HLP");
        const CorrFileRow& ex = shown.Rows[TCorrFiles::Excitation];
        EXPECT_EQ(ex.path, good);
        EXPECT_TRUE(ex.enabled);
        EXPECT_EQ(ex.rangeLabel, kRange);
        EXPECT_EQ(ex.caption, "Ex Correction File");
        const CorrFileRow& ref = shown.Rows[TCorrFiles::RefDetector];
        // A row without a path is disabled and has no range text, but keeps its caption.
        EXPECT_FALSE(ref.enabled);
        EXPECT_EQ(ref.rangeLabel, "");
        EXPECT_EQ(ref.caption, "Reference Detector File");
        EXPECT_EQ(shown.Rows[TCorrFiles::Em1B].caption, "'APD' Detector Correction File");
        // With one emission arm the row is blank although the registry names a file for it.
        EXPECT_EQ(shown.Rows[TCorrFiles::Em2A].path, secondArm ? good : "");
        EXPECT_EQ(shown.Rows[TCorrFiles::Em2B].caption, secondArm ? "'CCD' Detector Correction File" : "");
    }

    // One emission arm again: the emission-2 rows are hidden when OK is clicked further down.
    form.FormShow({false, {"PMT", "APD", "MCP", "CCD"}, "/opt/vexa"});
    form.OpenFolder = "/start";
    // Picked: a correction scan, a file of two scans, nothing.
    ui.answerFile(QString::fromLatin1(good));
    ui.answerFile(QString::fromLatin1(two));
    ui.answerFile(std::nullopt);
    // Answers the refusal message that the second pick raises. The file answers are used up in the
    // order of the ModifyClick calls.
    ui.answerMessage(vexa::MrOk);
    form.ModifyClick(TCorrFiles::RefDetector);
    EXPECT_EQ(ui.fileDialogs().at(0).folder, "/start");
    EXPECT_EQ(form.Rows[TCorrFiles::RefDetector].path, good);
    EXPECT_TRUE(form.Rows[TCorrFiles::RefDetector].enabled);
    EXPECT_EQ(form.Rows[TCorrFiles::RefDetector].rangeLabel, kRange);
    // A successful pick moves the folder from "/start" to that of the picked file.
    EXPECT_EQ(form.OpenFolder, QFileInfo(QString::fromLatin1(good)).absolutePath().toStdString());
    form.ModifyClick(TCorrFiles::Em1A);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.toStdString(), "File " + two + " is not a correction scan.");
    EXPECT_EQ(ui.messages()[0].caption, "Load Correction");
    EXPECT_EQ(form.Rows[TCorrFiles::Em1A].path, "");
    // The third answer is a cancelled dialog; it adds no message for the user to answer.
    form.ModifyClick(TCorrFiles::Em1B);
    EXPECT_TRUE(ui.allAnswersUsed());

    // OK: the reference file is taken, the emptied excitation row clears its
    // path; the hidden emission-2 rows stay as they were.
    form.Rows[TCorrFiles::Excitation].path.clear();
    // An empty path in a hidden row must not reach the set, unlike the visible excitation row
    // cleared just above.
    form.Rows[TCorrFiles::Em2A].path.clear();
    form.OkBtnClick();
    EXPECT_EQ(CorrFiles().File(TCorrFiles::RefDetector).GetFileName(), good);
    EXPECT_EQ(CorrFiles().File(TCorrFiles::Excitation).GetFileName(), "");
    EXPECT_EQ(CorrFiles().File(TCorrFiles::Em2A).GetFileName(), good);
    form.FormDestroy();
    EXPECT_EQ(reg.readValue(vexa::Hive::CurrentUser, vexa::CorrFilesKey, "RefDetFile")->data, good);
    EXPECT_EQ(reg.readValue(vexa::Hive::CurrentUser, vexa::CorrFilesKey, "ExFile")->data, "");
    EXPECT_EQ(reg.readValue(vexa::Hive::CurrentUser, vexa::CorrFilesKey, "Em2AFile")->data, good);
    // The set is shared by the whole process, so its paths are cleared for the tests that run
    // after this one.
    for (int i = 0; i < TCorrFiles::Count; ++i)
        CorrFiles().File(i).ClearFileName();
}
