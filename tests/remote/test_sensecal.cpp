// SENS:CORR:COLL and the correction state against real channel objects: the
// method and standard headers accepted and refused, the standard worker
// against a stand-in engine that serves the channel's request, Save through
// the pages' Done with complete and incomplete standards.
#include <array>
#include <sys/stat.h>
#include <atomic>
#include <bit>
#include <cstring>
#include <chrono>
#include <thread>

#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "calibration/calset.h"
#include "calibration/calstandardthread.h"
#include "core/utils.h"
#include "engine/enginestate.h"
#include "menus/calibration/dlgcalmultiport.h"
#include "model/instrumentvalues.h"
#include "model/trace.h"
#include "platform/profile.h"
#include "remote/commands/scpimeasure.h"
#include "scpitesthost.h"
#include "testfolder.h"
#include "ui/dlgstatbar.h"
#include "waitlimit.h"

namespace
{
// Stands in front of the fixture's host and answers the calibration code's questions about the
// measurement, the kits and the progress pane. Calls it does not override go on to CTestMenuHost.
class CalMenuHost : public CTestMenuHost
{
  public:
    using CTestMenuHost::CTestMenuHost;
    // Follows a flag the test sets itself: StartEngine and StartServer raise it, StopEngine lowers
    // it. A test that starts neither runs as if there were no measurement thread.
    bool IsMeasurementRunning() const override { return running; }
    // The calibration-progress pane, set from the workers' threads.
    void SetPaneState(int pane, int state) override
    {
        if (pane == statpane::CalInProgress)
            calPane = state;
        else
            CTestMenuHost::SetPaneState(pane, state);
    }
    // Atomic because a worker writes it while the test or the serving thread reads it. It is 1
    // while a port extension is measured and back at 0 afterwards.
    std::atomic<int> calPane{0};
    // Kits of the test's own: edits never reach another test.
    CCalKit* GetCalKit(int index) override
    {
        // An index outside the kit range gives null. The pointers handed out stay valid as long as
        // this host, because the vector is filled once at construction and is not resized
        // afterwards.
        return index >= 0 && index < CCalKitFile::kKitCount ? &kits[size_t(index)] : nullptr;
    }
    // Written by the test's thread and possibly read from others, hence atomic.
    std::atomic<bool> running{false};
    std::vector<CCalKit> kits = []
    {
        std::vector<CCalKit> k;
        for (int i = 0; i < CCalKitFile::kKitCount; ++i)
            k.push_back(CCalKitFile::DefaultKit(i));
        return k;
    }();
};

// A command sent with Run starts a worker that places a request on the channel; the engine thread
// here takes it, records it, fills in readings and completes it. The worker then marks the
// standard and raises the operation-complete flag, which Standard waits for. Tests look at the
// channel, the error queue and m_requests after that.
class SenseCal : public ScpiFixture
{
  protected:
    CalMenuHost calHost{host};

    void SetUp() override
    {
        ScpiFixture::SetUp();
        // Commands reach their kits and the running flag through the menu host, so calHost has to
        // be installed before the first Run.
        SetMenuHost(&calHost);
        host.MakeChannels(2);
        host.ports = 2;
        // Eleven points keep the coefficient lists short. Only channel 1 is set here; a test that
        // loads lists into channel 2 gives that channel the same point count first.
        Channel().SetSweepPoints(11, true);
    }
    void TearDown() override
    {
        // The engine thread uses this fixture's channels and host, so it is joined first, then the
        // standard's worker, and only then is the base fixture taken down.
        StopEngine();
        ScpiJoinCalStandard();
        ScpiFixture::TearDown();
    }
    // The index counts from 0 while headers count from 1: Channel() is what SENS1 addresses and
    // Channel(1) what SENS2 addresses.
    CChannel& Channel(int i = 0) { return *host.GetChannelModel(i); }
    // The error code of the next queued entry ("+0" when none).
    static std::string NextCode()
    {
        // Each call takes an entry off the queue. A test that needs both the code and the text of
        // an error must call NextError once and look at both parts of that string.
        const std::string e = NextError();
        return e.substr(0, e.find(','));
    }

    // Serves every standard request of channel 1 as the measurement thread
    // would, with readings of an ideal instrument (open 1, short -1, load 0,
    // thru transmission 1), or with `fail` as the outcome.
    void StartEngine(int fail = 0)
    {
        // Raised before the thread starts, so a command sent right after StartEngine already finds
        // a running measurement. Call StopEngine before starting again: assigning to a thread that
        // is still joinable ends the program.
        calHost.running = true;
        m_stop = false;
        m_engine = std::thread(
            [this, fail]
            {
                while (!m_stop)
                {
                    CChannel& c = Channel();
                    if (!c.IsMeasurePending())
                    {
                        // With no request waiting the thread sleeps a millisecond instead of
                        // spinning, while still noticing the stop flag quickly.
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        continue;
                    }
                    // The number returned here goes back to CompleteStandardRequest, which ties
                    // the completion to the request it belongs to.
                    const uint32_t id = c.TakeStandardRequest();
                    // Recorded before the request is completed, so the entry is in place by the
                    // time a test sees the operation complete. The calibration flag is copied at
                    // this moment because it may have been lowered again when the test looks.
                    m_requests.push_back(
                        {c.GetCalMeasureKind(), c.GetSweepPortList(), EngineState().remoteCalFlag.load()});
                    // A failing run writes no readings; the worker learns of it through the
                    // outcome passed on completion.
                    if (!fail)
                        Fill(c);
                    c.CompleteStandardRequest(id, fail);
                }
            });
    }
    void StopEngine()
    {
        // The stop flag must be set before the join, or the loop would not end. The joinable check
        // lets TearDown call this again after a test has already stopped the engine itself.
        m_stop = true;
        if (m_engine.joinable())
            m_engine.join();
        calHost.running = false;
    }
    static void Fill(CChannel& c)
    {
        const int n = c.GetPoints();
        // Pairs are receiver and source, counted from 1, while the collected arrays count ports
        // from 0. The request for port 2 sweeps the pair (2,2) and fills index 1.
        for (const auto& [r, s] : c.GetSweepPortList())
            for (int p = 0; p < n; ++p)
                switch (c.GetCalMeasureKind())
                {
                case kCalKindOpen:
                    c.SetCollectedOpenPoint(s - 1, p, {1, 0});
                    break;
                case kCalKindShort:
                    c.SetCollectedShortPoint(s - 1, p, {-1, 0});
                    break;
                case kCalKindLoad:
                    c.SetCollectedLoadPoint(s - 1, p, {0, 0});
                    break;
                case kCalKindThru:
                    // An ideal thru has both parts: full transmission and no reflection. They are
                    // stored under the directed pair's index, so 1-2 and 2-1 fill different
                    // entries.
                    c.SetCollectedThruTransmissionPoint(GetPortPairIndex(r, s), p, {1, 0});
                    c.SetCollectedThruReflectionPoint(GetPortPairIndex(r, s), p, {0, 0});
                    break;
                // Isolation and the TRL kinds get no readings. Their tests look only at the
                // requests and the measured flags.
                default:
                    break;
                }
    }
    // Runs a standard command and waits for the operation to complete.
    void Standard(const std::string& command)
    {
        // Run returns while the standard may still be measuring, so the flag is polled. A refused
        // command leaves the flag at 1 and passes this wait too; callers therefore check the
        // measured flags, the requests or the error queue afterwards.
        Run(command);
        EXPECT_TRUE(PollUntil([&] { return host.GetOpcFlag() != 0; })) << command;
    }

    struct Request
    {
        int kind;
        // The swept paths as (receiver, source), counted from 1. A reflection standard has the
        // same port twice.
        std::vector<std::pair<int, int>> pairs;
        int remoteCalFlag; // the measurement thread's, as it took the request
    };
    // Filled by the engine thread in the order served. Read it after Standard has returned or the
    // engine has been stopped, since the vector itself has no lock.
    std::vector<Request> m_requests;

  private:
    std::thread m_engine;
    // Set by the test's thread and read on each pass of the engine's loop.
    std::atomic<bool> m_stop{false};
};

// The cases run in order on one channel, and a refused command is expected to leave what the last
// accepted one set. The refused rows therefore all expect method 5 with ports 2,2; a new accepted
// row among them changes what the rows after it must expect.
TEST_F(SenseCal, MethodHeadersAcceptedAndRefused)
{
    // A new channel: full one-port, no ports.
    EXPECT_EQ(Run("SENS1:CORR:COLL:METH:TYPE?"), "SLOT1\n");
    EXPECT_TRUE(Channel().GetCollectPorts().empty());
    // Its own line feed ends no line inside a message of several queries.
    EXPECT_EQ(Run("SENS1:CORR:COLL:METH:TYPE?;:SENS1:CORR:COLL:METH:TYPE?;*ESR?"), "SLOT1;SLOT1;0\n");
    struct Case
    {
        const char* command;
        const char* error; // "" none
        // The method's code as the channel holds it: OPEN is 1, SHOR 2, THRU 3, SOLT1 4, SOLT2 5
        // and ERES 6.
        int method;
        // Ports may come as a list or as the digits of one number, and their order is kept: "1,2"
        // gives {1, 2} and "21" gives {2, 1}. The one-port method takes a single number, so there
        // "1,2" is a parse error, -158, while 3 is out of range, -222.
        std::vector<int> ports;
    } cases[] = {
        {"SENS1:CORR:COLL:METH:SOLT2 1,2", "", 5, {1, 2}},
        {"SENS1:CORR:COLL:METH:SOLT2 21", "", 5, {2, 1}},
        {"SENS1:CORR:COLL:METH:OPEN 2", "", 1, {2}},
        {"SENS1:CORR:COLL:METH:RESP:SHOR 1", "", 2, {1}},
        {"SENS1:CORR:COLL:METH:RESP:THRU 1,2", "", 3, {1, 2}},
        {"SENS1:CORR:COLL:METH:THRU 2,1", "", 3, {2, 1}},
        {"SENS1:CORR:COLL:METH:ERES 12", "", 6, {1, 2}},
        {"SENS1:CORR:COLL:METH:SOLT1 2", "", 4, {2}},
        // the same port twice is not refused
        {"SENS1:CORR:COLL:METH:SOLT2 22", "", 5, {2, 2}},
        // refused: the method and ports stay
        {"SENS1:CORR:COLL:METH:SOLT1 1,2", "-158", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:SOLT1 3", "-222", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:SOLT1 0", "-222", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:SOLT2 13", "-222", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:SOLT2 123", "-222", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:SOLT2 1", "-222", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:SOLT2 -12", "-222", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:SOLT3 123", "-222", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:SOLT2 99999999999", "-222", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:SOLT2", "-109", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:SOLT2 ab", "-158", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:BOGUS 1", "-113", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH:RESP:SOLT2 12", "-113", 5, {2, 2}},
        {"SENS1:CORR:COLL:METH", "-113", 5, {2, 2}},
        {"SENS3:CORR:COLL:METH:SOLT2 12", "+50", 5, {2, 2}},
    };
    for (const Case& c : cases)
    {
        Run(c.command);
        const std::string error = NextError();
        // The comma is part of the comparison, so a code cannot match a longer one that starts
        // with the same digits. Searching backwards from position 0 tests only the start of the
        // text.
        if (*c.error)
            EXPECT_EQ(error.rfind(std::string(c.error) + ",", 0), 0u) << c.command << ": " << error;
        else
            EXPECT_EQ(error, "+0,\"No error\"") << c.command;
        // A second read shows that the command queued no more than the one entry.
        EXPECT_EQ(NextError(), "+0,\"No error\"") << c.command;
        EXPECT_EQ(Channel().GetCollectMethod(), c.method) << c.command;
        EXPECT_EQ(Channel().GetCollectPorts(), c.ports) << c.command;
    }
    struct Reply
    {
        const char* method;
        const char* reply;
    } replies[] = {{"OPEN 1", "RESPO\n"}, {"SHOR 1", "RESPS\n"}, {"THRU 12", "RESPT\n"},
                   {"SOLT1 1", "SLOT1\n"}, {"SOLT2 12", "SLOT2\n"}, {"ERES 12", "ERES\n"}};
    // Setting and asking travel in one message. The colon after the semicolon starts the second
    // header at the root again instead of continuing in the first one's path.
    for (const Reply& r : replies)
        EXPECT_EQ(Run(std::string("SENS1:CORR:COLL:METH:") + r.method + ";:SENS1:CORR:COLL:METH:TYPE?"), r.reply) << r.method;
    // The other channel kept its own.
    EXPECT_EQ(Channel(1).GetCollectMethod(), 4);
}

// The subclass runs from 1 to 30, and the correction state may be switched on with nothing to
// correct. A header that stops too early or goes on too far gives -113, a bad value -222 or -220.
TEST_F(SenseCal, SubclassAndStateHeaders)
{
    EXPECT_EQ(Run("SENS1:CORR:COLL:SUBC?"), "+1\n");
    Run("SENS1:CORR:COLL:SUBC 30");
    EXPECT_EQ(Run("SENS1:CORR:COLL:SUBC?"), "+30\n");
    for (const char* bad : {"SENS1:CORR:COLL:SUBC 0", "SENS1:CORR:COLL:SUBC 31"})
    {
        Run(bad);
        EXPECT_EQ(NextError().substr(0, 5), "-222,") << bad;
    }
    // The channel counts the subclass from 0, so 30 is held as 29. It also shows that the refused
    // 0 and 31 changed nothing.
    EXPECT_EQ(Channel().GetCalCollectState(), 29);

    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "0\n");
    // ON also without a calibration.
    Run("SENS1:CORR:STAT ON");
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "1\n");
    Run("SENS1:CORR:STAT 0");
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "0\n");
    Run("SENS1:CORR:STAT MAYBE");
    EXPECT_EQ(NextError().substr(0, 5), "-220,");
    EXPECT_EQ(Run("SENS1:CORR:INF?"), "1\n");
    for (const char* bad : {"SENS1:CORR:COLL", "SENS1:CORR:COLL:LOAD:X 1", "SENS1:CORR:COLL:THRU:BOGUS",
                            "SENS1:CORR:COLL:BOGUS 1", "SENS1:CORR:BOGUS"})
    {
        Run(bad);
        EXPECT_EQ(NextError().substr(0, 5), "-113,") << bad;
    }
    // The queue is empty again, so no bad header left a second entry behind.
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// The ports are checked before a worker starts. With two ports, 3 and 0 are out of range, and a
// thru from a port to itself (11) is refused too, although METH:SOLT2 accepts 22.
TEST_F(SenseCal, RefusedStandardStartsNothing)
{
    for (const char* bad : {"SENS1:CORR:COLL:OPEN 3", "SENS1:CORR:COLL:OPEN 0", "SENS1:CORR:COLL:SHOR 12",
                            "SENS1:CORR:COLL:THRU 11", "SENS1:CORR:COLL:THRU 13", "SENS1:CORR:COLL:ISOL 1",
                            "SENS1:CORR:COLL:LOAD -1"})
    {
        Run(bad);
        EXPECT_EQ(NextError().substr(0, 5), "-222,") << bad;
        // The flag still stands at 1: no operation was opened, so a client waiting with *OPC? is
        // not held up.
        EXPECT_EQ(host.GetOpcFlag(), 1) << bad;
    }
    // The parameter belongs to node 4.
    Run("SENS1:CORR:COLL:OPEN:X 1");
    // The word X makes a fifth node that carries the 1. OPEN itself is left without its parameter,
    // which gives -109 and not an undefined header.
    EXPECT_EQ(NextError().substr(0, 5), "-109,");
    Run("SENS1:CORR:COLL:OPEN");
    EXPECT_EQ(NextError().substr(0, 5), "-109,");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    EXPECT_EQ(m_requests.size(), 0u);
}

// Reflection standards are flagged by port and transmission standards by directed pair. Measuring
// one direction says nothing about the other, so a two-port calibration needs THRU 12 as well as
// THRU 21.
TEST_F(SenseCal, StandardsAreMeasuredOnePathAtATimeAndMarked)
{
    StartEngine();
    // Switched on beforehand so that the check after the first standard sees the worker switch it
    // off.
    Channel().SetCorrectionOn(1);
    Standard("SENS1:CORR:COLL:ACQ:OPEN 2");
    // Port 2 is index 1; the next line shows that port 1, at index 0, stayed unmarked.
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindOpen, 1), 1);
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindOpen, 0), 0);
    // Measured uncorrected, and left so.
    EXPECT_EQ(Channel().IsCorrectionOn(), 0);
    Standard("SENS1:CORR:COLL:THRU 1,2");
    Standard("SENS1:CORR:COLL:ISOL 21");
    ASSERT_EQ(m_requests.size(), 3u);
    EXPECT_EQ(m_requests[0].kind, kCalKindOpen);
    EXPECT_EQ(m_requests[0].pairs, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(m_requests[1].kind, kCalKindThru);
    EXPECT_EQ(m_requests[2].kind, kCalKindIsolation);
    // THRU 12 marks pair index 1 only, ISOL 21 pair index 0 only.
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindThru, 1), 1);
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindThru, 0), 0);
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindIsolation, 0), 1);
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindIsolation, 1), 0);
    // Taking the expected pair from the index that was marked ties the flag to the path the engine
    // was asked to sweep.
    EXPECT_EQ(m_requests[1].pairs, (std::vector<std::pair<int, int>>{GetPortPair(1)}));
    EXPECT_EQ(m_requests[2].pairs, (std::vector<std::pair<int, int>>{GetPortPair(0)}));
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

TEST_F(SenseCal, AStandardHoldsBackTheCyclesOperationCompleteUntilItIsMeasured)
{
    // While the flag is up, a sweep cycle a client's trigger started reports
    // no operation complete: *OPC? after a standard waits for the standard.
    StartEngine();
    Standard("SENS1:CORR:COLL:OPEN 1");
    // The worker raised the flag for the measurement, as the recorded requests show below, and
    // lowered it again when it was done.
    EXPECT_EQ(EngineState().remoteCalFlag.load(), 0);
    // One an electronic calibration holds stays up.
    EngineState().remoteCalFlag = 1;
    Standard("SENS1:CORR:COLL:SHOR 1");
    // The flag was already up before this standard, so the worker must leave it up: lowering it
    // would end the hold another calibration still relies on.
    EXPECT_EQ(EngineState().remoteCalFlag.load(), 1);
    // The engine state outlives the test, so the flag is put back by hand.
    EngineState().remoteCalFlag = 0;
    ASSERT_EQ(m_requests.size(), 2u);
    // The values seen by the engine as it took the requests: up in both cases, whoever had raised
    // it.
    EXPECT_EQ(m_requests[0].remoteCalFlag, 1);
    EXPECT_EQ(m_requests[1].remoteCalFlag, 1);
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// The engine ends the request with -5 and writes no readings. The standard stays unmarked and the
// error is queued, but the operation still completes, since a client waiting for it would
// otherwise hang.
TEST_F(SenseCal, FailedStandardIsReportedAndCompletes)
{
    StartEngine(-5);
    Standard("SENS1:CORR:COLL:SHOR 1");
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindShort, 0), 0);
    const std::string error = NextError();
    EXPECT_EQ(error.rfind("-200,", 0), 0u) << error;
    EXPECT_NE(error.find("Standard not measured"), std::string::npos) << error;
    // The channel is free again.
    EXPECT_FALSE(IsCalChannelBusy(0));
}

TEST_F(SenseCal, StandardRefusedWhileChannelMeasures)
{
    // The claim counts channels from 0, so this is the channel that SENS1 names. A claim already
    // held makes the worker's own claim fail, which is what refuses the standard.
    ASSERT_TRUE(ClaimCalChannel(0)); // a page measuring on the channel
    Run("SENS1:CORR:COLL:OPEN 1");
    const std::string error = NextError();
    EXPECT_EQ(error.rfind("-200,", 0), 0u) << error;
    EXPECT_EQ(host.GetOpcFlag(), 1);
    // Given back by hand, since a claim left standing would refuse later standards on this
    // channel.
    ReleaseCalChannel(0);
}

// With the RF output off the receivers read only noise: every standard is
// refused before anything is measured, marked or switched, and the
// operation stays complete.
TEST_F(SenseCal, StandardsRefusedWhileTheRfOutputIsOff)
{
    const int firmware = Instrument().firmwareVersion;
    Instrument().firmwareVersion = 20470; // the long records TRL reads
    // Putting the values back in a destructor also covers the early return of a failed ASSERT. The
    // firmware version and the RF setting are shared state that would otherwise reach the tests
    // that follow.
    struct Restore
    {
        int firmware;
        ~Restore()
        {
            Instrument().firmwareVersion = firmware;
            EngineState().rfOutputSetting = 1;
        }
    } restore{firmware};
    StartEngine();
    // One good standard gives a known state to compare with: one request and one flag, both of
    // which must be unchanged after the refusals.
    Standard("SENS1:CORR:COLL:OPEN 1");
    ASSERT_EQ(Channel().GetStandardMeasured(kCalKindOpen, 0), 1);
    ASSERT_EQ(m_requests.size(), 1u);
    // The standard above switched the correction off. It is turned on again so that a refused
    // command that touched it would show.
    Channel().SetCorrectionOn(1);
    Run("SENS1:CORR:COLL:METH:TRL2 1,2");
    // Remembered because a TRL standard works on the selected pair, and a refused one must not
    // move that selection.
    const int trlPair = Channel().GetTrlPairIndex();
    EngineState().rfOutputSetting = 0;
    for (const char* command : {"SENS1:CORR:COLL:OPEN 1", "SENS1:CORR:COLL:SHOR 2", "SENS1:CORR:COLL:LOAD 1",
                                "SENS1:CORR:COLL:THRU 12", "SENS1:CORR:COLL:ISOL 21", "SENS1:CORR:COLL:TRLT 12",
                                "SENS1:CORR:COLL:TRLR 2", "SENS1:CORR:COLL:TRLL 12"})
    {
        Run(command);
        const std::string error = NextError();
        EXPECT_EQ(error.rfind("-200,", 0), 0u) << command << ": " << error;
        EXPECT_NE(error.find("RF output off"), std::string::npos) << command << ": " << error;
        // Both the flag and the reply to *OPC? are checked, because a client sees only the second.
        EXPECT_EQ(host.GetOpcFlag(), 1) << command;
        EXPECT_EQ(Run("*OPC?"), "+1\n") << command;
        EXPECT_FALSE(IsCalChannelBusy(0)) << command;
    }
    EXPECT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindOpen, 0), 1);
    EXPECT_EQ(Channel().IsCorrectionOn(), 1);
    EXPECT_EQ(Channel().GetTrlPairIndex(), trlPair);
    // On again, the standard is measured.
    EngineState().rfOutputSetting = 1;
    Standard("SENS1:CORR:COLL:SHOR 1");
    EXPECT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindShort, 0), 1);
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// Walks one two-port calibration through its life: Save with a direction missing, Save complete, a
// further incomplete Save, and Clear. The steps build on each other's flags, so their order
// matters.
TEST_F(SenseCal, SaveInstallsOnlyWithEveryStandard)
{
    // No method selected: nothing, silently.
    Run("SENS1:CORR:COLL:SAVE");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    StartEngine();
    Run("SENS1:CORR:COLL:METH:SOLT2 12");
    // The thru is measured in the direction 1-2 only, which leaves the set one standard short.
    for (const char* s : {"OPEN 1", "OPEN 2", "SHOR 1", "SHOR 2", "LOAD 1", "LOAD 2", "THRU 12"})
        Standard(std::string("SENS1:CORR:COLL:") + s);
    Run("SENS1:CORR:COLL:SAVE");
    std::string error = NextError();
    EXPECT_EQ(error.rfind("-200,", 0), 0u) << error;
    EXPECT_NE(error.find("Standard missing"), std::string::npos) << error;
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "0\n");
    EXPECT_EQ(Channel().GetCalSet(CChannel::CalSlot::FullTwoPort, 0), nullptr);
    // The flags stay for the missing thru to be added.
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindOpen, 0), 1);

    Standard("SENS1:CORR:COLL:THRU 21");
    Run("SENS1:CORR:COLL:SAVE");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "1\n");
    const CCalSet* set = Channel().GetCalSet(CChannel::CalSlot::FullTwoPort, 0);
    // The pointer is kept to be compared after the next Save; the same address there shows that
    // the installed set was not replaced.
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->IsComplete());
    EXPECT_NE(Channel().GetCalType(2, 1), 0);
    // The trace shows the calibration that corrects it.
    CTrace* trace = Channel().GetTrace(0);
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->GetParameterName(), "S11");
    EXPECT_EQ(trace->GetCorrectionTag(), " [F2]");
    // The Done cleared the flags it used.
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindOpen, 0), 0);
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindThru, 0), 0);

    // A second, incomplete Save leaves the installed set alone.
    Standard("SENS1:CORR:COLL:OPEN 1");
    Run("SENS1:CORR:COLL:SAVE");
    // The successful Save used up the flags, so the one open measured since then is far from a
    // full set.
    EXPECT_EQ(NextError().rfind("-200,", 0), 0u);
    EXPECT_EQ(Channel().GetCalSet(CChannel::CalSlot::FullTwoPort, 0), set);

    // CLE removes it; the method and ports stay.
    Run("SENS1:CORR:CLE");
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "0\n");
    EXPECT_EQ(Channel().GetCalSet(CChannel::CalSlot::FullTwoPort, 0), nullptr);
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindOpen, 0), 0);
    EXPECT_EQ(Channel().GetCollectMethod(), 5);
    Run("SENS1:CORR:COLL:SAVE");
    // The method is still selected after the Clear but its flags are gone, so this Save reports an
    // error. Without a method, as at the start of the test, it says nothing.
    EXPECT_EQ(NextError().rfind("-200,", 0), 0u);
}

TEST_F(SenseCal, ThruTakesTheKitsFirstThruOfEitherKind)
{
    // The kit's thru as a delay/thru and made an unknown thru: both
    // directions name it, and the two-port set knows which kind it is.
    for (const int type : {CCalKit::kTypeThru, CCalKit::kTypeUnknownThru})
    {
        CCalKit& kit = calHost.kits[size_t(Channel().GetCalKitIndex())];
        // Looks for either type because the pass before may have left the standard as a thru or an
        // unknown thru. A negative result means that the kit has none of that type.
        const int thru = kit.FindStandardOfType(CCalKit::kTypeThru) >= 0
                             ? kit.FindStandardOfType(CCalKit::kTypeThru)
                             : kit.FindStandardOfType(CCalKit::kTypeUnknownThru);
        // The index must not be 0: the table entries are zeroed below, and a thru at index 0 could
        // not be told from an entry that was not written.
        ASSERT_GT(thru, 0);
        kit.SetStandardType(thru, type);
        // Entries 12 and 13 name the thru of the two directions. They are cleared so that the
        // values seen later come from this pass.
        Channel().SetStandardIndexEntry(12, 0);
        Channel().SetStandardIndexEntry(13, 0);
        StartEngine();
        Run("SENS1:CORR:COLL:METH:SOLT2 12");
        for (const char* s : {"OPEN 1", "OPEN 2", "SHOR 1", "SHOR 2", "LOAD 1", "LOAD 2", "THRU 12", "THRU 21"})
            Standard(std::string("SENS1:CORR:COLL:") + s);
        // Stopped inside the loop because the next pass starts the engine again, and because
        // m_requests is cleared below while no other thread writes to it.
        StopEngine();
        EXPECT_EQ(Channel().GetStandardIndexTable()[12], thru) << type;
        EXPECT_EQ(Channel().GetStandardIndexTable()[13], thru) << type;
        Run("SENS1:CORR:COLL:SAVE");
        EXPECT_EQ(NextError(), "+0,\"No error\"") << type;
        const CCalSet* set = Channel().GetCalSet(CChannel::CalSlot::FullTwoPort, 0);
        ASSERT_NE(set, nullptr) << type;
        EXPECT_EQ(set->IsUnknownThru(), type == CCalKit::kTypeUnknownThru ? 1 : 0);
        m_requests.clear();
    }
}

// A one-port set is found by its port and a response set by its directed pair. SOLT1 2 is
// therefore stored at index 1, and a thru response needs just the one direction the method names.
TEST_F(SenseCal, OnePortAndResponseSaves)
{
    StartEngine();
    Run("SENS1:CORR:COLL:METH:SOLT1 2");
    for (const char* s : {"OPEN 2", "SHOR 2", "LOAD 2"})
        Standard(std::string("SENS1:CORR:COLL:") + s);
    Run("SENS1:CORR:COLL:SAVE");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    EXPECT_EQ(Channel().GetOnePortCalPort(), 2);
    EXPECT_NE(Channel().GetCalSet(CChannel::CalSlot::OnePort, 1), nullptr);
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "1\n");

    Run("SENS1:CORR:COLL:METH:RESP:THRU 21");
    Standard("SENS1:CORR:COLL:THRU 21");
    Run("SENS1:CORR:COLL:SAVE");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    EXPECT_EQ(Channel().GetResponseThruPair(), GetPortPairIndex(2, 1));
    EXPECT_NE(Channel().GetCalSet(CChannel::CalSlot::Path, GetPortPairIndex(2, 1)), nullptr);
}

// Clear goes by the kinds a method uses and not by its ports: METH:OPEN 1 names port 1, yet the
// flags at index 1, port 2's for a reflection standard, go as well.
TEST_F(SenseCal, CollectionClearByMethod)
{
    struct Case
    {
        const char* method;
        std::vector<int> cleared; // kinds whose flags go
    } cases[] = {
        {"OPEN 1", {1, 3}},
        {"SHOR 1", {2, 3}},
        {"THRU 12", {4, 5}},
        {"SOLT1 1", {1, 2, 3}},
        {"SOLT2 12", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        // All five kinds are marked again for each case, since the Clear of the case before took
        // some of them away.
        for (int kind = 1; kind <= 5; ++kind)
            Channel().SetStandardMeasured(kind, 1, 1);
        Run(std::string("SENS1:CORR:COLL:METH:") + c.method + ";:SENS1:CORR:COLL:CLE");
        for (int kind = 1; kind <= 5; ++kind)
        {
            const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), kind) != c.cleared.end();
            EXPECT_EQ(Channel().GetStandardMeasured(kind, 1), cleared ? 0 : 1) << c.method << " " << kind;
        }
    }
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}
} // namespace

namespace
{
// Kits are numbered from 1 remotely and from 0 in the channel, so 3 selects index 2, and the
// default and reset value 11 is index 10. Each channel has its own kit, but the impedance is one
// for the system: SENS2 changes the value SENS1 set.
TEST_F(SenseCal, KitSelectionAndImpedance)
{
    EXPECT_EQ(Run("SENS1:CORR:COLL:CKIT?"), "+11\n");
    Run("SENS1:CORR:COLL:CKIT 3");
    EXPECT_EQ(Channel().GetCalKitIndex(), 2);
    Run("SENS2:CORR:COLL:CKIT:SEL 33");
    EXPECT_EQ(Run("SENS2:CORR:COLL:CKIT:SEL?"), "+33\n");
    EXPECT_EQ(Run("SENS1:CORR:COLL:CKIT?"), "+3\n");
    for (const char* bad : {"SENS1:CORR:COLL:CKIT 0", "SENS1:CORR:COLL:CKIT 34", "SENS1:CORR:COLL:CKIT:SEL -1"})
    {
        Run(bad);
        EXPECT_EQ(NextError().substr(0, 5), "-222,") << bad;
    }
    EXPECT_EQ(Channel().GetCalKitIndex(), 2);
    Run("SENS1:CORR:COLL:CKIT:RES");
    EXPECT_EQ(Channel().GetCalKitIndex(), 10);
    Run("SENS1:CORR:COLL:CKIT:BOGUS");
    EXPECT_EQ(NextError().substr(0, 5), "-113,");

    Run("SENS1:CORR:IMP 75");
    EXPECT_EQ(MenuHost().GetSystemZ0(), 75.0);
    Run("SENS2:CORR:IMP:INP:MAGN 50");
    EXPECT_EQ(MenuHost().GetSystemZ0(), 50.0);
    // One value below and one above the accepted impedances. Both leave the 50 ohm set just
    // before.
    for (const char* bad : {"SENS1:CORR:IMP 0.0005", "SENS1:CORR:IMP 1001"})
    {
        Run(bad);
        EXPECT_EQ(NextError().substr(0, 5), "-222,") << bad;
    }
    EXPECT_EQ(MenuHost().GetSystemZ0(), 50.0);
    Run("SENS1:CORR:IMP:INP 50");
    EXPECT_EQ(NextError().substr(0, 5), "-113,");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}
} // namespace

namespace
{
TEST_F(SenseCal, ThreePortSaveInstallsEveryPairOfTheSet)
{
    // With four ports there is a pair, 1-4, that the three-port set must leave alone. Ports 1 to 3
    // give six directed thrus, which the test measures by name.
    host.ports = 4;
    StartEngine();
    Run("SENS1:CORR:COLL:METH:SOLT3 1,3,2");
    EXPECT_EQ(Run("SENS1:CORR:COLL:METH:TYPE?"), "SLOT3\n");
    for (int port : {1, 2, 3})
        for (const char* s : {"OPEN", "SHOR", "LOAD"})
            Standard("SENS1:CORR:COLL:" + std::string(s) + " " + std::to_string(port));
    // Five of the six directions. The missing one keeps every pair from being installed, also
    // those pairs whose own standards are complete.
    for (const char* pair : {"12", "21", "13", "31", "23"})
        Standard(std::string("SENS1:CORR:COLL:THRU ") + pair);
    // The thru 3-2 is missing: nothing is installed.
    Run("SENS1:CORR:COLL:SAVE");
    EXPECT_EQ(NextError().rfind("-200,", 0), 0u);
    EXPECT_EQ(Channel().GetCalSet(CChannel::CalSlot::FullTwoPort, 0), nullptr);
    Standard("SENS1:CORR:COLL:THRU 32");
    Run("SENS1:CORR:COLL:SAVE");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    // The three-port set is numbered from 0, so 0 here means an installed set and not none.
    EXPECT_EQ(Channel().GetThreePortCalSet(), 0);
    // Pairs 1-2, 1-3 and 2-3 (half indexes 0, 1, 3); not 1-4.
    for (int k : {0, 1, 3})
        EXPECT_NE(Channel().GetCalSet(CChannel::CalSlot::FullTwoPort, k), nullptr) << k;
    // Half index 2 is the pair 1-4, which lies outside the set.
    EXPECT_EQ(Channel().GetCalSet(CChannel::CalSlot::FullTwoPort, 2), nullptr);
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "1\n");
}
} // namespace

namespace
{
// Where a command is wrong in two ways, the order of the checks decides the code. PORT1:LOSS3
// gives -114, but PORT9:LOSS3 gives +49 because the port is looked at first; PORT9:FREQ3 1e20
// gives -222 because the value is.
TEST_F(SenseCal, PortExtensionChecksInTheirOrder)
{
    host.ports = 4;
    struct Case
    {
        const char* command;
        const char* error; // "" none
    } cases[] = {
        {"SENS1:CORR:EXT:PORT2 1e-9", ""},
        {"SENS1:CORR:EXT:PORT 2e-9", ""}, // no suffix: port 1
        {"SENS1:CORR:EXT:PORT1 11", "-222"},
        {"SENS1:CORR:EXT:PORT5 0", "+49"},
        {"SENS1:CORR:EXT:PORT0:TIME 0", "+49"},
        {"SENS1:CORR:EXT:PORT3:TIME -3e-9", ""},
        {"SENS1:CORR:EXT:PORT1:LOSS3 1", "-114"},
        {"SENS1:CORR:EXT:PORT9:LOSS3 1", "+49"},     // the port first
        {"SENS1:CORR:EXT:PORT9:FREQ3 1e20", "-222"}, // the value first
        {"SENS1:CORR:EXT:PORT2:LOSS2 -1.5", ""},
        {"SENS1:CORR:EXT:PORT2:LOSS1 91", "-222"},
        {"SENS1:CORR:EXT:PORT2:FREQ2 2e9", ""},
        {"SENS1:CORR:EXT:PORT2:LDC 0.25", ""},
        {"SENS1:CORR:EXT:PORT7:LDC 0.25", "+49"},
        {"SENS1:CORR:EXT:PORT1:INCL2:STAT ON", ""},
        {"SENS1:CORR:EXT:PORT4:INCL1 ON", ""},
        {"SENS1:CORR:EXT:PORT4:INCL3 ON", "-114"},
        {"SENS1:CORR:EXT:PORT1:WAV:CUT 1", "-113"},
        {"SENS1:CORR:EXT:PORT1:WAV:TIME 1", "-113"},
        {"SENS1:CORR:EXT:PORT1:BOGUS 1", "-113"},
        {"SENS1:CORR:EXT:STAT ON", ""},
    };
    for (const Case& c : cases)
    {
        Run(c.command);
        const std::string error = NextError();
        if (*c.error)
            EXPECT_EQ(error.rfind(std::string(c.error) + ",", 0), 0u) << c.command << ": " << error;
        else
            EXPECT_EQ(error, "+0,\"No error\"") << c.command;
        EXPECT_EQ(NextError(), "+0,\"No error\"") << c.command;
    }
    CChannel& c = Channel();
    // Ports count from 0 here, so index 1 is PORT2. PORTn and PORTn:TIME write the same delay. The
    // refused 11 for port 1 and 91 for LOSS1 of port 2 left the earlier 2e-9 and 0 standing.
    EXPECT_EQ(c.GetPortExtValue(1), 1e-9);
    EXPECT_EQ(c.GetPortExtValue(0), 2e-9);
    EXPECT_EQ(c.GetPortExtValue(2), -3e-9);
    EXPECT_EQ(c.GetPortLoss2(1), -1.5);
    EXPECT_EQ(c.GetPortLoss1(1), 0.0);
    EXPECT_EQ(c.GetPortFreq2(1), 2e9);
    EXPECT_EQ(c.GetPortLossAtDc(1), 0.25);
    EXPECT_EQ(c.GetPortLoss2On(0), 1);
    EXPECT_EQ(c.GetPortLoss1On(3), 1);
    EXPECT_EQ(c.GetPortExtState(), 1);
    EXPECT_EQ(Run("SENS1:CORR:EXT?"), "1\n");
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT2?"), "+1.00000000000E-09\n");
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT3:TIME?"), "-3.00000000000E-09\n");
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT2:LOSS2?"), "-1.50000000000E+00\n");
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT1:INCL2?"), "1\n");
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT1:INCL2:STAT?"), "1\n");
    // The ports are coax: no cut-off, and no waveguide delay of their own.
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT1:WAV:CUT?"), "0\n");
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT1:WAV:TIME?"), "NONE\n");
    EXPECT_EQ(NextError().rfind("-113,", 0), 0u);
    // A bad port sends no delay, and an empty frequency reply.
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT9?"), "");
    EXPECT_EQ(NextError().rfind("+49,", 0), 0u);
    Run("SENS1:CORR:EXT OFF");
    EXPECT_EQ(Run("SENS1:CORR:EXT:STAT?"), "0\n");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

TEST_F(SenseCal, PortExtensionChangesShowOnTheirPages)
{
    // A page on screen shows what a remote change set: the Port Extensions,
    // Loss and Auto Port Extension pages the values, the Calibration page
    // the on/off state too. A refused value changes nothing to show.
    host.ports = 4;
    struct Case
    {
        const char* command;
        int extensionPages; // refreshes asked of the port extension pages
        int calibrationPage;
    } cases[] = {
        {"SENS1:CORR:EXT:PORT2 1e-9", 1, 0},
        {"SENS1:CORR:EXT:PORT3:TIME -3e-9", 1, 0},
        {"SENS1:CORR:EXT:PORT1:LOSS1 2.5", 1, 0},
        {"SENS1:CORR:EXT:PORT1:FREQ2 3e9", 1, 0},
        {"SENS1:CORR:EXT:PORT2:LDC 0.25", 1, 0},
        {"SENS1:CORR:EXT:PORT1:INCL1 ON", 1, 0},
        {"SENS1:CORR:EXT:PORT4:INCL2:STAT ON", 1, 0},
        {"SENS1:CORR:EXT ON", 1, 1},
        {"SENS1:CORR:EXT:STAT OFF", 1, 1},
        {"SENS1:CORR:EXT:AUTO:RES", 1, 1},
        {"SENS1:CORR:EXT:PORT1 11", 0, 0},
        {"SENS1:CORR:EXT:PORT5 0", 0, 0},
        {"SENS1:CORR:EXT:PORT1:LOSS3 1", 0, 0},
        {"SENS1:CORR:EXT:PORT1:FREQ1 1e20", 0, 0},
        {"SENS1:CORR:EXT:PORT1:INCL3 ON", 0, 0},
        {"SENS1:CORR:EXT:PORT1?", 0, 0},
        {"SENS1:CORR:EXT:PORT1:LOSS1?", 0, 0},
    };
    for (const Case& c : cases)
    {
        // Emptied before each command so that the counts belong to that command alone.
        host.refreshed.clear();
        Run(c.command);
        EXPECT_EQ(std::count(host.refreshed.begin(), host.refreshed.end(), "PortExtensions"), c.extensionPages)
            << c.command;
        EXPECT_EQ(std::count(host.refreshed.begin(), host.refreshed.end(), "Calibration"), c.calibrationPage)
            << c.command;
        // Some of the commands are meant to fail. Their codes are not judged here, so the queue is
        // drained until it answers that there is no error.
        while (NextError() != "+0,\"No error\"")
        {
        }
    }
}
} // namespace

// --- error coefficients: SENS:CORR:COEF and CORR:TYPE?

namespace
{
// The position is the kind number the parser gives the name: ES is 1 and ET is 5. Kinds start at
// 1, so the first entry is only a placeholder.
const char* const kTermNames[] = {"", "ES", "ER", "ED", "EL", "ET", "EX"};

// A term of the synthetic error network: distinct per term, port pair and
// point, each part a short binary fraction, so single precision holds it.
std::complex<float> SyntheticTerm(int kind, int i, int j, int point)
{
    // For ES, 1, 2 at point 3 the base is (16 + 4 + 2) / 64 = 0.34375, which gives 0.3671875 and
    // -0.16015625. With ports 1 to 4 the indexes add 5 to 20, a span smaller than the 16 between
    // kinds, so no two terms share a base.
    const float base = float(kind * 16 + i * 4 + j) / 64.0f;
    return {base + float(point) / 128.0f, -base / 2.0f + float(point) / 256.0f};
}

// Builds the parameter of COEF:DATA: name, two ports, then a real and an imaginary part for each
// point. A skip of -1 leaves nothing out, while 0 drops the first point and makes the list one
// point short.
std::string TermList(int kind, int i, int j, int points, int skip = -1)
{
    std::string text = std::string(kTermNames[kind]) + "," + std::to_string(i) + "," + std::to_string(j);
    char value[64];
    for (int k = 0; k < points; ++k)
    {
        if (k == skip)
            continue;
        const std::complex<float> v = SyntheticTerm(kind, i, j, k);
        // Nine significant digits are enough for a single-precision value to come back from text
        // with the same bits.
        std::snprintf(value, sizeof value, ",%.9g,%.9g", double(v.real()), double(v.imag()));
        text += value;
    }
    return text;
}

// The twelve terms of pair (a, b) as (kind, receiver, source), in the
// column order of the pair's set: source a, then source b.
std::vector<std::array<int, 3>> PairTerms(int a, int b)
{
    // For the pair (1, 2) this gives ED11, ES11, ER11, EX21, EL21, ET21 and then the same with the
    // ports exchanged. Tests use the position in the list as the column number of the channel's
    // table, so the order must not change.
    return {{3, a, a}, {1, a, a}, {2, a, a}, {6, b, a}, {4, b, a}, {5, b, a},
            {3, b, b}, {1, b, b}, {2, b, b}, {6, a, b}, {4, a, b}, {5, a, b}};
}

// The values of a REAL64 block in normal byte order.
std::vector<std::complex<double>> Real64Block(const std::string& reply)
{
    std::vector<std::complex<double>> out;
    // A text reply or none at all gives an empty vector, so the caller's check of the size fails
    // with its message instead of reading beyond the reply.
    if (reply.size() < 2 || reply[0] != '#')
        return out;
    const std::size_t digits = std::size_t(reply[1] - '0');
    const std::size_t bytes = std::stoul(reply.substr(2, digits));
    const std::size_t start = 2 + digits;
    // One point takes 16 bytes, so 11 points are 176 bytes behind the header. Counting by the
    // header's byte number leaves the closing line feed out.
    for (std::size_t k = 0; k + 16 <= bytes; k += 16)
    {
        double v[2];
        for (int part = 0; part < 2; ++part)
        {
            std::uint64_t bits = 0;
            std::memcpy(&bits, reply.data() + start + k + 8 * std::size_t(part), 8);
            // The block carries the most significant byte first and the processor reads the lowest
            // first, so the eight bytes are reversed. The copy above is needed because a value in
            // the reply need not be aligned.
            v[part] = std::bit_cast<double>(__builtin_bswap64(bits));
        }
        out.push_back({v[0], v[1]});
    }
    return out;
}
} // namespace

// The terms are staged list by list and take effect with COEF:SAVE. The ports are given as 2,1,
// yet the calibration reports its pair as 1,2.
TEST_F(SenseCal, CoefficientsInstallAFullTwoPortReadBackExactly)
{
    const int n = Channel().GetPoints();
    Run("SENS1:CORR:COEF:METH:SOLT2 2,1");
    for (const auto& [kind, i, j] : PairTerms(1, 2))
        Run("SENS1:CORR:COEF:DATA " + TermList(kind, i, j, n));
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    EXPECT_EQ(Channel().GetCalMethod(), 0); // staged only
    Run("SENS1:CORR:COEF:SAVE");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    // The installed method has its own numbering: a full two-port is 6 here, while
    // GetCollectMethod gives 5 for SOLT2.
    EXPECT_EQ(Channel().GetCalMethod(), 6);
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "1\n");
    EXPECT_EQ(Channel().GetCalType(2, 1), 6);
    EXPECT_EQ(Channel().GetCalPorts(), (std::vector<std::pair<int, int>>{{1, 2}}));

    // The correction's own table holds the sent terms, in the set's column order.
    const auto terms = PairTerms(1, 2);
    for (int k = 0; k < n; ++k)
    {
        std::complex<double> row[12];
        // Reads the row of twelve terms the correction itself uses at point k, so the comparison
        // does not depend on the query commands tested further down.
        ASSERT_TRUE(Channel().GetCalTermsLocked(0, nullptr, 0, row, k));
        for (int c = 0; c < 12; ++c)
            EXPECT_EQ(row[c], std::complex<double>(SyntheticTerm(terms[size_t(c)][0], terms[size_t(c)][1],
                                                                 terms[size_t(c)][2], k)))
                << "column " << c << " point " << k;
    }
    // Read back bit for bit in REAL64, the short form of the header too.
    Run("FORM:DATA REAL"); // 64-bit values
    for (const auto& [kind, i, j] : terms)
        for (const char* header : {"SENS1:CORR:COEF:DATA? ", "SENS1:CORR:COEF? "})
        {
            const auto values = Real64Block(Run(std::string(header) + kTermNames[kind] + "," +
                                                std::to_string(i) + "," + std::to_string(j)));
            ASSERT_EQ(int(values.size()), n) << kTermNames[kind] << i << j;
            for (int k = 0; k < n; ++k)
                EXPECT_EQ(values[size_t(k)], std::complex<double>(SyntheticTerm(kind, i, j, k)))
                    << kTermNames[kind] << i << j << " point " << k;
        }
    // The reply format is shared state; without the reset the text replies expected below and in
    // other tests would come as blocks.
    ResetFormat();
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    // A term the calibration does not hold.
    EXPECT_NE(Run("SENS1:CORR:COEF:DATA? ED,1,1"), "");
    // Channel 2 has no calibration, so the query that channel 1 has just answered finds no data
    // here.
    Run("SENS2:CORR:COEF:DATA? ED,1,1");
    EXPECT_NE(NextError().find("No data"), std::string::npos);
    EXPECT_EQ(NextError(), "+0,\"No error\"");

    // CORR:TYPE? of the traces' parameters.
    CTrace* trace = Channel().GetTrace(0);
    ASSERT_NE(trace, nullptr);
    // Each of the traces gets the same answer, the reflections too, because a full two-port
    // corrects all of its pair's parameters. The reply lists the ports and fills the unused places
    // with 0.
    for (const auto& [parameter, reply] : std::vector<std::pair<const char*, const char*>>{
             {"S21", "SOLT2,1,2,0,0\n"}, {"S11", "SOLT2,1,2,0,0\n"}, {"S22", "SOLT2,1,2,0,0\n"}})
    {
        trace->SetParameterName(parameter);
        EXPECT_EQ(Run("SENS1:CORR:TYPE1?"), reply) << parameter;
    }
    EXPECT_EQ(Run("SENS2:CORR:TYPE?"), "NONE,0,0,0,0\n");
    Run("SENS1:CORR:TYPE9?");
    EXPECT_EQ(NextError().rfind("+51,", 0), 0u);
    Run("SENS1:CORR:TYPE");
    EXPECT_EQ(NextError().rfind("-113,", 0), 0u);
}

// First the commands refused one at a time, then ways to arrive at SAVE with an incomplete set. In
// none of them may a calibration appear.
TEST_F(SenseCal, CoefficientsRefusedChangeNothing)
{
    const int n = Channel().GetPoints();
    struct Case
    {
        std::string command;
        const char* error;
    } cases[] = {
        {"SENS1:CORR:COEF:DATA " + TermList(1, 1, 2, n), "-220,"},  // ES with two ports
        {"SENS1:CORR:COEF:DATA " + TermList(4, 1, 1, n), "-220,"},  // EL with one
        {"SENS1:CORR:COEF:DATA " + TermList(3, 3, 3, n), "-222,"},  // port 3 of two
        {"SENS1:CORR:COEF:DATA " + TermList(5, 0, 1, n), "-222,"},
        {"SENS1:CORR:COEF:DATA " + TermList(3, 1, 1, n, 0), "-220,"}, // a point short
        {"SENS1:CORR:COEF:DATA " + TermList(3, 1, 1, n) + ",0,0", "-220,"},
        {"SENS1:CORR:COEF:DATA XX,1,1,0,0", "-220,"},
        {"SENS1:CORR:COEF:DATA ED,1,1,0", "-220,"},
        {"SENS1:CORR:COEF:DATA", "-220,"},
        {"SENS1:CORR:COEF:METH:SOLT1 0", "-222,"},
        {"SENS1:CORR:COEF:METH:SOLT1 3", "-222,"},
        {"SENS1:CORR:COEF:METH:SOLT2 13", "-222,"},
        {"SENS1:CORR:COEF:METH:SOLT2 1", "-222,"},
        {"SENS1:CORR:COEF:METH:SOLT3 1,2,3", "-222,"},
        {"SENS1:CORR:COEF:METH:RESP:SOLT2 12", "-113,"},
        {"SENS1:CORR:COEF:METH:BOGUS 1", "-113,"},
        {"SENS1:CORR:COEF:SAVE:NOW", "-113,"},
        {"SENS1:CORR:COEF:DATA? ES,1,2", "-220,"},
        {"SENS1:CORR:COEF:DATA? EL,2,2", "-220,"},
        {"SENS1:CORR:COEF:DATA? ET,3,1", "-222,"},
        {"SENS1:CORR:COEF:DATA? ED,1,1", "-400,"}, // no calibration: "No data"
        {"SENS3:CORR:COEF:DATA? ED,1,1", "+50,"},
    };
    // The expected text includes the comma, so the whole code is compared. The second read shows
    // that just one error was queued.
    for (const Case& c : cases)
    {
        Run(c.command);
        const std::string error = NextError();
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.command << ": " << error;
        EXPECT_EQ(NextError(), "+0,\"No error\"") << c.command;
    }
    // Nothing was staged by the refused lists: eleven good terms leave SAVE short.
    Run("SENS1:CORR:COEF:METH:SOLT2 12");
    const auto terms = PairTerms(1, 2);
    // The loop stops one short of the end: eleven of the twelve terms are sent, and the last is
    // kept back for the next step.
    for (std::size_t t = 0; t + 1 < terms.size(); ++t)
        Run("SENS1:CORR:COEF " + TermList(terms[t][0], terms[t][1], terms[t][2], n));
    Run("SENS1:CORR:COEF:SAVE");
    EXPECT_EQ(NextError().rfind("-200,", 0), 0u);
    EXPECT_EQ(Channel().GetCalMethod(), 0);
    EXPECT_EQ(Channel().GetCalSet(CChannel::CalSlot::FullTwoPort, 0), nullptr);
    // The Save emptied the staging: the missing term alone is not enough.
    Run("SENS1:CORR:COEF:METH:SOLT2 12;:SENS1:CORR:COEF " +
        TermList(terms.back()[0], terms.back()[1], terms.back()[2], n) + ";:SENS1:CORR:COEF:SAVE");
    EXPECT_EQ(NextError().rfind("-200,", 0), 0u);
    EXPECT_EQ(Channel().GetCalMethod(), 0);
    // A staged term whose point count is no longer the channel's is not used.
    Run("SENS1:CORR:COEF:METH:SOLT1 1");
    // ES, ER and ED of port 1 are the three terms a one-port calibration needs, so the set is
    // complete before the point count changes.
    for (int kind : {1, 2, 3})
        Run("SENS1:CORR:COEF " + TermList(kind, 1, 1, n));
    // The staged lists now have two points fewer than the channel, so SAVE cannot use them.
    Channel().SetSweepPoints(n + 2, true);
    Run("SENS1:CORR:COEF:SAVE");
    EXPECT_EQ(NextError().rfind("-200,", 0), 0u);
    EXPECT_EQ(Channel().GetCalSet(CChannel::CalSlot::OnePort, 0), nullptr);
    // Response methods install nothing and say nothing.
    Run("SENS1:CORR:COEF:METH:RESP:OPEN 1;:SENS1:CORR:COEF:SAVE");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    EXPECT_EQ(Channel().GetCalMethod(), 0);
}

// Loads the three terms of port 2, reads them back and then uses them on a made-up reflection. The
// installed method is 4, and traces that do not involve port 2's reflection stay uncorrected.
TEST_F(SenseCal, CoefficientsOfAOnePortCalibration)
{
    const int n = Channel().GetPoints();
    Run("SENS1:CORR:COEF:METH:SOLT1 2");
    for (int kind : {1, 2, 3})
        Run("SENS1:CORR:COEF " + TermList(kind, 2, 2, n));
    Run("SENS1:CORR:COEF:SAVE");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    EXPECT_EQ(Channel().GetCalMethod(), 4);
    EXPECT_EQ(Channel().GetCalType(2, 2), 4);
    Run("FORM:DATA REAL"); // 64-bit values
    for (int kind : {1, 2, 3})
    {
        const auto values = Real64Block(Run(std::string("SENS1:CORR:COEF? ") + kTermNames[kind] + ",2,2"));
        ASSERT_EQ(int(values.size()), n);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(values[size_t(k)], std::complex<double>(SyntheticTerm(kind, 2, 2, k))) << kind << " " << k;
    }
    ResetFormat();
    // Port 1 has no one-port set.
    Run("SENS1:CORR:COEF:DATA? ED,1,1");
    EXPECT_NE(NextError().find("No data"), std::string::npos);
    // Corrected with the loaded terms: a reflection measured through them is undone.
    const double x = Channel().GetStimulusArray()[3];
    const std::complex<double> ed(SyntheticTerm(3, 2, 2, 3)), es(SyntheticTerm(1, 2, 2, 3)),
        er(SyntheticTerm(2, 2, 2, 3));
    const std::complex<double> dut(0.3, -0.4);
    // The one-port error model run forwards: directivity plus the tracked reflection, divided by
    // the source-match loop. CorrectPoint has to undo it.
    const std::complex<double> measured = ed + er * dut / (1.0 - es * dut);
    // The terms are held exactly, so only the rounding of a few double-precision operations is
    // left between the result and the true reflection.
    EXPECT_LT(std::abs(Channel().CorrectPoint(measured, 2, 2, x, 3) - dut), 1e-12);
    CTrace* trace = Channel().GetTrace(0);
    trace->SetParameterName("S22");
    EXPECT_EQ(Run("SENS1:CORR:TYPE?"), "SOLT1,2,0,0,0\n");
    trace->SetParameterName("S11");
    EXPECT_EQ(Run("SENS1:CORR:TYPE?"), "NONE,0,0,0,0\n");
}

// A one-port term of a full two-port calibration comes from the pair that
// holds the port, whatever port an earlier query of another channel's
// calibration left remembered.
TEST_F(SenseCal, OnePortTermsOfAPairFollowThePairThatHoldsThePort)
{
    host.ports = 4;
    // Both channels receive lists of channel 1's length, and a list whose length differs from the
    // channel's point count is refused.
    Channel(1).SetSweepPoints(Channel().GetPoints(), true);
    const int n = Channel().GetPoints();
    for (const auto& [channel, a, b] : {std::array<int, 3>{1, 1, 2}, std::array<int, 3>{2, 3, 4}})
    {
        const std::string sense = "SENS" + std::to_string(channel);
        Run(sense + ":CORR:COEF:METH:SOLT2 " + std::to_string(a) + "," + std::to_string(b));
        for (const auto& [kind, i, j] : PairTerms(a, b))
            Run(sense + ":CORR:COEF " + TermList(kind, i, j, n));
        Run(sense + ":CORR:COEF:SAVE");
        EXPECT_EQ(NextError(), "+0,\"No error\"");
    }
    Run("FORM:DATA REAL");
    // A failed ASSERT leaves only this lambda, so the reads after it still run. The lambda returns
    // nothing because ASSERT requires that.
    const auto read = [&](const std::string& query, int kind, int port)
    {
        const auto values = Real64Block(Run(query));
        ASSERT_EQ(int(values.size()), n) << query << " " << NextError();
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(values[size_t(k)], std::complex<double>(SyntheticTerm(kind, port, port, k))) << query << k;
    };
    // The queries go from channel 1 to channel 2 and back, with pairs 1-2 and 3-4. A port
    // remembered from the other channel's query would lead to the wrong pair, and the synthetic
    // values, distinct for each port, would show it.
    read("SENS1:CORR:COEF? ES,1,1", 1, 1);
    read("SENS2:CORR:COEF? ES,3,3", 1, 3);
    read("SENS2:CORR:COEF? ER,4,4", 2, 4);
    read("SENS1:CORR:COEF? ED,2,2", 3, 2);
    ResetFormat();
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// The codes the traces show in their titles, and the channel's correction
// pane, as the installs and the correction state commands leave them. The
// commands paint the channel they name, whichever channel is active (this
// host refreshes no page).
TEST_F(SenseCal, CorrectionCommandsGiveTheTracesTheirCodes)
{
    // The pane tells the state together with how many traces it reaches. With S22 and S21 shown, a
    // one-port calibration of port 2 corrects only the first and gives 3; a full two-port gives 2.
    // A plain enum is used so that the names compare with the channel's int.
    enum Pane
    {
        kOff = 0,
        kNoneCorrected = 1,
        kAllCorrected = 2,
        kSomeCorrected = 3,
    };
    CChannel& c = Channel();
    c.SetTraceCount(2);
    CTrace* reflection = c.GetTrace(0);
    CTrace* transmission = c.GetTrace(1);
    ASSERT_NE(reflection, nullptr);
    ASSERT_NE(transmission, nullptr);
    reflection->SetParameterName("S22");
    transmission->SetParameterName("S21");
    // Joins both tags with a bar so that one comparison covers both traces: " [F1]|" means that
    // the reflection is corrected and the transmission is not.
    const auto codes = [&] { return reflection->GetCorrectionTag() + "|" + transmission->GetCorrectionTag(); };
    const int n = c.GetPoints();

    Run("SENS1:CORR:COEF:METH:SOLT1 2");
    for (int kind : {1, 2, 3})
        Run("SENS1:CORR:COEF " + TermList(kind, 2, 2, n));
    Run("SENS1:CORR:COEF:SAVE");
    EXPECT_EQ(codes(), " [F1]|");
    EXPECT_EQ(c.GetCorrectionPaneCode(), kSomeCorrected);

    Run("SENS1:CORR:COEF:METH:SOLT2 1,2");
    for (const auto& [kind, i, j] : PairTerms(1, 2))
        Run("SENS1:CORR:COEF " + TermList(kind, i, j, n));
    Run("SENS1:CORR:COEF:SAVE");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    EXPECT_EQ(codes(), " [F2]| [F2]");
    EXPECT_EQ(c.GetCorrectionPaneCode(), kAllCorrected);

    // Off: the pane says so and the titles leave the codes out.
    Run("SENS1:CORR:STAT OFF");
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "0\n");
    EXPECT_EQ(c.GetCorrectionPaneCode(), kOff);
    // The title is built with the channel's present correction state, which is what makes it leave
    // the code out while the correction is off.
    EXPECT_EQ(transmission->BuildTitleLine(c.IsCorrectionOn() != 0, false).find("F2"), std::string::npos);
    Run("SENS1:CORR:STAT ON");
    EXPECT_EQ(codes(), " [F2]| [F2]");
    EXPECT_EQ(c.GetCorrectionPaneCode(), kAllCorrected);
    EXPECT_NE(transmission->BuildTitleLine(c.IsCorrectionOn() != 0, false).find("[F2]"), std::string::npos);

    // Cleared: off, and on again without a calibration nothing is corrected.
    Run("SENS1:CORR:CLE");
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "0\n");
    EXPECT_EQ(c.GetCorrectionPaneCode(), kOff);
    EXPECT_EQ(Run("SENS1:CORR:TYPE1?"), "NONE,0,0,0,0\n");
    Run("SENS1:CORR:STAT ON");
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "1\n");
    EXPECT_EQ(codes(), "|");
    // The correction is on but there is no calibration, so the pane shows 1 and not the 0 of a
    // correction that is off.
    EXPECT_EQ(c.GetCorrectionPaneCode(), kNoneCorrected);

    // A standard measures uncorrected, and the pane and the Calibration
    // page's Correction key say so.
    Run("SENS1:CORR:STAT ON");
    StartEngine();
    Run("SENS1:CORR:COLL:METH:SOLT1 1");
    // Emptied after the method command, so the single refresh counted below comes from the
    // standard.
    host.refreshed.clear();
    Standard("SENS1:CORR:COLL:OPEN 1");
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "0\n");
    EXPECT_EQ(c.GetCorrectionPaneCode(), kOff);
    EXPECT_EQ(std::count(host.refreshed.begin(), host.refreshed.end(), "Calibration"), 1);
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// Measures a calibration on channel 1, sends its terms as text to channel 2 and compares both
// tables. It shows that a client can save terms and load them elsewhere without loss.
TEST_F(SenseCal, TermsOfAMeasuredCalibrationLoadIntoAnotherChannelExactly)
{
    StartEngine();
    Run("SENS1:CORR:COLL:METH:SOLT2 12");
    for (const char* s : {"OPEN 1", "OPEN 2", "SHOR 1", "SHOR 2", "LOAD 1", "LOAD 2", "THRU 12", "THRU 21"})
        Standard(std::string("SENS1:CORR:COLL:") + s);
    Run("SENS1:CORR:COLL:SAVE");
    StopEngine();
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    // Channel 2 must have as many points as the lists it is about to receive, or they are refused.
    Channel(1).SetSweepPoints(Channel().GetPoints(), true);
    const int n = Channel().GetPoints();
    Run("FORM:DATA REAL"); // 64-bit values
    Run("SENS2:CORR:COEF:METH:SOLT2 12");
    for (const auto& [kind, i, j] : PairTerms(1, 2))
    {
        const std::string selector = std::string(kTermNames[kind]) + "," + std::to_string(i) + "," + std::to_string(j);
        const auto values = Real64Block(Run("SENS1:CORR:COEF:DATA? " + selector));
        ASSERT_EQ(int(values.size()), n) << selector;
        std::string list = selector;
        char text[64];
        for (const auto& v : values)
        {
            // Seventeen significant digits bring a double back from text with the same bits; fewer
            // could change the last ones.
            std::snprintf(text, sizeof text, ",%.17g,%.17g", v.real(), v.imag());
            list += text;
        }
        Run("SENS2:CORR:COEF:DATA " + list);
    }
    Run("SENS2:CORR:COEF:SAVE");
    ResetFormat();
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    for (int k = 0; k < n; ++k)
    {
        std::complex<double> measured[12], loaded[12];
        ASSERT_TRUE(Channel().GetCalTermsLocked(0, nullptr, 0, measured, k));
        ASSERT_TRUE(Channel(1).GetCalTermsLocked(0, nullptr, 0, loaded, k));
        // Compared byte by byte, which is stricter than equality: zeros of different sign would
        // count as different.
        for (int c = 0; c < 12; ++c)
            EXPECT_EQ(std::memcmp(&measured[c], &loaded[c], sizeof loaded[c]), 0)
                << "column " << c << " point " << k;
    }
}

namespace
{
// The table runs as one sequence on one kit, so a row may expect what an earlier row stored:
// STAN1:COUN? answers the delay set by DEL, and a refused command is followed by the old value.
// Keep the order when adding rows.
TEST_F(SenseCal, KitCommandsEditTheChannelsKitAndItsFile)
{
    TestFolder folder;
    calHost.calKitFolder = folder.Path();
    // The kit's file exists before the first edit, and the folder belongs to the test, so the
    // commands have a file to change and no real kit is touched.
    ASSERT_TRUE(CCalKitFile::Write(calHost.kits[4], folder.File(CCalKitFile::FileName(4))));
    const CCalKit& kit = calHost.kits[4];
    const int count = kit.GetStandardCount();
    // The table addresses STAN1 and STAN2, so the kit needs at least two standards.
    ASSERT_GE(count, 2);
    Run("SENS1:CORR:COLL:CKIT 5");
    ASSERT_EQ(Channel().GetCalKitIndex(), 4);
    // Built from the kit's own count, so the rows for the last standard and for the one beyond it
    // stay right if the default kit changes.
    const std::string last = "SENS1:CORR:COLL:CKIT:STAN" + std::to_string(count);
    const std::string beyond = "SENS1:CORR:COLL:CKIT:STAN" + std::to_string(count + 1);
    struct Case
    {
        std::string command;
        const char* error; // the code queued, "+0" none
        const char* reply; // of the query that follows, null: none sent
        std::string query;
    } cases[] = {
        // Stored as it arrives, in the unit the Define STDs page enters.
        {"SENS1:CORR:COLL:CKIT:STAN2:C0 -8.5f", "+0", "-8.50000000000E-15", "SENS1:CORR:COLL:CKIT:STAN2:C0?"},
        {"SENS1:CORR:COLL:CKIT:STAN2:C3 2", "+0", "+2.00000000000E+00", "SENS1:CORR:COLL:CKIT:STAN2:C3?"},
        {"SENS1:CORR:COLL:CKIT:STAN2:L1 -1e-24", "+0", "-1.00000000000E-24", "SENS1:CORR:COLL:CKIT:STAN2:L1?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:DEL 31.5p", "+0", "+3.15000000000E-11", "SENS1:CORR:COLL:CKIT:STAN1:DEL?"},
        // Other names of the delay and the loss: only their queries.
        {"SENS1:CORR:COLL:CKIT:STAN1:COUN 7", "-113", "+3.15000000000E-11", "SENS1:CORR:COLL:CKIT:STAN1:COUN?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:DATA 7", "-113", "+3.15000000000E-11", "SENS1:CORR:COLL:CKIT:STAN1:DATA?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:INS 7", "-113", "+3.15000000000E-11", "SENS1:CORR:COLL:CKIT:STAN1:INS?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:LOSS 1.3e9", "+0", "+1.30000000000E+09", "SENS1:CORR:COLL:CKIT:STAN1:LOSS?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:REM 5", "-113", "+1.30000000000E+09", "SENS1:CORR:COLL:CKIT:STAN1:REM?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:Z0 75", "+0", "+7.50000000000E+01", "SENS1:CORR:COLL:CKIT:STAN1:Z0?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:ARB 25", "+0", "+2.50000000000E+01", "SENS1:CORR:COLL:CKIT:STAN1:ARB?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:FMAX 999G", "+0", "+9.99000000000E+11", "SENS1:CORR:COLL:CKIT:STAN1:FMAX?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:FMAX 1e12", "-222", "+9.99000000000E+11", "SENS1:CORR:COLL:CKIT:STAN1:FMAX?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:FMIN -1", "-222", "+0.00000000000E+00", "SENS1:CORR:COLL:CKIT:STAN1:FMIN?"},
        {"SENS1:CORR:COLL:CKIT:STAN2:C0 2e18", "-222", "-8.50000000000E-15", "SENS1:CORR:COLL:CKIT:STAN2:C0?"},
        // The type: a whole, case-blind name; a parameter word selects no field.
        {"SENS1:CORR:COLL:CKIT:STAN1:TYPE ARBI", "+0", "ARBI", "SENS1:CORR:COLL:CKIT:STAN1:TYPE?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:TYPE uthru", "+0", "UTHR", "SENS1:CORR:COLL:CKIT:STAN1:TYPE?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:TYPE SHORt", "+0", "SHOR", "SENS1:CORR:COLL:CKIT:STAN1:TYPE?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:TYPE NONE", "+0", "NONE", "SENS1:CORR:COLL:CKIT:STAN1:TYPE?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:TYPE OPN", "-220", "NONE", "SENS1:CORR:COLL:CKIT:STAN1:TYPE?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:TYPE OPEN", "+0", "OPEN", "SENS1:CORR:COLL:CKIT:STAN1:TYPE?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:LAB \"DATA\"", "+0", "DATA", "SENS1:CORR:COLL:CKIT:STAN1:LAB?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:LAB \"" + std::string(65, 'x') + "\"", "-220", "DATA",
         "SENS1:CORR:COLL:CKIT:STAN1:LAB?"},
        // The standard number: 1 to the kit's count, checked first.
        {last + ":Z0 60", "+0", "+6.00000000000E+01", last + ":Z0?"},
        {beyond + ":Z0 60", "-114", nullptr, beyond + ":Z0?"},
        {"SENS1:CORR:COLL:CKIT:STAN0:C0 1", "-114", nullptr, "SENS1:CORR:COLL:CKIT:STAN0:C0?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:BOGUS 1", "-113", "NONE", "SENS1:CORR:COLL:CKIT:STAN1:BOGUS?"},
        {"SENS1:CORR:COLL:CKIT:STAN1:C0:X 1", "-113", nullptr, ""},
        // The kit's label and description.
        {"SENS1:CORR:COLL:CKIT:LAB \"Bench kit\"", "+0", "Bench kit", "SENS1:CORR:COLL:CKIT:LAB?"},
        {"SENS1:CORR:COLL:CKIT:LAB \"\"", "-109", "Bench kit", "SENS1:CORR:COLL:CKIT:LAB?"},
        {"SENS1:CORR:COLL:CKIT:DESC \"3.5 mm, 9 GHz\"", "+0", "3.5 mm, 9 GHz", "SENS1:CORR:COLL:CKIT:DESC?"},
        // The kit keeps no order of its standards: the order headers are
        // undefined in both forms.
        {"SENS1:CORR:COLL:CKIT:ORD1:OPEN 2", "-113", "NONE", "SENS1:CORR:COLL:CKIT:ORD1:OPEN?"},
        {"SENS1:CORR:COLL:CKIT:ORD1:SHOR 2", "-113", "NONE", "SENS1:CORR:COLL:CKIT:ORD1:SHOR?"},
        {"SENS1:CORR:COLL:CKIT:ORD1:LOAD 2", "-113", "NONE", "SENS1:CORR:COLL:CKIT:ORD1:LOAD?"},
        {"SENS1:CORR:COLL:CKIT:ORD2:TRLR 2", "-113", "NONE", "SENS1:CORR:COLL:CKIT:ORD2:TRLR?"},
        {"SENS1:CORR:COLL:CKIT:ORD1:TRLL 2", "-113", "NONE", "SENS1:CORR:COLL:CKIT:ORD1:TRLL?"},
        {"SENS1:CORR:COLL:CKIT:ORD1:TRLT 2", "-113", "NONE", "SENS1:CORR:COLL:CKIT:ORD1:TRLT?"},
        {"SENS1:CORR:COLL:CKIT:ORD1:SEL 1", "-113", "NONE", "SENS1:CORR:COLL:CKIT:ORD1:SEL?"},
        {"SENS1:CORR:COLL:CKIT:ORD1:THRU 1", "-113", "NONE", "SENS1:CORR:COLL:CKIT:ORD1:THRU?"},
        {"SENS1:CORR:COLL:CKIT:ORD1:NONE 1", "-113", nullptr, ""},
    };
    for (const Case& c : cases)
    {
        Run(c.command);
        EXPECT_EQ(NextCode(), c.error) << c.command;
        if (c.query.empty())
            continue;
        const std::string reply = Run(c.query);
        EXPECT_EQ(reply, c.reply ? std::string(c.reply) + "\n" : std::string()) << c.query;
        // No reply is expected for a standard number outside the kit, and the query queues -114 as
        // the command did.
        if (!c.reply)
        {
            EXPECT_EQ(NextCode(), "-114") << c.query;
        }
        // Undefined queries answer NONE and queue an error as well; the rest is drained so that
        // the next row starts with an empty queue.
        while (NextCode() != "+0")
        {
        }
    }
    // The kit in memory and its file, as the Define STDs page writes them.
    EXPECT_EQ(kit.GetC0(1), -8.5e-15);
    EXPECT_EQ(kit.GetStandardType(0), CCalKit::kTypeOpen);
    const std::string file = folder.File(CCalKitFile::FileName(4));
    std::string key, text;
    // The expected text comes from the kit file code itself, so the comparison does not depend on
    // how a number is written in the file.
    ASSERT_TRUE(CCalKitFile::StdValueEntry(83, -8.5e-15, key, text));
    EXPECT_EQ(platform::ReadProfileString("STD02", "C0", "", file), text);
    EXPECT_EQ(platform::ReadProfileString("CalKit", "Label", "", file), "Bench kit");
    EXPECT_EQ(kit.GetName(), "Bench kit");
    EXPECT_EQ(kit.GetStandardLabel(0), "DATA");
    // A kit file that cannot be replaced (as on a full disk): the label
    // stays as it was, in memory and in the file, and the failure is queued.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    Run("SENS1:CORR:COLL:CKIT:LAB \"Lost kit\"");
    EXPECT_EQ(NextCode(), "-200");
    // Memory and file must agree after the failure. A label changed only in memory would be lost
    // at the next reading of the kit.
    EXPECT_EQ(kit.GetName(), "Bench kit");
    EXPECT_EQ(platform::ReadProfileString("CalKit", "Label", "", file), "Bench kit");
    ::chmod(file.c_str(), 0644);
    // Every other kit as it was.
    EXPECT_EQ(calHost.kits[10].GetC0(1), CCalKitFile::DefaultKit(10).GetC0(1));
    EXPECT_EQ(calHost.kits[10].GetName(), CCalKitFile::DefaultKit(10).GetName());
}
} // namespace

namespace
{
// A kit read from a file may hold an empty label or description: its query
// answers for it rather than queue -400 and send the client nothing.
TEST_F(SenseCal, KitTextsAnswerWhileEmptyAndOnlyInPrintableText)
{
    // The texts are emptied directly in the kit, because the commands refuse an empty string with
    // -109.
    CCalKit& kit = calHost.kits[4];
    kit.SetName("");
    kit.SetDescription("");
    kit.SetStandardLabel(1, "");
    Run("SENS1:CORR:COLL:CKIT 5");
    ASSERT_EQ(NextCode(), "+0");
    const struct
    {
        const char* query;
        const char* reply;
    } cases[] = {
        {"SENS1:CORR:COLL:CKIT:LAB?", "NULL\n"},
        {"SENS1:CORR:COLL:CKIT:DESC?", "NULL\n"},
        {"SENS1:CORR:COLL:CKIT:STAN2:LAB?", "NULL\n"},
        {"SENS1:CORR:COLL:CKIT:STAN2:LAB?;:SENS1:CORR:COLL:CKIT?", "NULL;+5\n"},
    };
    // An empty text is answered with the word NULL. It also takes its place in a message with a
    // second query, so the replies still line up with the questions.
    for (const auto& c : cases)
    {
        EXPECT_EQ(Run(c.query), c.reply) << c.query;
        EXPECT_EQ(NextCode(), "+0") << c.query;
    }
    kit.SetStandardLabel(1, "Short -F-");
    EXPECT_EQ(Run("SENS1:CORR:COLL:CKIT:STAN2:LAB?"), "Short -F-\n");
    EXPECT_EQ(NextCode(), "+0");
    // A description as a client sent it, control bytes and all, answers
    // only printable text.
    Run("SENS1:CORR:COLL:CKIT:DESC \"a\x01"
        "b\x7f\"");
    EXPECT_EQ(NextCode(), "+0");
    // The literal is split because a hexadecimal escape runs on as far as it can: written
    // together, the b would become part of the number. The kit keeps the raw bytes, and only the
    // reply turns them into readable escapes.
    EXPECT_EQ(kit.GetDescription(), "a\x01"
                                    "b\x7f");
    EXPECT_EQ(Run("SENS1:CORR:COLL:CKIT:DESC?"), "a\\x01b\\x7F\n");
}

// The list holds commands and queries alike. They differ only in the reply: a query answers NONE
// so that the client gets a line, a command answers nothing, and both queue -113.
TEST_F(SenseCal, CorrectionHeadersWithoutAnythingBehindThemAreUndefined)
{
    // The receiver, velocity, trigger, offset, transform, mixer, collected
    // data, added-thru, impedance-selection and propagation headers have
    // nothing behind them here: no form of them is defined.
    const char* undefined[] = {
        "SENS1:CORR:COLL:DATA:OPEN?",
        "SENS1:CORR:COLL:DATA:ISOL?",
        "SENS1:CORR:COLL:DATA:THRU:MATC?",
        "SENS1:CORR:COLL:DATA:THRU:TRAN?",
        "SENS1:CORR:COLL:DATA:SHOR 1,2",
        "SENS1:CORR:COLL:DATA:OPEN",
        "SENS1:CORR:COLL:THRU:ADD:DEL?",
        "SENS1:CORR:COLL:THRU:ADD:PERM?",
        "SENS1:CORR:COLL:THRU:ADD:WAV:CUT?",
        "SENS1:CORR:COLL:THRU:ADD:FULL2:COMP",
        "SENS1:CORR:OFFS:COLL:DIR?",
        "SENS1:CORR:OFFS:COLL:SAVE",
        "SENS1:CORR:OFFS:CLE",
        "SENS1:CORR:OFFS:COLL:METH:SMIX2",
        "SENS1:CORR:TRIG:FREE?",
        "SENS1:CORR:TRIG:FREE ON",
        "SENS1:CORR:REC?",
        "SENS1:CORR:REC2?",
        "SENS1:CORR:REC:OFFS:AMPL?",
        "SENS1:CORR:REC:COLL:RCH:ACQ",
        "SENS1:CORR:RVEL:COAX 0.7",
        "SENS1:CORR:RVEL:COAX?",
        "SENS1:CORR:TRAN:TIME:FREQ?",
        "SENS1:CORR:TRAN:TIME:STAT?",
        "SENS1:CORR:VMC:COLL:PORT?",
        "SENS1:CORR:VMC:COLL:IF:SEL?",
        "SENS1:CORR:VMC:COLL:ECAL:SAVE",
        "SENS1:CORR:IMP:SEL:AUTO 50",
        "SENS1:CORR:IMP:SEL:AUTO?",
        "SENS1:CORR:PROP ON",
        "SENS1:CORR:PROP?",
        "SENS1:CORR:COLL:METH:TRL2:MULT 12",
        "SENS1:CORR:PORT:IMP 75",
        "SENS1:CORR:TYPE 1",
    };
    Run("SENS1:CORR:COLL:METH:SOLT1 1");
    // Remembered because some of the refused commands carry an impedance, 50 or 75, that must not
    // reach the system value.
    const double z0 = MenuHost().GetSystemZ0();
    for (const char* command : undefined)
    {
        const bool query = std::string(command).back() == '?';
        EXPECT_EQ(Run(command), query ? "NONE\n" : "") << command;
        EXPECT_EQ(NextCode(), "-113") << command;
    }
    // They changed nothing.
    EXPECT_EQ(MenuHost().GetSystemZ0(), z0);
    // Still the one-port method chosen before the loop, although the list contains METH headers
    // with another one.
    EXPECT_EQ(Channel().GetCollectMethod(), 4);
    // The TRL multi-line query answers the method like METH:TYPE?.
    EXPECT_EQ(Run("SENS1:CORR:COLL:METH:TRL:MULT?"), "SLOT1\n");
    EXPECT_EQ(NextCode(), "+0");
    // Every port has the system impedance.
    EXPECT_EQ(Run("SENS1:CORR:PORT:IMP?"), "50\n");
    Run("SENS1:CORR:IMP 75");
    EXPECT_EQ(MenuHost().GetSystemZ0(), 75);
    // The port impedance can be queried but not set; it follows the system value changed just
    // above.
    EXPECT_EQ(Run("SENS1:CORR:PORT:IMP?"), "75\n");
    Run("SENS1:CORR:IMP 50");
    EXPECT_EQ(NextCode(), "+0");
}

// The setting belongs to the instrument and not to a channel: SENS1 switches it on and SENS2
// switches it off again. Each accepted change is written to the configuration file as well.
TEST_F(SenseCal, ThruTypeIsTheThruTypeKeys)
{
    TestFolder folder;
    // Points the configuration at the test's own folder so that the writes stay there.
    calHost.sysConfigPath = folder.File("SysConfig.dat");
    // Reads the file anew at each call. The default "-" would show an entry that was not written.
    const auto written = [&] { return platform::ReadProfileString("SysInfo", "ThruType", "-", calHost.sysConfigPath); };
    Run("SENS1:CORR:COLL:UTHRU 1");
    EXPECT_TRUE(CMultiPortCalPage::UnknownThru());
    EXPECT_EQ(written(), "Unknown Thru");
    Run("SENS2:CORR:COLL:UTHRU 0");
    EXPECT_FALSE(CMultiPortCalPage::UnknownThru());
    EXPECT_EQ(written(), "Delay/Thru");
    // A value the key cannot show is refused and changes nothing.
    Run("SENS1:CORR:COLL:UTHRU 5");
    EXPECT_EQ(NextCode(), "-222");
    EXPECT_FALSE(CMultiPortCalPage::UnknownThru());
    EXPECT_EQ(written(), "Delay/Thru");
    Run("SENS1:CORR:COLL:UTHRU");
    EXPECT_EQ(NextCode(), "-109");
    EXPECT_EQ(NextCode(), "+0");
}

// A TRL pair is flagged by its half index, one number for both directions. The test first goes
// through the reasons for a refusal, then measures thru, reflects and line and checks the flags
// against the requests.
TEST_F(SenseCal, TrlStandardsMarkTheirPairsFlags)
{
    // A firmware without the long records TRL reads: refused.
    const int firmware = Instrument().firmwareVersion;
    // The refusal comes from the standard, which needs the newer firmware, and names the reason in
    // its text.
    Instrument().firmwareVersion = 10445;
    Run("SENS1:CORR:COLL:METH:TRL2 12;:SENS1:CORR:COLL:TRLT 12");
    std::string error = NextError();
    EXPECT_NE(error.find("TRL not available"), std::string::npos) << error;
    Instrument().firmwareVersion = 20470;
    struct Restore
    {
        int firmware;
        ~Restore() { Instrument().firmwareVersion = firmware; }
    } restore{firmware};
    // Back to a one-port method, so that the reflect is refused for its missing second port and
    // not for the firmware.
    Run("SENS1:CORR:COLL:METH:SOLT1 1");
    StartEngine();
    // The reflect needs the method's two ports.
    Run("SENS1:CORR:COLL:TRLR 1");
    EXPECT_EQ(NextCode(), "-200");
    Run("SENS1:CORR:COLL:METH:SOLT1 1");
    Run("SENS1:CORR:COLL:TRLR 1");
    EXPECT_EQ(NextCode(), "-200");
    Run("SENS1:CORR:COLL:METH:TRL2 1,2");
    EXPECT_EQ(Run("SENS1:CORR:COLL:METH:TYPE?"), "None\n");
    EXPECT_EQ(Channel().GetCollectMethod(), 9);
    for (const char* bad : {"SENS1:CORR:COLL:TRLR 3", "SENS1:CORR:COLL:TRLT 11", "SENS1:CORR:COLL:TRLL 13"})
    {
        Run(bad);
        EXPECT_EQ(NextCode(), "-222") << bad;
    }
    EXPECT_EQ(host.GetOpcFlag(), 1);
    // Nothing has reached the engine so far, so the requests checked by position below start at 0.
    ASSERT_TRUE(m_requests.empty());
    Standard("SENS1:CORR:COLL:TRLT 21");
    Standard("SENS1:CORR:COLL:TRLR 1");
    Standard("SENS1:CORR:COLL:TRLR 2");
    Standard("SENS1:CORR:COLL:TRLL 12");
    const int b = GetPortPairHalfIndex(2, 1);
    EXPECT_EQ(Channel().GetTrlThruMeasured(b), 1);
    // The reflect is flagged separately for the two ports of the pair, so it takes two commands.
    // The single line command below sets both of the line's flags.
    EXPECT_EQ(Channel().GetTrlReflectMeasured(b, 0), 1);
    EXPECT_EQ(Channel().GetTrlReflectMeasured(b, 1), 1);
    EXPECT_EQ(Channel().GetTrlLineMeasured(b, 0), 1);
    EXPECT_EQ(Channel().GetTrlLineMeasured(b, 1), 1);
    using Pairs = std::vector<std::pair<int, int>>;
    ASSERT_EQ(m_requests.size(), 4u);
    EXPECT_EQ(m_requests[0].kind, kCalKindTrlThru);
    // The thru sweeps both directions in one request, and so does the line. A reflect sweeps a
    // single path, with its own port as the source: TRLR 1 gives (2,1) and TRLR 2 gives (1,2).
    EXPECT_EQ(m_requests[0].pairs, (Pairs{{2, 1}, {1, 2}}));
    EXPECT_EQ(m_requests[1].kind, kCalKindTrlReflect);
    EXPECT_EQ(m_requests[1].pairs, (Pairs{{2, 1}}));
    EXPECT_EQ(m_requests[2].pairs, (Pairs{{1, 2}}));
    EXPECT_EQ(m_requests[3].kind, kCalKindTrlLineMatch);
    EXPECT_EQ(m_requests[3].pairs, (Pairs{{2, 1}, {1, 2}}));
    EXPECT_EQ(NextCode(), "+0");
}

// A partial save needs both an installed calibration and at least one standard measured since. It
// uses up the flag of that standard, so a second one right after it is refused again.
TEST_F(SenseCal, PartialSaveOverwritesTheInstalledStandards)
{
    StartEngine();
    // Nothing installed: nothing to overwrite.
    Run("SENS1:CORR:COLL:METH:SOLT1 1");
    Run("SENS1:CORR:COLL:PART:SAVE");
    EXPECT_EQ(NextCode(), "-200");
    for (const char* s : {"OPEN 1", "SHOR 1", "LOAD 1"})
        Standard(std::string("SENS1:CORR:COLL:") + s);
    Run("SENS1:CORR:COLL:SAVE");
    EXPECT_EQ(NextCode(), "+0");
    ASSERT_EQ(Run("SENS1:CORR:STAT?"), "1\n");
    Standard("SENS1:CORR:COLL:OPEN 1");
    Run("SENS1:CORR:COLL:PART:SAVE");
    EXPECT_EQ(NextCode(), "+0");
    EXPECT_EQ(host.GetOpcFlag(), 1);
    EXPECT_EQ(Channel().GetStandardMeasured(kCalKindOpen, 0), 0);
    EXPECT_EQ(Run("SENS1:CORR:STAT?"), "1\n");
    // Again without a standard measured anew: refused.
    Run("SENS1:CORR:COLL:PART:SAVE");
    EXPECT_EQ(NextCode(), "-200");
    Run("SENS1:CORR:COLL:PART:SAVE:X");
    EXPECT_EQ(NextCode(), "-113");
}

// Serves the automatic port-extension request as the measurement thread
// would: each swept port gets a delay of its number in ns.
class SenseAutoExtension : public SenseCal
{
  protected:
    void TearDown() override
    {
        // The server thread uses the channel and calHost, so it is stopped and joined before the
        // base class takes them down.
        m_stopServer = true;
        if (m_server.joinable())
            m_server.join();
        SenseCal::TearDown();
    }
    // afterTrigger: the request is looked at only once a trigger came, as by
    // a measurement thread that waits for a manual or bus trigger.
    void StartServer(bool afterTrigger = false)
    {
        calHost.running = true;
        m_server = std::thread(
            [this, afterTrigger]
            {
                while (!m_stopServer)
                {
                    // In trigger mode the request is not even looked at until a trigger came, and
                    // looking uses that trigger up whether or not a request was there. Taking the
                    // request sets it back to 0, so it is served once.
                    if ((afterTrigger && !m_triggered.exchange(false)) ||
                        calHost.PortExtensionRequest().exchange(0) == 0)
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        continue;
                    }
                    CChannel& c = Channel();
                    // Pane and flag are copied while the request is still being served; by the
                    // time the test looks, the worker has put both back.
                    m_paneWhileMeasured = calHost.calPane.load();
                    m_remoteCalWhileMeasured = EngineState().remoteCalFlag.load();
                    m_swept = c.GetPortExtensionPorts();
                    // Port 1 gets 1 ns and port 2 gets 2 ns, so a delay stored for the wrong port
                    // would show.
                    for (const auto& [r, s] : m_swept)
                        c.SetPortExtValue(s - 1, s * 1e-9);
                    // Raised last: the worker takes this count as the sign that the delays are in
                    // the channel, and the test reads m_swept after that.
                    calHost.PortExtensionServed().fetch_add(1);
                }
            });
    }
    std::vector<std::pair<int, int>> m_swept;
    // Starts at -1, a value neither state of the pane has, so a run that was not served cannot
    // pass.
    std::atomic<int> m_paneWhileMeasured{-1};
    // Set by the host's trigger callback and taken back by the server thread.
    std::atomic<bool> m_triggered{false};
    std::atomic<int> m_remoteCalWhileMeasured{-1};

  private:
    std::thread m_server;
    std::atomic<bool> m_stopServer{false};
};

// Follows selection, measurement, a second measurement with a short and the reset. Both ports are
// selected at the start, and a header without a suffix means port 1.
TEST_F(SenseAutoExtension, MeasuresTheSelectedPortsAndSwitchesThemOn)
{
    StartServer();
    EXPECT_EQ(Run("SENS1:CORR:EXT:AUTO:PORT2?"), "1\n");
    Run("SENS1:CORR:EXT:AUTO:PORT2 OFF");
    EXPECT_EQ(Run("SENS1:CORR:EXT:AUTO:PORT2?"), "0\n");
    EXPECT_EQ(Run("SENS1:CORR:EXT:AUTO:PORT?"), "1\n");
    Run("SENS1:CORR:EXT:AUTO:MEAS OPEN");
    ASSERT_TRUE(PollUntil([&] { return host.GetOpcFlag() != 0; }));
    EXPECT_EQ(NextCode(), "+0");
    EXPECT_EQ(m_swept, (std::vector<std::pair<int, int>>{{1, 1}}));
    // The calibration-progress pane is lit while the measurement runs.
    EXPECT_EQ(m_paneWhileMeasured, 1);
    EXPECT_EQ(calHost.calPane, 0);
    EXPECT_EQ(Run("SENS1:CORR:EXT?"), "1\n");
    // A measured port gets both of its losses switched on. Port 2 was deselected, so its switches
    // stay off.
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT1:INCL1?"), "1\n");
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT1:INCL2?"), "1\n");
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT2:INCL1?"), "0\n");
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT1?"), "+1.00000000000E-09\n");
    // The short gives the same measurement.
    Run("SENS1:CORR:EXT:AUTO:PORT2 ON");
    Run("SENS1:CORR:EXT:AUTO:MEAS \"SHORt\"");
    ASSERT_TRUE(PollUntil([&] { return host.GetOpcFlag() != 0; }));
    EXPECT_EQ(m_swept, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT2?"), "+2.00000000000E-09\n");
    // The query answers OPEN although a short was measured last: the standard is not kept.
    EXPECT_EQ(Run("SENS1:CORR:EXT:AUTO:MEAS?"), "OPEN\n");
    // The word in any case.
    Run("SENS1:CORR:EXT:AUTO:MEAS short");
    ASSERT_TRUE(PollUntil([&] { return host.GetOpcFlag() != 0; }));
    EXPECT_EQ(NextCode(), "+0");

    Run("SENS1:CORR:EXT:PORT2:LOSS1 1.5;:SENS1:CORR:EXT:PORT2:FREQ2 2e9;:SENS1:CORR:EXT:PORT1:LDC 0.5");
    Run("SENS1:CORR:EXT:AUTO:RES");
    EXPECT_EQ(Run("SENS1:CORR:EXT?"), "0\n");
    // The reset clears delays, losses, frequencies and switches of both ports, including the
    // values set by hand just above.
    for (int p = 0; p < 2; ++p)
    {
        const CChannel& c = Channel();
        EXPECT_EQ(c.GetPortExtValue(p), 0);
        EXPECT_EQ(c.GetPortLoss1(p), 0);
        EXPECT_EQ(c.GetPortFreq2(p), 0);
        EXPECT_EQ(c.GetPortLossAtDc(p), 0);
        EXPECT_EQ(c.GetPortLoss1On(p), 0);
        EXPECT_EQ(c.GetPortLoss2On(p), 0);
        // The selection stays.
        EXPECT_EQ(c.GetAutoPortExtSelected(p), 1);
    }
    EXPECT_EQ(NextCode(), "+0");
}

TEST_F(SenseAutoExtension, UnderAManualOrBusTriggerTheRequestIsUpWhenTheTriggerComes)
{
    // A trigger raised before the request would be spent on a look that
    // finds nothing, and the measurement would wait for another.
    std::atomic<int> requestAtTrigger{-1};
    host.onTriggerSignal = [&]
    {
        // Only looks at the request and does not take it, because the server thread still has to
        // find it there.
        requestAtTrigger = calHost.PortExtensionRequest().load();
        m_triggered = true;
    };
    StartServer(true);
    for (TriggerSource source : {TriggerSource::Manual, TriggerSource::Bus})
    {
        host.SetTriggerSource(CodeOf(source));
        host.triggerSignals = 0;
        // Both the count and the request are set back, so the second trigger source is judged on
        // its own.
        requestAtTrigger = -1;
        Run("SENS1:CORR:EXT:AUTO:MEAS OPEN");
        ASSERT_TRUE(PollUntil([&] { return host.GetOpcFlag() != 0; })) << CodeOf(source);
        EXPECT_EQ(NextCode(), "+0") << CodeOf(source);
        EXPECT_EQ(host.triggerSignals, 1) << CodeOf(source);
        EXPECT_EQ(requestAtTrigger.load(), 1) << CodeOf(source);
        EXPECT_EQ(m_swept, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}})) << CodeOf(source);
        // A cycle a client's trigger started reports no operation complete
        // while the extension is measured.
        EXPECT_EQ(m_remoteCalWhileMeasured.load(), 1) << CodeOf(source);
        EXPECT_EQ(EngineState().remoteCalFlag.load(), 0) << CodeOf(source);
    }
    // The trigger source goes back to internal so that it does not stay on the bus after the test.
    host.SetTriggerSource(CodeOf(TriggerSource::Internal));
}

// With the RF output off the receivers read only noise: the measurement is
// refused and the extensions stay as they were.
TEST_F(SenseAutoExtension, RefusedWhileTheRfOutputIsOff)
{
    // The server runs on purpose: without it the measurement would fail as well, and the refusal
    // could not be told from a missing measurement thread.
    StartServer();
    // Switches the output back on when the test ends, however it ends, since the setting is shared
    // with other tests.
    struct RfOff
    {
        RfOff() { EngineState().rfOutputSetting = 0; }
        ~RfOff() { EngineState().rfOutputSetting = 1; }
    } off;
    Run("SENS1:CORR:EXT:AUTO:MEAS OPEN");
    EXPECT_EQ(NextCode(), "-200");
    EXPECT_EQ(Run("*OPC?"), "+1\n");
    EXPECT_TRUE(m_swept.empty());
    EXPECT_EQ(Run("SENS1:CORR:EXT?"), "0\n");
    EXPECT_EQ(Run("SENS1:CORR:EXT:PORT1:INCL1?"), "0\n");
}

// No server runs here, so nothing in the table may depend on a measurement. SHO is refused because
// it is neither the short form SHOR nor the whole word. A refused CONF keeps the span chosen
// before it, which STAR? and STOP? report too.
TEST_F(SenseAutoExtension, RefusedAndFixedAnswers)
{
    struct Case
    {
        const char* command;
        const char* error;
        const char* reply; // of the query that follows; "" none
        const char* query;
    } cases[] = {
        {"SENS1:CORR:EXT:AUTO:MEAS LOAD", "-200", "", ""},
        {"SENS1:CORR:EXT:AUTO:MEAS SHO", "-200", "", ""},
        {"SENS1:CORR:EXT:AUTO:CONF AMKR", "+0", "AMKR\n", "SENS1:CORR:EXT:AUTO:CONF?"},
        {"SENS1:CORR:EXT:AUTO:CONF cspn", "+0", "CSPN\n", "SENS1:CORR:EXT:AUTO:CONF?"},
        {"SENS1:CORR:EXT:AUTO:CONF AMK", "-220", "CSPN\n", "SENS1:CORR:EXT:AUTO:CONF?"},
        {"SENS1:CORR:EXT:AUTO:CONF USPN", "+0", "USPN\n", "SENS1:CORR:EXT:AUTO:STAR?"},
        // A run takes the losses, never a DC offset, over the channel's
        // sweep (the span CONF sets is kept and reported only): only the
        // queries of these.
        {"SENS1:CORR:EXT:AUTO:STOP ON", "-113", "USPN\n", "SENS1:CORR:EXT:AUTO:STOP?"},
        {"SENS1:CORR:EXT:AUTO:STAR ON", "-113", "USPN\n", "SENS1:CORR:EXT:AUTO:STAR?"},
        {"SENS1:CORR:EXT:AUTO:LOSS OFF", "-113", "1\n", "SENS1:CORR:EXT:AUTO:LOSS?"},
        {"SENS1:CORR:EXT:AUTO:DCOF ON", "-113", "0\n", "SENS1:CORR:EXT:AUTO:DCOF?"},
        {"SENS1:CORR:EXT:AUTO:PORT3 ON", "+49", "", "SENS1:CORR:EXT:AUTO:PORT3?"},
        {"SENS1:CORR:EXT:AUTO:PORT0 ON", "+49", "", ""},
        {"SENS1:CORR:EXT:AUTO:PORT2 MAYBE", "-220", "1\n", "SENS1:CORR:EXT:AUTO:PORT2?"},
        {"SENS1:CORR:EXT:AUTO:BOGUS", "-113", "", ""},
        {"SENS1:CORR:EXT:AUTO:MEAS:X OPEN", "-113", "", ""},
    };
    for (const Case& c : cases)
    {
        Run(c.command);
        EXPECT_EQ(NextCode(), c.error) << c.command;
        if (*c.query)
        {
            EXPECT_EQ(Run(c.query), c.reply) << c.query;
        }
        while (NextCode() != "+0")
        {
        }
    }
    EXPECT_EQ(Channel().GetPortExtState(), 0);
    EXPECT_EQ(host.GetOpcFlag(), 1);

    // No port selected: nothing starts.
    Run("SENS1:CORR:EXT:AUTO:PORT1 OFF;:SENS1:CORR:EXT:AUTO:PORT2 OFF;:SENS1:CORR:EXT:AUTO:MEAS OPEN");
    // Refused before a worker starts, so the flag checked next still stands at 1.
    EXPECT_EQ(NextCode(), "-200");
    EXPECT_EQ(host.GetOpcFlag(), 1);
    // A standard of the channel in progress: refused.
    Run("SENS1:CORR:EXT:AUTO:PORT1 ON");
    // Claims the channel in place of a standard that is being measured; the claim is given back
    // before the next step.
    ASSERT_TRUE(ClaimCalChannel(0));
    Run("SENS1:CORR:EXT:AUTO:MEAS OPEN");
    EXPECT_EQ(NextCode(), "-200");
    ReleaseCalChannel(0);
    // No measurement thread: the run fails, says so and completes.
    Run("SENS1:CORR:EXT:AUTO:MEAS OPEN");
    // Here the command is accepted and the worker fails later, so the error is read only after the
    // operation has completed.
    ASSERT_TRUE(PollUntil([&] { return host.GetOpcFlag() != 0; }));
    const std::string error = NextError();
    EXPECT_NE(error.find("Port extension not measured"), std::string::npos) << error;
    // A failed run leaves the extensions switched off.
    EXPECT_EQ(Channel().GetPortExtState(), 0);
}
} // namespace
