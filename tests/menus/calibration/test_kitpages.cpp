// The port-extension pages with a stand-in for the measurement thread, the
// kit pages' file writes and the restore from the pages, on the model
// without an engine.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/calibration/dlgcalkit.h"
#include "menus/calibration/dlgmoreportsel.h"
#include "menus/calibration/dlgportextensions.h"
#include "menus/menutesthost.h"
#include "model/instrumentvalues.h"
#include "platform/event.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "testfolder.h"
#include "ui/dlgsourceport.h"
#include "waitlimit.h"

namespace
{
// Runs the port-extension and calibration-kit pages against kits held in memory and kit files in a
// temporary folder. Pages reach a kit through GetCalKit and write accepted edits to its file, so a
// test can compare the page, the kit and the file after one key press. Measurements pass through
// the host's request flag and served count, which FakePortExtensionEngine answers from a second
// thread. Until keeps the event loop turning while a test waits for such a change. The kits and
// folders have to be set up before the pages are used.
class KitPagesHost : public MenuTestHost
{
  public:
    explicit KitPagesHost(int ports = 4) : MenuTestHost(ports)
    {
        // GetCalKit hands out pointers into this vector, so it is filled here once and not resized
        // afterwards.
        for (int i = 0; i < CCalKitFile::kKitCount; ++i)
            kits.push_back(CCalKitFile::DefaultKit(i));
        // Both folders lie in the test's own folder, so edits and restores touch no installed kit
        // files. The path must be set before the default files are written to it.
        calKitFolder = folder.File("CalKit");
        programFolder = folder.Path();
        CCalKitFile::EnsureDefaultFiles(calKitFolder, "");
        calibration = Add(new CDlgCalibration(&window), PanelId::Calibration, mainMenu);
        extensions = Add(new CDlgCalibration_PortExtensions(&window), PanelId::None, calibration);
        loss = Add(new CDlgCalibration_PortExtensions_Loss(&window), PanelId::None, extensions);
        automatic = Add(new CDlgCalibration_PortExtensions_Auto(&window), PanelId::None, extensions);
        // The two port panels get no fixed parent, as they are opened from other pages and return
        // to the page that opened them.
        portPanel = Add(new CDlgOnePortSel(&window), PanelId::None, nullptr);
        morePorts = Add(new CDlgMorePortSel(&window), PanelId::None, nullptr);
        calKit = Add(new CDlgCalibration_CalKit(&window), PanelId::CalKit, calibration);
        edit = Add(new CDlgCalibration_EditCalKit(&window), PanelId::None, calKit);
        define = Add(new CDlgCalibration_EditCalKit_DefineSTDs(&window), PanelId::None, edit);
        stdType = Add(new CDlgCalibration_EditCalKit_STDType(&window), PanelId::None, define);
        mainMenu->RefreshKeys();
    }
    // The restore test installs a handler that captures its local variables by reference; removing
    // it here keeps it from being called after they are gone.
    ~KitPagesHost() override { platform::SetMessageBoxHandler({}); }

    CCalKit* GetCalKit(int index) override
    {
        // An index outside the vector gives null, not a neighbouring kit.
        return index >= 0 && index < int(kits.size()) ? &kits[size_t(index)] : nullptr;
    }
    std::string KitFile(int k) const { return calKitFolder + "/" + CCalKitFile::FileName(k); }

    TestFolder folder;
    std::vector<CCalKit> kits;
    CDlgCalibration* calibration;
    CDlgCalibration_PortExtensions* extensions;
    CDlgCalibration_PortExtensions_Loss* loss;
    CDlgCalibration_PortExtensions_Auto* automatic;
    CDlgOnePortSel* portPanel;
    CDlgMorePortSel* morePorts;
    CDlgCalibration_CalKit* calKit;
    CDlgCalibration_EditCalKit* edit;
    CDlgCalibration_EditCalKit_DefineSTDs* define;
    CDlgCalibration_EditCalKit_STDType* stdType;
};

// What the measurement thread does with a port-extension request: takes the
// flag, writes a delay for each listed port, counts it served and wakes the
// requester.
class FakePortExtensionEngine
{
  public:
    // Declare the engine after the host: it is then destroyed first, and its thread never uses a
    // host that is gone. The running flag is raised before the thread starts.
    explicit FakePortExtensionEngine(KitPagesHost& host) : m_host(host)
    {
        host.m_measurementRunning = true;
        m_thread = std::thread(
            [this]
            {
                const platform::EventHandle event = platform::CreateEvent("NorvaneCalReadOKCompletedEvent");
                while (!m_stop)
                {
                    // Reads and clears the flag in one atomic step, so one request is served once.
                    if (m_host.PortExtensionRequest().exchange(0) != 0)
                    {
                        CChannel& c = m_host.Channel();
                        // Ports are numbered from 1 but values are indexed from 0, so port 3
                        // writes 103 ps to index 2. A different delay per port shows up any
                        // mix-up.
                        for (const auto& [r, s] : c.GetPortExtensionPorts())
                            c.SetPortExtValue(s - 1, 1e-12 * (100 + s));
                        // Counted after the delays are written and before the event is set, so a
                        // requester that wakes finds both in place.
                        m_host.PortExtensionServed().fetch_add(1);
                        if (event)
                            event->Set();
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
    }
    ~FakePortExtensionEngine()
    {
        m_stop = true;
        // The thread must be joined before m_thread is destroyed, as destroying a joinable
        // std::thread ends the program. The running flag falls only after the thread has stopped.
        m_thread.join();
        m_host.m_measurementRunning = false;
    }

  private:
    KitPagesHost& m_host;
    // Written by the test's thread and read by the engine's loop, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Polls a condition about every 5 ms for up to roughly kWaitLimitMs. Events are processed before
// each check, because pages and timers on this thread cannot move on while the test sleeps. The
// last call to done catches a change made during the final sleep. A timeout returns false and
// leaves the failure to the caller's assertion.
bool Until(const std::function<bool()>& done)
{
    for (int i = 0; i < kWaitLimitMs / 5; ++i)
    {
        QApplication::processEvents();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}
} // namespace

TEST(PortExtensionPages, DelaysLossesAndTheirRanges)
{
    KitPagesHost host;
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1148));
    ASSERT_EQ(host.Active(), host.extensions);
    EXPECT_EQ(host.extensions->FindKey(1323)->GetState(), 0);
    ASSERT_TRUE(host.Press(1324));
    host.Type("1.5n\n"); // n is nano for a delay
    EXPECT_DOUBLE_EQ(host.Channel().GetPortExtValue(0), 1.5e-9);
    EXPECT_EQ(host.extensions->FindKey(1324)->GetValueText(), "1.5ns");
    // The first call is refused for its value, the second for its port: indexes start at 0, so 4
    // would be a fifth port.
    CDlgCalibration_PortExtensions::SetPortExtDelay(3, 11.0);
    CDlgCalibration_PortExtensions::SetPortExtDelay(4, 1.0);
    EXPECT_EQ(host.Channel().GetPortExtValue(3), 0.0) << "beyond 10 s and beyond port 4: refused";
    ASSERT_TRUE(host.Press(1323));
    EXPECT_EQ(host.Channel().GetPortExtState(), 1);

    ASSERT_TRUE(host.Press(1326));
    ASSERT_EQ(host.Active(), host.loss);
    // The page opens on port index 0, which the key shows as "1".
    EXPECT_EQ(host.loss->FindKey(1190)->GetValueText(), "1");
    ASSERT_TRUE(host.Press(1328));
    host.Type("0.5\n");
    EXPECT_EQ(host.loss->FindKey(1328)->GetValueText(), "500mdB");
    // These setters take no port and act on the one the page shows. 2 GHz is accepted for the
    // first frequency; 9 GHz and 0.5 MHz miss the range on either side, so the second frequency
    // keeps its 0.
    CDlgCalibration_PortExtensions_Loss::SetFreq(1, 2e9);
    CDlgCalibration_PortExtensions_Loss::SetFreq(2, 9e9);
    CDlgCalibration_PortExtensions_Loss::SetFreq(2, 0.5e6);
    EXPECT_DOUBLE_EQ(host.Channel().GetPortFreq1(0), 2e9);
    EXPECT_DOUBLE_EQ(host.Channel().GetPortFreq2(0), 0.0) << "outside 1 MHz .. 8.5 GHz";
    ASSERT_TRUE(host.Press(1327));
    EXPECT_EQ(host.Channel().GetPortLoss1On(0), 1);
    // Port 3 from the one-port panel: the setters follow the page's port.
    ASSERT_TRUE(host.Press(1190));
    // The panel may appear only after events have run, so the test waits for it before pressing a
    // port key.
    ASSERT_TRUE(Until([&] { return host.portPanel->isVisible(); }));
    ASSERT_TRUE(host.Press(1180));
    ASSERT_EQ(host.Active(), host.loss);
    // The port keys run from 1178 for port 1, so 1180 is port 3, held as index 2 and shown as "3".
    EXPECT_EQ(host.loss->GetPort(), 2);
    EXPECT_EQ(host.loss->FindKey(1190)->GetValueText(), "3");
    EXPECT_TRUE(ApplyValueOfKind(58, -0.25));
    EXPECT_DOUBLE_EQ(host.Channel().GetPortLossAtDc(2), -0.25);
    // The 0.5 dB typed earlier belongs to port 1; after the switch the same key shows port 3's own
    // value, still 0.
    EXPECT_EQ(host.loss->FindKey(1328)->GetValueText(), "0dB");
    host.PressTitle();
    EXPECT_EQ(host.Active(), host.extensions);
}

TEST(PortExtensionPages, PortsThreeAndFourOnlyOnFourPortInstruments)
{
    KitPagesHost host(2);
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1148));
    EXPECT_TRUE(host.extensions->FindKey(1782)->isHidden());
    EXPECT_TRUE(host.extensions->FindKey(1783)->isHidden());
    EXPECT_FALSE(host.extensions->FindKey(1325)->isHidden());
    ASSERT_TRUE(host.Press(1752));
    // With nothing chosen yet, all ports of the instrument are selected, so two ports give "1,2".
    EXPECT_EQ(host.automatic->FindKey(1756)->GetValueText(), "1,2");
}

TEST(AutoPortExtension, MeasuresTheSelectedPortsAndSwitchesTheirLossesOn)
{
    KitPagesHost host;
    CChannel& c = host.Channel();
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1148));
    ASSERT_TRUE(host.Press(1752));
    ASSERT_EQ(host.Active(), host.automatic);
    // Ports start out selected, so the empty selection has to be made by hand. It shows "None",
    // disables the measure key and makes a direct call to StartMeasureOpen fail too.
    for (int p = 0; p < 4; ++p)
        c.SetAutoPortExtSelected(p, 0);
    host.automatic->RefreshKeys();
    EXPECT_EQ(host.automatic->FindKey(1756)->GetValueText(), "None");
    EXPECT_FALSE(host.automatic->FindKey(1754)->isEnabled());
    EXPECT_FALSE(host.automatic->StartMeasureOpen());
    c.SetAutoPortExtSelected(0, 1);
    c.SetAutoPortExtSelected(2, 1);
    host.automatic->RefreshKeys();
    EXPECT_EQ(host.automatic->FindKey(1756)->GetValueText(), "1,3");

    // Without a measurement thread the request is withdrawn: nothing changes.
    ASSERT_TRUE(host.automatic->StartMeasureOpen());
    // The start itself succeeds even though nobody serves the request; the page has to give up by
    // itself within the wait limit.
    ASSERT_TRUE(Until([&] { return !host.automatic->IsMeasuring(); }));
    EXPECT_EQ(c.GetPortExtState(), 0);
    // The flag must be back at 0, or the engine started below would serve this old request at
    // once.
    EXPECT_EQ(host.PortExtensionRequest().load(), 0);
    EXPECT_EQ(host.GetPaneState(1), 0);

    FakePortExtensionEngine engine(host);
    ASSERT_TRUE(host.Press(1754));
    ASSERT_TRUE(Until([&] { return !host.automatic->IsMeasuring(); }));
    // Only the selected indexes 0 and 2 are requested, each as a pair of its port number with
    // itself.
    EXPECT_EQ(c.GetPortExtensionPorts(), (std::vector<std::pair<int, int>>{{1, 1}, {3, 3}}));
    EXPECT_DOUBLE_EQ(c.GetPortExtValue(0), 101e-12);
    EXPECT_DOUBLE_EQ(c.GetPortExtValue(2), 103e-12);
    EXPECT_EQ(c.GetPortExtState(), 1);
    // Both losses are switched on for the measured ports alone; ports 2 and 4 stay off.
    for (int p = 0; p < 4; ++p)
    {
        EXPECT_EQ(c.GetPortLoss1On(p), p == 0 || p == 2 ? 1 : 0) << p;
        EXPECT_EQ(c.GetPortLoss2On(p), p == 0 || p == 2 ? 1 : 0) << p;
    }
    EXPECT_EQ(host.GetPaneState(1), 0);
    EXPECT_TRUE(host.automatic->FindKey(1754)->isEnabled());
}

TEST(KitFile, ValuesAreWrittenInSiUnitsInTheirFormats)
{
    // Entered capacitance and inductance terms are scaled to SI units, each order by its own power
    // of ten: C0 by 1e-15, so 150.5 becomes 1.505E-13, C1 by 1e-27, so -310 becomes -3.1E-25, and
    // L0 by 1e-12. Delays, impedances, losses and frequencies are written unscaled. A type loses
    // its fraction, so 3.9 is written as 3. The texts are compared exactly, including the leading
    // space of a zero C0 and the six decimals of L1.
    const struct
    {
        int kind;
        double value;
        const char* key;
        const char* text;
    } cases[] = {
        {82, 3.9, "StdType", "3"},
        {83, 0, "C0", " 0"},
        {83, 150.5, "C0", "1.505E-13"},
        {84, -310, "C1", "-3.1E-25"},
        {86, 1, "C3", "1E-45"},
        {87, 2, "L0", "2E-12"},
        {88, 2, "L1", "2.000000E-24"},
        {90, 4, "L3", "4E-42"},
        {91, 1e-10, "OffsetDelay", "1E-10"},
        {92, 50, "OffsetZ0", "50"},
        {93, 2.2e9, "OffsetLoss", "2.2E+09"},
        {94, 25.5, "ArbImpedance", "25.5"},
        {95, 1e-10, "OffsetDelay", "1E-10"},
        {96, 1e6, "Fmin", "1E+06"},
        {97, 2.65e10, "Fmax", "2.65E+10"},
        {81, 1, "", ""},
        {98, 1, "", ""},
    };
    for (const auto& c : cases)
    {
        std::string key, text;
        EXPECT_EQ(CCalKitFile::StdValueEntry(c.kind, c.value, key, text), *c.key != '\0') << c.kind;
        EXPECT_EQ(key, c.key) << c.kind;
        EXPECT_EQ(text, c.text) << c.kind;
    }
}

TEST(KitPages, RenameSelectAndStandardEdits)
{
    KitPagesHost host;
    CChannel& c = host.Channel();
    // The kit pages work on the channel's current kit, so it is chosen before they are opened.
    c.SetCalKitIndex(2);
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1004));
    ASSERT_EQ(host.Active(), host.calKit);
    EXPECT_EQ(host.calKit->TitleKey().GetValueText(), host.kits[2].GetName());
    ASSERT_TRUE(host.Press(1946));
    ASSERT_EQ(host.Active(), host.edit);
    // Keys from 1266 on stand for the kit's standards, so 1266 + i opens the standard with index
    // i.
    EXPECT_EQ(host.edit->FindKey(1266)->GetCaption(), host.kits[2].GetStandardLabel(0));

    // Label Kit: the text entry in mode 3 opens with the name.
    ASSERT_TRUE(host.Press(1736));
    EXPECT_EQ(host.stringInputMode, 3);
    EXPECT_EQ(host.stringInputTitle, "STD Rename");
    EXPECT_EQ(host.stringInputText, host.kits[2].GetName());
    // Calling the stored callback stands for the user confirming the entry. The new name has to
    // reach the kit, both pages' keys and the file.
    host.pendingStringInput("My Kit");
    EXPECT_EQ(host.kits[2].GetName(), "My Kit");
    EXPECT_EQ(host.edit->FindKey(1736)->GetValueText(), "My Kit");
    EXPECT_EQ(host.edit->TitleKey().GetValueText(), "My Kit");
    EXPECT_EQ(platform::ReadProfileString("CalKit", "Label", "", host.KitFile(2)), "My Kit");
    // Three names are refused: an empty one, one with a line break, which would end the Label line
    // and add a second entry to the file, and one of 65 characters. The file keeps the last good
    // name.
    for (const std::string& bad : {std::string(), std::string("a\r\nLabel=x"), std::string(65, 'k')})
        EXPECT_FALSE(CDlgCalibration_EditCalKit::SetKitLabel(bad));
    EXPECT_EQ(platform::ReadProfileString("CalKit", "Label", "", host.KitFile(2)), "My Kit");

    // A standard beyond the kit's count: memory only.
    const int count = host.kits[2].GetStandardCount();
    ASSERT_LT(count, 18);
    // The whole file is kept for comparison, so a write to any section would be noticed.
    const std::string before = Slurp(host.KitFile(2));
    // Indexes start at 0, so count is the index of the first standard the kit does not have.
    ASSERT_TRUE(host.Press(1266 + count));
    ASSERT_EQ(host.Active(), host.define);
    host.define->ApplyValue(92, 75);
    EXPECT_EQ(host.kits[2].GetOffsetZ0(count), 75);
    EXPECT_EQ(Slurp(host.KitFile(2)), before);
    // Returns 0 as nothing is written for such a standard.
    EXPECT_EQ(CDlgCalibration_EditCalKit::WriteStdValue(count, 92, 75), 0);
    host.PressTitle();
    ASSERT_EQ(host.Active(), host.edit);

    // A thru: delay and length, "*" beyond a metre, negative lengths shown.
    const int thru = host.kits[2].FindStandardOfType(CCalKit::kTypeThru);
    // A negative index means the kit has no thru; adding it to 1266 would press some other key.
    ASSERT_GE(thru, 0);
    ASSERT_TRUE(host.Press(1266 + thru));
    // The type decides which value keys can be used: a thru has its length, but neither C0 nor the
    // arbitrary impedance.
    EXPECT_TRUE(host.define->FindKey(1938)->isEnabled());
    EXPECT_FALSE(host.define->FindKey(1539)->isEnabled());
    EXPECT_FALSE(host.define->FindKey(1550)->isEnabled());
    // Media and Length Type show what the kit file says and set nothing.
    for (const int shownOnly : {1864, 1937})
    {
        EXPECT_FALSE(host.define->FindKey(shownOnly)->isEnabled()) << shownOnly;
        EXPECT_FALSE(host.Press(shownOnly)) << shownOnly;
    }
    ASSERT_TRUE(host.Press(1938));
    host.Type("30\n");
    // The length is in millimetres and becomes a delay at the speed of light: 0.03 m / 3e8 m/s =
    // 1e-10 s.
    EXPECT_DOUBLE_EQ(host.kits[2].GetOffsetDelay(thru), 1e-10);
    // The refresh after the entry leaves the key cursor on Thru Length.
    EXPECT_EQ(host.define->GetItem(host.define->GetCurSel()), host.define->FindKey(1938));
    char section[16];
    // Sections in the file count from 1 with two digits, so index 0 is STD01.
    std::snprintf(section, sizeof section, "STD%02d", thru + 1);
    EXPECT_EQ(platform::ReadProfileString(section, "OffsetDelay", "", host.KitFile(2)), "1E-10");
    EXPECT_EQ(host.define->FindKey(1938)->GetValueText(), "30");
    // 4e-9 s is about 1.2 m, beyond the metre the key can show, so it displays "*" in place of a
    // number.
    host.define->ApplyValue(91, 4e-9);
    EXPECT_EQ(host.define->FindKey(1938)->GetValueText(), "*");
    host.define->ApplyValue(91, -1e-10);
    EXPECT_EQ(host.define->FindKey(1938)->GetValueText(), "-30");
    // Changing the type to load swaps the usable keys: the arbitrary impedance is enabled and the
    // thru length disabled.
    host.define->ApplyValue(82, 2);
    EXPECT_EQ(platform::ReadProfileString(section, "StdType", "", host.KitFile(2)), "2");
    EXPECT_EQ(host.define->FindKey(1538)->GetValueText(), "Load");
    EXPECT_FALSE(host.define->FindKey(1539)->isEnabled());
    EXPECT_TRUE(host.define->FindKey(1550)->isEnabled());
    EXPECT_FALSE(host.define->FindKey(1938)->isEnabled());
    EXPECT_TRUE(host.define->SetStdLabel("Mine"));
    EXPECT_EQ(platform::ReadProfileString(section, "Label", "", host.KitFile(2)), "Mine");
    // A delay this small is only about 3e-10 mm and has to come out as a plain 0.
    EXPECT_DOUBLE_EQ(CDlgCalibration_EditCalKit_DefineSTDs::DelayToLength(1e-21), 0.0);
}

// The kits as the program reads them from the files of its first start:
// Define STDs names the coaxial kits' medium so, and the waveguide kit's.
TEST(KitPages, TheBuiltInKitsShowTheirMedium)
{
    KitPagesHost host;
    // Replaces the kits built in memory with those read from the files, since the medium shown
    // must survive being written and read. The loader fills kKitCount entries, which the host has
    // already allocated.
    ASSERT_EQ(CCalKitFile::LoadCalKits(host.kits.data(), host.calKitFolder), CCalKitFile::kKitCount);
    for (const auto& [kit, shown] : {std::pair{10, "Coaxial"}, std::pair{2, "Coaxial"}, std::pair{12, "Waveguide"}})
    {
        host.Channel().SetCalKitIndex(kit);
        // The define page is not opened through the menu here, so its standard is set and its keys
        // are refreshed by hand after each change of kit.
        host.define->SetCurrentStandard(0);
        host.define->RefreshKeys();
        EXPECT_EQ(host.define->FindKey(1864)->GetValueText(), shown) << kit;
    }
}

TEST(KitPages, StandardTypeIsChosenOnItsPageAndTheDefinePageFollows)
{
    KitPagesHost host;
    host.Channel().SetCalKitIndex(2);
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1004));
    ASSERT_TRUE(host.Press(1946));
    const int open = host.kits[2].FindStandardOfType(CCalKit::kTypeOpen);
    ASSERT_GE(open, 0);
    ASSERT_TRUE(host.Press(1266 + open));
    ASSERT_EQ(host.Active(), host.define);
    char section[16];
    std::snprintf(section, sizeof section, "STD%02d", open + 1);

    // Marked with the standard's type; the answer leaves for Define STDs.
    const struct
    {
        int key;
        int type;
        const char* file;
        const char* shown; // on Define STDs
        const char* title; // on STD Type when opened again
        // Whether keys 1539, 1543, 1550 and 1938 are enabled for the type, in that order. None and
        // Arbitrary both allow the first three but not the thru length; Unknown Thru allows none
        // of the four.
        bool c0, l0, arb, thruLength;
    } cases[] = {
        {1867, 3, "3", "Delay/Thru", "Thru", false, false, false, true},
        {1865, 1, "1", "Short", "Short", false, true, false, false},
        {1868, 4, "4", "Unknown Thru", "Unknown Thru", false, false, false, false},
        {1866, 2, "2", "Load", "Load", false, false, true, false},
        {1806, -1, "-1", "None", "None", true, true, true, false},
        {1869, 5, "5", "Arbitrary", "Arbitrary", true, true, true, false},
        {1864, 0, "0", "Open", "Open", true, false, false, false},
    };
    // Holds the type left by the previous pass, which the type page must mark when it opens next.
    int before = CCalKit::kTypeOpen;
    for (const auto& c : cases)
    {
        ASSERT_TRUE(host.Press(1538)) << c.key;
        ASSERT_EQ(host.Active(), host.stdType) << c.key;
        EXPECT_EQ(host.stdType->TitleKey().GetCaption(), "STD Type");
        // Rows 0 to 5 match the type codes 0 to 5, and None, coded -1, sits in row 6. After
        // Delay/Thru only row 3 is marked, after None only row 6.
        for (int r = 0; r < 7; ++r)
            EXPECT_EQ(host.stdType->Key(r).GetCheck() != 0, r == (before < 0 ? 6 : before)) << c.key << " " << r;
        ASSERT_TRUE(host.Press(c.key)) << c.key;
        ASSERT_EQ(host.Active(), host.define) << c.key;
        EXPECT_EQ(host.kits[2].GetStandardType(open), c.type);
        EXPECT_EQ(platform::ReadProfileString(section, "StdType", "", host.KitFile(2)), c.file);
        EXPECT_EQ(host.define->FindKey(1538)->GetValueText(), c.shown);
        EXPECT_EQ(host.define->FindKey(1539)->isEnabled(), c.c0) << c.key;
        EXPECT_EQ(host.define->FindKey(1543)->isEnabled(), c.l0) << c.key;
        EXPECT_EQ(host.define->FindKey(1550)->isEnabled(), c.arb) << c.key;
        EXPECT_EQ(host.define->FindKey(1938)->isEnabled(), c.thruLength) << c.key;
        // Opening the page again and leaving by its title must show the current type without
        // changing it.
        ASSERT_TRUE(host.Press(1538));
        EXPECT_EQ(host.stdType->TitleKey().GetValueText(), c.title);
        host.PressTitle();
        ASSERT_EQ(host.Active(), host.define);
        EXPECT_EQ(host.kits[2].GetStandardType(open), c.type);
        before = c.type;
    }

    // A code the page has no key for marks none and keeps the title value.
    host.kits[2].SetStandardType(open, 9);
    ASSERT_TRUE(host.Press(1538));
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(host.stdType->Key(r).GetCheck(), 0) << r;
    EXPECT_EQ(host.stdType->TitleKey().GetValueText(), "Open");
    host.PressTitle();
    EXPECT_EQ(host.kits[2].GetStandardType(open), 9);
    EXPECT_EQ(platform::ReadProfileString(section, "StdType", "", host.KitFile(2)), "0");
}

// The kit's standards per kind follow a type chosen on Define STDs, so that
// the sub-class pages offer the standards the kit now has: the counts equal
// those the loader finds in the file the edit wrote.
TEST(KitPages, ChoosingAStandardsTypeRecountsTheKitsStandardsPerKind)
{
    KitPagesHost host;
    host.Channel().SetCalKitIndex(2);
    CCalKit& kit = host.kits[2];
    // Loads the kit from its file first, so that the counts in memory and in the file start out
    // equal.
    ASSERT_EQ(CCalKitFile::Reload(kit, host.KitFile(2)), 1);
    // Reads the file into a new kit each time, so no count can carry over from the kit being
    // edited.
    auto loaded = [&]
    {
        CCalKit fresh;
        EXPECT_EQ(CCalKitFile::Reload(fresh, host.KitFile(2)), 1);
        return fresh.m_nClassKindCount;
    };
    ASSERT_EQ(kit.m_nClassKindCount, loaded());
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1004));
    ASSERT_TRUE(host.Press(1946));
    const int open = kit.FindStandardOfType(CCalKit::kTypeOpen);
    ASSERT_GE(open, 0);
    ASSERT_TRUE(host.Press(1266 + open));
    ASSERT_EQ(host.Active(), host.define);
    const auto before = kit.m_nClassKindCount;
    // Short, Delay/Thru, Unknown Thru, None, Arbitrary, Open again.
    for (int key : {1865, 1867, 1868, 1806, 1869, 1864})
    {
        ASSERT_TRUE(host.Press(1538)) << key;
        ASSERT_TRUE(host.Press(key)) << key;
        ASSERT_EQ(host.Active(), host.define) << key;
        // Compared after every step, so a count that goes wrong for one type is not hidden by a
        // later change.
        EXPECT_EQ(kit.m_nClassKindCount, loaded()) << key;
    }
    // The round trip ends on Open, so each kind must have its first count again; a type change
    // that added without subtracting would show here.
    EXPECT_EQ(kit.m_nClassKindCount, before);
    ASSERT_TRUE(host.Press(1538));
    ASSERT_TRUE(host.Press(1865));
    // The counts are indexed by type code: 0 for opens, 1 for shorts.
    EXPECT_EQ(kit.m_nClassKindCount[0], before[0] - 1) << "one open fewer";
    EXPECT_EQ(kit.m_nClassKindCount[1], before[1] + 1) << "one short more";
}

TEST(KitPages, RestoreAsksFirstAndRefusesWhatIsNotSound)
{
    KitPagesHost host;
    std::vector<std::string> shown;
    int answer = platform::kIdNo;
    // The handler holds answer by reference, so changing the variable later changes the reply to
    // the next question. Boxes other than Yes/No are answered with OK.
    platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned type)
        {
            shown.push_back(text);
            return type == platform::kMbYesNo ? answer : platform::kIdOk;
        });
    const std::string before = Slurp(host.KitFile(0));
    EXPECT_FALSE(host.calKit->OnRestoreCalKit());
    ASSERT_EQ(shown.size(), 1u) << "No ends it";
    answer = platform::kIdYes;
    EXPECT_FALSE(host.calKit->OnRestoreCalKit());
    // The first call added one question; the second adds its question and then the error, as no
    // archive exists yet: 1 + 2 = 3.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2],
              " Failed to find default CalKit package, please contact Norvane's technical support.");
    EXPECT_EQ(host.relaunches, 0);

    // With the archive in the program folder the same Yes now succeeds. The kit file is
    // overwritten first, so getting the old bytes back proves that the restore replaced it.
    ASSERT_TRUE(CCalKitFile::WriteBackupArchive(host.programFolder + "/Calkit_bak.zip"));
    // The temporary stream closes at the end of this statement, so the edited text is on disk
    // before the restore starts.
    std::ofstream(host.KitFile(0), std::ios::binary) << "[CalKit]\r\nLabel=Edited\r\n[CLSs]\r\n";
    EXPECT_TRUE(host.calKit->OnRestoreCalKit());
    // One relaunch is requested for the successful restore; the refused and failed attempts above
    // requested none.
    EXPECT_EQ(host.relaunches, 1);
    EXPECT_EQ(Slurp(host.KitFile(0)), before);
}

// Select Port: one two-state key per port, each flipping its own port; the
// title returns to Select Port with the ports chosen.
TEST(AutoPortExtension, ThePortSelectionPageFlipsOnePortPerKey)
{
    for (int ports : {2, 4})
    {
        KitPagesHost host(ports);
        CChannel& c = host.Channel();
        ASSERT_TRUE(host.Press(1021));
        ASSERT_TRUE(host.Press(1148));
        ASSERT_TRUE(host.Press(1752));
        ASSERT_TRUE(host.Press(1756));
        ASSERT_EQ(host.Active(), host.morePorts) << ports;
        EXPECT_EQ(host.morePorts->TitleKey().GetCaption(), "Select Port");
        EXPECT_EQ(host.morePorts->GetItemCount(), ports);
        for (int k = 0; k < ports; ++k)
            EXPECT_EQ(host.morePorts->GetItem(k)->GetCheck(), 1) << ports << " key " << k;
        ASSERT_TRUE(host.Press(1179)); // "2" twice: as it was
        EXPECT_EQ(c.GetAutoPortExtSelected(1), 0);
        EXPECT_EQ(host.morePorts->FindKey(1179)->GetCheck(), 0);
        ASSERT_TRUE(host.Press(1179));
        EXPECT_EQ(c.GetAutoPortExtSelected(1), 1);
        ASSERT_TRUE(host.Press(1178));
        // Key 1181 is port 4, so pressing it succeeds only on the four-port instrument.
        EXPECT_EQ(ports == 4, host.Press(1181));
        host.PressTitle();
        ASSERT_EQ(host.Active(), host.automatic);
        // Returning puts the key cursor back on the key that opened the selection.
        EXPECT_EQ(host.automatic->GetItem(host.automatic->GetCurSel())->GetControlId(), 1756);
        // Ports 1 and 4 were switched off and port 2 was flipped twice, which leaves "2,3" of four
        // ports and "2" of two.
        EXPECT_EQ(host.automatic->FindKey(1756)->GetValueText(), ports == 4 ? "2,3" : "2");
        // No port at all: nothing marked, nothing to measure.
        for (int p = 0; p < 4; ++p)
            c.SetAutoPortExtSelected(p, 0);
        ASSERT_TRUE(host.Press(1756));
        for (int k = 0; k < ports; ++k)
            EXPECT_EQ(host.morePorts->GetItem(k)->GetCheck(), 0);
        host.PressTitle();
        EXPECT_FALSE(host.automatic->FindKey(1754)->isEnabled());
    }
}
