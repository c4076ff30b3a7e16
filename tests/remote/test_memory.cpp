// MMEMory: decoding, the Touchstone selection and format, the save type,
// the channel-state letters, the fixed answers, and the table and
// calibration-kit files, over the test host.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "calibration/calkitfile.h"
#include "core/globals.h"
#include "engine/enginestate.h"
#include "menus/system/dlgsave.h"
#include "menus/system/dlgsavesnp.h"
#include "model/captureblock.h"
#include "ops/saverecall.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
#include "scpitesthost.h"
#include "testfolder.h"

namespace
{
// Records what the commands ask of the main window's save and recall part.
class RecordingSaveHost : public CSaveRecallHost
{
  public:
    std::string ChannelFolder() const override { return dir.File("Channel"); }
    bool SaveChannel(const std::string& path) override
    {
        std::lock_guard hold(lock);
        saved.push_back(path);
        savedAfterRecall.push_back(recallCarriedOut);
        changed.notify_all();
        return true;
    }
    // A slot file recalled at once: "good" is applied, anything else is bad.
    bool RecallChannel(const std::string& path) override
    {
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        recalledChannels.push_back(path);
        return text == "good";
    }
    std::vector<std::string> recalledChannels;
    bool SaveState(const std::string& path) override
    {
        std::lock_guard hold(lock);
        saved.push_back(path);
        savedAfterRecall.push_back(recallCarriedOut);
        changed.notify_all();
        return true;
    }
    bool IsPowerTestRunning() const override { return powerTestRunning; }
    bool powerTestRunning = false;
    void ResetOpcTaskEnd() override { ++opcResets; }
    void SignalOpcTaskEnd() override { ++opcSignals; }
    int opcResets = 0, opcSignals = 0;
    // A posted recall is held until the test carries it out.
    void PostRecall(const std::string& path, bool channel, std::function<void()> carriedOut) override
    {
        std::lock_guard hold(lock);
        recalls.push_back({path, channel});
        pendingRecall = std::move(carriedOut);
        changed.notify_all();
    }
    void CarryOutRecall()
    {
        std::function<void()> done;
        {
            std::lock_guard hold(lock);
            recallCarriedOut = true;
            done = std::move(pendingRecall);
        }
        if (done)
            done();
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> saved;
    std::vector<bool> savedAfterRecall;
    std::vector<std::pair<std::string, bool>> recalls;
    std::function<void()> pendingRecall;
    bool recallCarriedOut = false;
    TestFolder dir;
};

class ScpiMemory : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        ScpiFixture::SetUp();
        SetSaveRecallHost(&save);
        ops::Touchstone() = ops::TouchstoneChoices{};
    }
    void TearDown() override
    {
        SetSaveRecallHost(nullptr);
        ScpiFixture::TearDown();
    }
    RecordingSaveHost save;
};

struct Case
{
    const char* message;
    const char* reply;
    const char* error; // first five characters of SYST:ERR?
};

TEST_F(ScpiMemory, TouchstoneSelectionFormatAndFixedAnswers)
{
    host.ports = 4;
    const Case cases[] = {
        {"MMEM:STOR:SNP:TYPE?", "S2P\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE:S2P 2,1;:MMEM:STOR:SNP:TYPE:S2P?", "+1,+2\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE:S2P 4,2;:MMEM:STOR:SNP:TYPE:S2P?", "+2,+4\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE:S2P 1,1;:MMEM:STOR:SNP:TYPE:S2P?", "+2,+4\n", "-222,"},
        {"MMEM:STOR:SNP:TYPE:S2P 1,5", "", "-222,"},
        {"MMEM:STOR:SNP:TYPE:S3P 4,2,1;:MMEM:STOR:SNP:TYPE:S3P?", "+1,+2,+4\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE?", "S3P\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE:S3P 1,2", "", "-222,"},
        {"MMEM:STOR:SNP:TYPE:S1P 3;:MMEM:STOR:SNP:TYPE:S1P?", "+3\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE:S1P 5", "", "-222,"},
        {"MMEM:STOR:SNP:TYPE:S4P 4,3,2,1;:MMEM:STOR:SNP:TYPE:S4P?", "+1,+2,+3,+4\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE?", "S4P\n", "+0,\"N"},
        {"MMEM:STOR:SNP:FORM?", "RI\n", "+0,\"N"},
        {"MMEM:STOR:SNP:FORM MA;:MMEM:STOR:SNP:FORM?", "MA\n", "+0,\"N"},
        {"MMEM:STOR:SNP:FORM AUTO;:MMEM:STOR:SNP:FORM?", "MA\n", "+0,\"N"},
        {"MMEM:STOR:SNP:FORM ri;:MMEM:STOR:SNP:FORM?", "RI\n", "+0,\"N"},
        {"MMEM:STOR:SNP:FORM mag", "", "-220,"},
        {"MMEM:STOR:SNP:FORM DB;:MMEM:STOR:SNP:FORM?", "DB\n", "+0,\"N"},
        {"MMEM:STOR:FDAT:SEP?", "POIN\n", "+0,\"N"},
        {"MMEM:STOR:FDAT:STIM?;:MMEM:STOR:FDAT:COMM?", "+1;+1\n", "+0,\"N"},
        {"MMEM:STOR:FDAT:FORM?;:MMEM:STOR:FDAT:SCOP?", "DISP;ACT\n", "+0,\"N"},
        {"MMEM:STOR:SNP:SEP?;:MMEM:STOR:SNP:TRAC:TRAN?", "TAB;+0\n", "+0,\"N"},
        {"MMEM:STOR:SALL?", "0\n", "+0,\"N"},
        {"MMEM:STOR:STYP DST;:MMEM:STOR:STYP?", "DSTate\n", "+0,\"N"},
        {"MMEM:STOR:STYP STATe;:MMEM:STOR:STYP?", "STATe\n", "+0,\"N"},
        {"MMEM:STOR:STYP ALL", "", "-220,"},
        {"MMEM:LOAD:CHAN b", "", "-220,"},
        {"MMEM:LOAD:CHAN A", "", "-256,"},
        {"MMEM:STOR:CHAN E", "", "-220,"},
        {"MMEM:LOAD \"x\"", "", "-257,"},
        {"MMEM:STOR \"TEST.STA\"", "", "-257,"},
        {"MMEM:STOR:SNP \"nodot\"", "", "-257,"},
        {"MMEM:COPY \"nocomma\"", "", "-220,"},
        {"MMEM:STOR:SWIT:MEAS:DATA \"nodot\"", "", "-220,"},
        {"MMEM:STOR:SWIT:MEAS \"x.txt\"", "", "-109,"}, // the drive-letter form, without its letter
        {"MMEM:STOR:CKIT34 \"x.ckd\"", "", "-222,"},
        {"MMEM:LOAD:CKIT0 \"x.ckd\"", "", "-222,"},
        {"MMEM:STOR:CKIT99999999999 \"x.ckd\"", "", "-222,"},
        {"MMEM", "", "-113,"},
    };
    for (const Case& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Run(c.message), c.reply) << c.message;
        EXPECT_EQ(NextError().substr(0, 5), c.error) << c.message;
    }
    EXPECT_EQ(ops::Touchstone().formatText, "dB-Angle");
    EXPECT_EQ(ops::Touchstone().typeText, "4-Port(s4p)");
    EXPECT_EQ(CDlgSave_Type::GetSaveType(), 0);
}

// The CSV and Touchstone exports are fixed, nothing beside the save type
// sets what a store takes, and there are no program, command or loss files:
// those settings are undefined headers, in every spelling, and a file they
// name is neither read nor written.
TEST_F(ScpiMemory, SettingsWithNothingBehindThemAreUndefinedHeaders)
{
    for (const char* command :
         {"MMEM:STOR:FDAT:SEP COMMA", "MMEM:STOR:FDAT:STIM 0", "MMEM:STOR:FDAT:COMM OFF",
          "MMEM:STOR:FDAT:FORM RI", "MMEM:STOR:FDAT:SCOP ALL", "MMEM:STOR:SNP:SEP COMMA",
          "MMEM:STOR:SNP:TRAC:TRAN ON", "MMEM:STOR:SALL ON", "MMEM:STOR:PROG \"stub.sta\"",
          "MMEM:STOR:ASCF \"stub.sta\"", "MMEM:STOR:BSCF \"stub.sta\"", "MMEM:STOR:PLOS \"stub.sta\"",
          "MMEM:LOAD:PROG \"stub.sta\"", "MMEM:LOAD:ASCF \"stub.sta\"", "MMEM:LOAD:BSCF \"stub.sta\"",
          "MMEM:LOAD:PLOS \"stub.sta\"", "MMEM:STOR:PROGram \"stub.sta\"", "mmem:load:plos \"stub.sta\""})
    {
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Run(command), "") << command;
        EXPECT_EQ(NextError().substr(0, 5), "-113,") << command;
        EXPECT_EQ(NextError(), "+0,\"No error\"") << command;
    }
    EXPECT_TRUE(save.saved.empty());
    EXPECT_TRUE(save.recalls.empty());
    // Their queries, where there are any, answer what the files are.
    EXPECT_EQ(Run("MMEM:STOR:FDAT:SEP?;:MMEM:STOR:SALL?;:MMEM:STOR:SNP:TRAC:TRAN?"), "POIN;0;+0\n");
    EXPECT_EQ(Run("MMEM:LOAD:PROG?"), "NONE\n");
    EXPECT_EQ(NextError().substr(0, 5), "-113,");
}

TEST_F(ScpiMemory, ChannelStoresTakeEitherCaseAndAnExtensionMustFitTheType)
{
    Run("MMEM:STOR:CHAN b;:MMEM:STOR:CHAN:COEF C");
    EXPECT_EQ(save.saved, (std::vector<std::string>{save.dir.File("Channel/B"), save.dir.File("Channel/C")}));
    host.confinedFolder = save.dir.Path();
    Run("MMEM:STOR:SNP:TYPE:S1P 2");
    g_ScpiErrorQueue.Clear();
    Run("MMEM:STOR:SNP \"x.s2p\"");
    EXPECT_EQ(NextError().substr(0, 5), "-220,");
    Run("MMEM:STOR:SNP \"../x.s1p\"");
    EXPECT_EQ(NextError().substr(0, 5), "-257,");
}

// A recall is carried out on the interface thread after its command has
// returned; the commands after it, in the same message and in the next,
// wait for it, so none of them is undone by the recalled state.
TEST_F(ScpiMemory, CommandsAfterARemoteRecallRunOnceItIsCarriedOut)
{
    host.connected = true;
    host.confinedFolder = save.dir.Path();
    for (const char* name : {"State/x.sta", "Channel/A"})
    {
        std::filesystem::create_directories(std::filesystem::path(save.dir.File(name)).parent_path());
        std::ofstream(save.dir.File(name)) << "state";
    }
    struct Case
    {
        std::vector<std::string> messages; // sent one after another
        bool channel;
    } const cases[] = {
        {{"MMEM:LOAD \"x.sta\";:MMEM:STOR:CHAN B"}, false},
        {{"MMEM:LOAD:CHAN A;:MMEM:STOR:CHAN B"}, true},
        {{"MMEM:LOAD \"x.sta\"", "MMEM:STOR:CHAN B"}, false},
    };
    for (const Case& c : cases)
    {
        {
            std::lock_guard hold(save.lock);
            save.saved.clear();
            save.savedAfterRecall.clear();
            save.recalls.clear();
            save.recallCarriedOut = false;
        }
        std::thread client(
            [&]
            {
                for (const std::string& m : c.messages)
                    Run(m);
            });
        {
            std::unique_lock hold(save.lock);
            save.changed.wait(hold, [&] { return !save.recalls.empty(); });
            // The store must not come before the recall: it is given time
            // to come, and must not.
            save.changed.wait_for(hold, std::chrono::milliseconds(300), [&] { return !save.saved.empty(); });
            EXPECT_TRUE(save.saved.empty()) << c.messages[0];
        }
        save.CarryOutRecall();
        client.join();
        EXPECT_EQ(save.recalls.size(), 1u);
        EXPECT_EQ(save.recalls.at(0).second, c.channel);
        EXPECT_EQ(save.savedAfterRecall, std::vector<bool>{true}) << c.messages[0];
    }
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    // Without an instrument nothing is recalled, and the client hears of it.
    host.connected = false;
    save.recalls.clear();
    for (const char* message : {"MMEM:LOAD \"x.sta\"", "MMEM:LOAD:CHAN A"})
    {
        Run(message);
        const std::string expected = "-200,\"Execution error;Instrument not connected;";
        EXPECT_EQ(NextError().substr(0, expected.size()), expected) << message;
    }
    EXPECT_TRUE(save.recalls.empty());
}

// While the power test runs, every state and channel-state store and
// recall is refused at once with -200 "Measurement busy": the test's channel
// is at its test settings, and the measurement thread serves no recall (a
// recall waited its hand-shake out and queued 100 "Read file failed").
TEST_F(ScpiMemory, StatesAreNeitherStoredNorRecalledWhileThePowerTestRuns)
{
    host.connected = true;
    host.confinedFolder = save.dir.Path();
    for (const char* name : {"State/x.sta", "Channel/A"})
    {
        std::filesystem::create_directories(std::filesystem::path(save.dir.File(name)).parent_path());
        std::ofstream(save.dir.File(name)) << "good";
    }
    const char* const messages[] = {"MMEM:STOR:STAT \"y.sta\"", "MMEM:STOR \"y.sta\"",
                                    "MMEM:STOR:CHAN B",         "MMEM:LOAD \"x.sta\"",
                                    "MMEM:LOAD:CHAN A",         "MMEM:LOAD:CHAN:COEF A"};
    for (const bool running : {true, false})
    {
        save.powerTestRunning = running;
        for (const char* message : messages)
        {
            save.saved.clear();
            save.recalls.clear();
            save.recalledChannels.clear();
            g_ScpiErrorQueue.Clear();
            Run(message);
            const size_t done = save.saved.size() + save.recalls.size() + save.recalledChannels.size();
            if (running)
            {
                const std::string header(message, std::strchr(message, ' '));
                EXPECT_EQ(NextError(), "-200,\"Execution error;Measurement busy;" + header + "<Err>\"")
                    << message;
                EXPECT_EQ(done, 0u) << message;
            }
            else
            {
                EXPECT_EQ(NextError(), "+0,\"No error\"") << message;
                EXPECT_EQ(done, 1u) << message;
            }
            save.CarryOutRecall();
        }
    }
}

// LOAD:CHAN:COEF recalls a slot at once: a bad file is queued as 100,
// with no box that would hold the link until someone at the instrument
// closed it; a missing one does nothing.
TEST_F(ScpiMemory, ChannelCoefficientRecallQueuesABadFile)
{
    std::vector<std::string> boxes;
    const auto previous = platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned)
        {
            boxes.push_back(text);
            return platform::kIdOk;
        });
    std::filesystem::create_directories(save.dir.File("Channel"));
    std::ofstream(save.dir.File("Channel/A")) << "good";
    std::ofstream(save.dir.File("Channel/B")) << "damaged";
    const struct
    {
        const char* message;
        const char* error;
    } cases[] = {
        {"MMEM:LOAD:CHAN:COEF A", "+0,\"N"},
        {"MMEM:LOAD:CHAN:COEF B", "+100,"},
        {"MMEM:LOAD:CHAN:COEF C", "+0,\"N"},
    };
    for (const auto& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Run(c.message), "");
        EXPECT_EQ(NextError().substr(0, 5), c.error) << c.message;
    }
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(save.recalledChannels,
              (std::vector<std::string>{save.dir.File("Channel/A"), save.dir.File("Channel/B")}));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

class ScpiMemoryFiles : public ScpiMemory
{
  protected:
    void SetUp() override
    {
        ScpiMemory::SetUp();
        host.MakeChannels(1);
        host.confinedFolder = save.dir.Path();
    }
    CChannel& Ch() { return *host.models.at(0); }
    CTrace& Tr() { return *Ch().GetTrace(Ch().GetActiveTrace()); }
    std::string Error(const std::string& message)
    {
        g_ScpiErrorQueue.Clear();
        Run(message);
        return NextError().substr(0, 5);
    }
    std::string In(const std::string& folder, const std::string& name) const
    {
        return save.dir.File(folder + "/" + name);
    }
    void Put(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

// Each table is stored, emptied, loaded back and stored again: the second
// file has the first one's bytes. A damaged copy and a missing name change
// nothing.
TEST_F(ScpiMemoryFiles, TablesComeBackAndDamagedOrMissingFilesChangeNothing)
{
    Tr().ReplaceLimitSegments({{1, 1e9, 2e9, -3, -4}, {2, 2e9, 3e9, -20, -21}});
    Tr().ReplaceRippleSegments({{1, 1e9, 2e9, 0.5}, {0, 3e9, 4e9, 1.25}});
    SegmentTable seg = SegmentTable::Default();
    seg.nOption[2] = 1;
    seg.segments.push_back({1, 1e9, 2e9, 11, 1000, -5, 0.001, 0});
    seg.nCount = int(seg.segments.size());
    Ch().GetSegmentTable() = seg;

    struct Kind
    {
        const char* store;
        const char* load;
        const char* folder;
        std::function<void()> empty;
        std::function<std::size_t()> rows;
    };
    const Kind kinds[] = {
        {"LIM", "LIM", "Limit", [&] { Tr().ReplaceLimitSegments({}); },
         [&] { return Tr().GetLimitSegments().size(); }},
        {"PLIM", "PLIM", "Limit", [&] { Tr().ReplaceLimitSegments({}); },
         [&] { return Tr().GetLimitSegments().size(); }},
        {"RLIM", "RLIM", "Limit", [&] { Tr().ReplaceRippleSegments({}); },
         [&] { return Tr().GetRippleSegments().size(); }},
        {"SEGM", "SEGM", "Segment", [&] { Ch().GetSegmentTable() = SegmentTable::Default(); },
         [&] { return Ch().GetSegmentTable().segments.size(); }},
    };
    for (const Kind& k : kinds)
    {
        const std::string cmd = std::string("MMEM:STOR:") + k.store,
                          load = std::string("MMEM:LOAD:") + k.load;
        ASSERT_EQ(Error(cmd + " \"first\""), "+0,\"N") << k.store;
        const std::string first = Slurp(In(k.folder, "first"));
        ASSERT_FALSE(first.empty()) << k.store;
        const std::size_t rows = k.rows();
        k.empty();
        ASSERT_NE(k.rows(), rows) << k.store;
        EXPECT_EQ(Error(load + " \"first\""), "+0,\"N") << k.load;
        EXPECT_EQ(k.rows(), rows) << k.load;
        ASSERT_EQ(Error(cmd + " \"second\""), "+0,\"N") << k.store;
        EXPECT_EQ(Slurp(In(k.folder, "second")), first) << k.store;

        // Damaged: a wrong checksum, a cut file, text.
        for (const std::string& bad : {first.substr(0, first.size() - 1) + char(first.back() ^ 1),
                                       first.substr(0, first.size() - 2), std::string("not a table")})
        {
            Put(In(k.folder, "bad"), bad);
            EXPECT_EQ(Error(load + " \"bad\""), "+100,") << k.load;
            EXPECT_EQ(k.rows(), rows) << k.load;
        }
        EXPECT_EQ(Error(load + " \"missing\""), "-256,") << k.load;
        EXPECT_EQ(Error(cmd + " \"../out\""), "-257,") << k.store;
        EXPECT_EQ(Error(load + " \"../" + std::string(k.folder) + "/first\""), "-257,") << k.load;
        EXPECT_EQ(Error(cmd + " \"" + std::string(300, 'x') + "\""), "-257,") << k.store;
        EXPECT_EQ(k.rows(), rows) << k.load;
    }
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("out")));
    const std::vector<LimitSegment> limits = Tr().GetLimitSegments();
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_EQ(limits[1].nType, 2);
    EXPECT_EQ(limits[1].dResponseStop, -21);
    EXPECT_EQ(Tr().GetRippleSegments()[1].dRippleLimit, 1.25);
    EXPECT_EQ(Ch().GetSegmentTable().nOption[2], 1);
    EXPECT_EQ(Ch().GetSegmentTable().segments.back().dDelay, 0.001);
}

// A segment table loaded while another thread holds "mutex" (as the
// measurement thread does while it copies the table) waits for it; once in,
// a segment sweep goes on over the loaded table's points.
TEST_F(ScpiMemoryFiles, SegmentLoadWaitsForTheMutexAndFeedsTheSegmentSweep)
{
    SegmentTable two = SegmentTable::Default();
    two.segments = {{1, 1e9, 2e9, 11, 1000, 0, 0, 0}, {1, 2e9, 3e9, 21, 1000, 0, 0, 0}};
    two.nCount = 2;
    Ch().GetSegmentTable() = two;
    ASSERT_EQ(Error("MMEM:STOR:SEGM \"two\""), "+0,\"N");
    SegmentTable one = two;
    one.segments.resize(1);
    one.nCount = 1;
    Ch().GetSegmentTable() = one;
    ASSERT_EQ(Ch().SetSweepType(3), 1);
    ASSERT_EQ(Ch().GetPoints(), 11);

    ASSERT_EQ(g_hMutex->Wait(), platform::kWaitSignalled);
    std::string error;
    std::thread loader([&] { error = Error("MMEM:LOAD:SEGM \"two\""); });
    // Nothing may change while the mutex is held; a loader that does not
    // wait would have replaced the table by now, or soon after.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Ch().GetSegmentTable().segments.size(), 1u);
    g_hMutex->Release();
    loader.join();
    EXPECT_EQ(error, "+0,\"N");
    EXPECT_EQ(Ch().GetSegmentTable().segments.size(), 2u);
    EXPECT_EQ(Ch().GetPoints(), 32);
    EXPECT_EQ(Ch().GetStopStimulus(), 3e9);
}

// The capture levels go into the CSV folder, one "%.16f" a line, as many as
// the capture is set to take and never more than a capture holds; a name
// that leaves the data folders (a bare one too: the program folder holds
// the program's own files) or lacks a dot writes nothing, and no folder is
// made for it.
TEST_F(ScpiMemoryFiles, CaptureDataIsWrittenAsTextLines)
{
    CCaptureBlock& block = host.CaptureBlock();
    const double levels[3] = {-1.5, 0.1, -300.0};
    block.WriteData(0, 3, levels);
    block.SetPointCount(3);
    // Capture data are stored beside the CSV exports.
    std::filesystem::create_directories(save.dir.File("CSV"));
    ASSERT_EQ(Error("MMEM:STOR:SWIT:MEAS:DATA \"CSV/cap.txt\""), "+0,\"N");
    EXPECT_EQ(Slurp(In("CSV", "cap.txt")),
              "-1.5000000000000000\n0.1000000000000000\n-300.0000000000000000\n");

    // An older file is replaced by the shorter one.
    block.SetPointCount(2);
    ASSERT_EQ(Error("MMEM:STOR:SWIT:MEAS:DATA \"CSV/cap.txt\""), "+0,\"N");
    EXPECT_EQ(Slurp(In("CSV", "cap.txt")), "-1.5000000000000000\n0.1000000000000000\n");

    block.SetPointCount(CCaptureBlock::kCapacity);
    ASSERT_EQ(Error("MMEM:STOR:SWIT:MEAS:DATA \"CSV/all.dat\""), "+0,\"N");
    const std::string all = Slurp(In("CSV", "all.dat"));
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), CCaptureBlock::kMaxPoints);

    EXPECT_EQ(Error("MMEM:STOR:SWIT:MEAS:DATA \"../out.txt\""), "-257,");
    EXPECT_EQ(Error("MMEM:STOR:SWIT:MEAS:DATA \"cap.txt\""), "-257,");
    EXPECT_EQ(Error("MMEM:STOR:SWIT:MEAS:DATA \"out\""), "-220,");
    EXPECT_EQ(Error("MMEM:STOR:SWIT:MEAS:DATA \"CSV/new/x.txt\""), "-200,");
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("CSV/new")));
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("cap.txt")));
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("out")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(save.dir.Path()).parent_path() / "out.txt"));
}

// A kit stored by a path into the Limit folder comes back from there by its
// bare name; the kit number picks the kit, 1 without one.
TEST_F(ScpiMemoryFiles, CalibrationKitsComeBackByNumber)
{
    CCalKit& kit3 = *MenuHost().GetCalKit(2);
    const CCalKit saved = kit3;
    kit3.SetName("Remote kit");
    ASSERT_EQ(Error("MMEM:STOR:CKIT3 \"Limit/k3.ckd\""), "+0,\"N");
    const std::string first = Slurp(In("Limit", "k3.ckd"));
    ASSERT_NE(first.find("Remote kit"), std::string::npos);
    kit3.SetName("changed");
    EXPECT_EQ(Error("MMEM:LOAD:CKIT3 \"k3.ckd\""), "+0,\"N");
    EXPECT_EQ(kit3.GetName(), "Remote kit");
    ASSERT_EQ(Error("MMEM:STOR:CKIT3 \"Limit/again.ckd\""), "+0,\"N");
    EXPECT_EQ(Slurp(In("Limit", "again.ckd")), first);

    ASSERT_TRUE(CCalKitFile::Write(*MenuHost().GetCalKit(0), In("Limit", "direct1.ckd")));
    ASSERT_EQ(Error("MMEM:STOR:CKIT \"Limit/k1.ckd\""), "+0,\"N");
    EXPECT_EQ(Slurp(In("Limit", "k1.ckd")), Slurp(In("Limit", "direct1.ckd")));

    // A bare name is stored where a bare load name is looked for.
    kit3.SetName("Bare kit");
    EXPECT_EQ(Error("MMEM:STOR:CKIT3 \"bare.ckd\""), "+0,\"N");
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("bare.ckd")));
    kit3.SetName("changed");
    EXPECT_EQ(Error("MMEM:LOAD:CKIT3 \"bare.ckd\""), "+0,\"N");
    EXPECT_EQ(kit3.GetName(), "Bare kit");
    kit3.SetName("Remote kit");

    Put(In("Limit", "bad.ckd"), "no sections here\n");
    EXPECT_EQ(Error("MMEM:LOAD:CKIT3 \"bad.ckd\""), "+100,");
    EXPECT_EQ(Error("MMEM:LOAD:CKIT3 \"missing.ckd\""), "-256,");
    EXPECT_EQ(Error("MMEM:STOR:CKIT3 \"../out.ckd\""), "-257,");
    EXPECT_EQ(Error("MMEM:LOAD:CKIT3 \"../Limit/k3.ckd\""), "-257,");
    EXPECT_EQ(kit3.GetName(), "Remote kit");
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("out.ckd")));
    kit3 = saved;
}
// A loaded kit's numbers of standards per kind are those of its file, not
// the ones of the kit it replaced, nor a sum of both: the wizards offer the
// sub-class page by them.
TEST_F(ScpiMemoryFiles, LoadedKitCountsItsOwnStandardsPerKind)
{
    CCalKit& kit3 = *MenuHost().GetCalKit(2);
    const CCalKit saved = kit3;
    using K = std::array<int, CCalKit::kClassKinds>;
    const struct
    {
        const char* file;
        std::vector<int> types;
        K counts;
    } files[] = {
        {"two opens.ckd",
         {CCalKit::kTypeOpen, CCalKit::kTypeShort, CCalKit::kTypeOpen, CCalKit::kTypeThru,
          CCalKit::kTypeUnknownThru},
         {2, 1, 0, 2, 0}},
        {"one load.ckd", {CCalKit::kTypeLoad, CCalKit::kTypeNone, CCalKit::kTypeArbitrary}, {0, 0, 1, 0, 1}},
    };
    std::filesystem::create_directories(In("Limit", ""));
    for (const auto& f : files)
    {
        CCalKit source;
        source.SetName(f.file);
        source.SetClassCount(1);
        source.SetClassName(0, "SA_OPEN");
        source.SetClassValue(0, "1");
        source.SetStandardCount(int(f.types.size()));
        for (std::size_t i = 0; i < f.types.size(); ++i)
            source.SetStandardType(int(i), f.types[i]);
        ASSERT_TRUE(CCalKitFile::Write(source, In("Limit", f.file)));
    }
    kit3.m_nClassKindCount = {1, 1, 1, 1, 0};
    for (const auto& f : files)
    {
        EXPECT_EQ(Error(std::string("MMEM:LOAD:CKIT3 \"") + f.file + "\""), "+0,\"N") << f.file;
        EXPECT_EQ(kit3.GetName(), f.file);
        EXPECT_EQ(kit3.m_nClassKindCount, f.counts) << f.file;
    }
    // A file that cannot be read leaves the kit and its numbers as they were.
    Put(In("Limit", "bad.ckd"), "no sections here\n");
    EXPECT_EQ(Error("MMEM:LOAD:CKIT3 \"bad.ckd\""), "+100,");
    EXPECT_EQ(kit3.m_nClassKindCount, files[1].counts);
    kit3 = saved;
}

// The file service and the stores that take a name in the program folder
// keep off the program's own files, links and non-regular files, and write
// no file of another kind: each is refused and the target stays as it was.
// What `body` returns when run without the right to read other users'
// files: as root, in a child process that has given its privileges up.
std::string Unprivileged(const std::function<std::string()>& body)
{
    if (::geteuid() != 0)
        return body();
    constexpr uid_t kNobody = 65534;
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(fds[0]);
        const std::string out =
            ::setresgid(kNobody, kNobody, kNobody) == 0 && ::setresuid(kNobody, kNobody, kNobody) == 0
                ? body()
                : std::string("no unprivileged user");
        const ssize_t written = ::write(fds[1], out.data(), out.size());
        ::_exit(written == ssize_t(out.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// TRAN? sends a file as a block of its exact bytes with no line end after
// it; every file it cannot send queues why, and nothing is sent.
TEST_F(ScpiMemoryFiles, TransferSendsTheFileOrQueuesWhyNot)
{
    const std::string bytes("ab\ncd\0e", 7);
    Put(save.dir.File("t.bin"), bytes);
    Put(save.dir.File("empty.bin"), "");
    Put(save.dir.File("noread.bin"), "secret");
    std::filesystem::permissions(save.dir.File("noread.bin"), std::filesystem::perms::none);
    // Others may pass through the folder, not read the file.
    std::filesystem::permissions(save.dir.Path(), std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::others_exec |
                                                      std::filesystem::perms::group_exec);
    g_ScpiErrorQueue.Clear();
    EXPECT_EQ(Run("MMEM:TRAN? \"t.bin\""), "#6000007" + bytes);
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    struct Case
    {
        const char* name;
        const char* error;
    } const cases[] = {
        {"missing.bin", "-256,"},
        {"empty.bin", "-223,"},
        {"noread.bin", "+100,"},
    };
    for (const Case& c : cases)
    {
        const std::string got = Unprivileged(
            [&]
            {
                g_ScpiErrorQueue.Clear();
                const std::string reply = Run("MMEM:TRAN? \"" + std::string(c.name) + "\"");
                return "[" + reply + "]" + NextError().substr(0, 5);
            });
        EXPECT_EQ(got, std::string("[]") + c.error) << c.name;
    }
}

// The file service reports what it could not do (here: a folder its user
// may not write in) rather than answer as if it had.
TEST_F(ScpiMemoryFiles, FileServiceFailuresAreQueued)
{
    Put(save.dir.File("src.bin"), "copy me");
    Put(save.dir.File("old.bin"), "keep me");
    std::filesystem::permissions(save.dir.Path(), std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::others_exec |
                                                      std::filesystem::perms::group_exec);
    const struct
    {
        const char* message;
        const char* error;
    } cases[] = {
        {"MMEM:MDIR \"newdir\"", "-200,\"Execution error;Folder not made;"},
        {"MMEM:DEL \"old.bin\"", "-200,\"Execution error;File not deleted;"},
        {"MMEM:COPY \"src.bin\",\"dst.bin\"", "-200,\"Execution error;File not written;"},
    };
    for (const auto& c : cases)
    {
        const std::string got = Unprivileged(
            [&]
            {
                g_ScpiErrorQueue.Clear();
                Run(c.message);
                return NextError();
            });
        EXPECT_EQ(got.substr(0, std::string(c.error).size()), c.error) << c.message << ": " << got;
    }
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("newdir")));
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("dst.bin")));
    EXPECT_TRUE(std::filesystem::exists(save.dir.File("old.bin")));
    // With the right to write, the same commands work and say nothing.
    for (const auto& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        Run(c.message);
        EXPECT_EQ(NextError(), "+0,\"No error\"") << c.message;
    }
    EXPECT_TRUE(std::filesystem::is_directory(save.dir.File("newdir")));
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("old.bin")));
    std::ifstream copied(save.dir.File("dst.bin"));
    std::string text;
    std::getline(copied, text);
    EXPECT_EQ(text, "copy me");
}

// CAT? lists a folder on one line: used and free bytes, then
// ",name,,size" per entry, the first after an empty field; a name with a control character, which no command
// can name, is left out rather than break the line or its fields.
TEST_F(ScpiMemoryFiles, CatalogIsOneLineOfTheEntriesACommandCanName)
{
    const std::string names[] = {"ok.sta",
                                 std::string("a\nb.sta"),
                                 std::string("c\rd.sta"),
                                 std::string("t\tx.sta"),
                                 std::string("del\x7f.sta"),
                                 std::string("e\x01.sta")};
    for (const std::string& name : names)
        Put(In("State", name), "1234");
    std::filesystem::create_directories(In("State", "sub"));
    const std::string reply = Run("MMEM:CAT? \"State\"");
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.find('\n'), reply.size() - 1) << reply;
    // used,free, then the entries in the file system's order.
    std::vector<std::string> fields;
    std::string field;
    for (char c : reply.substr(0, reply.size() - 1))
        if (c == ',')
            fields.push_back(std::exchange(field, {}));
        else
            field += c;
    fields.push_back(field);
    // used, free, an empty field, then name, empty field, size per entry.
    ASSERT_EQ((fields.size() - 3) % 3, 0u) << reply;
    EXPECT_EQ(fields[2], "");
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 3; i + 2 < fields.size(); i += 3)
    {
        EXPECT_EQ(fields[i + 1], "");
        entries.push_back({fields[i], fields[i + 2]});
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                           {".", "0"}, {"..", "0"}, {"ok.sta", "4"}, {"sub", "0"}}));
    // One file: its entry as the first one after the two folder entries.
    Put(In("CSV", "a.csv"), std::string(1024, 'x'));
    const std::string one = Run("MMEM:CAT? \"CSV\"");
    const std::size_t head = one.find(",,.,,0,..,,0");
    ASSERT_NE(head, std::string::npos) << one;
    EXPECT_EQ(one.substr(head), ",,.,,0,..,,0,a.csv,,1024\n");
    EXPECT_EQ(one.find_first_not_of("0123456789,"), one.find(".")) << one;
    EXPECT_EQ(NextError(), "+0,\"No error\"");
}

// CAT? tells a folder it lists, one that is not there and a name it refuses
// apart: a name with bytes above ASCII (UTF-8 or not) is a name like any
// other and its folder is listed; a missing folder lists nothing and is no
// error; a name that leaves the data folders lists nothing and is -257.
TEST_F(ScpiMemoryFiles, CatalogListsNamesBeyondAsciiAndReportsARefusal)
{
    const struct
    {
        std::string folder;
        std::string reply;
        const char* error;
    } cases[] = {
        {"CSV/caf\xC3\xA9", ",,.,,0,..,,0,a.csv,,3\n", "+0,\"N"},
        {"CSV/caf\xE9", ",,.,,0,..,,0,a.csv,,3\n", "+0,\"N"},
        {"CSV/absent", "0,0\n", "+0,\"N"},
        {"CSV/../../out", "0,0\n", "-257,"},
    };
    for (const auto& c : cases)
        if (c.reply != "0,0\n")
            Put(save.dir.File(c.folder + "/a.csv"), "abc");
    for (const auto& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        const std::string reply = Run("MMEM:CAT? \"" + c.folder + "\"");
        const std::size_t head = reply.find(",,");
        if (c.reply == "0,0\n")
            EXPECT_EQ(reply, c.reply) << c.folder;
        else
            EXPECT_EQ(head == std::string::npos ? reply : reply.substr(head), c.reply) << c.folder;
        EXPECT_EQ(NextError().substr(0, 5), c.error) << c.folder;
    }
}

// MDIR of a folder that is there, one of the data folders among them,
// changes nothing and queues nothing; a new folder over one of the
// program's own names is still refused.
TEST_F(ScpiMemoryFiles, MakingAFolderThatIsThereChangesNothingAndSaysNothing)
{
    Put(In("State", "x.sta"), "state");
    Put(In("CSV/mine", "t.csv"), "mine");
    Put(In("Factory", "f.dat"), "factory");
    for (const char* name : {"State", "CSV", "CSV/mine", "CSV\\mine", "Factory"})
        EXPECT_EQ(Error(std::string("MMEM:MDIR \"") + name + "\""), "+0,\"N") << name;
    EXPECT_EQ(Slurp(In("State", "x.sta")), "state");
    EXPECT_EQ(Slurp(In("CSV/mine", "t.csv")), "mine");
    EXPECT_EQ(Slurp(In("Factory", "f.dat")), "factory");
    EXPECT_EQ(Error("MMEM:MDIR \"State/Autorec.sta\""), "-257,");
    EXPECT_FALSE(std::filesystem::exists(In("State", "Autorec.sta")));
}

TEST_F(ScpiMemoryFiles, ProgramFilesLinksAndOtherKindsAreRefused)
{
    const std::string kit = "[CalKit]\r\nLabel=Kept\r\n[CLSs]\r\n";
    const struct
    {
        const char* file;
        std::string bytes;
    } kept[] = {{"State/Autorec.sta", "state"},   {"CalKit/CalKit05.ckd", kit},  {"Channel/A", "slot"},
                {"Factory/sub/f.dat", "factory"}, {"EcalStdData/e.dat", "ecal"}, {"Limit/table.lim", "table"},
                {"State/x.sta", "source"},        {"CSV/target.txt", "target"}};
    for (const auto& k : kept)
        Put(save.dir.File(k.file), k.bytes);
    ASSERT_EQ(::mkfifo(save.dir.File("CSV/pipe.txt").c_str(), 0666), 0);
    std::filesystem::create_symlink(save.dir.File("CSV/target.txt"), save.dir.File("CSV/link.txt"));
    const char* refused[] = {
        "MMEM:COPY \"State/x.sta\",\"State/Autorec.sta\"",
        "MMEM:COPY \"State/x.sta\",\"CalKit/CalKit05.ckd\"",
        "MMEM:COPY \"State/x.sta\",\"Channel/A\"",
        "MMEM:COPY \"State/x.sta\",\"Factory/new.dat\"",
        "MMEM:COPY \"State/x.sta\",\"CSV/link.txt\"",
        "MMEM:COPY \"State/x.sta\",\"CSV/pipe.txt\"",
        "MMEM:DEL \"State/Autorec.sta\"",
        "MMEM:DEL \"CalKit/CalKit05.ckd\"",
        "MMEM:DEL \"Channel/A\"",
        "MMEM:DEL \"Factory/sub\"",
        "MMEM:DEL \"EcalStdData/e.dat\"",
        "MMEM:DEL \"State\"",
        "MMEM:DEL \"CSV/link.txt\"",
        "MMEM:MDIR \"Factory/new\"",
        "MMEM:STOR:CKIT1 \"State/k.ckd\"",
        "MMEM:STOR:CKIT1 \"Limit/table.lim\"",
        "MMEM:STOR:SWIT:MEAS:DATA \"State/Autorec.sta\"",
        "MMEM:STOR:SWIT:MEAS:DATA \"CSV/link.txt\"",
        "MMEM:STOR:SWIT:MEAS:DATA \"CSV/pipe.txt\"",
    };
    for (const char* command : refused)
        EXPECT_EQ(Error(command), "-257,") << command;
    for (const auto& k : kept)
        EXPECT_EQ(Slurp(save.dir.File(k.file)), k.bytes) << k.file;
    EXPECT_TRUE(std::filesystem::is_symlink(save.dir.File("CSV/link.txt")));
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("Factory/new.dat")));
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("Factory/new")));
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("State/k.ckd")));

    // The user's own files there are the service's.
    EXPECT_EQ(Error("MMEM:COPY \"State/x.sta\",\"CalKit/MyKit.ckd\""), "+0,\"N");
    EXPECT_EQ(Slurp(save.dir.File("CalKit/MyKit.ckd")), "source");
    EXPECT_EQ(Error("MMEM:DEL \"CalKit/MyKit.ckd\""), "+0,\"N");
    EXPECT_FALSE(std::filesystem::exists(save.dir.File("CalKit/MyKit.ckd")));
}
} // namespace

// A state stored while a remote calibration holds the operation's
// completion (an electronic calibration measuring its module, a standard)
// leaves the operation pending: the calibration completes it at its end, so
// a client's *OPC? after the calibration and the store answers once the
// calibration is installed. Without a calibration the store is an
// operation of its own.
TEST_F(ScpiMemory, AStoreLeavesTheCompletionToARemoteCalibrationThatHoldsIt)
{
    host.connected = true;
    host.confinedFolder = save.dir.Path();
    for (const int held : {1, 0})
    {
        EngineState().remoteCalFlag = held;
        save.saved.clear();
        save.opcResets = save.opcSignals = 0;
        Run("MMEM:STOR:STAT \"y.sta\"");
        EXPECT_EQ(NextError(), "+0,\"No error\"") << held;
        EXPECT_EQ(save.saved.size(), 1u) << held;
        EXPECT_EQ(save.opcResets, held ? 0 : 1) << held;
        EXPECT_EQ(save.opcSignals, held ? 0 : 1) << held;
        EXPECT_EQ(EngineState().remoteCalFlag.load(), held) << "the calibration's own";
    }
    EngineState().remoteCalFlag = 0;
}
