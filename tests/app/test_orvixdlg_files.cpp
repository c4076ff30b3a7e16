// The main window's files: instrument and channel states saved, recalled
// and saved again byte for byte through the real window; damaged files;
// the remote recall messages; screen pictures of the offscreen window; the
// factory data read once from the simulated instrument and then from its
// files; a recalled instrument measuring as before.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/crcfile.h"
#include "app/globals.h"
#include "app/instrumentconnect.h"
#include "app/orvixapp.h"
#include "app/orvixdlg.h"
#include "app/settings.h"
#include "app/sysconfig.h"
#include "calibration/calset.h"
#include "engine/devicecommandtable.h"
#include "engine/deviceconnect.h"
#include "engine/instrumentvalues.h"
#include "engine/measurethread.h"
#include "model/graphdlgcontainer.h"
#include "model/systemcorrection.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "plot/plotsettings.h"
#include "qtapp.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "sim/simulated_instrument.h"
#include "testfolder.h"

namespace
{
using Clock = std::chrono::steady_clock;
using Slot = CGraphDlgContainer::CalSlot;

// Where two files first differ; -1 when they are the same.
long FirstDifference(const std::string& a, const std::string& b)
{
    // Behind the 12-byte header (CRC and length) of a checksummed file.
    const size_t h = std::min<size_t>({12, a.size(), b.size()});
    // The header length h is capped by both sizes, so neither start runs past its end. The files
    // are equal only if both ends are reached together: when one file is the first 20 bytes of a
    // longer one, the result is 20. Offsets count from the start of the file, and a difference
    // inside the header alone still gives -1.
    const auto m = std::mismatch(a.begin() + long(h), a.end(), b.begin() + long(h), b.end());
    return m.first == a.end() && m.second == b.end() ? -1 : long(m.first - a.begin());
}

void Spit(const std::string& path, const std::string& bytes)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test reads it. An existing file is replaced, and binary mode keeps the bytes
    // unchanged on every platform.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Until(const std::function<bool()>& done, int ms)
{
    // Events are handled on the calling thread before each check, so posted messages can bring
    // about the awaited condition. The last check after the loop catches a condition that came
    // true during the final sleep, and with a time of 0 it is the only one.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline)
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

CCalSet* MakeCalSet(int terms, int points)
{
    // The caller receives a bare pointer; FillState passes it straight to InstallCalSet and keeps
    // no copy.
    auto* set = new CCalSet;
    EXPECT_EQ(set->Init(terms, points, 1), 1);
    for (int i = 0; i < points; ++i)
    {
        // Frequencies start at 1 GHz in steps of 10 MHz, so 101 points end at 2 GHz. The terms
        // depend on both indices, for example (0.02, 0.05) for term 2 at point 50, so that
        // mixed-up terms or points would change the saved bytes.
        set->SetFrequency(i, 1e9 + 1e7 * i);
        for (int t = 0; t < terms; ++t)
            set->SetPointTerm(t, i, {0.01f * float(t), 0.001f * float(i)});
    }
    set->SetComplete(1);
    return set;
}

// Three channels (layout 4) with their own sweeps, traces, markers, limit
// tables and calibration sets; channel 2, trace 1 active.
void FillState(COrvixDlg& dlg)
{
    dlg.SetChannelLayout(4);
    dlg.SetChannelCount(3);
    for (int c = 0; c < 3; ++c)
    {
        CGraphDlgContainer* ch = dlg.GetChannel(c);
        // Numbered as the engine does before a channel's first sweep.
        ch->GetSweepParameters()->SetChannelNumber(c + 1);
        // Each channel gets its own numbers so that a state landing in the wrong channel shows:
        // channels 0, 1 and 2 have 2, 3 and 4 traces, 101, 151 and 201 points, and stop at 3, 4
        // and 5 GHz. The tests compare against these values.
        ch->SetTraceCount(c + 2);
        ch->SetSweepPoints(101 + 50 * c, true);
        ch->SetStopStimulus(3e9 + 1e9 * c, true);
        // Coupling is switched off before the markers are set, because every trace is given
        // different marker values below.
        ch->SetMarkerCouple(0);
        for (int t = 0; t < c + 2; ++t)
        {
            CTraceInfo* tr = ch->GetTrace(t);
            tr->SetFormat(t ? "Phase" : "Log Mag");
            tr->Markers().Markers().resize(2);
            // Unique for each trace: channel 1, trace 1 gets 101, the value looked for after the
            // recall.
            tr->Markers().SetMarkerState(1, 100 * c + t);
            tr->Markers().SetActiveMarker(2);
            tr->Markers().SetMultipleRangesOn(t == 1);
            // The braces also initialise the fields that are not set below, so no indeterminate
            // value gets into a file that is compared byte for byte.
            LimitSegment seg{};
            seg.nType = 1;
            seg.dStimulusStart = 1e9 * (t + 1);
            // Trace 3 gets 2e9 * 4 = 8e9. Such whole numbers are exact in a double, so the test
            // may compare them with ==.
            seg.dStimulusStop = 2e9 * (t + 1);
            seg.dResponseStart = -3.0 * c;
            tr->AddLimitSegment(seg);
        }
    }
    // The sets differ in slot, term count and point count. The first has 101 points although its
    // channel sweeps 151; the second matches the 201 points of its channel.
    dlg.GetChannel(1)->InstallCalSet(Slot::OnePort, 0, MakeCalSet(3, 101));
    dlg.GetChannel(2)->InstallCalSet(Slot::FullTwoPort, 0, MakeCalSet(12, 201));
    dlg.SetActiveChannelTrace(2, 1);
    // The save type is static and survives the window, so TearDown sets it back to 0.
    COrvixDlg::SetSaveType(1);
}

// A main window alone in a fresh program folder (four channel slots).
class MainWindowFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        TestQtApp();
        COrvixDlg::RemoteServersEnabled() = false;
        COrvixDlg::EngineEnabled() = false;
        platform::SetProgramFolder(m_folder.Path());
        // The application object is shared by all tests of the program. Its folders are kept here
        // before they are pointed into the test's own folder, and TearDown restores them.
        m_savedProgramFolder = theApp.m_strProgramFolder;
        m_savedStateFolder = theApp.m_strStateFolder;
        theApp.m_strProgramFolder = m_folder.Path() + "/";
        theApp.m_strStateFolder = m_folder.Path() + "/State";
        std::filesystem::create_directories(theApp.m_strStateFolder);
        ApplyCapacity(2);
        g_WorkerRunFlag = 1;
        g_SweepAbort = 0;
        // No engine runs in this fixture, so the idle flag is set by hand. The remote recall test
        // counts on operation complete being raised at once.
        g_SweepIdle = 1;
        g_Connected = 0;
        g_IdentityRecord = IdentityRecord{};
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned)
            {
                // The texts are kept so that a test can check which boxes appeared, or that none
                // did; the answer is given at once and nothing waits for a user.
                m_boxes.push_back(text);
                return platform::kIdYes;
            });
    }
    void TearDown() override
    {
        // The handler holds a pointer to this fixture, so it has to be removed before the fixture
        // is destroyed.
        platform::SetMessageBoxHandler({});
        COrvixDlg::SetSaveType(0);
        COrvixDlg::InvertImage() = false;
        theApp.m_strProgramFolder = m_savedProgramFolder;
        theApp.m_strStateFolder = m_savedStateFolder;
        g_ScpiErrorQueue.Clear();
    }
    std::string StateFile(const std::string& name) const { return COrvixDlg::StateFolderFile(name); }
    std::string SaveNow(COrvixDlg& dlg, const std::string& name)
    {
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a string.
        EXPECT_TRUE(dlg.SaveStateFile(StateFile(name)));
        return Slurp(StateFile(name));
    }

    TestFolder m_folder;
    std::string m_savedProgramFolder, m_savedStateFolder;
    std::vector<std::string> m_boxes;
};
} // namespace

TEST_F(MainWindowFiles, StateSaveRecallSaveIsByteIdentical)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    FillState(dlg);
    const std::string first = SaveNow(dlg, "State1.sta");
    ASSERT_GT(first.size(), 1000u);

    // Everything back to its preset form, then the state again.
    ASSERT_TRUE(dlg.Preset());
    // FillState set the type to 1. Cleared here, a 1 after the recall can only have come from the
    // file.
    COrvixDlg::SetSaveType(0);
    ASSERT_EQ(dlg.GetChannelCount(), 1);
    // Shows that the preset removed the calibration set, so the pointers found after the recall
    // belong to sets rebuilt from the file.
    ASSERT_EQ(dlg.GetChannel(1)->GetCalSet(Slot::OnePort, 0), nullptr);
    ASSERT_TRUE(dlg.RecallStateFile(StateFile("State1.sta")));
    EXPECT_EQ(dlg.GetChannelCount(), 3);
    EXPECT_EQ(dlg.GetChannelLayout(), 4);
    EXPECT_EQ(dlg.GetActiveChannel(), 2);
    EXPECT_EQ(dlg.GetActiveTrace(), 1);
    EXPECT_EQ(COrvixDlg::GetSaveType(), 1);
    EXPECT_EQ(dlg.GetChannel(2)->GetTraceCount(), 4);
    EXPECT_EQ(dlg.GetChannel(1)->GetPoints(), 151);
    EXPECT_EQ(dlg.GetChannel(2)->GetTrace(3)->GetLimitSegment(0).dStimulusStop, 8e9);
    EXPECT_EQ(dlg.GetChannel(1)->GetTrace(1)->Markers().GetMarkerState(1), 101);
    ASSERT_NE(dlg.GetChannel(1)->GetCalSet(Slot::OnePort, 0), nullptr);
    ASSERT_NE(dlg.GetChannel(2)->GetCalSet(Slot::FullTwoPort, 0), nullptr);
    EXPECT_EQ(dlg.GetChannel(2)->GetCalSet(Slot::FullTwoPort, 0)->GetPointCount(), 201);
    // Three of the four channel slots are in use. The main window is not shown in this test, so
    // isVisible() would be false for each of them; isVisibleTo() tells whether they would appear
    // along with the client area.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(dlg.ChannelWindow(c)->isVisibleTo(dlg.Client()), c < 3) << c;
    EXPECT_TRUE(m_boxes.empty());
}

// Recalled into channels whose own settings differ (coupled markers,
// another active trace), the state comes back as it was saved.
TEST_F(MainWindowFiles, RecalledStatesSaveByteIdentical)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    FillState(dlg);
    const std::string first = SaveNow(dlg, "State1.sta");
    ASSERT_TRUE(dlg.Preset());
    // The saved channels are uncoupled. The preset has to have coupling on, or the recall would
    // have nothing to overwrite and the comparison would prove little.
    ASSERT_EQ(dlg.GetChannel(0)->IsMarkerCouple(), 1);
    ASSERT_TRUE(dlg.RecallStateFile(StateFile("State1.sta")));
    EXPECT_EQ(FirstDifference(SaveNow(dlg, "State2.sta"), first), -1);
    // Uncoupled traces keep their own markers.
    EXPECT_EQ(dlg.GetChannel(2)->GetTrace(1)->GetMarkerCount(), 0);

    // A channel state recalled into the channel it came from.
    const std::string path = m_folder.Path() + "/A";
    ASSERT_TRUE(dlg.SaveActiveChannelStateFile(path));
    // Coupling and the active trace are moved away from what the file holds, so equal bytes
    // afterwards mean that the recall put both back.
    dlg.GetChannel(2)->SetMarkerCouple(1);
    dlg.SetActiveChannelTrace(2, 0);
    ASSERT_TRUE(dlg.RecallActiveChannelStateFile(path));
    const std::string again = m_folder.Path() + "/B";
    ASSERT_TRUE(dlg.SaveActiveChannelStateFile(again));
    EXPECT_EQ(FirstDifference(Slurp(again), Slurp(path)), -1);

    // Into channel 0 it differs only in the channel index and number it is
    // stamped with: 2 and 3 become 0 and 1.
    dlg.SetActiveChannelTrace(0, 0);
    ASSERT_TRUE(dlg.RecallActiveChannelStateFile(path));
    const std::string moved = m_folder.Path() + "/C";
    ASSERT_TRUE(dlg.SaveActiveChannelStateFile(moved));
    const std::string a = Slurp(path), c = Slurp(moved);
    ASSERT_EQ(a.size(), c.size());
    std::vector<size_t> differ;
    // The loop starts behind the header, because the checksum there changes along with the stamped
    // values. The sizes were compared before, so c[i] stays in range. Small numbers such as 2 and
    // 0 differ in a single byte, which is why exactly two positions are expected.
    for (size_t i = 12; i < a.size(); ++i)
        if (a[i] != c[i])
            differ.push_back(i);
    ASSERT_EQ(differ.size(), 2u);
    EXPECT_EQ(a[differ[0]], 2);
    EXPECT_EQ(c[differ[0]], 0);
    EXPECT_EQ(a[differ[1]], 3);
    EXPECT_EQ(c[differ[1]], 1);
}

TEST_F(MainWindowFiles, ADamagedStateFileChangesNothingAndIsReported)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    FillState(dlg);
    const std::string whole = SaveNow(dlg, "State1.sta");
    std::string flipped = whole;
    // Each damage is of another kind: one flipped bit leaves the length right but breaks the
    // checksum, the file cut by 7 bytes no longer has its full length, and the empty one does not
    // even have a header.
    flipped[whole.size() / 2] ^= 0x40;
    Spit(StateFile("flipped.sta"), flipped);
    Spit(StateFile("short.sta"), whole.substr(0, whole.size() - 7));
    Spit(StateFile("empty.sta"), "");
    // The window is moved away from the saved state, with two channels instead of three and
    // channel 0 active. A recall that applied even part of a damaged file would then show in
    // after.sta.
    dlg.SetChannelCount(2);
    dlg.SetActiveChannelTrace(0, 0);
    const std::string before = SaveNow(dlg, "before.sta");
    for (const char* name : {"flipped.sta", "short.sta", "empty.sta"})
    {
        EXPECT_FALSE(dlg.RecallStateFile(StateFile(name))) << name;
        EXPECT_EQ(FirstDifference(SaveNow(dlg, "after.sta"), before), -1) << name;
    }

    // Remote recalls: error 100 for a damaged file, none for a missing one;
    // with nothing sweeping, operation complete at once in both cases.
    g_ScpiErrorQueue.Clear();
    // The handlers take the path from this global and return 0 in both cases, so the result has to
    // be read from the error queue and the operation complete flag.
    g_RequestFilePath = StateFile("flipped.sta");
    EXPECT_EQ(dlg.OnRecallState(), 0);
    EXPECT_EQ(ScpiHost().GetOpcFlag(), 1);
    ScpiErrorEntry e;
    // Pop takes the entry out of the queue, so the count of 0 further down speaks for the missing
    // file alone.
    ASSERT_TRUE(g_ScpiErrorQueue.Pop(e));
    EXPECT_EQ(e.code, 100);
    EXPECT_EQ(e.message, "Read file failed;");
    g_RequestFilePath = StateFile("missing.sta");
    EXPECT_EQ(dlg.OnRecallChannelState(), 0);
    EXPECT_EQ(ScpiHost().GetOpcFlag(), 1);
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
    EXPECT_EQ(FirstDifference(SaveNow(dlg, "after.sta"), before), -1);

    // The good file through the posted message.
    g_RequestFilePath = StateFile("State1.sta");
    dlg.PostRecallState();
    // A posted message is handled only when the event loop runs, which Until provides. The change
    // from two channels to three is the sign that the recall has happened.
    ASSERT_TRUE(Until([&] { return dlg.GetChannelCount() == 3; }, 5000));
    EXPECT_EQ(dlg.GetActiveChannel(), 2);

    // A damaged Autorec.sta at start-up is reported as the pages do.
    Spit(StateFile("Autorec.sta"), flipped);
    EXPECT_FALSE(dlg.AutoRecall());
    // Exactly one box over the whole test also means that the failed recalls before this one
    // reported without opening a box.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "File bad!");
}

TEST_F(MainWindowFiles, AChannelStateGoesIntoTheActiveChannel)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    FillState(dlg);
    const std::string path = m_folder.Path() + "/A";
    ASSERT_TRUE(dlg.SaveActiveChannelStateFile(path));
    dlg.SetActiveChannelTrace(0, 0);
    ASSERT_TRUE(dlg.RecallActiveChannelStateFile(path));
    CGraphDlgContainer* ch = dlg.GetChannel(0);
    // The file was written by channel 2 and carries index 2 and number 3. The receiving channel
    // keeps its own identity and takes over the contents: 4 traces, 201 points and the calibration
    // set.
    EXPECT_EQ(ch->GetChannelIndex(), 0);
    EXPECT_EQ(ch->GetSweepParameters()->GetChannelNumber(), 1);
    EXPECT_EQ(ch->GetTraceCount(), 4);
    EXPECT_EQ(ch->GetPoints(), 201);
    EXPECT_NE(ch->GetCalSet(Slot::FullTwoPort, 0), nullptr);

    std::string bad = Slurp(path);
    // Byte 20 lies behind the 12-byte header, so the contents change while the stored checksum and
    // length stay as they were.
    bad[20] ^= 1;
    Spit(path, bad);
    dlg.SetActiveChannelTrace(1, 0);
    // Channel 1 has 3 traces and the file describes 4, so a recall applied in spite of the damage
    // would change the count.
    const int traces = dlg.GetChannel(1)->GetTraceCount();
    EXPECT_FALSE(dlg.RecallActiveChannelStateFile(path));
    EXPECT_EQ(dlg.GetChannel(1)->GetTraceCount(), traces);
}

TEST_F(MainWindowFiles, ScreenPicturesLeaveOutTheSoftkeyColumn)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    // Showing the window queues layout events; they are handled first so that the client size read
    // next is the one the picture will have.
    QCoreApplication::processEvents();
    const QSize client = dlg.Client()->size();
    // The picture is the client area less 152 columns for the softkeys, so a narrower window would
    // leave nothing to save.
    ASSERT_GT(client.width(), 152);
    const std::string jpeg = m_folder.Path() + "/screen.JPG";
    ASSERT_TRUE(dlg.SaveScreenImage(jpeg));
    QImage picture(QString::fromStdString(jpeg));
    ASSERT_FALSE(picture.isNull());
    // JPEG is lossy, so only the dimensions are compared here; the colour checks below use the
    // bitmap.
    EXPECT_EQ(picture.width(), client.width() - 152);
    EXPECT_EQ(picture.height(), client.height());
    if (const char* keep = std::getenv("ORVIX_KEEP_SCREEN"))
        picture.save(QString(keep));

    // The print bitmap; inverted, the grey background of the client area
    // (160, 160, 160) comes out as (95, 95, 95). A second print replaces it.
    ASSERT_TRUE(dlg.SaveScreenBitmap());
    const QString bmp = QString::fromStdString(m_folder.Path() + "/VnaImg.bmp");
    // Both prints write the same file name. QImage reads the whole file when it is constructed, so
    // the first picture is in memory before the second print replaces it.
    const QImage plain(bmp);
    ASSERT_EQ(plain.size(), picture.size());
    COrvixDlg::InvertImage() = true;
    ASSERT_TRUE(dlg.SaveScreenBitmap());
    const QImage inverted(bmp);
    ASSERT_EQ(inverted.size(), plain.size());
    // One point at the top right corner and one in the middle. A channel and its inverse add up to
    // 255 whatever is drawn there, as in 160 + 95, so the test need not know the colours.
    const QPoint corner(plain.width() - 1, 0);
    for (const QPoint p : {corner, QPoint(plain.width() / 2, plain.height() / 2)})
    {
        const QRgb a = plain.pixel(p);
        const QRgb b = inverted.pixel(p);
        EXPECT_EQ(qRed(a) + qRed(b), 255);
        EXPECT_EQ(qGreen(a) + qGreen(b), 255);
        EXPECT_EQ(qBlue(a) + qBlue(b), 255);
    }
}

namespace
{
// The window with the simulated instrument connected, in a program folder
// of its own.
class MainWindowFilesSim : public simtest::SimulatorFixture
{
  protected:
    void SetUp() override
    {
        TestQtApp();
        SimulatorFixture::SetUp();
        COrvixDlg::RemoteServersEnabled() = false;
        COrvixDlg::EngineEnabled() = false;
        theApp.m_nDemoMode = 0;
        g_DemoMode = 0;
        m_savedProgramFolder = theApp.m_strProgramFolder;
        m_savedStateFolder = theApp.m_strStateFolder;
        theApp.m_strProgramFolder = m_folder + "/";
        theApp.m_strStateFolder = m_folder + "/State";
        std::filesystem::create_directories(theApp.m_strStateFolder);
        theApp.m_nFactoryCal = 1;
        ApplyCapacity(2);
        m_sim.SetSweepTimeScale(0.0);
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        DeriveFirmwareVersion();
        // Identity, limits and the frequency grid, as the start-up reads them.
        unsigned char changed = 0;
        // The grid is built only if the information block was read, that is on a return of 0. The
        // factory data test later compares the size of a term with the total number of grid
        // points.
        if (ReadDeviceInfoBlock(&changed) == 0)
            BuildFallbackFrequencyGrid();
        g_Connected = 1;
        g_WorkerRunFlag = 1;
        g_SweepAbort = 0;
        // Cleared so that a value of 1 in a test shows a load made by that test.
        g_FactoryValid = 0;
        platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return 6; });
    }
    void TearDown() override
    {
        platform::SetMessageBoxHandler({});
        COrvixDlg::EngineEnabled() = false;
        COrvixDlg::SetSaveType(0);
        g_WorkerRunFlag = 1;
        g_SweepAbort = 0;
        g_Connected = 0;
        g_FactoryValid = 0;
        theApp.m_strProgramFolder = m_savedProgramFolder;
        theApp.m_strStateFolder = m_savedStateFolder;
        SimulatorFixture::TearDown();
    }
    // Flash reads in the factory area.
    size_t FactoryReads() const
    {
        // Counts requests whose first header word is the flash read command and whose second, the
        // address, is at or above the start of the factory area. There is no upper limit on the
        // address.
        size_t n = 0;
        for (const auto& h : Headers())
            if (h[0] == devicecmd::kReadFlash && h[1] >= devicecmd::kFactoryAddress)
                ++n;
        return n;
    }
    static std::vector<double> Trace(COrvixDlg& dlg, int channel, int trace)
    {
        // The point count and the values are read under one lock, so the length fits the data even
        // while the engine is sweeping. The caller gets a copy it can use without the lock; a
        // missing channel or trace gives an empty vector.
        std::lock_guard lock(TraceDataCritSect);
        CGraphDlgContainer* ch = dlg.GetChannel(channel);
        CTraceInfo* t = ch ? ch->GetTrace(trace) : nullptr;
        if (!t)
            return {};
        return std::vector<double>(t->GetFormattedData(), t->GetFormattedData() + ch->GetPoints());
    }

    std::string m_savedProgramFolder, m_savedStateFolder;
};
} // namespace

TEST_F(MainWindowFilesSim, FactoryDataAreReadOnceThenFromTheirFiles)
{
    {
        // Each start has a scope of its own. The first window is destroyed before the files are
        // examined and before the second one is created, as if the program had been closed and
        // opened again.
        COrvixDlg dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.LoadFactoryData();
        dlg.AttachFactoryData();
        EXPECT_EQ(g_FactoryValid, 1);
        EXPECT_GT(FactoryReads(), 100u) << "the first start reads the instrument";
        ASSERT_NE(dlg.GetChannelFactoryData(), nullptr) << g_FrequencyGrid.size() << " " << g_GridPointTotal;
        ASSERT_NE(dlg.GetFactoryTermA(0), nullptr);
        EXPECT_EQ(int(dlg.GetFactoryTermA(0)->size()), g_GridPointTotal);
        ASSERT_NE(dlg.GetChannel(0)->GetFactoryTerms(0), nullptr) << "the channels build their factory terms";
        EXPECT_TRUE(IsSystemCorrectionOn());
        dlg.StopWorkerThreads(COrvixDlg::kMeasureStopBoundMs);
    }
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/Factory.dat"));
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/Check.dat"));
    const std::string factory = Slurp(m_folder + "/Factory.dat");

    // The request log and the valid flag are reset so that zero flash reads and a flag of 1
    // describe the second start alone. The run flag is raised again after the workers were
    // stopped.
    m_sim.ClearRequests();
    g_FactoryValid = 0;
    g_WorkerRunFlag = 1;
    {
        COrvixDlg dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.LoadFactoryData();
        dlg.AttachFactoryData();
        EXPECT_EQ(g_FactoryValid, 1);
        EXPECT_EQ(FactoryReads(), 0u) << "the next start takes the files";
        EXPECT_NE(dlg.GetChannel(0)->GetFactoryTerms(0), nullptr);
        dlg.StopWorkerThreads(COrvixDlg::kMeasureStopBoundMs);
    }
    EXPECT_EQ(FirstDifference(Slurp(m_folder + "/Factory.dat"), factory), -1) << "not written again";
}

TEST_F(MainWindowFilesSim, ARecalledInstrumentMeasuresAsBefore)
{
    // Has to come before Create, because SetUp of this fixture leaves the engine switched off.
    COrvixDlg::EngineEnabled() = true;
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(dlg.EngineRunning());
    dlg.SetChannelLayout(2);
    dlg.SetChannelCount(2);
    {
        // The measurement thread is already running. The lock makes the settings of both channels
        // change as one step, and its scope ends before the waiting below, where Trace takes the
        // same lock.
        std::lock_guard lock(TraceDataCritSect);
        for (int c = 0; c < 2; ++c)
        {
            CGraphDlgContainer* ch = dlg.GetChannel(c);
            // Channel 0 sweeps 1 to 3 GHz with 51 points, channel 1 sweeps 1.5 to 4 GHz with 61,
            // so the two cannot be mistaken for each other.
            ch->SetStartStimulus(1e9 + 5e8 * c, false);
            ch->SetStopStimulus(3e9 + 1e9 * c, false);
            ch->SetSweepPoints(51 + 10 * c, true);
            ch->GetTrace(0)->SetFormat(c ? "Phase" : "Log Mag");
        }
    }
    auto settled = [&](std::vector<double> out[2])
    {
        // Two rounds of fresh sweeps after the change.
        for (int round = 0; round < 2; ++round)
        {
            // Progress is measured by requests to the instrument, 60 more in each round. A sweep
            // under way when the settings changed may still deliver old data, which the second
            // round allows for. On a time-out the function returns false and leaves the output
            // untouched.
            const size_t start = m_sim.Requests().size();
            if (!Until([&] { return m_sim.Requests().size() > start + 60; }, 20000))
                return false;
        }
        for (int c = 0; c < 2; ++c)
            out[c] = Trace(dlg, c, 0);
        return true;
    };
    std::vector<double> before[2];
    ASSERT_TRUE(settled(before));
    ASSERT_EQ(before[0].size(), 51u);
    ASSERT_EQ(before[1].size(), 61u);
    const std::string path = COrvixDlg::StateFolderFile("State3.sta");
    ASSERT_TRUE(dlg.SaveStateFile(path));

    ASSERT_TRUE(dlg.Preset());
    std::vector<double> preset[2];
    ASSERT_TRUE(settled(preset));
    // The preset uses another number of points, so traces simply left over from it could not pass
    // the comparison after the recall.
    EXPECT_NE(preset[0].size(), before[0].size());

    ASSERT_TRUE(dlg.RecallStateFile(path));
    EXPECT_EQ(dlg.GetChannelCount(), 2);
    std::vector<double> after[2];
    ASSERT_TRUE(settled(after));
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_EQ(after[c].size(), before[c].size()) << c;
        // The sweeps are live, so the values are compared within a tolerance: 0.05 for the Log Mag
        // trace of channel 0 and 0.5 for the Phase trace of channel 1. The sizes were asserted
        // equal first, which keeps the index in range.
        for (size_t i = 0; i < before[c].size(); ++i)
            EXPECT_NEAR(after[c][i], before[c][i], c ? 0.5 : 0.05) << c << " " << i;
    }
    EXPECT_TRUE(dlg.StopWorkerThreads(COrvixDlg::kMeasureStopBoundMs));
}
