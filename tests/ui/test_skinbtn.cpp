#include "ui/skinbtn.h"

#include <gtest/gtest.h>

#include <QTest>
#include <sstream>

#include "core/strings.h"
#include "ui/keyskins.h"
#include "ui/screentext.h"
#include "uitest.h"

namespace
{

// "113 120@137,22 C:t": full-key pictures by number, others at their
// position; texts as C caption, U caption up, V value, S state text, with
// t text colour, w white, g grey.
std::string PlanText(const std::vector<SkinDrawOp>& plan)
{
    std::ostringstream out;
    bool first = true;
    for (const SkinDrawOp& op : plan)
    {
        if (!first)
            out << ' ';
        first = false;
        if (op.kind == SkinDrawOp::Picture)
        {
            out << op.picture;
            if (op.x != 0 || op.y != 0)
                out << '@' << op.x << ',' << op.y;
            continue;
        }
        const char kinds[] = {'?', 'C', 'U', 'V', 'S'};
        const char colours[] = {'t', 'w', 'g'};
        out << kinds[op.kind] << ':' << colours[op.colour];
    }
    return out.str();
}

struct StyleRow
{
    int style;
    const char* normal;
    const char* focused;
    const char* pressed;
    const char* disabled;
};

// The style table, check mark set and a value present.
const StyleRow kStyles[] = {
    {1, "106 C:t", "106 C:t", "107 C:t", ""},
    {2, "106 108@22,25 V:t U:t", "106 108@22,25 V:t U:t", "107 108@22,25 V:t U:t", ""},
    {3, "106 117@5,22 C:t", "106 117@5,22 C:t", "107 117@5,22 C:t", ""},
    {4, "106 117@5,22 108@22,25 V:t U:t", "106 117@5,22 108@22,25 V:t U:t", "107 117@5,22 108@22,25 V:t U:t",
     ""},
    {5, "113 120@137,22 C:t", "114 121@137,22 C:w", "112 121@137,22 C:t", "113 120@137,22 C:g"},
    {6, "113 120@137,22 109@22,25 V:t U:t", "114 121@137,22 110@22,25 V:w U:w",
     "112 121@137,21 110@22,25 V:t U:t", "113 120@137,22 109@22,25 V:g U:g"},
    {7, "113 123@3,22 120@137,22 109@22,25 V:t U:t", "114 122@5,22 121@137,22 110@22,25 V:w U:w",
     "112 122@5,22 121@137,21 110@22,25 V:t U:t", ""},
    {8, "113 109@22,25 V:t U:t", "114 110@22,25 V:w U:w", "112 110@22,25 V:t U:t", "113 109@22,25 V:g U:g"},
    {9, "113 123@5,22 C:t", "114 122@5,22 C:w", "112 122@5,22 C:t", "113 123@5,22 C:g"},
    {10, "113 123@3,22 120@137,22 C:t", "114 122@5,22 121@137,22 C:w", "112 122@5,22 121@137,21 C:t", ""},
    {11, "113 123@3,22 109@22,25 V:t U:t", "114 122@5,22 110@22,25 V:w U:w", "112 122@3,22 110@22,25 V:t U:t",
     "113 123@5,22 109@22,25 V:g U:g"},
    {12, "113 123@3,22 -1@22,7", "114 122@5,22 -2@22,7", "112 122@3,22 -2@22,7", ""},
    {13, "113 109@22,25 S:t U:t", "114 110@22,25 S:w U:w", "112 110@22,25 S:t U:t", "113 109@22,25 S:g U:g"},
    {14, "115", "115", "115", "115"},
    {15, "111 118@65,10", "111 118@65,10", "116 118@65,10", ""},
    {16, "111 119@65,10", "111 119@65,10", "116 119@65,10", ""},
    {17, "", "", "", ""},
    {18, "", "", "", ""},
    {19, "C:t", "C:t", "C:w", ""},
    {20, "C:w", "C:w", "C:w", "C:w"},
    {21, "C:t", "C:t", "C:w", ""},
    {22, "C:t", "C:t", "C:w", ""},
    {23, "", "", "", ""},
    {24, "", "", "", ""},
    {25, "113 277@5,17 C:t", "114 277@5,17 C:w", "112 276@5,17 C:t", "113 277@5,17 C:g"},
    {26, "113 275@5,17 C:t", "114 275@5,17 C:w", "112 274@5,17 C:t", "113 275@5,17 C:g"},
    {27, "113 C:t", "114 C:w", "112 C:t", "113 C:g"},
    {28, "113 123@3,22 -1@22,16 C:t", "114 122@5,22 -2@22,16 C:w", "112 122@3,22 -2@22,16 C:t", ""},
    {29, "113 762@10,22 C:t", "114 763@10,22 C:w", "112 763@10,22 C:t", "113 762@10,22 C:g"},
};

TEST(SkinDrawPlan, EveryStyleInEveryState)
{
    for (const StyleRow& row : kStyles)
    {
        EXPECT_EQ(PlanText(SkinDrawPlan(row.style, kDrawNormal, false, true, true)), row.normal) << row.style;
        // Hover looks like normal.
        EXPECT_EQ(PlanText(SkinDrawPlan(row.style, kDrawHover, false, true, true)), row.normal) << row.style;
        EXPECT_EQ(PlanText(SkinDrawPlan(row.style, kDrawNormal, true, true, true)), row.focused) << row.style;
        EXPECT_EQ(PlanText(SkinDrawPlan(row.style, kDrawPressed, true, true, true)), row.pressed)
            << row.style;
        EXPECT_EQ(PlanText(SkinDrawPlan(row.style, kDrawDisabled, false, true, true)), row.disabled)
            << row.style;
    }
}

TEST(SkinDrawPlan, MarksValuesAndOddStyles)
{
    // Without the check mark there is no dot or tick.
    EXPECT_EQ(PlanText(SkinDrawPlan(9, kDrawNormal, false, false, false)), "113 C:t");
    EXPECT_EQ(PlanText(SkinDrawPlan(29, kDrawNormal, true, false, false)), "114 C:w");
    // Style 7 without a value shows its caption alone.
    EXPECT_EQ(PlanText(SkinDrawPlan(7, kDrawNormal, true, true, false)), "114 122@5,22 121@137,22 C:w");
    // A disabled plain action key that still had the focus.
    EXPECT_EQ(PlanText(SkinDrawPlan(27, kDrawDisabled, true, false, false)), "114 C:w");
    EXPECT_TRUE(SkinDrawPlan(0, kDrawNormal, false, false, false).empty());
    EXPECT_TRUE(SkinDrawPlan(30, kDrawNormal, false, false, false).empty());
    // Arrows follow the key's right edge.
    EXPECT_EQ(PlanText(SkinDrawPlan(5, kDrawNormal, false, false, false, 100)), "113 120@87,22 C:t");
}

TEST(KeySkins, PicturesHaveTheTableSizes)
{
    EnsureApp();
    const struct
    {
        int id;
        int w;
        int h;
    } sizes[] = {{106, 150, 56}, {107, 150, 56}, {108, 105, 21}, {109, 105, 21}, {110, 105, 21},
                 {111, 150, 34}, {116, 150, 34}, {112, 150, 56}, {113, 150, 56}, {114, 150, 56},
                 {115, 150, 3},  {117, 8, 12},   {120, 8, 12},   {121, 8, 12},   {118, 19, 11},
                 {119, 19, 11},  {122, 10, 10},  {123, 10, 10},  {762, 10, 16},  {763, 10, 16},
                 {274, 20, 18},  {275, 20, 18},  {276, 30, 27},  {277, 30, 27}};
    for (const auto& s : sizes)
    {
        EXPECT_EQ(KeySkin(s.id).size(), QSize(s.w, s.h)) << s.id;
    }
    EXPECT_TRUE(KeySkin(177).isNull()); // the separate skin module is never there
}

class SkinBtnTest : public ::testing::Test
{
  protected:
    void SetUp() override { EnsureApp(); }
};

TEST_F(SkinBtnTest, UnchangedTextsDoNotRepaint)
{
    CSkinBtn key;
    const int start = key.RepaintRequests();
    key.SetCaption("Start");
    key.SetCaption("Start");
    EXPECT_EQ(key.RepaintRequests(), start + 1);
    key.SetValueText("1 GHz");
    key.SetValueText("1 GHz");
    EXPECT_EQ(key.RepaintRequests(), start + 2);
    key.SetCheck(0);
    EXPECT_EQ(key.RepaintRequests(), start + 2);
    key.SetCheck(1);
    key.SetCheck(1);
    EXPECT_EQ(key.RepaintRequests(), start + 3);
    key.SetStateTexts("Off", "On");
    key.SetTextColor(Qt::red);
    EXPECT_EQ(key.RepaintRequests(), start + 3);
}

TEST_F(SkinBtnTest, TwoStateKeyFlipsBeforeThePageHandlerRuns)
{
    CSkinBtn key;
    key.resize(150, 56);
    key.SetStyle(KeyStyle::TwoState);
    std::vector<int> seen;
    QObject::connect(&key, &QAbstractButton::clicked, [&] { seen.push_back(key.GetState()); });
    EXPECT_EQ(key.GetState(), 0);
    key.click();
    key.click();
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
    key.ToggleState();
    EXPECT_EQ(key.GetState(), 1);

    // Other styles keep their state.
    CSkinBtn plain;
    plain.SetStyle(KeyStyle::SubPage);
    plain.click();
    EXPECT_EQ(plain.GetState(), 0);
}

TEST_F(SkinBtnTest, DoubleClickPressesTwice)
{
    QWidget window;
    CSkinBtn key(&window);
    key.SetStyle(KeyStyle::SubPage);
    key.setGeometry(0, 0, 150, 56);
    window.show();
    int presses = 0;
    QObject::connect(&key, &QAbstractButton::clicked, [&] { ++presses; });
    // Down, up, double click, up: the second press counts as a press.
    QTest::mouseClick(&key, Qt::LeftButton);
    QTest::mouseDClick(&key, Qt::LeftButton);
    QTest::mouseRelease(&key, Qt::LeftButton);
    EXPECT_EQ(presses, 2);
}

TEST_F(SkinBtnTest, DrawsTheTwoStateTextAndTheDot)
{
    CSkinBtn key;
    key.resize(150, 56);
    key.SetStyle(KeyStyle::Radio);
    key.SetCaption("Linear");
    QImage plain = key.Render();
    key.SetCheck(1);
    QImage dotted = key.Render();
    // The dark dot at (5, 22) on the light key.
    EXPECT_NE(plain.pixelColor(10, 27), dotted.pixelColor(10, 27));
    EXPECT_LT(dotted.pixelColor(10, 27).lightness(), 80);
    EXPECT_GT(plain.pixelColor(10, 27).lightness(), 150);

    CSkinBtn toggle;
    toggle.resize(150, 56);
    toggle.SetStyle(KeyStyle::TwoState);
    toggle.SetCaption("Power");
    const QImage off = toggle.Render();
    toggle.ToggleState();
    const QImage on = toggle.Render();
    // Only the box text differs.
    EXPECT_NE(off.copy(22, 25, 105, 21), on.copy(22, 25, 105, 21));
    EXPECT_EQ(off.copy(0, 0, 150, 24), on.copy(0, 0, 150, 24));

    // A two-line caption is centred: ink above and below the middle.
    CSkinBtn twoLines;
    twoLines.resize(150, 56);
    twoLines.SetStyle(KeyStyle::SubPage);
    twoLines.SetCaption("Channel\nNext");
    const QImage image = twoLines.Render();
    const QImage blank = [&]
    {
        twoLines.SetCaption("");
        return twoLines.Render();
    }();
    int inkTop = 0;
    int inkBottom = 0;
    for (int y = 0; y < 56; ++y)
        for (int x = 20; x < 130; ++x)
            if (image.pixel(x, y) != blank.pixel(x, y))
                (y < 28 ? inkTop : inkBottom)++;
    EXPECT_GT(inkTop, 20);
    EXPECT_GT(inkBottom, 20);

    // A value too wide for its box is drawn smaller inside it: no ink at
    // the box's edges, where a cut-off text would end.
    CSkinBtn wide;
    wide.resize(150, 56);
    wide.SetStyle(KeyStyle::SubPageValue);
    wide.SetCaption("");
    const QImage empty = wide.Render();
    wide.SetValueText("Real-Imaginary");
    const QImage valued = wide.Render();
    int inside = 0;
    int beside = 0;
    for (int y = 25; y < 46; ++y)
        for (int x = 0; x < 150; ++x)
            if (valued.pixel(x, y) != empty.pixel(x, y))
                (x >= 25 && x < 124 ? inside : beside)++;
    EXPECT_GT(inside, 20);
    EXPECT_EQ(beside, 0);

    if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
    {
        dotted.save(QString("%1/key_style9.png").arg(dir));
        on.save(QString("%1/key_style13.png").arg(dir));
        image.save(QString("%1/key_twolines.png").arg(dir));
    }
}

} // namespace

// The string table writes an ampersand doubled; the key shows it once, and a
// single one as it is.
TEST_F(SkinBtnTest, ADoubledAmpersandIsDrawnOnce)
{
    auto render = [](const std::string& caption, const std::string& value)
    {
        CSkinBtn key;
        key.resize(150, 56);
        key.SetStyle(KeyStyle::SubPageValue);
        key.SetCaption(caption);
        key.SetValueText(value);
        return key.Render();
    };
    EXPECT_EQ(render("Display", "Data && Memory"), render("Display", "Data & Memory"));
    EXPECT_EQ(render("State && Cal", ""), render("State & Cal", ""));
    EXPECT_NE(render("A&B", ""), render("AB", ""));
    EXPECT_EQ(ScreenText("&&&&x&&"), QString("&&x&"));
}

// A caption keeps clear of the arrows beside it, however long: no ink from
// just left of a menu key's arrow to the key's right edge, none from the
// left edge to just right of a title's back arrow; a short caption stays
// where it was, centred in the key.
TEST_F(SkinBtnTest, CaptionKeepsClearOfTheArrows)
{
    struct Case
    {
        int style;
        const char* caption;
        const char* value;
        int inkFrom, inkTo; // the columns the caption may use
    };
    for (const Case& c :
         {Case{5, "Active Trace/Channel", "", 0, 136}, Case{5, "Response (Short)", "", 0, 136},
          Case{5, "Marker Functions", "", 0, 136}, Case{6, "Frequency Offset", "OFF", 0, 136},
          Case{3, "Allocate Channels", "", 14, 150}, Case{3, "Active Trace/Channel", "", 14, 150},
          Case{5, "Scale", "", 0, 136}})
    {
        SCOPED_TRACE(c.caption);
        CSkinBtn key;
        key.resize(150, 56);
        key.SetStyle(c.style);
        key.SetValueText(c.value);
        key.SetCaption("");
        const QImage blank = key.Render();
        key.SetCaption(c.caption);
        const QImage image = key.Render();
        int ink = 0;
        int outside = 0;
        int left = 150, right = 0;
        for (int y = 0; y < 56; ++y)
            for (int x = 0; x < 150; ++x)
                if (image.pixel(x, y) != blank.pixel(x, y))
                {
                    ++ink;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    if (x < c.inkFrom || x >= c.inkTo)
                        ++outside;
                }
        EXPECT_GT(ink, 40);
        EXPECT_EQ(outside, 0);
        if (std::string(c.caption) == "Scale")
        {
            EXPECT_LE(std::abs((left + right) / 2 - 74), 2) << "a short caption stays centred in the key";
        }
    }
}

// A two-line caption of the string table stays on its two lines inside the
// key, on a plain key and beside a menu key's arrow: a line too wide for the
// key is drawn smaller, not wrapped onto a third line that reaches the key's
// edge. The lines are the bands of ink with blank rows between them.
TEST_F(SkinBtnTest, TwoLineCaptionsKeepTheirTwoLines)
{
    const StringId captions[] = {StringId::ClearRippleLimitTable, StringId::SaveRippleLimitTable,
                                 StringId::RestoreRippleLimitTable, StringId::SaveDataToTouchstoneFile,
                                 StringId::MarkerResponseOfs, StringId::AutoPortExtension,
                                 StringId::ChannelTraceSetup, StringId::ContinuousAllChannels};
    for (const StringId id : captions)
        for (const KeyStyle style : {KeyStyle::Command, KeyStyle::SubPage})
        {
            const std::string caption = LoadResString(id);
            SCOPED_TRACE(caption + " style " + std::to_string(int(style)));
            CSkinBtn key;
            key.resize(150, 56);
            key.SetStyle(style);
            key.SetCaption("");
            const QImage blank = key.Render();
            key.SetCaption(caption);
            const QImage image = key.Render();
            int bands = 0;
            bool inkAbove = false;
            int top = 56, bottom = -1;
            for (int y = 0; y < 56; ++y)
            {
                bool ink = false;
                for (int x = 0; x < 150; ++x)
                    ink = ink || image.pixel(x, y) != blank.pixel(x, y);
                if (ink && !inkAbove)
                    ++bands;
                if (ink)
                {
                    top = std::min(top, y);
                    bottom = y;
                }
                inkAbove = ink;
            }
            EXPECT_EQ(bands, 2);
            EXPECT_GE(top, 4);
            EXPECT_LE(bottom, 51);
        }
}
