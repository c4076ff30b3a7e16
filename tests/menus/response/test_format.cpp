/*
 * These tests press keys on a simulated menu host and check what the format pages do to the trace,
 * to their own key marks and texts, and to the host's counters of reformats, invalidations and
 * refresh events. Key 1015 opens the format page, the keys after it choose a format or open the
 * polar or Smith page, and PressTitle steps back out. The order of presses matters, since a key is
 * pressed on the page that the earlier ones left open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/globals.h"
#include "errcorr.h"
#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/response/dlgformat.h"
#include "menus/response/dlgmarkers.h"

namespace
{
TEST(FormatPages, KeysShowTheTraceFormatInEitherForm)
{
    struct Case
    {
        const char* stored;
        int marked; // Format page key, -1 none
        const char* title;
        // The texts expected on keys 8, 9 and 10. At most one is filled in a row, so the empty
        // ones also catch a text left from an earlier row: "POL" puts "Real / Imag" on key 9, and
        // "nonsense" right after it must show none.
        const char* smithValue;
        const char* polarValue;
        const char* impedanceValue;
    };
    const Case cases[] = {
        {"Log Mag", 0, "Log Mag", "", "", ""},
        {"GDEL", 4, "Group Delay", "", "", ""},
        {"Imag", 7, "Imag", "", "", ""},
        {"SMIT", 8, "R + jX", "R + jX", "", ""},
        {"Smith(Log)", 8, "Log / Phase", "Log / Phase", "", ""},
        {"POL", 9, "Real / Imag", "", "Real / Imag", ""},
        {"nonsense", -1, "", "", "", ""},
        {"Impedance", 10, "Impedance", "", "", "Impedance"},
    };
    MenuTestHost host;
    CDlgFormat* page = Pages::Find<CDlgFormat>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // The same page object serves every row, so marks are cleared before it opens again; key
        // 9, marked for "POL", must not count against "nonsense".
        page->ClearKeyMarks();
        // The format is stored directly in the trace, not chosen by a key, so the page has to work
        // out its marks and texts on opening.
        host.Trace().SetFormat(c.stored);
        ASSERT_TRUE(host.Press(1015));
        for (int k = 0; k < CDlgFormat::kKeyCount; ++k)
            EXPECT_EQ(page->Key(k).GetCheck(), k == c.marked ? 1 : 0) << k;
        EXPECT_EQ(page->TitleKey().GetValueText(), c.title);
        EXPECT_EQ(page->Key(8).GetValueText(), c.smithValue);
        EXPECT_EQ(page->Key(9).GetValueText(), c.polarValue);
        EXPECT_EQ(page->Key(10).GetValueText(), c.impedanceValue);
        host.PressTitle();
    }
}

TEST(FormatPages, SameFormatChangesNothing)
{
    MenuTestHost host;
    // In run mode 0 a real format change raises one refresh event, so zero events below shows that
    // the key did nothing.
    host.Channel().GetSweepParameters()->SetRunMode(0);
    ASSERT_TRUE(host.Press(1015));
    ASSERT_TRUE(host.Press(1017)); // Log Mag again
    EXPECT_EQ(host.reformats, 0);
    EXPECT_EQ(host.refreshOneSignals(), 0);
    EXPECT_TRUE(host.invalidations.empty());
}

TEST(FormatPages, RefreshEventOnlyForHeldOrTriggeredChannels)
{
    struct Case
    {
        int runMode, source, events;
    };
    // Run mode 0 gives an event with source 0, while mode 2 gives one only with sources 1 to 3.
    const Case cases[] = {{0, 0, 1}, {2, 0, 0}, {1, 0, 0}, {2, 1, 1}, {2, 2, 1}, {2, 3, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.runMode << " " << c.source);
        // A new host for each row starts the counters afresh, so exact counts can be compared.
        MenuTestHost host;
        host.Channel().GetSweepParameters()->SetRunMode(c.runMode);
        host.SetTriggerSource(c.source);
        ASSERT_TRUE(host.Press(1015));
        ASSERT_TRUE(host.Press(1114)); // Phase
        EXPECT_EQ(host.Trace().GetFormatName(), "Phase");
        EXPECT_EQ(host.reformats, 1);
        EXPECT_EQ(host.invalidations[0], 1);
        EXPECT_EQ(host.refreshOneSignals(), c.events);
    }
}

// A held channel sweeps no block after a format change: its marker reads
// the values just formatted, not the old format's.
TEST(FormatPages, AHeldTracesMarkerReadsTheNewFormat)
{
    MenuTestHost host;
    CErrCorr calc;
    // The global will point to a local object, so the previous pointer is kept and put back at the
    // end.
    CErrCorr* const before = g_pErrCorr;
    g_pErrCorr = &calc;
    CChannel& c = host.Channel();
    c.GetSweepParameters()->SetRunMode(0);
    CTrace& t = host.Trace();
    const int n = c.GetPoints();
    t.SetPointCount(n);
    // Magnitude and phase both change with the index, so a value from the wrong format or point
    // stands out. Point 67, for example, has magnitude 0.634, about -3.96 dB, and phase 0.67 rad,
    // about 38.4 degrees.
    auto point = [](int i) { return std::polar(0.5 + 0.002 * i, 0.01 * i); };
    for (int i = 0; i < n; ++i)
        t.SetCorrectedPoint(i, point(i));
    t.ReformatTrace(&calc, c.GetStimulusArray());
    ASSERT_TRUE(host.Press(1085)); // Markers: marker 1 on
    ASSERT_GE(t.GetMarkerCount(), 1);
    const int at = n / 3;
    // The marker sits exactly on a measured point, so the expected values come straight from
    // point(at) without interpolation.
    t.Markers().SetMarkerStimulus(0, c.GetStimulusArray()[at]);
    // This explicit update serves the first reading only. None follows the format keys below, so
    // the key press itself must renew the marker's value.
    c.UpdateMarkerValues(0);
    EXPECT_NEAR(t.Markers().Markers()[0].value1, 20 * std::log10(std::abs(point(at))), 1e-9);
    host.PressTitle();
    ASSERT_TRUE(host.Press(1015));
    ASSERT_TRUE(host.Press(1114)); // Phase
    ASSERT_EQ(t.GetFormatName(), "Phase");
    const double phase = std::arg(point(at)) * 180 / M_PI;
    EXPECT_NEAR(t.Markers().Markers()[0].value1, phase, 1e-7 * std::max(1.0, std::abs(phase)));
    ASSERT_TRUE(host.Press(1117)); // Lin Mag
    EXPECT_NEAR(t.Markers().Markers()[0].value1, std::abs(point(at)), 1e-9);
    g_pErrCorr = before;
}

TEST(FormatPages, SmithAndPolarPages)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1015));
    ASSERT_TRUE(host.Press(1121)); // Polar
    CDlgFormat_Polar* polar = Pages::Find<CDlgFormat_Polar>();
    ASSERT_EQ(host.Active(), polar);
    ASSERT_TRUE(host.Press(1205)); // Real / Imag
    EXPECT_EQ(t.GetFormatName(), "Polar(Re/Im)");
    EXPECT_EQ(t.GetFormatCode(), TraceFormat::PolarReIm);
    EXPECT_EQ(t.GetDisplayType(), DisplayType::Polar);
    EXPECT_EQ(polar->Key(2).GetCheck(), 1);
    EXPECT_EQ(polar->TitleKey().GetValueText(), "Polar(Re/Im)");
    host.PressTitle();
    ASSERT_EQ(host.Active(), Pages::Find<CDlgFormat>());
    EXPECT_EQ(Pages::Find<CDlgFormat>()->Key(9).GetValueText(), "Real / Imag");

    // Showing the Smith page while the trace has a Smith format applies it again.
    t.SetFormat("SLOG");
    // Taken after SetFormat, so the difference counts just what opening the page does.
    const int before = host.reformats;
    ASSERT_TRUE(host.Press(1120));
    CDlgFormat_Smith* smith = Pages::Find<CDlgFormat_Smith>();
    EXPECT_EQ(host.reformats, before + 1);
    EXPECT_EQ(t.GetFormatName(), "Smith(Log)");
    EXPECT_EQ(smith->Key(0).GetCheck(), 1);
    host.PressTitle();
    // While the trace shows Phase, it only clears the marks.
    t.SetFormat("Phase");
    const int again = host.reformats;
    ASSERT_TRUE(host.Press(1120));
    EXPECT_EQ(host.reformats, again);
    // Key 0 was marked when this page was last shown, so the loop proves that the old mark is
    // gone.
    for (int k = 0; k < smith->KeyCount(); ++k)
        EXPECT_EQ(smith->Key(k).GetCheck(), 0);
    ASSERT_TRUE(host.Press(1206)); // R + jX
    EXPECT_EQ(t.GetFormatName(), "Smith(R+jX)");
    EXPECT_EQ(t.GetDisplayType(), DisplayType::Smith);
    // Back to a rectangular format: the graph is rectangular again.
    host.PressTitle();
    ASSERT_TRUE(host.Press(1117));
    EXPECT_EQ(t.GetFormatName(), "Lin Mag");
    EXPECT_EQ(t.GetDisplayType(), DisplayType::Rectangular);
}
} // namespace
