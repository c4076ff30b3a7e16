// The Conversion and Function pages, pressed as a user presses them: the
// trace's conversion settings, the value lines, and the held trace's data
// converted at once by the closed forms.
#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "core/globals.h"
#include "libs/errcorr/errcorr.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgconversion.h"
#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "model/channel.h"

namespace
{
using CD = std::complex<double>;

// Each test gets a fresh host; the helpers reach the page and the trace through whatever is active
// on it.
class ConversionPages : public ::testing::Test
{
  protected:
    // Valid only while a key table page is active: the cast result is dereferenced without a
    // check.
    CKeyTablePage& Page() { return *dynamic_cast<CKeyTablePage*>(host.Active()); }
    int Focused() { return host.Active()->GetItem(host.Active()->GetCurSel())->GetControlId(); }
    void OpenConversion()
    {
        host.ShowMenuPanel(Pages::Find<CDlgAnalysis_Conversion>());
        ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Conversion>());
    }
    // A held trace in Smith(Re/Im) holding the reflection s_k at point k.
    std::vector<CD> HeldTrace()
    {
        CChannel& c = host.Channel();
        // Run mode 0 holds the channel, so no sweep replaces the data stored below.
        c.GetSweepParameters()->SetRunMode(0);
        CTrace& t = host.Trace();
        t.SetFormat("Smith(Re/Im)");
        const int n = t.GetPointCount();
        std::vector<CD> s(static_cast<size_t>(n));
        // The magnitude runs from 0.2 to just under 0.8. It therefore never reaches 0 or 1, and
        // the divisions by v, 1 - v and 1 + v in the expected formulas stay finite.
        for (int k = 0; k < n; ++k)
            s[size_t(k)] = std::polar(0.2 + 0.6 * k / n, 0.1 + 5.0 * k / n);
        t.StoreBlock(0, n, s.data(), s.data());
        // Storing raw points does not by itself give the test formatted data to read; with no
        // sweep to do it, the trace is formatted here.
        t.ReformatTrace(g_pErrCorr, c.GetStimulusArray());
        return s;
    }
    // In Smith(Re/Im) the first formatted array carries the real part and the second the imaginary
    // part.
    CD Shown(int k) { return {host.Trace().GetFormattedData()[k], host.Trace().GetFormattedData2()[k]}; }

    MenuTestHost host;
};
} // namespace

TEST_F(ConversionPages, KeysSetTheActiveTracesConversionAndReturnToTheirCallers)
{
    host.Channel().SetTraceCount(2);
    CTrace& other = *host.Channel().GetTrace(1);
    OpenConversion();
    EXPECT_EQ(Page().TitleKey().GetCaption(), "Conversion");
    EXPECT_EQ(Page().FindKey(1048)->GetState(), 0);
    EXPECT_EQ(Page().FindKey(1364)->GetValueText(), "Z\uFF1AReflection");
    ASSERT_TRUE(host.Press(1048));
    EXPECT_EQ(host.Trace().IsConversionOn(), 1);
    EXPECT_EQ(other.IsConversionOn(), 0);
    ASSERT_TRUE(host.Press(1364));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Conversion_Function>());
    ASSERT_TRUE(host.Press(1050)); // 1/S:Inverse
    EXPECT_EQ(host.Trace().GetConversionFunction(), 4);
    EXPECT_EQ(Page().TitleKey().GetValueText(), "1/S\uFF1AInverse");
    EXPECT_EQ(Page().FindKey(1050)->GetCheck(), 1);
    EXPECT_EQ(Page().FindKey(1369)->GetCheck(), 0);
    // The marked key again still sets the code.
    host.Trace().SetConversionFunction(2);
    ASSERT_TRUE(host.Press(1050));
    EXPECT_EQ(host.Trace().GetConversionFunction(), 4);
    host.PressTitle();
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Conversion>());
    EXPECT_EQ(Focused(), 1364);
    EXPECT_EQ(Page().FindKey(1364)->GetValueText(), "1/S\uFF1AInverse");
    // The other trace made active: the page follows it.
    host.SetActiveChannelTrace(0, 1);
    Page().RefreshKeys();
    EXPECT_EQ(Page().FindKey(1048)->GetState(), 0);
    EXPECT_EQ(Page().FindKey(1364)->GetValueText(), "Z\uFF1AReflection");
    // A code no key has leaves the value line as it was.
    other.SetConversionFunction(9);
    Page().RefreshKeys();
    EXPECT_EQ(Page().FindKey(1364)->GetValueText(), "Z\uFF1AReflection");
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis>());
}

TEST_F(ConversionPages, AHeldTraceShowsTheConvertedDataAtOnce)
{
    const std::vector<CD> s = HeldTrace();
    const double z0 = g_pErrCorr->GetSystemZ0();
    const CD one(1, 0);
    // Each row pairs a function key with its closed form. For v = 0.5 they give, in order, 3 times
    // z0, 1 / (3 z0), 2, 0.5 and 2 times z0.
    const struct
    {
        int key;
        std::function<CD(CD)> want;
    } cases[] = {
        {1369, [&](CD v) { return z0 * (one + v) / (one - v); }},
        {1049, [&](CD v) { return (one - v) / (z0 * (one + v)); }},
        {1050, [&](CD v) { return one / v; }},
        {1368, [&](CD v) { return std::conj(v); }},
        {1370, [&](CD v) { return 2.0 * z0 * (one - v) / v; }},
    };
    OpenConversion();
    ASSERT_TRUE(host.Press(1048));
    ASSERT_TRUE(host.Press(1364));
    for (const auto& c : cases)
    {
        ASSERT_TRUE(host.Press(c.key)) << c.key;
        // Every 37th point is enough to sample the sweep. The tolerance is relative for results
        // larger than 1 and absolute below that, since impedances can be far larger than
        // reflections.
        for (size_t k = 0; k < s.size(); k += 37)
            EXPECT_LT(std::abs(Shown(int(k)) - c.want(s[k])), 1e-9 * std::max(1.0, std::abs(c.want(s[k]))))
                << c.key << " point " << k;
    }
    host.PressTitle();
    // Switching off must bring back the stored points themselves, which shows that conversion did
    // not overwrite the measured data.
    ASSERT_TRUE(host.Press(1048)); // off: the measured data again
    for (size_t k = 0; k < s.size(); k += 37)
        EXPECT_LT(std::abs(Shown(int(k)) - s[k]), 1e-12) << k;
}
