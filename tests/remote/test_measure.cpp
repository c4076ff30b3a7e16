// The measurement command groups against real channel objects: SENSe,
// SOURce, TRIGger, INITiate and CALCulate.
#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/globals.h"
#include "menus/system/dlgtrigger.h"
#include "model/instrumentvalues.h"
#include "model/tracechangenotifier.h"
#include "menus/common/menuhost.h"
#include "ops/saverecall.h"
#include "ops/stimulus.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"
#include "remote/core/vxi11link.h"
#include "scpicommandtables.h"
#include "scpitesthost.h"

namespace
{
class ScpiMeasure : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        ScpiFixture::SetUp();
        host.MakeChannels(2);
    }
    CChannel& Ch(int n) { return *host.models.at(size_t(n - 1)); }
    std::string Error() { return NextError(); }
    std::string ErrorCode()
    {
        const std::string e = NextError();
        return e.substr(0, e.find(','));
    }
    // Each case from an empty error queue: the setup message answers nothing,
    // the query its reply, and the queue holds the case's error code.
    template <size_t N> void RunReplyCases(const ScpiStepCase (&cases)[N])
    {
        for (const ScpiStepCase& c : cases)
        {
            g_ScpiErrorQueue.Clear();
            if (*c.setup)
            {
                EXPECT_EQ(Run(c.setup), "") << c.setup;
            }
            EXPECT_EQ(Run(c.query), c.reply) << c.setup << " / " << c.query;
            EXPECT_EQ(ErrorCode(), c.error) << c.setup << " / " << c.query;
        }
    }
    // Fills trace t of channel 1 with recognisable complex and formatted values.
    void FillTrace(int t, double base)
    {
        CTrace* trace = Ch(1).GetTrace(t);
        std::lock_guard lock(TraceDataCritSect);
        for (int i = 0; i < Ch(1).GetPoints(); ++i)
        {
            trace->GetComplexData()[i] = {base + i, -base - i};
            trace->GetFormattedData()[i] = base + i * 0.5;
            trace->GetFormattedData2()[i] = -base;
        }
    }
    static std::vector<double> Numbers(const std::string& text)
    {
        std::vector<double> out;
        const char* p = text.c_str();
        char* end = nullptr;
        while (*p)
        {
            const double v = std::strtod(p, &end);
            if (end == p)
            {
                ++p;
                continue;
            }
            out.push_back(v);
            p = end;
        }
        return out;
    }
};

} // namespace

TEST_F(ScpiMeasure, SenseSweepCases)
{
    RunReplyCases(kSenseSweepCases);
    // The CW frequency belongs to the addressed channel, not the active one.
    EXPECT_DOUBLE_EQ(Ch(2).GetCwFrequency(), 2e9);
    EXPECT_DOUBLE_EQ(Ch(1).GetCwFrequency(), 100e6);
    EXPECT_EQ(host.activeChannel, 0);
}

// A start or stop beyond the calibrated range switches correction off: the
// Calibration page, which may be showing, shows its Correction key again.
TEST_F(ScpiMeasure, ARangeBeyondTheCalibrationRefreshesTheCalibrationPage)
{
    Run("SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 2e9");
    Ch(1).SaveCalStimulus();
    Ch(1).SetCorrectionOn(1);
    host.refreshed.clear();
    Run("SENS1:FREQ:STAR 5e8");
    EXPECT_EQ(Ch(1).IsCorrectionOn(), 0);
    EXPECT_EQ(std::count(host.refreshed.begin(), host.refreshed.end(), "Calibration"), 1);
}

TEST_F(ScpiMeasure, StartStopPointsGiveTheStimulus)
{
    Run("SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 2e9;:SENS1:SWE:POIN 11");
    EXPECT_EQ(Error(), "+0,\"No error\"");
    const std::vector<double> x = Numbers(Run("SENS1:FREQ:DATA?"));
    ASSERT_EQ(x.size(), 11u);
    for (int i = 0; i < 11; ++i)
        EXPECT_DOUBLE_EQ(x[size_t(i)], 1e9 + i * 1e8);
    // A start above the stop moves the stop; a stop below the start moves the start.
    Run("SENS1:FREQ:STAR 3e9");
    EXPECT_EQ(Run("SENS1:FREQ:STOP?"), "+3.00000000000E+09\n");
    Run("SENS1:FREQ:STOP 5e8");
    EXPECT_EQ(Run("SENS1:FREQ:STAR?"), "+5.00000000000E+08\n");
    Run("SENS1:FREQ:STOP 1.5e9;:SENS1:FREQ:CENT 1e9");
    EXPECT_EQ(Run("SENS1:FREQ:SPAN?"), "+1.00000000000E+09\n");
    // Status labels show what was set.
    EXPECT_EQ(host.labels.back().second.substr(0, 5), "Stop ");
}

TEST_F(ScpiMeasure, BandwidthLabelIsTheStatusLineText)
{
    // Channel 2's label 2, as the status line writes it from the keys.
    const std::pair<const char*, const char*> cases[] = {
        {"SENS2:BAND 70000", "BW 70kHz"},
        {"SENS2:BWID 1500", "BW 1.5kHz"},
        {"SENS2:BAND 1e6", "BW 1MHz"},
        {"SENS2:BAND:RES 10", "BW 10Hz"},
    };
    for (const auto& [command, label] : cases)
    {
        host.labels.clear();
        Run(command);
        ASSERT_FALSE(host.labels.empty()) << command;
        EXPECT_EQ(host.labels.back(), (std::pair<int, std::string>{12, label})) << command;
        EXPECT_EQ(ops::BandwidthLabelText(Ch(2).GetIfBandwidth()), label) << command;
    }
    EXPECT_EQ(Error(), "+0,\"No error\"");
}

// A bandwidth between two values of the bandwidth list is taken as the
// lower one, as the Average page takes a typed one; a listed one stays.
TEST_F(ScpiMeasure, BandwidthSnapsDownToTheListAsThePageDoes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"SENS1:BAND 12e3", "+1.00000000000E+04\n"}, {"SENS1:BWID 7000", "+7.00000000000E+03\n"},
        {"SENS1:BAND 1200", "+1.00000000000E+03\n"}, {"SENS1:BAND 12e6", "+1.00000000000E+07\n"},
        {"SENS1:BAND 65000", "+5.00000000000E+04\n"}, {"SENS1:BAND 1.7", "+1.50000000000E+00\n"},
        {"SENS1:BAND 15e6", "+1.50000000000E+07\n"}, {"SENS1:BAND:RES 1", "+1.00000000000E+00\n"},
    };
    for (const auto& [command, reply] : cases)
    {
        Run(command);
        EXPECT_EQ(Run("SENS1:BAND?"), reply) << command;
    }
    EXPECT_EQ(ops::BandwidthLabelText(Ch(1).GetIfBandwidth()), "BW 1Hz");
    EXPECT_EQ(Error(), "+0,\"No error\"");
}

TEST_F(ScpiMeasure, StimulusChangesFollowTheStimulusPageRules)
{
    Run("SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 2e9");
    // A span that does not fit around the center shrinks around it; the
    // center stays.
    Run("SENS1:FREQ:SPAN 8e9");
    EXPECT_EQ(Error(), "+0,\"No error\"");
    EXPECT_EQ(Run("SENS1:FREQ:CENT?"), "+1.50000000000E+09\n");
    EXPECT_EQ(Run("SENS1:FREQ:SPAN?"), "+2.99800000000E+09\n");
    // A start or stop that changes by less than the page's resolution
    // changes nothing.
    const double stop = Ch(1).GetStopStimulus();
    Run("SENS1:FREQ:STOP " + std::to_string(stop + 1e-6));
    EXPECT_EQ(Ch(1).GetStopStimulus(), stop);
    // New points clear a trace's data math and memory, as the key does.
    Ch(1).GetTrace(0)->SetMathOperation(1);
    Ch(1).GetTrace(0)->SetMemoryStored(1);
    Run("SENS1:SWE:POIN 51");
    EXPECT_EQ(Ch(1).GetTrace(0)->GetMathOperation(), 4);
    EXPECT_EQ(Ch(1).GetTrace(0)->IsMemoryStored(), 0);
}

TEST_F(ScpiMeasure, SweepTypeFollowUpActsOnTheAddressedChannel)
{
    Ch(2).GetTrace(0)->SetTimeDomainOn(true);
    Ch(1).GetTrace(0)->SetTimeDomainOn(true);
    Run("SENS2:SWE:TYPE POW");
    EXPECT_EQ(Run("SENS2:SWE:TYPE?"), "POWer\n");
    // Time domain is for frequency sweeps only: off on channel 2, kept on 1.
    EXPECT_FALSE(Ch(2).GetTrace(0)->IsTimeDomainOn());
    EXPECT_TRUE(Ch(1).GetTrace(0)->IsTimeDomainOn());
    EXPECT_EQ(host.activeChannel, 0);
}

TEST_F(ScpiMeasure, TraceParameterThroughTheMeasurementPage)
{
    const int wakeUps = menuHost.trigSingleSignals();
    menuHost.RefreshHeldChannelRequest() = 0;
    Ch(1).GetSweepParameters()->SetRunMode(0); // held: measured once for the new parameter
    Run("CALC1:PAR1:DEF S21");
    EXPECT_EQ(Ch(1).GetTrace(0)->GetParameterName(), "S21");
    EXPECT_EQ(menuHost.RefreshHeldChannelRequest().load(), 1);
    EXPECT_EQ(menuHost.trigSingleSignals(), wakeUps + 1);
    // The same name again changes nothing and asks for nothing.
    menuHost.RefreshHeldChannelRequest() = 0;
    Run("CALC1:PAR1:DEF S21");
    EXPECT_EQ(menuHost.RefreshHeldChannelRequest().load(), 0);
    // Definitions and their reads take the settings event and give it back.
    host.traceGuardsTaken = 0;
    Run("CALC1:PAR1:DEF?;:CALC1:PAR1:SPOR?;:CALC1:PAR1:TRAN:SPOR?;:CALC1:PAR1:DEF S12");
    EXPECT_EQ(host.traceGuardsTaken, 4);
    EXPECT_EQ(host.traceGuards, 0);
    menuHost.RefreshHeldChannelRequest() = 0;
}

// A balanced name, the topology or the simulator switch that changes the
// parameter a trace shows asks for one measurement of a held channel, as a
// new trace parameter does; one that leaves it asks for none.
namespace
{
const CChannel* g_balancedChannel = nullptr;
} // namespace

TEST_F(ScpiMeasure, ABalancedParameterShownAnewMeasuresAHeldChannelOnce)
{
    // A balanced trace shows its balanced parameter while the simulator is on.
    struct FixtureQuery
    {
        explicit FixtureQuery(const CChannel& c)
        {
            g_balancedChannel = &c;
            CTrace::SetFixtureQuery([](int) { return g_balancedChannel->IsFixtureSimEnabled() != 0; });
        }
        ~FixtureQuery() { CTrace::SetFixtureQuery(nullptr); }
    } query(Ch(1));
    Ch(1).GetSweepParameters()->SetRunMode(0);
    Run("CALC1:FSIM:BAL:DEV BBAL;:CALC1:FSIM:BAL:PAR1:STAT ON;:CALC1:FSIM:STAT ON");
    ASSERT_EQ(Ch(1).GetTrace(0)->GetParameterName(), "Sdd11");
    struct Case
    {
        const char* command;
        const char* shown;
        int measurements;
    } cases[] = {
        {"CALC1:FSIM:BAL:PAR1:BBAL Sdd21", "Sdd21", 1},
        {"CALC1:FSIM:BAL:PAR1:BBAL Sdd21", "Sdd21", 0},
        {"CALC1:FSIM:BAL:PAR1:SBAL Ssd12", "Sdd21", 0}, // not the channel's topology: dropped
        {"CALC1:FSIM:BAL:DEV SBAL", "Sss11", 1},
        {"CALC1:FSIM:BAL:PAR1:SBAL:DEF Ssd12", "Ssd12", 1},
        {"CALC1:FSIM:STAT OFF", "S11", 1},
        {"CALC1:FSIM:BAL:PAR1:SBAL Sss11", "S11", 0}, // the simulator off: S11 still shown
        {"CALC1:FSIM:STAT ON", "Sss11", 1},
        {"CALC1:FSIM:BAL:PAR1:STAT OFF", "S11", 1},
        {"CALC1:FSIM:BAL:TOP:BAL 34", "S11", 0},
    };
    for (const Case& c : cases)
    {
        menuHost.RefreshHeldChannelRequest() = 0;
        const int wakeUps = menuHost.trigSingleSignals();
        Run(c.command);
        EXPECT_EQ(Error(), "+0,\"No error\"") << c.command;
        EXPECT_EQ(Ch(1).GetTrace(0)->GetParameterName(), c.shown) << c.command;
        EXPECT_EQ(menuHost.RefreshHeldChannelRequest().load(), c.measurements ? 1 : 0) << c.command;
        EXPECT_EQ(menuHost.trigSingleSignals(), wakeUps + c.measurements) << c.command;
    }
    menuHost.RefreshHeldChannelRequest() = 0;
}

TEST_F(ScpiMeasure, SenseDataArraysAndCatalog)
{
    Run("SENS1:SWE:POIN 3");
    for (int a = 0; a < 16; ++a)
        for (int i = 0; i < 3; ++i)
            Ch(1).GetSParamArray(a)[i] = {a + 0.25 * i, -a - 0.5};
    const std::string corr = Run("SENS1:DATA:CORR? B(1)");
    EXPECT_EQ(corr, Run("SENS1:DATA:RAWD? B(1)"));
    EXPECT_EQ(Numbers(corr), (std::vector<double>{4, -4.5, 4.25, -4.5, 4.5, -4.5}));
    EXPECT_EQ(Numbers(Run("SENS1:DATA:CORR? S12")), Numbers(Run("SENS1:DATA:CORR? A(2)")));
    EXPECT_EQ(Numbers(Run("SENS1:CORR:DATA:CDAT? S11,S44")),
              (std::vector<double>{0, -0.5, 0.25, -0.5, 0.5, -0.5, 15, -15.5, 15.25, -15.5, 15.5, -15.5}));
    // Names of ports that do not exist are refused, never read beyond the arrays.
    for (const char* bad : {"SENS1:DATA:CORR? S55", "SENS1:DATA:CORR? S9_12", "SENS1:DATA:RAWD? X",
                            "SENS1:CORR:DATA:CDAT? S11,S05"})
    {
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Run(bad), "") << bad;
        EXPECT_EQ(ErrorCode(), "-220") << bad;
    }
    host.ports = 2;
    EXPECT_EQ(Run("SENS1:DATA:CORR? S31"), "");
    EXPECT_EQ(ErrorCode(), "-220");
    host.ports = 4;
    EXPECT_EQ(Run("SENS1:DATA:CORR?"), "");
    EXPECT_EQ(ErrorCode(), "-109");
    EXPECT_EQ(Run("SENS1:CORR:DATA:CDAT? \"\""), "");
    EXPECT_EQ(ErrorCode(), "-109");
    // At most 32 arrays: 32 x 3 points x 16 bytes in a block.
    std::string names = "S11";
    for (int i = 1; i < 40; ++i)
        names += ",S21";
    Run("FORM:DATA REAL");
    const std::string block = Run("SENS1:CORR:DATA:CDAT? " + names);
    EXPECT_EQ(block.substr(0, 8), "#6001536");
    EXPECT_EQ(block.size(), 8u + 1536u + 1u);
    Run("FORM:DATA ASC");
    EXPECT_EQ(Run("SENS1:CORR:DATA:CAT?"), "NULL\n");
    Ch(1).UpdateCalTypeMatrix(6); // a full two-port calibration of ports 1 and 2
    EXPECT_EQ(Run("SENS1:CORR:DATA:CAT?"), "S11,S21,S12,S22\n");
}

TEST_F(ScpiMeasure, TouchstoneSaveNamesAndFolders)
{
    host.confinedFolder = "/data";
    Ch(1).SetSweepDataValid(1);
    Run("SENS1:SNP:FORMAT:SAVE x");
    Run("SENS1:SNP2:FORMAT0:SAVE \"a.s1p\"");
    Run("SENS1:SNP0:FORMAT2:SAVE \"FixtureSim/sub/b.s2p\"");
    ASSERT_EQ(host.touchstoneSaves.size(), 3u);
    EXPECT_EQ(host.touchstoneSaves[0].first, "/data/FixtureSim/x");
    EXPECT_EQ(host.touchstoneSaves[0].second, (std::array<int, 3>{1, 0, 1}));
    EXPECT_EQ(host.touchstoneSaves[1].second, (std::array<int, 3>{2, 0, 0}));
    EXPECT_EQ(host.touchstoneSaves[2].first, "/data/FixtureSim/sub/b.s2p"); // from the program folder
    EXPECT_EQ(host.touchstoneSaves[2].second, (std::array<int, 3>{0, 0, 2}));
    EXPECT_EQ(Error(), "+0,\"No error\"");
    // No file of another n: refused, and nothing saved.
    for (const char* command : {"SENS1:SNP3:FORMAT1:SAVE y", "SENS1:SNP9:FORMAT0:SAVE \"y.s3p\""})
    {
        Run(command);
        EXPECT_EQ(ErrorCode(), "-114") << command;
    }
    ASSERT_EQ(host.touchstoneSaves.size(), 3u);
    // The names MMEMory refuses: leaving the data folders, control
    // characters, folders deeper than a name of 254 characters holds.
    std::string deep;
    for (int level = 0; level < 300; ++level)
        deep += "d/";
    for (const std::string& name :
         {std::string("../../etc/x"), std::string("a\tb.s2p"), std::string("a\x7f.s2p"), deep + "x.s2p"})
    {
        Run("SENS1:SNP:FORMAT:SAVE \"" + name + "\"");
        EXPECT_EQ(ErrorCode(), "-257") << name;
    }
    Run("SENS1:SNP:FORMAT:SAVE");
    EXPECT_EQ(ErrorCode(), "-109");
    EXPECT_EQ(host.touchstoneSaves.size(), 3u);

    // A file the disk would not take is not written, as MMEM:STOR:SNP says
    // of it: no error of the name.
    host.touchstoneSaveFails = true;
    Run("SENS1:SNP:FORMAT:SAVE x");
    const std::string e = Error();
    EXPECT_EQ(e.rfind("-200,\"Execution error;File not written;", 0), 0u) << e;
}

// The format is the digits after the keyword, in its short or long form and
// any case; without digits it is 1. A number that names no format is refused,
// not written in the page's.
TEST_F(ScpiMeasure, TouchstoneSaveFormatFromEverySpelling)
{
    host.confinedFolder = "/data";
    Ch(1).SetSweepDataValid(1);
    struct Case
    {
        const char* command;
        int kind;
        int format; // -1: refused with -114
    } cases[] = {
        {"SENS1:SNP0:FORM2:SAVE x", 0, 2},
        {"SENS1:SNP0:FORM0:SAVE x", 0, 0},
        {"sens1:snp1:form2:save x", 1, 2},
        {"SENSe1:SNP2:FORMat0:SAVE x", 2, 0},
        {"SENSE:SNP0:FORMAT2:SAVE x", 0, 2},
        {"SENS1:SNP0:FORMAT02:SAVE x", 0, 2},
        {"SENS1:SNP0:FORM:SAVE x", 0, 1},
        {"SENS1:SNP0:FORMAT:SAVE x", 0, 1},
        {"SENS1:SNP0:FORM3:SAVE x", 0, -1},
        {"SENS1:SNP0:FORMAT9:SAVE x", 0, -1},
        {"SENS1:SNP0:FORM99999999999:SAVE x", 0, -1},
    };
    for (const Case& c : cases)
    {
        host.touchstoneSaves.clear();
        Run(c.command);
        if (c.format < 0)
        {
            EXPECT_EQ(ErrorCode(), "-114") << c.command;
            EXPECT_TRUE(host.touchstoneSaves.empty()) << c.command;
            continue;
        }
        EXPECT_EQ(Error(), "+0,\"No error\"") << c.command;
        ASSERT_EQ(host.touchstoneSaves.size(), 1u) << c.command;
        EXPECT_EQ(host.touchstoneSaves[0].second, (std::array<int, 3>{c.kind, 0, c.format})) << c.command;
    }
}

// The file holds the readings of the points the channel swept last: while
// the channel it writes has not completed a sweep of its present points
// (a held channel whose stimulus changed), nothing is written and the
// status bar says so, as for MMEM:STOR:SNP. The two-port file is of the
// addressed channel, the one-port files of the active one.
TEST_F(ScpiMeasure, TouchstoneSaveWaitsForASweepOfThePresentPoints)
{
    host.confinedFolder = "/data";
    const struct
    {
        const char* command;
        int sweptChannel; // 1-based; 0 none
        bool written;
    } cases[] = {
        {"SENS1:SNP0:FORMAT0:SAVE \"a.s2p\"", 0, false},
        {"SENS1:SNP1:FORMAT0:SAVE \"a.s1p\"", 0, false},
        {"SENS2:SNP0:FORMAT0:SAVE \"a.s2p\"", 1, false},
        {"SENS2:SNP0:FORMAT0:SAVE \"a.s2p\"", 2, true},
        {"SENS2:SNP2:FORMAT0:SAVE \"a.s1p\"", 2, false}, // channel 1 is active
        {"SENS2:SNP2:FORMAT0:SAVE \"a.s1p\"", 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.command) + " with channel " + std::to_string(c.sweptChannel) + " swept");
        for (int n = 1; n <= 2; ++n)
            Ch(n).SetSweepDataValid(n == c.sweptChannel ? 1 : 0);
        MenuHost().SetPaneState(ops::kNoSweepPane, 0);
        host.touchstoneSaves.clear();
        g_ScpiErrorQueue.Clear();
        Run(c.command);
        EXPECT_EQ(host.touchstoneSaves.size(), c.written ? 1u : 0u);
        const std::string e = Error();
        EXPECT_EQ(e.rfind(c.written ? "+0,\"No error\"" : "-200,\"Execution error;File not written;", 0), 0u) << e;
        EXPECT_EQ(MenuHost().GetPaneState(ops::kNoSweepPane), c.written ? 0 : 1);
    }
}

TEST_F(ScpiMeasure, SourceCases)
{
    RunReplyCases(kSourceCases);
    bool labelled = false;
    for (const auto& [where, text] : host.labels)
        labelled = labelled || (where == 13 && text == "-60.00 dBm");
    EXPECT_TRUE(labelled);
}

// The range and sweep commands change the channel they address with the
// active one left as it was, and the labels they write are that channel's.
TEST_F(ScpiMeasure, RangeAndSweepCommandsActOnTheAddressedChannelOnly)
{
    using C = const CChannel&;
    struct Case
    {
        const char* command;
        double (*read)(C);
        double value;
    };
    const Case cases[] = {
        {"SENS2:FREQ:STAR 2e9", [](C c) { return c.GetStartStimulus(); }, 2e9},
        {"SENS2:FREQ:STOP 3e9", [](C c) { return c.GetStopStimulus(); }, 3e9},
        {"SENS2:FREQ:CENT 2.6e9", [](C c) { return c.GetCenterStimulus(); }, 2.6e9},
        {"SENS2:FREQ:SPAN 1e8", [](C c) { return c.GetSpanStimulus(); }, 1e8},
        {"SENS2:SWE:POIN 11", [](C c) { return double(c.GetPoints()); }, 11},
        {"SENS2:FREQ 3e9", [](C c) { return c.GetCwFrequency(); }, 3e9},
        {"SENS2:SWE:TYPE POW", [](C c) { return double(c.GetSweepType()); }, 4},
        {"SOUR2:POW:STAR -20", [](C c) { return c.GetPowerSweepStart(); }, -20},
        {"SOUR2:POW:STOP -4", [](C c) { return c.GetPowerSweepStop(); }, -4},
        {"SOUR2:POW:CENT -10", [](C c) { return (c.GetPowerSweepStart() + c.GetPowerSweepStop()) / 2; }, -10},
        {"SOUR2:POW:SPAN 4", [](C c) { return c.GetPowerSweepStop() - c.GetPowerSweepStart(); }, 4},
        {"SOUR2:POW:ATT 10", [](C c) { return c.GetPowerSweepStop(); }, -10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        const double before = c.read(Ch(1));
        host.labels.clear();
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Run(c.command), "");
        EXPECT_EQ(ErrorCode(), "+0");
        EXPECT_DOUBLE_EQ(c.read(Ch(2)), c.value);
        EXPECT_DOUBLE_EQ(c.read(Ch(1)), before);
        EXPECT_EQ(host.activeChannel, 0);
        for (const auto& [where, text] : host.labels)
            EXPECT_EQ(where / 10, 1) << text;
    }
    // In the power sweep the range shows on the addressed channel's labels.
    host.labels.clear();
    Run("SOUR2:POW:STAR -30");
    ASSERT_FALSE(host.labels.empty());
    EXPECT_EQ(host.labels.front(), (std::pair<int, std::string>{10, "Start -30dBm"}));
}

TEST_F(ScpiMeasure, SourcePowerLevelIsIgnoredInAPowerSweepAndTheActiveChannelStays)
{
    // A segment sweep needs a segment that is on: refused, and the client is told.
    for (SweepSegment& s : Ch(1).GetSegmentTable().segments)
        s.nState = 0;
    Run("SENS1:SWE:TYPE SEGM");
    EXPECT_EQ(Run("SENS1:SWE:TYPE?"), "LINear\n");
    EXPECT_EQ(Error(), "-200,\"Execution error;SENS1:SWE:TYPE<Err>\"");
    Run("SENS1:SWE:TYPE POW");
    Run("SOUR:POW 5");
    EXPECT_EQ(Error(), "+0,\"No error\"");
    EXPECT_EQ(Run("SOUR:POW?"), "+0.00000000000E+00\n"); // the preset level
    Ch(2).SetTraceCount(3);
    host.SetActiveChannelTrace(1, 2);
    host.SetActiveChannelTrace(0, 0);
    Run("SOUR2:POW:STAR -20");
    EXPECT_EQ(host.activeChannel, 0);
    EXPECT_EQ(host.activeTraces[0], 0);
    EXPECT_EQ(host.activeTraces[1], 2);
    EXPECT_EQ(Run("SOUR2:POW:STAR?"), "-2.00000000000E+01\n");
}

// No slope reaches the instrument: the set forms are undefined and change
// nothing; the queries answer the channel's stored slope.
TEST_F(ScpiMeasure, PowerSlopeIsOnlyAnswered)
{
    Ch(1).SetPowerSlope(0.5);
    Ch(1).SetPowerSlopeState(1);
    for (const std::string command : {"SOUR:POW:SLOP 1.5", "SOUR1:POW:LEV:SLOP:DATA 1.5",
                                      "SOUR:POW:SLOP:STAT OFF", "SOUR1:POW:LEV:SLOP:STAT 0"})
    {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run(command), "");
        EXPECT_EQ(Error(), "-113,\"Undefined header;" + command.substr(0, command.find(' ')) + "<Err>\"");
        EXPECT_DOUBLE_EQ(Ch(1).GetPowerSlope(), 0.5);
        EXPECT_EQ(Ch(1).GetPowerSlopeState(), 1);
    }
    EXPECT_EQ(Run("SOUR:POW:SLOP?;:SOUR1:POW:LEV:SLOP:DATA?;:SOUR:POW:SLOP:STAT?;:SOUR1:POW:LEV:SLOP:STAT?"),
              "+5.00000000000E-01;+5.00000000000E-01;1;1\n");
    EXPECT_EQ(Error(), "+0,\"No error\"");
}

TEST_F(ScpiMeasure, TriggerCases)
{
    RunReplyCases(kTriggerCases);
    // The same delay again leaves the reconfiguration flag alone.
    Run("TRIG:SOUR EXT");
    menuHost.TriggerSettingsPending() = 0;
    Run("TRIG:EXT:DEL 2");
    EXPECT_EQ(menuHost.TriggerSettingsPending().load(), 0);
    Run("TRIG:EXT:DEL 3");
    EXPECT_EQ(menuHost.TriggerSettingsPending().load(), 1);
    // A refused polarity word still refreshes the Trigger page.
    host.refreshed.clear();
    Run("TRIG:OUTP:POL UP");
    EXPECT_EQ(host.refreshed, std::vector<std::string>{"Trigger"});
}

// The commands write the main window's trigger-settings record (byte 1
// event, 2 polarity, 3 position, 4-7 delay, 9 output; byte 0 holds 2) and
// raise its pending flag only under the External source, so that the
// measurement thread sends it; scope and low latency are flags beside it.
TEST_F(ScpiMeasure, TriggerCommandsWriteTheTriggerSettingsRecord)
{
    using R = std::array<uint8_t, 16>;
    struct Case
    {
        const char* command;
        R record;
        int pending;
        int scope;
    };
    const Case cases[] = {
        {"TRIG:OUTP:POL NEG", R{2, 0, 1}, 0, 0},
        {"TRIG:SOUR EXT", R{2, 0, 1}, 1, 0},
        {"TRIG:OUTP:POS BEF", R{2, 0, 1, 1}, 1, 0},
        {"TRIG:OUTP:STAT ON", R{2, 0, 1, 1, 0, 0, 0, 0, 0, 1}, 1, 0},
        {"TRIG:EXT:DEL 300.7", R{2, 0, 1, 1, 44, 1, 0, 0, 0, 1}, 1, 0},
        {"TRIG:EXT:DEL 300", R{2, 0, 1, 1, 44, 1, 0, 0, 0, 1}, 0, 0},
        {"TRIG:EXT:DEL -1", R{2, 0, 1, 1, 44, 1, 0, 0, 0, 1}, 0, 0},
        {"TRIG:OUTP:POL UP", R{2, 0, 1, 1, 44, 1, 0, 0, 0, 1}, 1, 0},
        {"TRIG:SCOP ACT", R{2, 0, 1, 1, 44, 1, 0, 0, 0, 1}, 0, 1},
        // No low latency and no slope of the external input to send:
        // refused, nothing sent.
        {"TRIG:EXT:LLAT ON", R{2, 0, 1, 1, 44, 1, 0, 0, 0, 1}, 0, 1},
        {"TRIG:EXT:SLOP NEG", R{2, 0, 1, 1, 44, 1, 0, 0, 0, 1}, 0, 1},
        {"TRIG:SOUR MAN", R{2, 0, 1, 1, 44, 1, 0, 0, 0, 1}, 1, 1},
        {"TRIG:OUTP OFF", R{2, 0, 1, 1, 44, 1}, 0, 1},
        {"TRIG:OUTP:POS AFT", R{2, 0, 1, 0, 44, 1}, 0, 1},
        {"TRIG:EXT:DEL 0", R{2, 0, 1}, 0, 1},
        {"TRIG:SCOP ALL", R{2, 0, 1}, 0, 0},
        {"TRIG:POIN ON", R{2, 1, 1}, 0, 0},
        {"TRIG:SOUR EXT", R{2, 1, 1}, 1, 0},
        {"TRIG:POIN OFF", R{2, 0, 1}, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        menuHost.TriggerSettingsPending() = 0;
        EXPECT_EQ(Run(c.command), "");
        EXPECT_EQ(menuHost.TriggerSettingsRecord(), c.record);
        EXPECT_EQ(menuHost.TriggerSettingsPending().load(), c.pending);
        EXPECT_EQ(menuHost.ActiveChannelTrigger(), c.scope);
    }
    // What a key of the Trigger page set, the queries read back.
    CDlgTrigger::SetOutputPolarity(0);
    CDlgTrigger::SetTriggerDelay(42);
    CDlgTrigger::SetActiveChannelTrigger(1);
    CDlgTrigger::SetTriggerEvent(1);
    EXPECT_EQ(Run("TRIG:OUTP:POL?;:TRIG:EXT:DEL?;:TRIG:SCOP?;:TRIG:SOUR?;:TRIG:POIN?"),
              "POSitive;4.20000000000E+01;ACTive;EXTernal;+1\n");
    // And the page's Trigger Event key shows what TRIG:POIN set.
    host.refreshed.clear();
    Run("TRIG:POIN OFF");
    EXPECT_EQ(CDlgTrigger::GetTriggerEvent(), 0);
    EXPECT_EQ(host.refreshed, std::vector<std::string>{"Trigger"});
    Run("TRIG:POIN 1");
    EXPECT_EQ(CDlgTrigger::GetTriggerEvent(), 1);
}

TEST_F(ScpiMeasure, SoftwareTriggerOnlyOutsideTheInternalSource)
{
    Run("TRIG:SING");
    Run("INIT:SING");
    EXPECT_EQ(host.softwareTriggers, 0);
    EXPECT_EQ(host.GetOpcFlag(), 1);
    Run("TRIG:SOUR BUS");
    Run("TRIG:SING");
    EXPECT_EQ(host.softwareTriggers, 1);
    EXPECT_EQ(host.GetOpcFlag(), 0);
    Run("INIT:SING;:TRIG;:TRIG:IMM");
    EXPECT_EQ(host.softwareTriggers, 4);
    const int before = host.triggerSignals;
    Run("TRIG:SOUR INT");
    EXPECT_EQ(host.triggerSignals, before + 1);
}

// A trigger that would sweep nothing is refused, and operation complete is
// left as it was: *OPC? answers at once instead of for a sweep never made.
TEST_F(ScpiMeasure, SoftwareTriggerWithEveryChannelHeldIsIgnored)
{
    struct Case
    {
        const char* setup;
        int triggers; // software triggers the case adds
        const char* error;
    };
    const Case cases[] = {
        {"INIT1:CONT OFF;:INIT2:CONT OFF", 0, "-211"},
        {"INIT1:CONT OFF;:INIT2:CONT ON", 1, "+0"},
        {"INIT1:CONT OFF;:INIT2:CONT OFF;:INIT1", 1, "+0"},
        // the "Active Channel" scope sweeps channel 1 only
        {"INIT1:CONT OFF;:INIT2:CONT ON;:TRIG:SCOP ACT", 0, "-211"},
        {"INIT1:CONT ON;:INIT2:CONT OFF;:TRIG:SCOP ACT", 1, "+0"},
    };
    Run("TRIG:SOUR BUS");
    for (const Case& c : cases)
    {
        Run("TRIG:SCOP ALL");
        Run(c.setup);
        g_ScpiErrorQueue.Clear();
        host.SetOpcFlag(1);
        const int before = host.softwareTriggers;
        for (const char* trigger : {"TRIG:SING", "TRIG", "TRIG:IMM", "INIT:SING"})
        {
            EXPECT_EQ(Run(trigger), "") << c.setup << " / " << trigger;
            EXPECT_EQ(host.softwareTriggers - before, c.triggers) << c.setup << " / " << trigger;
            EXPECT_EQ(ErrorCode(), c.error) << c.setup << " / " << trigger;
            EXPECT_EQ(host.GetOpcFlag(), c.triggers ? 0 : 1) << c.setup << " / " << trigger;
            host.SetOpcFlag(1);
            host.softwareTriggers = before;
        }
    }
    // Under the internal trigger the command does nothing, held or not.
    Run("TRIG:SOUR INT;:INIT1:CONT OFF;:INIT2:CONT OFF;:TRIG:SING");
    EXPECT_EQ(ErrorCode(), "+0");
}

TEST_F(ScpiMeasure, InitiateRunModes)
{
    Run("INIT2:CONT OFF");
    EXPECT_EQ(Run("INIT2:CONT?"), "0\n");
    EXPECT_EQ(Ch(2).GetSweepParameters()->GetRunMode(), 0);
    EXPECT_EQ(Ch(2).IsTriggerHold(), 1);
    Run("INIT2");
    EXPECT_EQ(Ch(2).GetSweepParameters()->GetRunMode(), 1);
    EXPECT_EQ(Ch(2).IsTriggerSingle(), 1);
    EXPECT_EQ(Ch(2).IsTriggerHold(), 0);
    // Under the internal trigger the single sweep is what *OPC? waits for;
    // under the bus trigger the trigger starts the sweep, and INIT only arms it.
    EXPECT_EQ(host.singleSweeps, 1);
    Run("TRIG:SOUR BUS;:INIT2;:TRIG:SOUR INT");
    EXPECT_EQ(host.singleSweeps, 1);
    Run("INIT2:CONT ON");
    EXPECT_EQ(Run("INIT2:CONT?"), "1\n");
    EXPECT_EQ(Ch(2).GetSweepParameters()->GetRunMode(), 2);
    Run("INIT3:CONT ON");
    EXPECT_EQ(Error(), "+50,\"The specified channel was not found;INIT3:CONT<Err>\"");
    // The "Active Channel" scope sweeps channel 1 alone: INIT2 arms its
    // channel, but no sweep of it is to come for *OPC? to wait for.
    g_ScpiErrorQueue.Clear();
    Run("TRIG:SCOP ACT;:INIT2:CONT OFF;:INIT2");
    EXPECT_EQ(ErrorCode(), "-211");
    EXPECT_EQ(host.singleSweeps, 1);
    EXPECT_EQ(Ch(2).GetSweepParameters()->GetRunMode(), 1);
    Run("INIT1");
    EXPECT_EQ(ErrorCode(), "+0");
    EXPECT_EQ(host.singleSweeps, 2);
    Run("TRIG:SCOP ALL;:INIT1:CONT ON;:INIT2:CONT ON");
}

TEST_F(ScpiMeasure, CalculateFormatAndAddressing)
{
    Ch(1).SetTraceCount(4);
    Ch(2).SetTraceCount(4);
    Run("CALC2:TRAC3:FORM PLOG");
    EXPECT_EQ(Ch(2).GetTrace(2)->GetFormatName(), "Polar(Log)");
    Ch(2).SetActiveTrace(1);
    Run("CALC2:FORM slin");
    EXPECT_EQ(Ch(2).GetTrace(1)->GetFormatName(), "Smith(Lin)");
    EXPECT_EQ(Run("CALC2:SEL:FORM?"), "SLIN\n");
    EXPECT_EQ(Run("CALC2:TRAC3:FORM?"), "PLOG\n");
    EXPECT_EQ(Run("CALC1:TRAC9:FORM?"), "");
    EXPECT_EQ(ErrorCode(), "+51");
    EXPECT_EQ(Run("CALC3:FORM?"), "");
    EXPECT_EQ(ErrorCode(), "+50");
    Run("CALC1:FORM LOGMAG");
    EXPECT_EQ(ErrorCode(), "-220");
    Ch(1).GetTrace(0)->SetFormat("Impedance");
    EXPECT_EQ(Run("CALC1:TRAC1:FORM?"), "MLOG\n");
    // Every mnemonic, long and short, sets its format and reads back short.
    const std::pair<const char*, const char*> mnemonics[] = {
        {"MLOGARITHMIC", "MLOG"}, {"PHASE", "PHAS"},        {"GDELAY", "GDEL"},    {"SLINEAR", "SLIN"},
        {"SLOGARITHMIC", "SLOG"}, {"SCOMPLEX", "SCOM"},     {"SMITH", "SMIT"},     {"SADMITTANCE", "SADM"},
        {"PLINEAR", "PLIN"},      {"PLOGARITHMIC", "PLOG"}, {"POLAR", "POL"},      {"MLINEAR", "MLIN"},
        {"SWR", "SWR"},           {"REAL", "REAL"},         {"IMAGINARY", "IMAG"}, {"UPHASE", "UPH"},
    };
    for (const auto& [longForm, shortForm] : mnemonics)
    {
        Run(std::string("CALC1:TRAC2:FORM ") + longForm);
        EXPECT_EQ(Run("CALC1:TRAC2:FORM?"), std::string(shortForm) + "\n") << longForm;
        Run("CALC1:TRAC2:FORM MLOG");
        Run(std::string("CALC1:TRAC2:FORM ") + shortForm);
        EXPECT_EQ(Run("CALC1:TRAC2:FORM?"), std::string(shortForm) + "\n") << shortForm;
    }
    EXPECT_EQ(Error(), "+0,\"No error\"");
}

TEST_F(ScpiMeasure, CalculateParameterDefinitions)
{
    Ch(1).SetTraceCount(2);
    struct DefCase
    {
        int ports;
        const char* name;
        const char* stored; // null: refused with -220
    };
    const DefCase cases[] = {
        {2, "S21", "S21"},      {2, "S31", nullptr},     {4, "S31", "S31"},         {4, "X21", "X21"},
        {4, "A(2)", "A(2)"},    {4, "R(1)", "R(1)"},     {4, "Sdd21", nullptr},     {4, "S1_2", "S1_2"},
        {4, "S55", nullptr},    {4, "b2/a1", "b2/a1,1"}, {4, "b2/a1,2", "b2/a1,2"}, {4, "b2/c1", nullptr},
        {4, "bb2/a1", nullptr}, {2, "b2/a1,3", nullptr}, {4, "b4/a3,4", "b4/a3,4"}, {2, "b3", nullptr},
        {4, "a3", nullptr},     {4, "b2/a1,0", nullptr}, {4, "b2", "b2,1"},         {4, "a2,2", "a2,2"},
        {4, "b2/b1", nullptr},  {4, "a2/a1,1", nullptr}, {4, "b2/a2,1", "b2/a2,1"}, {4, "b1/a2,2", "b1/a2,2"},
        {2, "b2,2", "b2,2"},    {4, "S1", nullptr},      {4, "S2", nullptr},        {4, "S", nullptr},
        {4, "s21", "s21"},
    };
    for (const DefCase& c : cases)
    {
        host.ports = c.ports;
        Ch(1).GetTrace(1)->SetParameterName("S11");
        g_ScpiErrorQueue.Clear();
        Run(std::string("CALC1:PAR2:DEF ") + c.name);
        const std::string want = c.stored ? c.stored : "S11";
        EXPECT_EQ(Run("CALC1:PAR2:DEF?"), want + "\n") << c.name << " on " << c.ports;
        EXPECT_EQ(ErrorCode(), c.stored ? "+0" : "-220") << c.name << " on " << c.ports;
    }
    host.ports = 4;
    Run("CALC1:PAR2:DEF S21");
    EXPECT_EQ(Run("CALC1:PAR2:SPOR?"), "1\n");
    EXPECT_EQ(Run("CALC1:PAR2:TRAN:SPOR?"), "1\n");
    Run("CALC1:PAR1:DEF A(1)");
    EXPECT_EQ(Run("CALC1:PAR:SPOR?"), ")\n");
    Run("CALC1:PAR3:DEF S21");
    EXPECT_EQ(ErrorCode(), "+51");
    // The source port follows from the parameter; nothing else sets it.
    Run("CALC1:PAR:SPOR 2");
    EXPECT_EQ(ErrorCode(), "-113");
    Run("CALC1:PAR:TRAN:SPOR 2");
    EXPECT_EQ(ErrorCode(), "-113");
    EXPECT_EQ(Run("CALC1:PAR:SPOR?"), ")\n");
    EXPECT_EQ(Error(), "+0,\"No error\"");
}

TEST_F(ScpiMeasure, CalculateTraceCountAndSelection)
{
    EXPECT_EQ(Run("CALC1:PAR:COUN?"), "+1\n");
    Run("CALC1:PAR:COUN 4");
    EXPECT_EQ(Run("CALC1:PAR:COUN?"), "+4\n");
    Run("CALC1:PAR:COUN 0");
    EXPECT_EQ(ErrorCode(), "-222");
    Run("CALC1:PAR:COUN 17");
    EXPECT_EQ(ErrorCode(), "-222");
    EXPECT_EQ(Run("CALC1:PAR:COUN?"), "+4\n");
    Run("CALC1:PAR3:SEL");
    EXPECT_EQ(host.activeTraces[0], 2);
    EXPECT_EQ(Ch(1).GetActiveTrace(), 2);
    host.refreshed.clear();
    Run("CALC1:PAR3:SEL");
    EXPECT_TRUE(host.refreshed.empty());
    Run("CALC1:PAR5:SEL");
    EXPECT_EQ(ErrorCode(), "+51");
    EXPECT_EQ(Ch(1).GetActiveTrace(), 2);
}

namespace
{
class CountingNotifier : public CTraceChangeNotifier
{
  public:
    void ShowMarkerMenu() override { ++shown; }
    int shown = 0;
};
} // namespace

// PAR:SEL arranges the channel's graphs; graph t mod G takes trace t as its
// active trace and loads that trace's scale (entry t div G of its list).
TEST_F(ScpiMeasure, TraceSelectionArrangesTheGraphsAndLoadsTheScale)
{
    struct Case
    {
        int layout, traces; // trace allocation code, trace count
        int select;         // PAR suffix
        int graph;          // the graph that takes it
    };
    const Case cases[] = {
        {0, 4, 3, 0}, {1, 4, 4, 1}, {1, 3, 3, 0}, {6, 4, 2, 1}, {2, 2, 2, 1}, {3, 6, 5, 1}, {12, 16, 16, 6},
    };
    CountingNotifier notifier;
    SetTraceChangeNotifier(&notifier);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "layout " << c.layout << ", trace " << c.select);
        CChannel& ch = Ch(2);
        ch.SetTraceCount(c.traces);
        ch.SetGraphCount(c.layout);
        host.SetActiveChannelTrace(0, 0);
        const int t = c.select - 1;
        for (int i = 0; i < c.traces; ++i)
        {
            CTrace* trace = ch.GetTrace(i);
            trace->SetDivisions(4 + 2 * i);
            trace->SetRefPosition(i);
            trace->SetScalePerDiv(0.5 + i);
            trace->SetRefValue(-10.0 * i);
        }
        const int layouts = ch.ViewRequests().layoutGraphs;
        const int shown = notifier.shown;
        EXPECT_EQ(Run("CALC2:PAR" + std::to_string(c.select) + ":SEL"), "");
        EXPECT_EQ(Error(), "+0,\"No error\"");
        EXPECT_EQ(host.activeChannel, 1);
        EXPECT_EQ(ch.GetActiveTrace(), t);
        EXPECT_GT(ch.ViewRequests().layoutGraphs, layouts);
        EXPECT_EQ(notifier.shown, shown + 1);
        const ChannelGraph* graph = ch.GetGraph(c.graph);
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->activeTrace, t);
        EXPECT_EQ(graph->state.divisions, unsigned(4 + 2 * t));
        EXPECT_EQ(graph->state.refPosition, t);
        EXPECT_DOUBLE_EQ(graph->state.scalePerDiv, 0.5 + t);
        EXPECT_DOUBLE_EQ(graph->state.refValue, -10.0 * t);
        // The same trace again: nothing happens.
        const int again = ch.ViewRequests().layoutGraphs;
        Run("CALC2:PAR" + std::to_string(c.select) + ":SEL");
        EXPECT_EQ(ch.ViewRequests().layoutGraphs, again);
        EXPECT_EQ(notifier.shown, shown + 1);
    }
    SetTraceChangeNotifier(nullptr);
}

TEST_F(ScpiMeasure, CalculateDataQueries)
{
    Run("SENS1:SWE:POIN 201");
    Ch(1).SetTraceCount(4);
    for (int t = 0; t < 4; ++t)
        FillTrace(t, 10.0 * (t + 1));
    // FDAT? on Log Mag: 201 pairs "first, second".
    const std::string fdat = Run("CALC1:TRAC1:DATA:FDAT?");
    EXPECT_EQ(fdat.substr(0, 41), "+1.00000000000E+01, -1.00000000000E+01,+1");
    EXPECT_EQ(Numbers(fdat).size(), 402u);
    // Smith(R+jX) answers resistance and reactance of the reflection.
    Ch(1).GetTrace(1)->SetFormat("Smith(R+jX)");
    {
        std::lock_guard lock(TraceDataCritSect);
        Ch(1).GetTrace(1)->GetFormattedData()[0] = 0.0;
        Ch(1).GetTrace(1)->GetFormattedData2()[0] = 0.0;
    }
    const std::vector<double> rx = Numbers(Run("CALC1:TRAC2:DATA:FDAT?"));
    EXPECT_NEAR(rx[0], 50.0, 1e-9);
    EXPECT_NEAR(rx[1], 0.0, 1e-9);
    // SDAT? as text, and as REAL: 16 bytes per point in one block.
    const std::vector<double> sdat = Numbers(Run("CALC1:TRAC1:DATA:SDAT?"));
    ASSERT_EQ(sdat.size(), 402u);
    EXPECT_EQ(sdat[2], 11.0);
    EXPECT_EQ(sdat[3], -11.0);
    Run("FORM:DATA REAL");
    const std::string block = Run("CALC1:DATA:SDAT?");
    EXPECT_EQ(block.size(), 8u + 16u * 201u + 1u);
    EXPECT_EQ(block.substr(0, 8), "#6003216");
    Run("FORM:DATA ASC");
    // X? and Y? are the two formatted components, one value per point.
    EXPECT_EQ(Numbers(Run("CALC1:TRAC3:DATA:TR:X?"))[1], 30.5);
    EXPECT_EQ(Numbers(Run("CALC1:TRAC3:DATA:TR:Y?"))[1], -30.0);
    Run("CALC1:DATA:X?");
    EXPECT_EQ(ErrorCode(), "-113");
    // ALLF?: one list per trace joined by ';'.
    const std::string allf = Run("CALC1:DATA:ALLF?");
    EXPECT_EQ(std::count(allf.begin(), allf.end(), ';'), 3);
    // MFD? in list order, repeats allowed; more items than traces give the substitute.
    const std::vector<double> mfd = Numbers(Run("CALC1:DATA:MFD? 2,1,2"));
    ASSERT_EQ(mfd.size(), 3u * 402u);
    EXPECT_EQ(mfd[402], 10.0);
    EXPECT_EQ(mfd[804], mfd[0]);
    const std::vector<double> sub = Numbers(Run("CALC1:DATA:MFD? 1,2,3,4,5"));
    ASSERT_EQ(sub.size(), 402u);
    EXPECT_TRUE(std::all_of(sub.begin(), sub.end(), [](double v) { return v == -200.0; }));
    const std::vector<double> msd = Numbers(Run("CALC1:DATA:MSD? \"4,1\""));
    ASSERT_EQ(msd.size(), 2u * 402u);
    EXPECT_EQ(msd[0], 40.0);
    EXPECT_EQ(msd[402], 10.0);
    Run("CALC1:DATA:MFD?");
    EXPECT_EQ(ErrorCode(), "-109");
    EXPECT_EQ(Run("CALC1:DATA:MSD? 9"), "");
    EXPECT_EQ(ErrorCode(), "-400");
    Run("CALC1:DATA:SDAT");
    EXPECT_EQ(ErrorCode(), "-113");
    EXPECT_EQ(Error(), "+0,\"No error\"");
}

TEST_F(ScpiMeasure, FormattedDataWaitsForASweepBoundedByTheTimeOut)
{
    FillTrace(0, 1.0);
    Run("CALC1:DATA:FDAT?");
    EXPECT_EQ(host.sweepWaits, 1);
    host.sweepEnds = false; // a held channel never ends a sweep
    EXPECT_EQ(Numbers(Run("CALC1:DATA:FDAT?")).size(), 402u);
    EXPECT_EQ(ErrorCode(), "-410");
    Run("TRIG:SOUR BUS");
    Run("CALC1:DATA:FDAT?");
    EXPECT_EQ(host.sweepWaits, 2);
    EXPECT_EQ(Error(), "+0,\"No error\"");
}

// A raw-socket client's FDAT? waits as long as the sweeps take, and the
// other links' commands run meanwhile; a VXI-11 command's own wait stays within the
// remote time-out and the client's own.
TEST_F(ScpiMeasure, FormattedDataWaitsAsLongAsTheSweepsTakeWithoutHoldingTheOtherLinks)
{
    FillTrace(0, 1.0);
    host.pendingOperationMs = 60000;
    bool othersRun = false;
    host.duringSweepWait = [&]
    {
        std::thread other(
            [&]
            {
                std::unique_lock lock(ScpiCommandLock(), std::try_to_lock);
                othersRun = lock.owns_lock();
            });
        other.join();
    };
    EXPECT_EQ(Numbers(Run("CALC1:DATA:FDAT?")).size(), 402u);
    EXPECT_TRUE(othersRun) << "the wait held the other links";
    EXPECT_EQ(host.lastSweepWaitMs, 60000u);
    EXPECT_EQ(Error(), "+0,\"No error\"");

    std::string vxiReply;
    ScpiSetReplySink(kScpiSourceVxi11, [&](const char* b, std::size_t n) { vxiReply.append(b, n); });
    Vxi11SetIoTimeout(5000);
    ScpiExecuteMessage(registry, "CALC1:DATA:FDAT?", ScpiLink::Tcp, kScpiSourceVxi11);
    EXPECT_EQ(Numbers(vxiReply).size(), 402u);
    EXPECT_EQ(host.lastSweepWaitMs, 4500u); // a tenth of the client's 5 s kept for the answer
    Vxi11SetIoTimeout(0);
    ScpiSetReplySink(kScpiSourceVxi11, nullptr);
    host.duringSweepWait = nullptr;
    EXPECT_EQ(Error(), "+0,\"No error\"");
}

// Under the internal trigger a marker search waits for its channel's
// measurement as long as the sweeps take, past the remote time-out, and
// searches the data that came in; a channel never measured is not
// searched, and the client is told.
TEST_F(ScpiMeasure, MarkerSearchWaitsForTheChannelsMeasurement)
{
    const int points = Ch(1).GetPoints();
    const double* x = Ch(1).GetStimulusArray();
    FillTrace(0, 1.0); // rising: the maximum at the last point
    Run("CALC1:MARK1 ON;:CALC1:MARK1:X 1.5e9;:CALC1:MARK1:FUNC:TYPE MAX");
    ASSERT_EQ(Error(), "+0,\"No error\"");
    host.remoteTimeoutMs = 50;
    host.pendingOperationMs = 60000;
    Ch(1).SetMeasureStatus(0);
    std::thread sweep(
        [&]
        {
            // The sweep ends well after the remote time-out, falling this time.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            {
                std::lock_guard lock(TraceDataCritSect);
                for (int i = 0; i < points; ++i)
                    Ch(1).GetTrace(0)->GetFormattedData()[i] = -i;
            }
            Ch(1).SetMeasureStatus(1);
        });
    Run("CALC1:MARK1:FUNC:EXEC");
    sweep.join();
    EXPECT_EQ(Error(), "+0,\"No error\"");
    EXPECT_EQ(Numbers(Run("CALC1:MARK1:X?")).at(0), x[0]) << "searched before the sweep came in";

    // No sweep comes in: the marker stays where it is.
    host.pendingOperationMs = 0;
    Ch(1).SetMeasureStatus(0);
    Run("CALC1:MARK1:X 1.5e9;:CALC1:MARK1:FUNC:EXEC");
    EXPECT_EQ(Error(), "-200,\"Execution error;Operation not complete;CALC1:MARK1:FUNC:EXEC<Err>\"");
    EXPECT_EQ(Numbers(Run("CALC1:MARK1:X?")).at(0), 1.5e9);
    Ch(1).SetMeasureStatus(1);
    host.remoteTimeoutMs = 10000;
}

TEST_F(ScpiMeasure, StimulusAxisAndHold)
{
    Run("SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 2e9;:SENS1:SWE:POIN 11");
    std::vector<double> x = Numbers(Run("CALC1:DATA:XAX?"));
    ASSERT_EQ(x.size(), 11u);
    EXPECT_EQ(x[10], 2e9);
    Run("SOUR:POW:STAR -10;:SOUR:POW:STOP 0;:SENS1:SWE:TYPE POW");
    x = Numbers(Run("CALC1:DATA:XAX?"));
    ASSERT_EQ(x.size(), 11u);
    for (int i = 0; i < 11; ++i)
        EXPECT_DOUBLE_EQ(x[size_t(i)], -10.0 + i);
    Run("SENS1:SWE:TYPE LIN;:SENS1:FREQ:STAR 1000000001;:SENS1:SWE:POIN 2");
    // The axis in full double precision.
    x = Numbers(Run("CALC1:DATA:XAX?"));
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0], 1000000001.0);
    EXPECT_EQ(x[0], Ch(1).GetStimulusArray()[0]);
    EXPECT_EQ(x[1], Ch(1).GetStimulusArray()[1]);
    Run("SENS1:SWE:POIN 1");
    EXPECT_EQ(ErrorCode(), "-222");
    g_ScpiErrorQueue.Clear();
    // No trace holds its maximum or minimum: the hold type answers none, and
    // the settings that would hold or clear a hold are undefined headers.
    EXPECT_EQ(Run("CALC1:HOLD:TYPE?"), "0\n");
    EXPECT_EQ(Run("CALC1:HOLD?"), "0\n");
    EXPECT_EQ(Error(), "+0,\"No error\"");
    for (const char* command : {"CALC1:HOLD ON", "CALC1:HOLD:TYPE MAX", "CALC1:HOLD:CLE"})
    {
        EXPECT_EQ(Run(command), "") << command;
        EXPECT_EQ(ErrorCode(), "-113") << command;
    }
    EXPECT_EQ(Run("CALC1:HOLD:CLE?"), "NONE\n");
    EXPECT_EQ(ErrorCode(), "-113");
}

// MST:DATA? answers the mean, deviation and peak-to-peak of one computation,
// while the measurement thread computes them anew at the end of every sweep:
// the sweeps alternate between two traces whose statistics differ in all
// three values, and every reply is the triple of one of them.
TEST_F(ScpiMeasure, StatisticsDataAnswersTheValuesOfOneSweep)
{
    Run("SENS1:SWE:POIN 20001;:CALC1:MST ON");
    ASSERT_EQ(Error(), "+0,\"No error\"");
    CChannel& ch = Ch(1);
    CTrace& trace = *ch.GetTrace(0);
    const int n = ch.GetPoints();
    ASSERT_EQ(n, 20001);
    // Points alternating about a centre: mean = centre, deviation and
    // peak-to-peak from the swing (an odd count leaves one extra low point).
    struct Sweep
    {
        double centre, swing;
    };
    constexpr Sweep kSweeps[2] = {{1.0, 1.0}, {12.0, 2.0}};
    std::atomic<bool> stop{false};
    std::atomic<int> sweeps{0};
    std::thread measure(
        [&]
        {
            for (int k = 0; !stop; ++k)
            {
                const Sweep& s = kSweeps[k % 2];
                std::lock_guard data(ch.GetDataCritSect());
                {
                    std::lock_guard lock(TraceDataCritSect);
                    for (int i = 0; i < n; ++i)
                        trace.SetFormattedPoint(i, s.centre + (i % 2 ? s.swing : -s.swing));
                }
                trace.UpdateStatistics(ch);
                ++sweeps;
            }
        });
    auto expected = [&](const Sweep& s)
    {
        // (n + 1) / 2 low points and (n - 1) / 2 high ones.
        const double mean = s.centre - s.swing / n;
        const double deviation = std::sqrt(s.swing * s.swing - (mean - s.centre) * (mean - s.centre));
        return std::array<double, 3>{mean, deviation, 2 * s.swing};
    };
    const std::array<double, 3> a = expected(kSweeps[0]), b = expected(kSweeps[1]);
    auto matches = [](const std::vector<double>& v, const std::array<double, 3>& e)
    {
        for (size_t i = 0; i < 3; ++i)
            if (std::fabs(v[i] - e[i]) > 1e-9 * std::fabs(e[i]))
                return false;
        return true;
    };
    int mixed = 0, replies = 0;
    // Queries for as many sweeps as it takes to overlap them; every reply
    // is checked, whichever sweep it falls in.
    while (sweeps < 200 || replies < 2000)
    {
        const std::vector<double> v = Numbers(Run("CALC1:MST:DATA?"));
        ASSERT_EQ(v.size(), 3u);
        ++replies;
        // Before the first sweep's statistics (neither sweep's are zero): a
        // count read after the reply may already say that sweep has ended.
        if (v[0] == 0 && v[1] == 0 && v[2] == 0)
            continue;
        if (!matches(v, a) && !matches(v, b))
            ++mixed;
    }
    stop = true;
    measure.join();
    EXPECT_EQ(mixed, 0) << "of " << replies << " replies over " << sweeps << " sweeps";
    EXPECT_EQ(Error(), "+0,\"No error\"");
}

// The bandwidth result is six values of one search: the sweep writes them
// under the channel's data lock, and BWID:DATA? copies them only while no
// sweep writes.
TEST_F(ScpiMeasure, BandwidthDataIsCopiedOnlyWhileNoSweepWritesTheResult)
{
    FillTrace(0, 1.0);
    Run("CALC1:MARK1 ON;:CALC1:MARK:BWID ON");
    ASSERT_EQ(Error(), "+0,\"No error\"");
    CTraceMarker& markers = Ch(1).GetTrace(0)->Markers();
    constexpr CTraceMarker::BandwidthResult kLast = {7, 8, 9, 10, 11, 12};
    std::mutex lock;
    std::condition_variable answered;
    bool done = false, early = false;
    std::string reply;
    std::thread query;
    {
        std::lock_guard data(Ch(1).GetDataCritSect());
        markers.SetBandwidthResult({1, 2, 3, 4, 5, 6});
        query = std::thread(
            [&]
            {
                const std::string r = Run("CALC1:MARK1:BWID:DATA?");
                std::lock_guard hold(lock);
                reply = r;
                done = true;
                answered.notify_all();
            });
        // The bound only sets how long a query that ignores the lock is given.
        std::unique_lock hold(lock);
        early = answered.wait_for(hold, std::chrono::milliseconds(300), [&] { return done; });
        markers.SetBandwidthResult(kLast);
    }
    query.join();
    EXPECT_FALSE(early) << "answered while the sweep wrote the result: " << reply;
    const std::vector<double> v = Numbers(reply);
    EXPECT_EQ(v, std::vector<double>(kLast.begin(), kLast.end())) << reply;
    EXPECT_EQ(Error(), "+0,\"No error\"");
}
