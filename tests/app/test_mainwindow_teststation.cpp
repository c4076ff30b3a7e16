// A production test station: the main window sweeping the simulated
// instrument, a limit test on its trace, the trigger box starting each sweep
// and taking its verdict, and the pass/fail lines of the GPIO adapter after
// every sweep cycle.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/mainwindow/mainwindow.h"
#include "engine/enginestate.h"
#include "engine/measurethread.h"
#include "enginewindowfixture.h"
#include "model/channel.h"
#include "pluggablehid.h"
#include "remote/core/scpierrorqueue.h"
#include "remotelink.h"
#include "sim/simtriggerbox.h"

namespace
{
// Port A's lines as the adapters were last left by the pass/fail outputs:
// the output register, push-pull and pull-up, per adapter, and how many
// times they were opened.
struct GpioAdapters
{
    struct Adapter
    {
        int output = -1;
        int pushPull = -1;
        int pullUp = -1;
        int opens = 0;
        bool open = false;
    };
    std::mutex lock;
    int plugged = 1;
    Adapter adapters[2];

    Adapter Read(int i)
    {
        std::lock_guard hold(lock);
        return adapters[i];
    }
};

class TestStation : public EngineWindowTest
{
  protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        EngineState().triggerBoxPresent = 0;
        EngineState().allFailSign = 0;
        m_hid->Plug(true);
        platform::SetHidReportLayer(m_hid);
        m_savedGpio = PassFailOutputs();
        InstallGpio();
        RemoteModeFlag = 1;
        g_ScpiErrorQueue.Clear();
    }
    void TearDown() override
    {
        RemoteModeFlag = 0;
        PassFailOutputs() = m_savedGpio;
        platform::SetHidReportLayer(nullptr);
        EngineState().triggerBoxPresent = 0;
        EngineState().allFailSign = 0;
        EngineWindowTest::TearDown();
    }

    // The adapters behind the gpiolink calls the measurement thread makes.
    void InstallGpio()
    {
        PassFailGpio& g = PassFailOutputs();
        g.scan = [this]
        {
            std::lock_guard hold(m_gpio.lock);
            return m_gpio.plugged;
        };
        g.open = [this](int i)
        {
            std::lock_guard hold(m_gpio.lock);
            if (i >= m_gpio.plugged)
                return -1;
            m_gpio.adapters[i].open = true;
            ++m_gpio.adapters[i].opens;
            return 0;
        };
        auto reg = [this](int GpioAdapters::Adapter::*field)
        {
            return [this, field](int i, int port, int value)
            {
                std::lock_guard hold(m_gpio.lock);
                if (i >= m_gpio.plugged || !m_gpio.adapters[i].open || port != 0)
                    return -1;
                m_gpio.adapters[i].*field = value;
                return 0;
            };
        };
        g.writePort = reg(&GpioAdapters::Adapter::output);
        g.setPushPull = reg(&GpioAdapters::Adapter::pushPull);
        g.setPullUp = reg(&GpioAdapters::Adapter::pullUp);
        g.close = [this](int i)
        {
            std::lock_guard hold(m_gpio.lock);
            const bool was = m_gpio.adapters[i].open;
            m_gpio.adapters[i].open = false;
            return was ? 0 : -1;
        };
    }

    // The channel's limit line: its upper limit over the whole sweep.
    static std::vector<std::string> UpperLimit(double dB)
    {
        return {"CALC1:LIM:DATA 1,1,1E9,2E9," + std::to_string(dB) + "," + std::to_string(dB)};
    }

    // One sweep of channel 1 started by the box; then the first verdict the
    // box receives after that sweep ended (cycles that sweep nothing give it
    // again).
    std::string TriggeredVerdict(CMainWindow& dlg)
    {
        CChannel* channel = dlg.GetChannel(0);
        const size_t sweepsBefore = SweepCount();
        m_box->SendTrigger('A');
        EXPECT_TRUE(Until([&] { return SweepCount() > sweepsBefore && channel->IsTriggerHold(); }))
            << "the box's trigger sweeps the channel once";
        const size_t written = m_box->Written().size();
        EXPECT_TRUE(Until([&] { return m_box->Written().size() > written; })) << "a verdict after the sweep";
        return m_box->WrittenTexts().at(written);
    }

    size_t SweepCount()
    {
        size_t n = 0;
        for (const sim::SimRequest& r : m_sim.Requests())
            n += r.header.command == kSweepCommand;
        return n;
    }

    static constexpr int kSweepCommand = 24;
    std::shared_ptr<sim::CSimTriggerBox> m_box = std::make_shared<sim::CSimTriggerBox>();
    std::shared_ptr<PluggableHid> m_hid = std::make_shared<PluggableHid>(m_box);
    PassFailGpio m_savedGpio;
    GpioAdapters m_gpio;
};
} // namespace

TEST_F(TestStation, EachTriggeredSweepsVerdictReachesTheBoxAndTheLines)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.InstallRemoteHost();
    ASSERT_EQ(dlg.TriggerBoxCount(), 1);
    ASSERT_EQ(EngineState().triggerBoxPresent, 1);
    ASSERT_EQ(RunRemote({"SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 2E9;:SENS1:SWE:POIN 51", "INIT1:CONT OFF",
                         "CALC1:PAR1:DEF S21", "CALC1:FORM MLOG", "*OPC?"}),
              "+1\n");

    struct Step
    {
        const char* what;
        double upper;
        bool testOn;
        const char* box;
        int line;
    } steps[] = {
        {"no test", -500, false, "Pass", 0x02},
        {"over the line", -500, true, "Fail", 0x04},
        {"under the line", 500, true, "Pass", 0x02},
        {"over it again", -500, true, "Fail", 0x04},
    };
    for (const Step& s : steps)
    {
        std::vector<std::string> setup = UpperLimit(s.upper);
        setup.push_back(s.testOn ? "CALC1:LIM ON" : "CALC1:LIM OFF");
        setup.push_back("SYST:ERR?");
        ASSERT_EQ(RunRemote(setup), "+0,\"No error\"\n") << s.what;
        EXPECT_EQ(TriggeredVerdict(dlg), s.box) << s.what;
        EXPECT_EQ(RunRemote({"CALC1:LIM:FAIL?"}), std::string(s.box) == "Fail" && s.testOn ? "1\n" : "0\n")
            << s.what;
        const GpioAdapters::Adapter a = m_gpio.Read(0);
        EXPECT_EQ(a.output, s.line) << s.what << ": bit 1 pass, bit 2 fail";
        EXPECT_EQ(a.pushPull, 0xFF) << s.what;
        EXPECT_EQ(a.pullUp, 0) << s.what;
        EXPECT_FALSE(a.open) << s.what << ": closed after each cycle";
    }
}


TEST_F(TestStation, AdaptersAndTheBoxComeAndGoMidRun)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.InstallRemoteHost();
    ASSERT_EQ(RunRemote({"SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 2E9;:SENS1:SWE:POIN 51", "INIT1:CONT OFF",
                         "CALC1:LIM:DATA 1,1,1E9,2E9,-500,-500", "CALC1:LIM ON", "SYST:ERR?"}),
              "+0,\"No error\"\n");
    ASSERT_EQ(TriggeredVerdict(dlg), "Fail");
    ASSERT_EQ(m_gpio.Read(0).output, 0x04);

    // The adapter pulled out: nothing reaches it, the box still gets its
    // verdicts. Plugged in again (a second one beside it), the first in the
    // listing carries the lines from the next cycle on.
    {
        std::lock_guard hold(m_gpio.lock);
        m_gpio.plugged = 0;
        m_gpio.adapters[0] = {};
    }
    ASSERT_EQ(RunRemote({"CALC1:LIM:DATA 1,1,1E9,2E9,500,500", "*OPC?"}), "+1\n");
    EXPECT_EQ(TriggeredVerdict(dlg), "Pass");
    EXPECT_EQ(m_gpio.Read(0).opens, 0);
    {
        std::lock_guard hold(m_gpio.lock);
        m_gpio.plugged = 2;
    }
    EXPECT_EQ(TriggeredVerdict(dlg), "Pass");
    EXPECT_TRUE(Until([&] { return m_gpio.Read(0).output == 0x02; }));
    EXPECT_EQ(m_gpio.Read(0).pushPull, 0xFF);
    EXPECT_EQ(m_gpio.Read(1).opens, 0) << "the second adapter is left alone";

    // The box pulled out: no verdict goes anywhere (the fail sign is off).
    m_hid->Plug(false);
    dlg.PollDeviceChanges();
    ASSERT_EQ(EngineState().triggerBoxPresent, 0);
    ASSERT_EQ(m_box->OpenHandles(), 0);
    // The cycle under way when the box went may still give one.
    const int opensAfterBox = m_gpio.Read(0).opens;
    const size_t sweeps = SweepCount();
    ASSERT_EQ(RunRemote({"INIT1", "*OPC?"}), "+1\n");
    ASSERT_TRUE(Until([&] { return SweepCount() > sweeps; }));
    EXPECT_LE(m_gpio.Read(0).opens, opensAfterBox + 1);
    // "All Fail Sign" on (the Limit Test page's key): the lines carry the
    // verdicts without the box.
    EngineState().allFailSign = 1;
    ASSERT_EQ(RunRemote({"CALC1:LIM:DATA 1,1,1E9,2E9,-500,-500", "INIT1", "*OPC?"}), "+1\n");
    EXPECT_TRUE(Until([&] { return m_gpio.Read(0).output == 0x04; }));

    // The box back: opened again, and its triggers sweep.
    m_hid->Plug(true);
    dlg.PollDeviceChanges();
    ASSERT_EQ(EngineState().triggerBoxPresent, 1);
    EXPECT_EQ(TriggeredVerdict(dlg), "Fail");
}
