// Settings a client changes over and over while the measurement thread
// sweeps: a calibration loaded again, the port extensions, a fixture
// network, a segment table, the formats of two traces, a power sweep's range
// and the trace count. Each change lands between or inside the sweeps;
// afterwards the last one holds and the sweeps go on.
// A sanitizer build (address or thread) reports a sweep that read what a
// change replaced.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "enginewindowfixture.h"
#include "model/channel.h"
#include "remote/core/scpierrorqueue.h"
#include "remotelink.h"
#include "testfolder.h"
#include "waitlimit.h"

namespace
{

// Rounds of changes per setting; each second round waits for the engine.
constexpr int kRounds = 12;
constexpr int kPoints = 21;
constexpr const char* kNoError = "+0,\"No error\"\n";

class SweepWhileRemoteChanges : public EngineWindowTest
{
  protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        m_savedFixtureFolder = Config().m_strFixtureSimFolder;
        Config().m_strFixtureSimFolder = m_folder.Path();
        RemoteModeFlag = 1;
        g_ScpiErrorQueue.Clear();
    }
    void TearDown() override
    {
        RemoteModeFlag = 0;
        Config().m_strFixtureSimFolder = m_savedFixtureFolder;
        g_ScpiErrorQueue.Clear();
        EngineWindowTest::TearDown();
    }

    // A fixture network file over the sweep 1 GHz .. 2 GHz of kPoints points.
    void WriteFixtureFile(const std::string& name)
    {
        std::ofstream out(m_folder.File(name));
        out << "# Hz S RI R 50\n";
        char line[200];
        for (int k = 0; k < kPoints; ++k)
        {
            std::snprintf(line, sizeof line, "%.3f 0.1 0 0.9 0 0.9 0 0.1 0\n", 1e9 + 1e9 * k / (kPoints - 1));
            out << line;
        }
    }

    // The commands of a full two-port calibration of ports 1 and 2 whose
    // terms are those of a perfect instrument times `tracking`.
    static std::vector<std::string> CoefficientCommands(double tracking)
    {
        std::vector<std::string> out = {"SENS1:CORR:COEF:METH:SOLT2 1,2"};
        auto values = [&](double v)
        {
            std::string s;
            for (int k = 0; k < kPoints; ++k)
                s += "," + std::to_string(v) + ",0";
            return s;
        };
        for (const auto& [name, value] : {std::pair{"ED", 0.0}, {"ES", 0.0}, {"ER", tracking}})
            for (int p = 1; p <= 2; ++p)
                out.push_back(std::string("SENS1:CORR:COEF:DATA ") + name + "," + std::to_string(p) + "," +
                              std::to_string(p) + values(value));
        for (const auto& [name, value] : {std::pair{"EX", 0.0}, {"EL", 0.0}, {"ET", tracking}})
            for (const auto& [i, j] : {std::pair{2, 1}, {1, 2}})
                out.push_back(std::string("SENS1:CORR:COEF:DATA ") + name + "," + std::to_string(i) + "," +
                              std::to_string(j) + values(value));
        out.push_back("SENS1:CORR:COEF:SAVE");
        return out;
    }

    // Waits until the engine has sent a few more requests to the instrument
    // (the record starts again, so that each look copies only a few).
    bool EngineSweepsOn()
    {
        m_sim.ClearRequests();
        return Until([&] { return m_sim.Requests().size() > 4; });
    }

    TestFolder m_folder;
    std::string m_savedFixtureFolder;
};

} // namespace

TEST_F(SweepWhileRemoteChanges, TheLastChangeHoldsAndTheSweepsGoOn)
{
    WriteFixtureFile("fixture.s2p");
    struct Case
    {
        const char* what;
        std::vector<std::string> setup;
        std::vector<std::string> rounds[2]; // even and odd rounds
        std::string query;
        std::string afterLast; // the query's reply after the last (odd) round
    };
    std::vector<std::string> calibrate = CoefficientCommands(1.0);
    std::vector<std::string> calibrateAgain = CoefficientCommands(0.5);
    const Case cases[] = {
        {"calibration", {}, {calibrate, calibrateAgain}, "SENS1:CORR:STAT?", "1\n"},
        {"port extension",
         {"SENS1:CORR:EXT ON"},
         {{"SENS1:CORR:EXT:PORT1 1E-10", "SENS1:CORR:EXT:PORT2 3E-10"},
          {"SENS1:CORR:EXT:PORT1 2E-10", "SENS1:CORR:EXT:PORT2 0"}},
         "SENS1:CORR:EXT:PORT1?",
         "+2.00000000000E-10\n"},
        {"fixture network",
         {"CALC1:FSIM:STAT ON", "CALC1:FSIM:SEND:DEEM:STAT ON"},
         {{"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"fixture.s2p\""}, {"CALC1:FSIM:SEND:DEEM:PORT1 NONE"}},
         "CALC1:FSIM:SEND:DEEM:PORT1?",
         "None\n"},
        {"segment table",
         {"SENS1:SEGM:DATA 5,0,0,0,0,0,1,1e9,2e9,21", "SENS1:SWE:TYPE SEGM"},
         {{"SENS1:SEGM:DATA 5,0,0,0,0,0,2,1e9,1.5e9,11,1.6e9,2e9,30"},
          {"SENS1:SEGM:DATA 5,0,0,0,0,0,1,1e9,2e9,21"}},
         "SENS1:SWE:POIN?",
         "21\n"},
        {"format",
         {"CALC1:PAR:COUN 2"},
         {{"CALC1:FORM PHAS", "CALC1:TRAC2:FORM SMIT"}, {"CALC1:FORM MLOG", "CALC1:TRAC2:FORM GDEL"}},
         "CALC1:FORM?;:CALC1:TRAC2:FORM?",
         "MLOG;GDEL\n"},
        {"power sweep range",
         {"SENS1:SWE:TYPE POW"},
         {{"SOUR1:POW:STAR -15", "SOUR1:POW:STOP -5"}, {"SOUR1:POW:STAR -10", "SOUR1:POW:STOP 0"}},
         "SOUR1:POW:STAR?;:SOUR1:POW:STOP?",
         "-1.00000000000E+01;+0.00000000000E+00\n"},
        {"trace count",
         {"CALC1:PAR1:DEF S21"},
         {{"CALC1:PAR:COUN 4", "CALC1:PAR4:DEF S12"}, {"CALC1:PAR:COUN 1"}},
         "CALC1:PAR:COUN?",
         "+1\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMainWindow dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.InstallRemoteHost();
        ASSERT_EQ(RunRemote({"SENS1:FREQ:STAR 1e9", "SENS1:FREQ:STOP 2e9", "SENS1:SWE:POIN 21", "SYST:ERR?"}),
                  kNoError);
        ASSERT_TRUE(EngineSweepsOn());
        std::vector<std::string> setup = c.setup;
        setup.push_back("SYST:ERR?");
        ASSERT_EQ(RunRemote(setup), kNoError);
        for (int i = 0; i < kRounds; ++i)
        {
            RunRemote(c.rounds[i % 2]);
            if (i % 2 == 1)
            {
                ASSERT_TRUE(EngineSweepsOn()) << i;
            }
        }
        EXPECT_EQ(RunRemote({c.query}), c.afterLast);
        EXPECT_EQ(RunRemote({"SYST:ERR?"}), kNoError);
        ASSERT_TRUE(EngineSweepsOn());
        dlg.ReleaseRemoteHost();
        EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
    }
}
