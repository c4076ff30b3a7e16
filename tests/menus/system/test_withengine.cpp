// The key sequence against the simulated instrument with the measurement
// engine: after each step the next sweep measures what the keys set.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "device/deviceconnect.h"
#include "device/versionblock.h"
#include "engine/channelsweep.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "engine/sweepstate.h"
#include "menus/menuswithengine.h"
#include "menus/menutesthost.h"
#include "model/instrumentvalues.h"
#include "ops/scale.h"
#include "pagepictures.h"
#include "plot/channelwnd.h"
#include "sim/simulated_instrument.h"

namespace
{
class MenusWithEngine : public MenusWithEngineFixture<MenuTestHost>
{
  protected:
    void SetUpDevices() override { m_sim.Model().SetTwoPort(1, 2, sim::standards::Filter(1.5e9, 100.0e6)); }
};

double Db(std::complex<double> v)
{
    return 20.0 * std::log10(std::abs(v));
}

TEST_F(MenusWithEngine, EachStepShowsInTheNextSweep)
{
    MenuTestHost& host = *m_host;
    CChannel& ch = host.Channel();
    CTrace& trace = host.Trace();
    trace.SetFormat("Phase");
    CChannelWnd window(&ch, &host.window);
    window.setGeometry(0, 0, 1280 - 152, 770);
    window.show();

    ASSERT_TRUE(host.Press(1014));
    ASSERT_TRUE(host.Press(1568)); // S21
    host.PressTitle();
    ASSERT_TRUE(host.Press(1015));
    ASSERT_TRUE(host.Press(1017)); // Log Mag
    host.PressTitle();
    ASSERT_TRUE(host.Press(1002));
    ASSERT_TRUE(host.Press(1101));
    host.Type("1G");
    ASSERT_TRUE(host.Press(1103));
    host.Type("2G");
    host.PressTitle();
    ASSERT_TRUE(host.Press(1104));
    ASSERT_TRUE(host.Press(1122));
    host.Type("401\n");
    host.PressTitle();
    EXPECT_TRUE(ch.GetSweepParameters()->IsChanged());

    // The sweep measures S21 of the filter in Log Mag on 401 points from 1 to 2 GHz.
    ASSERT_EQ(Sweep(), 0);
    ASSERT_EQ(trace.GetPointCount(), 401);
    const auto filter = sim::standards::Filter(1.5e9, 100.0e6);
    const double* x = ch.GetStimulusArray();
    const double* y = trace.GetFormattedData();
    EXPECT_DOUBLE_EQ(x[0], 1e9);
    EXPECT_DOUBLE_EQ(x[400], 2e9);
    for (int i : {0, 100, 200, 300, 400})
        EXPECT_NEAR(y[i], Db(filter(x[i]).s21), 1e-3 * std::max(1.0, std::fabs(Db(filter(x[i]).s21)))) << i;

    // Auto scale on the measured trace: the 1-2-5 step of 80 % of the span.
    double max = y[0], min = y[0];
    for (int i = 0; i < 401; ++i)
    {
        max = std::max(max, y[i]);
        min = std::min(min, y[i]);
    }
    ASSERT_TRUE(host.Press(1019));
    ASSERT_TRUE(host.Press(1131));
    const double step = ops::NiceScaleStep((max - min) / 0.8 / 10);
    EXPECT_DOUBLE_EQ(trace.GetScalePerDiv(), step);
    EXPECT_DOUBLE_EQ(trace.GetRefValue(), ops::AlignRefValue(step, (max + min) / 2));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(window.GetStatusLabel(0), "Start 1GHz");
    EXPECT_EQ(window.GetStatusLabel(4), "Stop 2GHz");
    const QString pictures = PagePictureFolder("menus");
    EXPECT_TRUE(host.window.grab().save(pictures + "/measured_after_steps.png"));
    // Under a display server (xvfb-run with QT_QPA_PLATFORM=xcb) the screen itself.
    if (QGuiApplication::platformName() == "xcb")
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(pictures + "/measured_screen_after_steps.png");
    host.PressTitle();

    // Single: one sweep, then the channel holds.
    ASSERT_TRUE(host.Press(1104));
    ASSERT_TRUE(host.Press(1106));
    ASSERT_TRUE(host.Press(1169));
    EXPECT_EQ(ch.GetSweepParameters()->GetRunMode(), 1);
    m_sim.ClearRequests();
    ASSERT_EQ(Sweep(), 0);
    EXPECT_FALSE(m_sim.Requests().empty());
    EXPECT_EQ(ch.GetSweepParameters()->GetRunMode(), 0);
    EXPECT_TRUE(ch.IsTriggerHold());
    m_sim.ClearRequests();
    Sweep();
    for (const sim::SimRequest& q : m_sim.Requests())
        EXPECT_NE(q.header.command, 25); // held: nothing read from the instrument

    // A new parameter on the held channel shows from the data it holds.
    host.PressTitle();
    host.PressTitle();
    ASSERT_TRUE(host.Press(1014));
    ASSERT_TRUE(host.Press(1567)); // S11
    EXPECT_EQ(EngineState().heldRefreshFlag.load(), 1);
    Sweep();
    EXPECT_EQ(EngineState().heldRefreshFlag.load(), 0);
    EXPECT_NEAR(y[200], Db(filter(x[200]).s11), 1e-3 * std::max(1.0, std::fabs(Db(filter(x[200]).s11))));
    host.PressTitle();

    // Continuous: the channel sweeps again.
    ASSERT_TRUE(host.Press(1104));
    ASSERT_TRUE(host.Press(1106));
    ASSERT_TRUE(host.Press(1170));
    m_sim.ClearRequests();
    ASSERT_EQ(Sweep(), 0);
    EXPECT_FALSE(m_sim.Requests().empty());
    EXPECT_EQ(ch.GetSweepParameters()->GetRunMode(), 2);
}
} // namespace
