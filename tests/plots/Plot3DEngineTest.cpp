// The 3-D view without a window: the stored options record, the OSMesa
// canvas and its outline font, and scenes rendered into the canvas.
#include "ContourFixture.h"
#include "ScriptedUi.h"

#include "platform/Registry.h"
#include "plots/TPlot3D.h"
#include "plots/TPlot3DCanvas.h"
#include "plots/TPlot3DOptions.h"
#include "plots/TString3D.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

using namespace vexa;

namespace {

// Gives the raw bytes of the stored options value. A missing value comes back as an empty string,
// which MissingValueAsksUntilYes relies on to see that nothing was written.
std::string storedBytes()
{
    const auto v = Registry::instance().readValue(Hive::CurrentUser, k3DOptionsKey, k3DOptionsValue);
    return v ? v->data : std::string();
}

// Writes the bytes as they are, with no check of length or content, so that a test can plant a
// record the options must refuse.
void store(const std::string& bytes)
{
    Registry::instance().writeBinary(Hive::CurrentUser, k3DOptionsKey, k3DOptionsValue, bytes);
}

// The default record written out byte by byte, as the registry holds it.
std::string defaultBytes()
{
    // The string starts as 111 zero bytes, so each byte not set below (reserved bytes, the rest of
    // the font name, the y axis) is expected to be 0 in the default record.
    std::string b(111, '\0');
    // Writes 32 bits with the lowest byte first, whatever the byte order of the machine: 0x80F9FF
    // at offset 15 becomes FF F9 80 00.
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    put32(0, 8);   // front right
    put32(4, 0);   // high
    b[8] = 1;      // perspective
    b[9] = 1;      // keep aspect
    b[10] = 0;     // contours
    // Eight colours of four bytes fill offsets 11 to 42, which puts the font name's length at 43.
    const uint32_t colours[] = {0xFFFFFF, 0x80F9FF, 0xA1A1A1, 0xFFFFFF, 0x000000, 0x82829D, 0x6C806C, 0x000000};
    for (size_t i = 0; i < 8; ++i)
        put32(11 + 4 * i, colours[i]);
    // The font name is a length byte followed by its characters, without a terminator. Its field
    // runs from 44 to 93, so 50 is the longest name it can hold.
    b[43] = 5;
    std::memcpy(&b[44], "Arial", 5);
    b[94] = 1;     // bold
    b[95] = 0;     // filled surface
    b[99] = 1;     // filled axis panels
    put32(103, 1); // print resolution
    put32(107, 0); // sample data only
    return b;
}

// Every test starts with the default record stored, so that creating the
// options asks nothing.
class Plot3DTest : public ::testing::Test {
protected:
    // The registry value outlives a test, so the record is written again before each one;
    // otherwise a bad record left by one test would raise a question in the next.
    void SetUp() override
    {
        installUi(&ui);
        store(defaultBytes());
    }
    // The fixture owns the scripted UI, so it is uninstalled before the fixture is destroyed;
    // otherwise the installed pointer would dangle.
    void TearDown() override { installUi(nullptr); }
    test::ScriptedUi ui;
};

} // namespace

TEST_F(Plot3DTest, RecordLayoutIsTheStoredOne)
{
    // The colours start at 11, which is not a multiple of 4, so the record has to be packed.
    // Padding ahead of them would shift every later field away from the stored layout.
    EXPECT_EQ(offsetof(TPlot3DRecord, Colours), 11u);
    EXPECT_EQ(offsetof(TPlot3DRecord, FontNameLength), 43u);
    EXPECT_EQ(offsetof(TPlot3DRecord, FontStyle), 94u);
    EXPECT_EQ(offsetof(TPlot3DRecord, FilledAxisPanels), 99u);
    EXPECT_EQ(offsetof(TPlot3DRecord, YAxis), 102u);
    EXPECT_EQ(offsetof(TPlot3DRecord, LifetimeDataOption), 107u);

    // The record is zeroed first, so a byte that FillDefaults leaves alone compares as 0. The
    // comparison of raw bytes also holds the size of the record to 111.
    TPlot3DRecord r{};
    TPlot3DOptions::FillDefaults(r);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r), sizeof r), defaultBytes());
}

TEST_F(Plot3DTest, AValidStoredRecordIsTakenWithItsReservedBytes)
{
    auto bytes = defaultBytes();
    // Offset 96 is a reserved byte: a value there does not make the record invalid, and it has to
    // survive loading.
    bytes[96] = 'x';
    bytes[0] = 4;    // centre
    bytes[102] = 1;  // log
    store(bytes);
    TPlot3DOptions o;
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(o.Rec.ViewPosition, 4);
    EXPECT_EQ(o.Rec.YAxis, 1);
    EXPECT_EQ(o.Rec.Reserved1[0], 'x');
    EXPECT_EQ(o.FontName(), "Arial");
}

TEST_F(Plot3DTest, UnusableStoredRecordsAskForTheDefaults)
{
    // Each case overwrites one byte of the default record at `at`, then cuts or pads the record to
    // `length`.
    struct Case {
        const char* what;
        size_t at;
        char value;
        size_t length;
    };
    // The two length cases write the 8 that byte 0 already holds, so that the length alone is
    // wrong. In the negative view position, 0x80 goes into the top byte and sets the sign bit. The
    // other values lie just past the last one accepted, such as 9 after view position 8.
    const Case cases[] = {
        {"110 bytes", 0, 8, 110},          {"112 bytes", 0, 8, 112},
        {"view position 9", 0, 9, 111},    {"view position -1", 3, char(0x80), 111},
        {"view height 3", 4, 3, 111},      {"data style 3", 95, 3, 111},
        {"y axis 2", 102, 2, 111},         {"print resolution 5", 103, 5, 111},
        {"lifetime option 3", 107, 3, 111}, {"font length 51", 43, 51, 111},
    };
    for (const auto& c : cases) {
        for (int answer : {MrYes, MrNo}) {
            SCOPED_TRACE(std::string(c.what) + (answer == MrYes ? ", Yes" : ", No"));
            auto bytes = defaultBytes();
            bytes[c.at] = c.value;
            bytes.resize(c.length, '\0');
            store(bytes);
            // Messages of the previous round are dropped, so that the count of 1 below belongs to
            // this record and answer.
            ui.clear();
            // The answer has to be queued before the options are made, because their constructor
            // asks the question.
            ui.answerMessage(answer);
            TPlot3DOptions o;
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text, "Overwrite 3D plot options with defaults?");
            EXPECT_EQ(ui.messages()[0].caption, "3D Plot");
            EXPECT_EQ(ui.messages()[0].buttons, MsgButtons::YesNo);
            // Either way the window uses the defaults; only Yes stores them.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&o.Rec), sizeof o.Rec), defaultBytes());
            // After No the unusable bytes stay in the registry untouched.
            EXPECT_EQ(storedBytes(), answer == MrYes ? defaultBytes() : bytes);
        }
    }
}

TEST_F(Plot3DTest, MissingValueAsksUntilYes)
{
    Registry::instance().deleteValue(Hive::CurrentUser, k3DOptionsKey, k3DOptionsValue);
    ui.answerMessage(MrNo);
    TPlot3DOptions first;
    EXPECT_EQ(storedBytes(), "");
    ui.answerMessage(MrYes);
    TPlot3DOptions second;
    EXPECT_EQ(storedBytes(), defaultBytes());
    TPlot3DOptions third;
    // The third object finds the record that Yes stored, so the count stays at the two questions
    // asked before it.
    EXPECT_EQ(ui.messages().size(), 2u);
}

TEST_F(Plot3DTest, RowSelectionAndLabelStride)
{
    // Option 0 takes rows named exactly "Time Scan", option 1 "Instrument Time Scan", and option 2
    // also takes "Aniso Time Scan". The unnamed row 3 matches none of them.
    const std::vector<std::optional<std::string>> names{"Time Scan", "Instrument Time Scan", "Time Scan",
                                                        std::nullopt, "Aniso Time Scan", "Instrument Time Scan"};
    EXPECT_EQ(Select3DRows(names, false, 0), (std::vector<int>{0, 2}));
    EXPECT_EQ(Select3DRows(names, false, 1), (std::vector<int>{1, 5}));
    EXPECT_EQ(Select3DRows(names, false, 2), (std::vector<int>{0, 1, 2, 4, 5}));
    // With the flag set the option no longer matters and the unnamed row is taken too.
    EXPECT_EQ(Select3DRows(names, true, 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // The stride is rows / 16 rounded with halves to even, and at least 1: 24 rows give 1.5 and so
    // 2, 56 give 3.5 and so 4, 200 give 12.5 and so 12.
    const std::pair<int, int> strides[] = {{2, 1}, {15, 1}, {16, 1}, {24, 2}, {40, 2}, {56, 4}, {200, 12}};
    for (auto [rows, stride] : strides)
        EXPECT_EQ(DescriptionLabelStride(rows), stride) << rows << " rows";  // 40 / 16 = 2.5 rounds to 2
}

TEST(Plot3DMapping, GuardsAgainstEmptySpans)
{
    struct Case {
        float yMin, yMax;
        bool log;
        float value, height;
    };
    // The full y range maps to a height of 0.6. Linear: 500 / 1000 x 0.6 = 0.3. Logarithmic: 100
    // is two of the three decades from 1 to 1000, so 0.4. For data up to 1 the top is raised to
    // 10, which leaves one decade to divide by.
    const Case cases[] = {
        {0, 1000, false, 500, 0.3f},
        {5, 5, false, 6, 0.6f},            // a zero span counts as 1
        {1, 1000, true, 100, 0.4f},
        {-3, 1000, true, 0.5f, 0},         // values below 1 sit on the floor
        {0, 1, true, 1, 0},                // all data <= 1: y max one decade up
        {0, 1, true, 10, 0.6f},
    };
    for (const auto& c : cases) {
        const auto m = Make3DYMapping(c.yMin, c.yMax, c.log);
        EXPECT_NEAR(m.Height(c.value), c.height, 1e-6) << c.yMin << " .. " << c.yMax << (c.log ? " log" : "");
        EXPECT_TRUE(std::isfinite(m.scale));
    }
}

// ---------------------------------------------------------------- rendering

namespace {

// The scene's rows come from map.pointers(), so the map has to live as long as the scene, and a
// copy of this struct would still refer to the traces of the original.
struct Scene3D {
    test::EemMap map = test::makeEemMap(41, 101);
    Plot3DScene scene;
    Scene3D()
    {
        scene.rows = map.pointers();
        for (size_t i = 0; i < map.traces.size(); ++i)
            map.traces[i].Label = "Ex " + std::to_string(250 + 15 * i / 2);
        scene.xStart = 300, scene.xEnd = 800, scene.yMin = 0, scene.yMax = 1000;
        scene.xTitle = "Emission";
        scene.xUnit = "nm";
        scene.yTitle = "Intensity";
    }
};

// The record's colours hold red in the low byte, while QRgb holds blue there, so the channels are
// taken apart: 0x80F9FF is red 255, green 249, blue 128.
QRgb rgbOf(uint32_t c)
{
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Counts exact matches with alpha masked off; a pixel blended with its surroundings is not
// counted.
int countColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

} // namespace

TEST_F(Plot3DTest, CanvasFontMetricsComeFromTheOutlines)
{
    TPlot3DCanvas canvas(64, 64, "Liberation Sans", 1);
    EXPECT_EQ(canvas.ColourDepth(), 32);
    const auto& m = canvas.Metrics();
    // The glyph table begins at the space, which has no ink but still advances the pen.
    const auto& space = m[0];
    const auto& capW = m['W' - kFirstGlyph];
    const auto& dot = m['.' - kFirstGlyph];
    EXPECT_EQ(space.BlackBoxY, 0);
    EXPECT_GT(space.CellIncX, 0.2f);
    // A capital is about 0.7 em high and wider than a full stop.
    EXPECT_GT(capW.BlackBoxY, 0.6f);
    EXPECT_LT(capW.BlackBoxY, 0.8f);
    EXPECT_GT(capW.CellIncX, dot.CellIncX);

    TString3D s("W.", m);
    EXPECT_FLOAT_EQ(s.Width(), capW.CellIncX + dot.CellIncX);
    s.SetHeight(0.1f);
    EXPECT_NEAR(s.Height(), 0.1f, 1e-6);
    // The scale applies to both directions, so a string limited by its width also ends up lower
    // than the height asked for.
    s.SetHeight(0.1f, 0.05f);  // too wide: the width limits the scale
    EXPECT_NEAR(s.Width(), 0.05f, 1e-6);
    // A height is reached by scaling the ink, and blanks have none to divide by.
    TString3D blank("  ", m);
    blank.SetHeight(0.1f);  // no ink: scale 1
    EXPECT_EQ(blank.Scale(), 1.0f);
    TString3D outside("\x7f", m);  // measured as "a"
    EXPECT_FLOAT_EQ(outside.Width(), m['a' - kFirstGlyph].CellIncX);
}

TEST_F(Plot3DTest, RenderShowsTheLitSurfaceOnTheBackground)
{
    Scene3D s;
    TPlot3DOptions o;
    TPlot3DCanvas canvas(400, 300, "Liberation Sans", 1);
    TPlot3D plot(s.scene, o, canvas);
    plot.Render(400, 300);
    const QImage image = canvas.Image();
    const QRgb background = rgbOf(o.Rec.Colours[kColBackground]);
    for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}})
        EXPECT_EQ(image.pixel(x, y), background) << x << ", " << y;

    // The peak top (ex 340 = row 6 of 41, em 450) faces the viewer.
    double wx = 0, wy = 0;
    // The arguments are in model units: x is the fraction (450 - 300) / 500 = 0.3 of the range,
    // the top is at height 0.6, and rows run towards negative z, so row 6 lies at -6 steps.
    ASSERT_TRUE(plot.Project((450.0 - 300) / 500, plot.YMapping().Height(1000), -6 * plot.ZStep(), wx, wy));
    // Projected y counts up from the bottom edge and image rows count down from the top, hence 299
    // - y.
    const int px = int(std::lround(wx)), py = 299 - int(std::lround(wy));
    ASSERT_TRUE(px > 0 && px < 400 && py > 0 && py < 300);
    // Sampled one row below the projected peak, to land on the surface and not on the background
    // just above its edge.
    const QRgb top = image.pixel(px, py + 1);
    EXPECT_NE(top, background);
    // Lit, not black: the surface reflects the two lights.
    EXPECT_GT(qRed(top) + qGreen(top) + qBlue(top), 60);
    EXPECT_EQ(countColour(image, rgbOf(o.Rec.Colours[kColContours])) > 0, true);  // black text
}

TEST_F(Plot3DTest, DrawContoursAddsContourPixels)
{
    Scene3D s;
    TPlot3DOptions o;
    o.Rec.Colours[kColContours] = 0x00FF00;  // pure green, used nowhere else
    // White lights add no tint, so green in the picture comes from the contour colour.
    o.Rec.Colours[kColLight1] = 0xFFFFFF;
    o.Rec.Colours[kColLight2] = 0xFFFFFF;
    TPlot3DCanvas canvas(400, 300, "Liberation Sans", 1);
    TPlot3D plot(s.scene, o, canvas);
    plot.Render(400, 300);
    // Uses thresholds in place of an exact match, so that contour pixels darkened by shading still
    // count; greys and white fail because their channels are equal.
    const auto greenish = [](const QImage& im) {
        int n = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                const QRgb p = im.pixel(x, y);
                n += qGreen(p) > 60 && qRed(p) < 10 && qBlue(p) < 10;
            }
        return n;
    };
    const int without = greenish(canvas.Image());
    // The plot reads the options at each Render, so a change made after its construction shows in
    // the next picture.
    o.Rec.DrawContours = 1;
    plot.Render(400, 300);
    EXPECT_GT(greenish(canvas.Image()), without + 50);
}

TEST_F(Plot3DTest, LogModeWithDataBelowOneAndStyles)
{
    Scene3D s;
    // Maps the range 0 to 1000 onto -0.2 to 0.3, the limits given to the scene below.
    for (auto& t : s.map.traces)
        for (auto& v : t.Data)
            v = v / 2000 - 0.2f;  // all values below 1, some negative
    s.scene.yMin = -0.2f;
    s.scene.yMax = 0.3f;
    TPlot3DOptions o;
    o.Rec.YAxis = 1;
    TPlot3DCanvas canvas(200, 150, "Liberation Sans", 1);
    TPlot3D plot(s.scene, o, canvas);
    for (int style : {0, 1, 2}) {
        for (int view : {0, 4, 7}) {
            SCOPED_TRACE("style " + std::to_string(style) + " view " + std::to_string(view));
            o.Rec.DataStyle = uint8_t(style);
            o.Rec.ViewPosition = view;
            o.Rec.DrawContours = 1;
            plot.Render(200, 150);
            EXPECT_TRUE(std::isfinite(plot.YMapping().scale));
            // 0.5 lies under the log floor of 1, so it has no height, whatever the style or view.
            EXPECT_EQ(plot.YMapping().Height(0.5f), 0.0f);
            EXPECT_EQ(canvas.Image().pixel(0, 0), rgbOf(o.Rec.Colours[kColBackground]));
        }
    }
}

TEST_F(Plot3DTest, ZeroSpanMapAxisIsReportedAndTheSceneDrawn)
{
    Scene3D s;
    // Equal ends and a zero step leave the map axis no span to divide by.
    s.scene.mapScale = true;
    s.scene.mapStart = s.scene.mapEnd = 340;
    s.scene.mapStep = 0;
    TPlot3DOptions o;
    TPlot3DCanvas canvas(200, 150, "Liberation Sans", 1);
    TPlot3D plot(s.scene, o, canvas);
    ui.answerMessage(MrOk);
    plot.Render(200, 150);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Error drawing map Z scale");
    EXPECT_EQ(ui.messages()[0].caption, "3D Plot Error");
    // The row spacing still comes from the number of rows: 41 rows have 40 gaps.
    EXPECT_FLOAT_EQ(plot.ZStep(), 1.0f / 40);
    EXPECT_GT(countColour(canvas.Image(), rgbOf(o.Rec.Colours[kColBackground])), 0);
}

// The y caption is the text a scene with a caption adds to the one without;
// none of it may touch the tick labels, seen from the front and the front
// right (the front left sees the caption edge on), on both y scales.
TEST_F(Plot3DTest, YCaptionStaysClearOfTheTickLabels)
{
    Scene3D s;
    TPlot3DOptions o;
    o.Rec.Colours[kColText] = 0x0000FF;  // pure red, used for text only
    // The thresholds let softened glyph edges count as text: red half blended with white, about
    // (255, 128, 128), passes, and a quarter blend, (255, 191, 191), does not.
    const auto isText = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 140 && qBlue(p) < 140; };
    TPlot3DCanvas canvas(640, 480, "Liberation Sans", 1);
    TPlot3D plot(s.scene, o, canvas);
    for (int yAxis : {0, 1}) {
        for (int view : {7, 8}) {
            SCOPED_TRACE("y axis " + std::to_string(yAxis) + " view " + std::to_string(view));
            o.Rec.YAxis = uint8_t(yAxis);
            o.Rec.ViewPosition = view;
            s.scene.yMin = yAxis ? 1 : 0;
            // The two renders differ in the title alone, so text pixels found only in the second
            // belong to the caption.
            s.scene.yTitle.clear();
            plot.Render(640, 480);
            const QImage labels = canvas.Image();
            s.scene.yTitle = "Intensity";
            plot.Render(640, 480);
            const QImage withCaption = canvas.Image();
            int caption = 0, touching = 0;
            // The outermost pixels are left out so that the 3 x 3 neighbourhood below stays inside
            // the image.
            for (int y = 1; y + 1 < labels.height(); ++y)
                for (int x = 1; x + 1 < labels.width(); ++x) {
                    // A pixel that is text in both pictures is skipped here; a caption lying over
                    // a label is caught through its neighbouring pixels.
                    if (!isText(withCaption.pixel(x, y)) || isText(labels.pixel(x, y)))
                        continue;
                    ++caption;
                    bool near = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            near = near || isText(labels.pixel(x + dx, y + dy));
                    // Adds 1 for a caption pixel however many label pixels surround it, diagonals
                    // included, so a total of 0 means a clear gap of at least one pixel.
                    touching += near;
                }
            // Without this, a caption that was not drawn at all would pass the check for touching
            // pixels.
            EXPECT_GT(caption, 50);
            EXPECT_EQ(touching, 0);
        }
    }
}
