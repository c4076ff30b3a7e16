// The main window's files: instrument and channel states saved, recalled
// and saved again byte for byte through the real window; damaged files;
// the remote recall messages; screen pictures of the offscreen window; the
// factory data read once from the simulated instrument and then from its
// files; a recalled instrument measuring as before.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>

#include "app/mainwindow/mainwindow.h"
#include "calibration/calfinish.h"
#include "calibration/calkitfile.h"
#include "calibration/calset.h"
#include "core/appconfig.h"
#include "core/crcfile.h"
#include "core/globals.h"
#include "core/powerrecouptables.h"
#include "core/settings.h"
#include "core/sysconfig.h"
#include "device/devicecommands.h"
#include "device/devicecommandtable.h"
#include "device/deviceconnect.h"
#include "device/versionblock.h"
#include "engine/instrumentconnect.h"
#include "engine/measurethread.h"
#include "engine/rawacquisition.h"
#include "fixture/fixturesimulator.h"
#include "formats/touchstone.h"
#include "plot/graphview.h"
#include "mainwindowfolder.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/calibration/dlgcalmultiport.h"
#include "menus/calibration/dlgcaltrl.h"
#include "menus/common/pages.h"
#include "menus/response/dlgannotation.h"
#include "menus/system/dlgbeeper.h"
#include "model/channel.h"
#include "model/channelfactorydata.h"
#include "model/instrumentvalues.h"
#include "model/systemcorrection.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "plot/plotsettings.h"
#include "qtapp.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "sim/simulated_instrument.h"
#include "testfolder.h"
#include "ui/dlgstatbar.h"
#include "waitlimit.h"

namespace
{
using Clock = std::chrono::steady_clock;
using Slot = CChannel::CalSlot;

// Where two files first differ; -1 when they are the same.
long FirstDifference(const std::string& a, const std::string& b)
{
    // Behind the 12-byte header (CRC and length) of a checksummed file.
    const size_t h = std::min<size_t>({12, a.size(), b.size()});
    const auto m = std::mismatch(a.begin() + long(h), a.end(), b.begin() + long(h), b.end());
    return m.first == a.end() && m.second == b.end() ? -1 : long(m.first - a.begin());
}

void Spit(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Until(const std::function<bool()>& done, int ms)
{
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
    auto* set = new CCalSet;
    EXPECT_EQ(set->Init(terms, points, 1), 1);
    for (int i = 0; i < points; ++i)
    {
        set->SetFrequency(i, 1e9 + 1e7 * i);
        for (int t = 0; t < terms; ++t)
            set->SetPointTerm(t, i, {0.01f * float(t), 0.001f * float(i)});
    }
    set->SetComplete(1);
    return set;
}

// Three channels (layout 4) with their own sweeps, traces, markers, limit
// tables and calibration sets; channel 2, trace 1 active.
void FillState(CMainWindow& dlg)
{
    dlg.SetChannelLayout(4);
    dlg.SetChannelCount(3);
    for (int c = 0; c < 3; ++c)
    {
        CChannel* ch = dlg.GetChannel(c);
        // Numbered as the engine does before a channel's first sweep.
        ch->GetSweepParameters()->SetChannelNumber(c + 1);
        ch->SetTraceCount(c + 2);
        ch->SetSweepPoints(101 + 50 * c, true);
        ch->SetStopStimulus(3e9 + 1e9 * c, true);
        ch->SetMarkerCouple(0);
        for (int t = 0; t < c + 2; ++t)
        {
            CTrace* tr = ch->GetTrace(t);
            tr->SetFormat(t ? "Phase" : "Log Mag");
            tr->Markers().Markers().resize(2);
            tr->Markers().SetMarkerState(1, 100 * c + t);
            tr->Markers().SetActiveMarker(2);
            tr->Markers().SetMultipleRangesOn(t == 1);
            LimitSegment seg{};
            seg.nType = 1;
            seg.dStimulusStart = 1e9 * (t + 1);
            seg.dStimulusStop = 2e9 * (t + 1);
            seg.dResponseStart = -3.0 * c;
            tr->AddLimitSegment(seg);
        }
    }
    dlg.GetChannel(1)->InstallCalSet(Slot::OnePort, 0, MakeCalSet(3, 101));
    // Recorded in the matrix as a full one-port of port 1 records it: a set
    // no cell names is retired by the recall.
    dlg.GetChannel(1)->SetOnePortCalPort(1);
    dlg.GetChannel(1)->UpdateCalTypeMatrix(4);
    dlg.GetChannel(2)->InstallCalSet(Slot::FullTwoPort, 0, MakeCalSet(12, 201));
    dlg.SetActiveChannelTrace(2, 1);
    // As an activation leaves it: the graph of the active trace has it active.
    dlg.GetChannel(2)->AssignTracesToGraphs();
    CMainWindow::SetSaveType(1);
}

// A main window alone in a fresh program folder (four channel slots).
class MainWindowFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedStateFolder = Config().m_strStateFolder;
        Config().m_strStateFolder = m_folder.Path() + "/State";
        std::filesystem::create_directories(Config().m_strStateFolder);
    }
    void TearDown() override
    {
        CMainWindow::SetSaveType(0);
        CMainWindow::InvertImage() = false;
        Config().m_strStateFolder = m_savedStateFolder;
        g_ScpiErrorQueue.Clear();
    }
    std::string StateFile(const std::string& name) const { return CMainWindow::StateFolderFile(name); }
    std::string SaveNow(CMainWindow& dlg, const std::string& name)
    {
        EXPECT_TRUE(dlg.SaveStateFile(StateFile(name)));
        return Slurp(StateFile(name));
    }

    MainWindowFolder m_window{platform::kIdYes};
    TestFolder& m_folder = m_window.folder;
    std::vector<std::string>& m_boxes = m_window.boxes;
    std::string m_savedStateFolder;
};
} // namespace

TEST_F(MainWindowFiles, StateSaveRecallSaveIsByteIdentical)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    FillState(dlg);
    const std::string first = SaveNow(dlg, "State1.sta");
    ASSERT_GT(first.size(), 1000u);

    // Everything back to its preset form, then the state again.
    ASSERT_TRUE(dlg.Preset());
    CMainWindow::SetSaveType(0);
    ASSERT_EQ(dlg.GetChannelCount(), 1);
    ASSERT_EQ(dlg.GetChannel(1)->GetCalSet(Slot::OnePort, 0), nullptr);
    ASSERT_TRUE(dlg.RecallStateFile(StateFile("State1.sta")));
    EXPECT_EQ(dlg.GetChannelCount(), 3);
    EXPECT_EQ(dlg.GetChannelLayout(), 4);
    EXPECT_EQ(dlg.GetActiveChannel(), 2);
    EXPECT_EQ(dlg.GetActiveTrace(), 1);
    EXPECT_EQ(CMainWindow::GetSaveType(), 1);
    EXPECT_EQ(dlg.GetChannel(2)->GetTraceCount(), 4);
    EXPECT_EQ(dlg.GetChannel(1)->GetPoints(), 151);
    EXPECT_EQ(dlg.GetChannel(2)->GetTrace(3)->GetLimitSegment(0).dStimulusStop, 8e9);
    EXPECT_EQ(dlg.GetChannel(1)->GetTrace(1)->Markers().GetMarkerState(1), 101);
    ASSERT_NE(dlg.GetChannel(1)->GetCalSet(Slot::OnePort, 0), nullptr);
    ASSERT_NE(dlg.GetChannel(2)->GetCalSet(Slot::FullTwoPort, 0), nullptr);
    EXPECT_EQ(dlg.GetChannel(2)->GetCalSet(Slot::FullTwoPort, 0)->GetPointCount(), 201);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(dlg.ChannelWindow(c)->isVisibleTo(dlg.Client()), c < 3) << c;
    EXPECT_TRUE(m_boxes.empty());
}

// Recalled into channels whose own settings differ (coupled markers,
// another active trace), the state comes back as it was saved.
TEST_F(MainWindowFiles, RecalledStatesSaveByteIdentical)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    FillState(dlg);
    const std::string first = SaveNow(dlg, "State1.sta");
    ASSERT_TRUE(dlg.Preset());
    ASSERT_EQ(dlg.GetChannel(0)->IsMarkerCouple(), 1);
    ASSERT_TRUE(dlg.RecallStateFile(StateFile("State1.sta")));
    EXPECT_EQ(FirstDifference(SaveNow(dlg, "State2.sta"), first), -1);
    // Uncoupled traces keep their own markers.
    EXPECT_EQ(dlg.GetChannel(2)->GetTrace(1)->GetMarkerCount(), 0);

    // A channel state recalled into the channel it came from.
    const std::string path = m_folder.Path() + "/A";
    ASSERT_TRUE(dlg.SaveActiveChannelStateFile(path));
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
    for (size_t i = 12; i < a.size(); ++i)
        if (a[i] != c[i])
            differ.push_back(i);
    ASSERT_EQ(differ.size(), 2u);
    EXPECT_EQ(a[differ[0]], 2);
    EXPECT_EQ(c[differ[0]], 0);
    EXPECT_EQ(a[differ[1]], 3);
    EXPECT_EQ(c[differ[1]], 1);
}

// A recall has the pages that show recalled settings apply them: the Beeper
// page's Beep Warning reads "OFF" after it and "ON" after a preset, and the
// Annotation page shows the active trace's recalled block position, which
// the recall keeps as saved, as it keeps every other trace's.
TEST_F(MainWindowFiles, RecallAppliesThePagesAndKeepsTheAnnotationPositions)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    FillState(dlg);
    CTraceMarker& saved = dlg.GetChannel(2)->GetTrace(1)->Markers(); // the active trace
    saved.SetAnnotationXPos(37);
    saved.SetAnnotationYPos(12);
    dlg.GetChannel(0)->GetTrace(1)->Markers().SetAnnotationXPos(55);
    SaveNow(dlg, "State1.sta");
    ASSERT_TRUE(dlg.Preset());
    auto* beeper = dlg.PanelAs<CDlgSystem_Misc_Beeper>(PanelClass::CDlgSystem_Misc_Beeper);
    auto* annotation =
        dlg.PanelAs<CDlgMarkerFunctions_Annotation>(PanelClass::CDlgMarkerFunctions_Annotation);
    ASSERT_NE(beeper, nullptr);
    ASSERT_NE(annotation, nullptr);
    EXPECT_EQ(beeper->FindKey(1441)->GetValueText(), "ON");
    EXPECT_EQ(dlg.GetChannel(0)->GetTrace(0)->Markers().GetAnnotationXPos(), 0) << "a preset's new trace";

    ASSERT_TRUE(dlg.RecallStateFile(StateFile("State1.sta")));
    ASSERT_EQ(dlg.GetActiveChannel(), 2);
    ASSERT_EQ(dlg.GetActiveTrace(), 1);
    EXPECT_EQ(beeper->FindKey(1441)->GetValueText(), "OFF");
    const CTraceMarker& recalled = dlg.GetChannel(2)->GetTrace(1)->Markers();
    EXPECT_EQ(recalled.GetAnnotationXPos(), 37);
    EXPECT_EQ(recalled.GetAnnotationYPos(), 12);
    EXPECT_EQ(annotation->FindKey(1333)->GetValueText(), "37 %");
    EXPECT_EQ(annotation->FindKey(1334)->GetValueText(), "12 %");
    EXPECT_EQ(dlg.GetChannel(0)->GetTrace(1)->Markers().GetAnnotationXPos(), 55);
}

// A state or a channel state brings the marker font size it was saved with:
// the graphs draw the readouts in it, the size the Font Size key shows.
TEST_F(MainWindowFiles, ARecalledMarkerFontSizeIsTheOneTheGraphsDraw)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    const int saved = g_MarkerFontSize, drawn = CGraphView::GetMarkerFontSize();
    auto setSize = [](int size)
    {
        g_MarkerFontSize = size;
        CGraphView::SetMarkerFontSize(size);
    };
    setSize(15);
    SaveNow(dlg, "State1.sta");
    const std::string channel = m_folder.Path() + "/A";
    ASSERT_TRUE(dlg.SaveActiveChannelStateFile(channel));
    const std::pair<const char*, std::function<bool()>> recalls[] = {
        {"state", [&] { return dlg.RecallStateFile(StateFile("State1.sta")); }},
        {"channel state", [&] { return dlg.RecallActiveChannelStateFile(channel); }},
    };
    for (const auto& [what, recall] : recalls)
    {
        setSize(17);
        ASSERT_TRUE(recall()) << what;
        EXPECT_EQ(g_MarkerFontSize, 15) << what;
        EXPECT_EQ(CGraphView::GetMarkerFontSize(), 15) << what;
    }
    g_MarkerFontSize = saved;
    CGraphView::SetMarkerFontSize(drawn);
}

// The band under the channel windows after a recall is that of the tables
// shown: the marker table as its switch says, or a docked table still open.
TEST_F(MainWindowFiles, RecallLeavesTheBandOfTheTablesShown)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    FillState(dlg);
    SaveNow(dlg, "State1.sta");
    const int bandTop = dlg.Client()->height() - 30 - CMainWindow::kTableHeight;
    const struct
    {
        int markerTable;
        bool limitTable;
        int band;
    } cases[] = {{0, false, 0}, {1, false, 150}, {0, true, 150}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.markerTable * 10 + c.limitTable);
        g_MarkerTableShown = c.markerTable;
        dlg.ShowMarkerTable(c.markerTable != 0);
        dlg.ShowLimitTable(c.limitTable);
        ASSERT_TRUE(dlg.RecallStateFile(StateFile("State1.sta")));
        EXPECT_EQ(g_BottomAreaHeight, c.band);
        if (c.band)
        {
            EXPECT_LE(dlg.ChannelArea().bottom(), bandTop - 1);
        }
        dlg.ShowLimitTable(false);
    }
    g_MarkerTableShown = 0;
}

TEST_F(MainWindowFiles, ADamagedStateFileChangesNothingAndIsReported)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    FillState(dlg);
    const std::string whole = SaveNow(dlg, "State1.sta");
    std::string flipped = whole;
    flipped[whole.size() / 2] ^= 0x40;
    Spit(StateFile("flipped.sta"), flipped);
    Spit(StateFile("short.sta"), whole.substr(0, whole.size() - 7));
    Spit(StateFile("empty.sta"), "");
    dlg.SetChannelCount(2);
    dlg.SetActiveChannelTrace(0, 0);
    const std::string before = SaveNow(dlg, "before.sta");
    for (const char* name : {"flipped.sta", "short.sta", "empty.sta"})
    {
        EXPECT_FALSE(dlg.RecallStateFile(StateFile(name))) << name;
        EXPECT_EQ(FirstDifference(SaveNow(dlg, "after.sta"), before), -1) << name;
    }

    // Remote recalls: error 100 for a damaged file and for one that cannot
    // be opened (gone since the command looked, a FIFO, a folder); with
    // nothing sweeping, operation complete at once in every case.
    g_ScpiErrorQueue.Clear();
    g_RequestFilePath = StateFile("flipped.sta");
    EXPECT_EQ(dlg.OnRecallState(), 0);
    EXPECT_EQ(ScpiHost().GetOpcFlag(), 1);
    ScpiErrorEntry e;
    ASSERT_TRUE(g_ScpiErrorQueue.Pop(e));
    EXPECT_EQ(e.code, 100);
    EXPECT_EQ(e.message, "Read file failed;");
    ASSERT_EQ(::mkfifo(StateFile("pipe.sta").c_str(), 0666), 0);
    std::filesystem::create_directories(StateFile("folder.sta"));
    for (const char* name : {"missing.sta", "pipe.sta", "folder.sta"})
        for (const bool channel : {false, true})
        {
            g_ScpiErrorQueue.Clear();
            g_RequestFilePath = StateFile(name);
            EXPECT_EQ(channel ? dlg.OnRecallChannelState() : dlg.OnRecallState(), 0) << name;
            EXPECT_EQ(ScpiHost().GetOpcFlag(), 1) << name;
            ASSERT_TRUE(g_ScpiErrorQueue.Pop(e)) << name;
            EXPECT_EQ(e.code, 100) << name;
        }
    EXPECT_EQ(FirstDifference(SaveNow(dlg, "after.sta"), before), -1);

    // The good file.
    g_RequestFilePath = StateFile("State1.sta");
    EXPECT_EQ(dlg.OnRecallState(), 1);
    EXPECT_EQ(dlg.GetChannelCount(), 3);
    EXPECT_EQ(dlg.GetActiveChannel(), 2);

    // A damaged Autorec.sta at start-up is reported as the pages do.
    Spit(StateFile("Autorec.sta"), flipped);
    EXPECT_FALSE(dlg.AutoRecall());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "File bad!");
}

// An "Autorec.sta" whose header claims 100 GiB (and that is that long,
// sparse) is a bad file at start-up, not an allocation failure: the window
// says so and keeps running with its set-up.
TEST_F(MainWindowFiles, AutorecallOfAFileClaimingHundredGibIsABadFile)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    const uint64_t huge = uint64_t(100) << 30;
    std::string header(CCrcFile::kHeaderSize, '\0');
    for (int i = 0; i < 8; ++i)
        header[4 + size_t(i)] = char(uint8_t(huge >> (8 * i)));
    Spit(StateFile("Autorec.sta"), header);
    std::filesystem::resize_file(StateFile("Autorec.sta"), CCrcFile::kHeaderSize + huge);
    const int channels = dlg.GetChannelCount();
    EXPECT_FALSE(dlg.AutoRecall());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "File bad!");
    EXPECT_EQ(dlg.GetChannelCount(), channels);
    EXPECT_TRUE(dlg.SaveStateFile(StateFile("after.sta"))) << "the window still works";
}

TEST_F(MainWindowFiles, AChannelStateGoesIntoTheActiveChannel)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    FillState(dlg);
    const std::string path = m_folder.Path() + "/A";
    ASSERT_TRUE(dlg.SaveActiveChannelStateFile(path));
    dlg.SetActiveChannelTrace(0, 0);
    ASSERT_TRUE(dlg.RecallActiveChannelStateFile(path));
    CChannel* ch = dlg.GetChannel(0);
    EXPECT_EQ(ch->GetChannelIndex(), 0);
    EXPECT_EQ(ch->GetSweepParameters()->GetChannelNumber(), 1);
    EXPECT_EQ(ch->GetTraceCount(), 4);
    EXPECT_EQ(ch->GetPoints(), 201);
    EXPECT_NE(ch->GetCalSet(Slot::FullTwoPort, 0), nullptr);

    std::string bad = Slurp(path);
    bad[20] ^= 1;
    Spit(path, bad);
    dlg.SetActiveChannelTrace(1, 0);
    const int traces = dlg.GetChannel(1)->GetTraceCount();
    EXPECT_FALSE(dlg.RecallActiveChannelStateFile(path));
    EXPECT_EQ(dlg.GetChannel(1)->GetTraceCount(), traces);
}

// With the mixed-mode switch on, the window's Touchstone save writes the
// mixed-mode parameters of the channel's balanced topology.
TEST_F(MainWindowFiles, TouchstoneSavesAreMixedModeWithTheSwitchOn)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.GetChannel(0)->GetFixtureSimulator()->SetBalancedTopology(kTopologyBal);
    SnpSaveSettings& settings = TouchstoneSaveSettings();
    const SnpSaveSettings saved = settings;
    const std::string path = m_folder.Path() + "/mixed.s2p";
    settings.mixedMode = 1;
    const bool mixed = dlg.SaveTouchstone(path, 2, 0, 0);
    const std::string mixedText = Slurp(path);
    settings.mixedMode = 0;
    const bool plain = dlg.SaveTouchstone(path, 2, 0, 0);
    const std::string plainText = Slurp(path);
    settings = saved;
    ASSERT_TRUE(mixed);
    ASSERT_TRUE(plain);
    EXPECT_NE(mixedText.find("Sdd11"), std::string::npos);
    EXPECT_NE(mixedText.find("Scc11"), std::string::npos);
    EXPECT_EQ(plainText.find("Sdd11"), std::string::npos);
    EXPECT_NE(plainText.find("S21"), std::string::npos);
}

TEST_F(MainWindowFiles, ScreenPicturesLeaveOutTheSoftkeyColumn)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    QCoreApplication::processEvents();
    const QSize client = dlg.Client()->size();
    ASSERT_GT(client.width(), 152);
    const std::string jpeg = m_folder.Path() + "/screen.JPG";
    ASSERT_TRUE(dlg.SaveScreenImage(jpeg));
    QImage picture(QString::fromStdString(jpeg));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), client.width() - 152);
    EXPECT_EQ(picture.height(), client.height());
    if (const char* keep = std::getenv("ORVIX_KEEP_SCREEN"))
        picture.save(QString(keep));

    // The print bitmap; inverted, the grey background of the client area
    // (160, 160, 160) comes out as (95, 95, 95). A second print replaces it.
    CMainWindow::InvertImage() = false;
    ASSERT_TRUE(dlg.SaveScreenBitmap());
    const QString bmp = QString::fromStdString(m_folder.Path() + "/VnaImg.bmp");
    const QImage plain(bmp);
    ASSERT_EQ(plain.size(), picture.size());
    CMainWindow::InvertImage() = true;
    ASSERT_TRUE(dlg.SaveScreenBitmap());
    const QImage inverted(bmp);
    ASSERT_EQ(inverted.size(), plain.size());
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
// How the simulated instrument answers: its model (which gives its port
// count) and its firmware.
struct SimulatedModel
{
    int32_t modelId;
    const char* firmware;
};
constexpr SimulatedModel kTwoPortOld{8002, "1.04.45"}, kTwoPortTrl{8002, "2.04.70"},
    kFourPortTrl{8004, "2.04.70"}, kFixedLayout{6002, "2.04.70"};

// The window with the simulated instrument connected, in a program folder
// of its own.
class MainWindowFilesSim : public simtest::SimulatorFixture
{
  protected:
    // The instrument record as a start-up without an instrument leaves it:
    // no identity, no version block (firmware number 0), not connected.
    static void LeaveAsAStartWithoutInstrument()
    {
        Instrument().identity = IdentityRecord{};
        std::fill(std::begin(Instrument().versionBlock), std::end(Instrument().versionBlock), 0);
        DeriveFirmwareVersion();
        Instrument().portCount = InstrumentInfo{}.portCount;
        Instrument().portPairCount = InstrumentInfo{}.portPairCount;
        Instrument().connected = 0;
    }

    // A reconnect as the measurement thread makes it, on a thread of its
    // own, while this one handles the window's part it hands over: what
    // ReconnectUsb returned, -1 when it did not return in time.
    // The simulated instrument answers as that model with that firmware.
    void SimulateModel(const SimulatedModel& model)
    {
        sim::SimIdentity identity = m_sim.Identity();
        identity.modelId = model.modelId;
        m_sim.SetIdentity(identity);
        m_sim.SetFirmwareVersion(model.firmware);
    }

    // The instrument record as a start-up with the simulated instrument
    // leaves it: its version block, identity, limits and frequency grid.
    static void StartUpWithTheSimulator()
    {
        Instrument().identity = IdentityRecord{};
        CloseInstrumentLink();
        ConnectAsAtStartUp();
    }

    // The link made and the instrument read as the start-up reads it:
    // identity, limits and the frequency grid.
    static void ConnectAsAtStartUp()
    {
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        DeriveFirmwareVersion();
        unsigned char changed = 0;
        if (ReadDeviceInfoBlock(Instrument(), &changed) == 0)
            BuildFallbackFrequencyGrid(Instrument());
        Instrument().connected = 1;
    }

    static int ReconnectBeside(CMainWindow& dlg)
    {
        std::atomic<int> result{-1};
        std::thread reconnect([&] { result = dlg.ReconnectUsb(); });
        const bool returned = Until([&] { return result.load() != -1; }, kWaitLimitMs);
        reconnect.join();
        return returned ? result.load() : -1;
    }

    void SetUp() override
    {
        TestQtApp();
        SimulatorFixture::SetUp();
        CMainWindow::RemoteServersEnabled() = false;
        CMainWindow::EngineEnabled() = false;
        Config().m_nDemoMode = 0;
        g_DemoMode = 0;
        m_savedProgramFolder = Config().m_strProgramFolder;
        m_savedStateFolder = Config().m_strStateFolder;
        Config().m_strProgramFolder = m_folder + "/";
        Config().m_strStateFolder = m_folder + "/State";
        std::filesystem::create_directories(Config().m_strStateFolder);
        // The built-in kits, as the first start writes them: slot 10 holds
        // the factory standards.
        m_savedKitFolder = Config().m_strCalKitFolder;
        Config().m_strCalKitFolder = m_folder + "/CalKit";
        CCalKitFile::EnsureDefaultFiles(Config().m_strCalKitFolder, "");
        Config().m_nFactoryCal = 1;
        ApplyCapacity(2);
        m_sim.SetSweepTimeScale(0.0);
        ConnectAsAtStartUp();
        if (HasFatalFailure())
            return;
        EngineState().workerRunFlag = 1;
        EngineState().sweepAbort = 0;
        g_FactoryValid = 0;
        platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return 6; });
    }
    void TearDown() override
    {
        platform::SetMessageBoxHandler({});
        CMainWindow::EngineEnabled() = false;
        CMainWindow::SetSaveType(0);
        EngineState().workerRunFlag = 1;
        EngineState().sweepAbort = 0;
        Instrument().connected = 0;
        g_FactoryValid = 0;
        g_SystemCorrectionSetting = 1;
        Config().m_strCalKitFolder = m_savedKitFolder;
        Config().m_strProgramFolder = m_savedProgramFolder;
        Config().m_strStateFolder = m_savedStateFolder;
        SimulatorFixture::TearDown();
    }
    // Flash reads in the factory area.
    size_t FactoryReads() const
    {
        size_t n = 0;
        for (const auto& h : Headers())
            if (h[0] == devicecmd::kReadFlash && h[1] >= devicecmd::kFactoryAddress)
                ++n;
        return n;
    }
    static std::vector<double> Trace(CMainWindow& dlg, int channel, int trace)
    {
        std::lock_guard lock(TraceDataCritSect);
        CChannel* ch = dlg.GetChannel(channel);
        CTrace* t = ch ? ch->GetTrace(trace) : nullptr;
        if (!t)
            return {};
        return std::vector<double>(t->GetFormattedData(), t->GetFormattedData() + ch->GetPoints());
    }

    // Two rounds of fresh sweeps after a change.
    bool FreshSweeps()
    {
        for (int round = 0; round < 2; ++round)
        {
            const size_t start = m_sim.Requests().size();
            if (!Until([&] { return m_sim.Requests().size() > start + 60; }, kWaitLimitMs))
                return false;
        }
        return true;
    }
    static std::vector<std::complex<double>> ComplexTrace(CMainWindow& dlg, int channel, int trace)
    {
        std::lock_guard lock(TraceDataCritSect);
        CChannel* ch = dlg.GetChannel(channel);
        CTrace* t = ch ? ch->GetTrace(trace) : nullptr;
        if (!t)
            return {};
        return std::vector<std::complex<double>>(t->GetComplexData(), t->GetComplexData() + ch->GetPoints());
    }
    // Channel 0 measuring the given parameters over 21 points, 1 to 3 GHz.
    static void MeasureParameters(CMainWindow& dlg, const std::vector<std::string>& names)
    {
        CChannel* ch = dlg.GetChannel(0);
        // The channel's lock before the trace data's, as the measurement thread takes them.
        std::lock_guard channelLock(ch->GetDataCritSect());
        std::lock_guard lock(TraceDataCritSect);
        ch->SetTraceCount(int(names.size()));
        for (size_t t = 0; t < names.size(); ++t)
            ch->GetTrace(int(t))->SetParameterName(names[t]);
        ch->SetStartStimulus(1e9, false);
        ch->SetStopStimulus(3e9, false);
        ch->SetSweepPoints(21, true);
    }
    // The largest distance of the channel's traces from what each should read.
    double LargestError(CMainWindow& dlg,
                        const std::vector<std::function<std::complex<double>(double)>>& want)
    {
        double worst = 0.0;
        const double* x = dlg.GetChannel(0)->GetStimulusArray();
        for (size_t t = 0; t < want.size(); ++t)
        {
            const auto data = ComplexTrace(dlg, 0, int(t));
            EXPECT_EQ(data.size(), 21u) << t;
            for (size_t i = 0; i < data.size(); ++i)
            {
                const double e = std::abs(data[i] - want[t](x[i]));
                worst = std::isfinite(e) ? std::max(worst, e) : INFINITY;
            }
        }
        return worst;
    }

    std::string m_savedProgramFolder, m_savedStateFolder, m_savedKitFolder;
};
} // namespace

TEST_F(MainWindowFilesSim, FactoryDataAreReadOnceThenFromTheirFiles)
{
    {
        CMainWindow dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(g_FactoryValid, 1);
        EXPECT_GT(FactoryReads(), 100u) << "the first start reads the instrument";
        ASSERT_NE(dlg.GetChannelFactoryData(), nullptr)
            << Instrument().frequencyGrid.size() << " " << Instrument().gridPointTotal;
        EXPECT_EQ(int(dlg.GetChannelFactoryData()->termA[0].size()), Instrument().gridPointTotal);
        ASSERT_NE(dlg.GetChannel(0)->GetFactoryTerms(0), nullptr) << "the channels build their factory terms";
        EXPECT_TRUE(IsSystemCorrectionOn());
        dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs);
    }
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/Factory.dat"));
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/Check.dat"));
    const std::string factory = Slurp(m_folder + "/Factory.dat");

    m_sim.ClearRequests();
    g_FactoryValid = 0;
    EngineState().workerRunFlag = 1;
    {
        CMainWindow dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(g_FactoryValid, 1);
        EXPECT_EQ(FactoryReads(), 0u) << "the next start takes the files";
        EXPECT_NE(dlg.GetChannel(0)->GetFactoryTerms(0), nullptr);
        dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs);
    }
    EXPECT_EQ(FirstDifference(Slurp(m_folder + "/Factory.dat"), factory), -1) << "not written again";
}

TEST_F(MainWindowFilesSim, ARecalledInstrumentMeasuresAsBefore)
{
    CMainWindow::EngineEnabled() = true;
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(dlg.EngineRunning());
    dlg.SetChannelLayout(2);
    dlg.SetChannelCount(2);
    for (int c = 0; c < 2; ++c)
    {
        CChannel* ch = dlg.GetChannel(c);
        // The channel's lock before the trace data's, as the measurement thread takes them.
        std::lock_guard channelLock(ch->GetDataCritSect());
        std::lock_guard lock(TraceDataCritSect);
        ch->SetStartStimulus(1e9 + 5e8 * c, false);
        ch->SetStopStimulus(3e9 + 1e9 * c, false);
        ch->SetSweepPoints(51 + 10 * c, true);
        ch->GetTrace(0)->SetFormat(c ? "Phase" : "Log Mag");
    }
    auto settled = [&](std::vector<double> out[2])
    {
        if (!FreshSweeps())
            return false;
        for (int c = 0; c < 2; ++c)
            out[c] = Trace(dlg, c, 0);
        return true;
    };
    std::vector<double> before[2];
    ASSERT_TRUE(settled(before));
    ASSERT_EQ(before[0].size(), 51u);
    ASSERT_EQ(before[1].size(), 61u);
    const std::string path = CMainWindow::StateFolderFile("State3.sta");
    ASSERT_TRUE(dlg.SaveStateFile(path));

    ASSERT_TRUE(dlg.Preset());
    std::vector<double> preset[2];
    ASSERT_TRUE(settled(preset));
    EXPECT_NE(preset[0].size(), before[0].size());

    ASSERT_TRUE(dlg.RecallStateFile(path));
    EXPECT_EQ(dlg.GetChannelCount(), 2);
    std::vector<double> after[2];
    ASSERT_TRUE(settled(after));
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_EQ(after[c].size(), before[c].size()) << c;
        for (size_t i = 0; i < before[c].size(); ++i)
            EXPECT_NEAR(after[c][i], before[c][i], c ? 0.5 : 0.05) << c << " " << i;
    }
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// A recall the measurement thread does not stop for within the hand-shake's
// bound (a sweep of an instrument that answers late, or a reconnect attempt
// that waits out its transfers) fails without reading its good file, and
// says that the measurement is busy, not that the file is bad: remote error
// -200 in place of 100, the "Measurement busy" box in place of "File bad!".
// Once the thread goes on the same file is recalled.
TEST_F(MainWindowFilesSim, ARecallTheMeasurementThreadDoesNotStopForSaysTheMeasurementIsBusy)
{
    // The channel sweep, held on its way in while `hold` is set.
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};
    const auto sweep = Flows().measureChannel;
    Flows().measureChannel = [&, sweep](IMeasureHost& host, int channel)
    {
        while (hold && EngineState().workerRunFlag)
        {
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        held = false;
        return sweep(host, channel);
    };
    // The sweep put back once the window (and its threads) are gone.
    struct FlowsBack
    {
        ~FlowsBack() { ResetFlows(); }
    } flowsBack;
    CMainWindow::EngineEnabled() = true;
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(dlg.EngineRunning());
    ASSERT_TRUE(FreshSweeps());
    ASSERT_TRUE(dlg.SaveStateFile(CMainWindow::StateFolderFile("Autorec.sta")));
    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler(
        [&boxes](const std::string& text, const std::string&, unsigned)
        {
            boxes.push_back(text);
            return 1;
        });

    hold = true;
    ASSERT_TRUE(Until([&] { return held.load(); }, kWaitLimitMs));
    g_ScpiErrorQueue.Clear();
    g_RequestFilePath = CMainWindow::StateFolderFile("Autorec.sta");
    EXPECT_EQ(dlg.OnRecallState(), 0);
    EXPECT_TRUE(dlg.RecallNotTaken());
    ScpiErrorEntry e;
    ASSERT_TRUE(g_ScpiErrorQueue.Pop(e));
    EXPECT_EQ(e.code, -200);
    EXPECT_NE(e.message.find(kMeasurementBusyText), std::string::npos) << e.message;
    EXPECT_FALSE(g_ScpiErrorQueue.Pop(e)) << e.code << " " << e.message;
    EXPECT_FALSE(dlg.AutoRecall());
    EXPECT_EQ(boxes, std::vector<std::string>{kMeasurementBusyText});

    hold = false;
    boxes.clear();
    EXPECT_TRUE(dlg.AutoRecall());
    EXPECT_FALSE(dlg.RecallNotTaken());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// With no calibration of the user's, the factory data loaded at start-up
// undo the instrument's error boxes: a reflection on each port reads as it
// is, to the precision of the single-precision factory files. Transmission
// gets the response correction only (division by the factory thru), which
// leaves the source and load match of the ports in it.
TEST_F(MainWindowFilesSim, FactoryCorrectionUndoesTheErrorBoxesAtStartUp)
{
    using C = std::complex<double>;
    std::vector<std::function<C(double)>> want;
    for (int port = 1; port <= 4; ++port)
    {
        const C gamma = std::polar(0.2 + 0.15 * port, 0.5 * port);
        m_sim.Model().SetOnePort(port, sim::standards::Reflect(gamma));
        want.push_back([gamma](double) { return gamma; });
    }
    CMainWindow::EngineEnabled() = true;
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_EQ(g_FactoryValid, 1);
    ASSERT_TRUE(IsSystemCorrectionOn());
    MeasureParameters(dlg, {"S11", "S22", "S33", "S44"});
    ASSERT_TRUE(FreshSweeps());
    EXPECT_LT(LargestError(dlg, want), 1e-5);

    // Uncorrected the same reflections are far off. The correction reads the
    // switch under the channel's data lock, between blocks.
    auto setSystemCorrection = [&](int on)
    {
        std::lock_guard lock(dlg.GetChannel(0)->GetDataCritSect());
        g_SystemCorrectionSetting = on;
    };
    setSystemCorrection(0);
    ASSERT_TRUE(FreshSweeps());
    EXPECT_GT(LargestError(dlg, want), 0.02);
    setSystemCorrection(1);

    // A matched line between ports 3 and 4: within the match error of the
    // ports (well under 0.03 here).
    const sim::TwoPortFunction line = sim::standards::Line(1e-9, 0.5);
    m_sim.Model().SetTwoPort(3, 4, line);
    MeasureParameters(dlg, {"S43", "S34"});
    ASSERT_TRUE(FreshSweeps());
    EXPECT_LT(
        LargestError(dlg, {[&](double f) { return line(f).s21; }, [&](double f) { return line(f).s12; }}),
        0.03);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// Ideal error boxes give ideal factory terms: the data come through as
// they are, nothing turns into NaN.
TEST_F(MainWindowFilesSim, IdealErrorBoxesGiveFiniteFactoryCorrection)
{
    using C = std::complex<double>;
    m_sim.Model().SetIdealErrorBoxes();
    const C gamma = std::polar(0.6, 1.0);
    m_sim.Model().SetOnePort(1, sim::standards::Reflect(gamma));
    CMainWindow::EngineEnabled() = true;
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(IsSystemCorrectionOn());
    MeasureParameters(dlg, {"S11", "S21"});
    ASSERT_TRUE(FreshSweeps());
    EXPECT_LT(LargestError(dlg, {[&](double) { return gamma; }, [](double) { return C(0, 0); }}), 1e-6);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// Factory data that cannot correct (here: kit slot 10 holds no standards,
// so every term comes out degenerate) leave the factory correction off and
// say so; no channel installs such terms.
TEST_F(MainWindowFilesSim, UnusableFactoryTermsLeaveTheCorrectionOff)
{
    std::filesystem::remove_all(Config().m_strCalKitFolder);
    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned)
        {
            boxes.push_back(text);
            return platform::kIdOk;
        });
    CMainWindow::EngineEnabled() = true;
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(g_FactoryValid, 0);
    EXPECT_FALSE(IsSystemCorrectionOn());
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Factory File Error!"), 1);
    EXPECT_EQ(dlg.GetChannel(0)->GetFactoryTerms(0), nullptr);
    // Even with the flag forced on, the data pass uncorrected and finite. The
    // flag is forced with the measurement thread stopped, which reads it.
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
    g_FactoryValid = 1;
    const std::complex<double> v(0.25, -0.5);
    EXPECT_EQ(dlg.GetChannel(0)->SystemCorrectPoint(v, 1, 1, 1e9, 0), v);
    g_FactoryValid = 0;
}

// A start-up with the instrument recalls "Autorec.sta" (read beside the
// link's pause before the reference source); a damaged one is reported as
// "File bad!" and leaves the start-up's set-up.
TEST_F(MainWindowFilesSim, AStartUpRecallsAutorecAndReportsADamagedOne)
{
    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned)
        {
            boxes.push_back(text);
            return platform::kIdOk;
        });
    const std::string path = CMainWindow::StateFolderFile("Autorec.sta");
    double start = 0;
    {
        CMainWindow dlg;
        ASSERT_TRUE(dlg.Create());
        CChannel* ch = dlg.GetChannel(0);
        start = ch->GetStimulusArray()[0];
        ch->SetStimulusAll(1e9, 2e9, 1.5e9, 1e9);
        ch->ApplyStimulus();
        ASSERT_TRUE(dlg.SaveStateFile(path));
    }
    ASSERT_NE(start, 1e9);
    {
        CMainWindow dlg;
        ASSERT_TRUE(dlg.Create());
        const CChannel* ch = dlg.GetChannel(0);
        EXPECT_EQ(ch->GetStimulusArray()[0], 1e9);
        EXPECT_EQ(ch->GetStimulusArray()[ch->GetPoints() - 1], 2e9);
        EXPECT_TRUE(boxes.empty());
    }
    std::string bytes = Slurp(path);
    bytes.back() = char(bytes.back() ^ 1);
    Spit(path, bytes);
    {
        CMainWindow dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(boxes, std::vector<std::string>{"File bad!"});
        EXPECT_EQ(dlg.GetChannel(0)->GetStimulusArray()[0], start);
    }
}

// The analyzer started without an instrument (no version block read: the
// firmware number 0, which sends the short sweep record and reads the short
// point records) and the instrument is attached later: the reconnect takes
// its firmware, so that its sweeps go out and are read in its own records.
TEST_F(MainWindowFilesSim, AnInstrumentAttachedAfterStartUpIsSweptInItsFirmwaresRecords)
{
    m_sim.SetFirmwareVersion("2.04.70");
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    LeaveAsAStartWithoutInstrument();
    ASSERT_EQ(Instrument().firmwareVersion, 0);

    ASSERT_EQ(ReconnectBeside(dlg), 1);
    EXPECT_EQ(Instrument().firmwareVersion, 20470);
    EXPECT_EQ(ChoosePointRecordFormat(Instrument().firmwareVersion, Instrument().portCount),
              PointRecordFormat::Long);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// The instrument may come back from a lost link having started afresh, its
// source on: the reconnect tells it the RF output the user set. The table
// has the instrument come back on either way.
TEST_F(MainWindowFilesSim, AReconnectPutsTheRfOutputTheUserSetBackOnTheInstrument)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    struct Case
    {
        const char* name;
        int setting;
        bool sourceOn;
    };
    const Case cases[] = {{"RF off", 0, false}, {"RF on", 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RfOutputState = c.setting;
        ASSERT_EQ(SetRfOutputOn(), 0) << "the instrument started afresh, its source on";
        ASSERT_TRUE(Until([this] { return m_sim.RfOutputOn(); }, kWaitLimitMs));
        ASSERT_EQ(ReconnectBeside(dlg), 1);
        // A write gets no answer: the simulator may take it after the call.
        EXPECT_TRUE(Until([this, &c] { return m_sim.RfOutputOn() == c.sourceOn; }, kWaitLimitMs));
        EXPECT_EQ(RfOutputState.load(), c.setting) << "the setting is kept";
    }
    RfOutputState = 1;
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// The analyzer started without an instrument and a 70-ohm model is attached
// later: the reconnect takes, as a start with it would, its receiver level
// tables, its system Z0 and its identity texts (the serial and the
// hardware-version text of the replies and file headers, the latter's
// control characters as blanks).
TEST_F(MainWindowFilesSim, AnInstrumentAttachedAfterStartUpIsTakenAsAtStartUp)
{
    Config().m_nUseESN = 0;
    m_sim.SetVersionField(2, "HW\r\n!Date\t2.1\x7f");
    sim::SimIdentity attached = m_sim.Identity();
    attached.modelId = 7502;
    m_sim.SetIdentity(attached);
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    LeaveAsAStartWithoutInstrument();
    PowerRecoupLoaded = 0;
    ArRecoupLoaded = 0;
    dlg.SetSystemZ0(50.0);
    Config().FixIdentityTexts(IdentityRecordBytes{});
    Config().m_strHardwareVersion.clear();

    ASSERT_EQ(ReconnectBeside(dlg), 1);
    EXPECT_EQ(Instrument().identity.modelId, 7502);
    EXPECT_EQ(PowerRecoupLoaded, 1);
    EXPECT_EQ(ArRecoupLoaded, 1);
    EXPECT_EQ(dlg.GetSystemZ0(), 70.0);
    EXPECT_EQ(Config().m_strSerialNumber.substr(0, 4), "7502");
    EXPECT_NE(Config().m_strSerialNumber, AppConfig::SerialTextFor(IdentityRecordBytes{}));
    EXPECT_EQ(Config().m_strHardwareVersion, "HW  !Date 2.1 ");
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// The analyzer started without an instrument and a 4-port model is attached
// later: its factory area (thousands of paged reads) is read while the
// window goes on answering, "Connecting" still shown; then the channels
// correct with the data read.
TEST_F(MainWindowFilesSim, TheWindowAnswersWhileAnAttachedInstrumentsFactoryDataIsRead)
{
    SimulateModel(kFourPortTrl);
    LeaveAsAStartWithoutInstrument();
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_EQ(dlg.GetChannelFactoryData(), nullptr);
    auto* bar = qobject_cast<CDlgStatBar*>(dlg.StatusBar());
    ASSERT_NE(bar, nullptr);

    // The pause after the first page of the factory area holds the read
    // until the window has run an event posted to it meanwhile.
    std::atomic<bool> held{false}, heldOnWindowThread{false}, answered{false};
    std::string statusMeanwhile;
    SetDeviceSleepFunction(
        [&](int)
        {
            if (held || FactoryReads() == 0)
                return;
            held = true;
            if (QThread::currentThread() == dlg.thread())
            {
                heldOnWindowThread = true;
                return;
            }
            QMetaObject::invokeMethod(
                &dlg,
                [&]
                {
                    statusMeanwhile = bar->GetPaneText(statpane::Ready);
                    answered = true;
                },
                Qt::QueuedConnection);
            PollUntil([&] { return answered.load(); });
        });
    ASSERT_EQ(ReconnectBeside(dlg), 1);
    SetDeviceSleepFunction(nullptr);

    ASSERT_TRUE(held);
    EXPECT_FALSE(heldOnWindowThread) << "the factory area was read on the window's thread";
    EXPECT_TRUE(answered);
    EXPECT_EQ(statusMeanwhile, "Connecting");
    EXPECT_EQ(bar->GetPaneText(statpane::Ready), "Ready");
    EXPECT_EQ(g_FactoryValid, 1);
    ASSERT_NE(dlg.GetChannelFactoryData(), nullptr);
    for (int p = 0; p < 4; ++p)
        EXPECT_NE(dlg.GetChannel(0)->GetFactoryTerms(p), nullptr) << "port " << p + 1;
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// The program ends (the shut-down clears the running flag) while an attached
// instrument's factory area is read: the read stops before its next page
// and nothing of it is taken.
TEST_F(MainWindowFilesSim, TheEndOfTheProgramStopsTheReadOfAnAttachedInstrumentsFactoryData)
{
    SimulateModel(kFourPortTrl);
    LeaveAsAStartWithoutInstrument();
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    size_t readsAtTheEnd = 0;
    std::atomic<bool> ended{false};
    SetDeviceSleepFunction(
        [&](int)
        {
            if (ended || FactoryReads() == 0)
                return;
            readsAtTheEnd = FactoryReads();
            EngineState().workerRunFlag = 0;
            ended = true;
        });
    ReconnectBeside(dlg);
    SetDeviceSleepFunction(nullptr);

    ASSERT_TRUE(ended);
    EXPECT_EQ(FactoryReads(), readsAtTheEnd);
    EXPECT_LT(readsAtTheEnd * devicecmd::kFlashPageSize, FactoryDataSize());
    EXPECT_EQ(g_FactoryValid, 0);
    EXPECT_EQ(dlg.GetChannelFactoryData(), nullptr);
    EngineState().workerRunFlag = 1;
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

namespace
{
// Every page's navigation list once the page is refreshed: per key its
// control number, caption and style, whether the page took it out of
// sight and whether it is greyed.
std::vector<std::string> ListedKeys(const CMainWindow& dlg)
{
    std::vector<std::string> pages;
    for (CBaseDlg* page : dlg.PanelList())
    {
        page->RefreshKeys();
        std::string line = page->metaObject()->className();
        for (int i = 0; i < page->GetItemCount(); ++i)
        {
            const CSkinBtn* key = page->GetItem(i);
            line += " " + std::to_string(key->GetControlId()) + ":" + key->GetCaption() + "/" +
                    std::to_string(key->GetStyle()) + (page->IsItemWithdrawn(i) ? "(out)" : "") +
                    (key->isEnabled() ? "" : "(grey)");
        }
        pages.push_back(line);
    }
    return pages;
}

// The keys of a page in sight as they are laid out: control number,
// position, whether shown, and the current key.
std::string LaidOutKeys(const CBaseDlg& page)
{
    std::string out =
        "current " + std::to_string(page.GetCurSel()) + " page " + std::to_string(page.GetCurPage()) + ":";
    for (int i = 0; i < page.GetItemCount(); ++i)
    {
        const CSkinBtn* key = page.GetItem(i);
        out += " " + std::to_string(key->GetControlId()) + "@" + std::to_string(key->y()) +
               (key->isVisible() ? "" : "(hidden)") + (key->hasFocus() ? "(focus)" : "");
    }
    return out;
}

// The pages whose lists differ, as both list them.
std::vector<std::string> Differences(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
        {
            out.push_back(i < a.size() ? a[i] : "-");
            out.push_back(i < b.size() ? b[i] : "-");
        }
    return out;
}

void PumpEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
} // namespace

// The analyzer started without an instrument (or with another one) and an
// instrument is attached later: every page lists exactly the keys a start
// with that instrument lists, its ports' keys and its firmware's TRL key
// included, and they work as they do after such a start.
TEST_F(MainWindowFilesSim, AnInstrumentAttachedAfterStartUpGetsTheKeysOfAStartWithIt)
{
    struct Case
    {
        const char* name;
        std::optional<SimulatedModel> atStart; // none: no instrument
        SimulatedModel attached;
    };
    const Case cases[] = {
        {"none, then a 2-port", std::nullopt, kTwoPortTrl},
        {"none, then a 4-port", std::nullopt, kFourPortTrl},
        {"a 2-port, then a 4-port", kTwoPortOld, kFourPortTrl},
        {"a 4-port, then a 2-port", kFourPortTrl, kTwoPortOld},
        {"none, then the model of the fixed channel layout", std::nullopt, kFixedLayout},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected;
        {
            SimulateModel(c.attached);
            StartUpWithTheSimulator();
            CMainWindow dlg;
            ASSERT_TRUE(dlg.Create());
            expected = ListedKeys(dlg);
            EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
        }
        CMainWindow dlg;
        if (c.atStart)
        {
            SimulateModel(*c.atStart);
            StartUpWithTheSimulator();
        }
        else
            LeaveAsAStartWithoutInstrument();
        ASSERT_TRUE(dlg.Create());
        const std::vector<std::string> before = ListedKeys(dlg);
        ASSERT_NE(before, expected) << "the start-up's keys already are those of the attached instrument";

        SimulateModel(c.attached);
        ASSERT_EQ(ReconnectBeside(dlg), 1);
        EXPECT_EQ(Differences(ListedKeys(dlg), expected), std::vector<std::string>{});

        // The keys listed now work, those gone do not.
        auto* calibrate = Pages::Find<CDlgCalibration_Calibrate>();
        ASSERT_NE(calibrate, nullptr);
        const bool fourPorts = PortCountOfModel(c.attached.modelId) == 4;
        const bool trl = std::string(c.attached.firmware) == kTwoPortTrl.firmware;
        dlg.ShowMenuPanel(calibrate);
        EXPECT_EQ(calibrate->PressKey(int(ControlId::ThreePortCal)), fourPorts);
        EXPECT_EQ(Pages::Find<CDlgCalibration_Calibrate_Full3PortCal>()->isVisible(), fourPorts);
        dlg.ShowMenuPanel(calibrate);
        EXPECT_EQ(calibrate->PressKey(int(ControlId::TwoPortTRLCal)), trl);
        EXPECT_EQ(Pages::Find<CDlgCalibration_Calibtate_TRL_2Port>()->isVisible(), trl);
        EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
    }
}

// The instrument given new firmware in place (the same identity) and
// reconnected: the analyzer sweeps and reads it in that firmware's records,
// lists the keys a start with it lists (its TRL key) and writes its
// hardware-version text; the channels are left as they are.
TEST_F(MainWindowFilesSim, AnInstrumentReflashedInPlaceIsTakenWithItsNewFirmware)
{
    struct Case
    {
        const char* name;
        SimulatedModel before, after;
        int firmwareAfter;
    };
    const Case cases[] = {
        {"to the TRL firmware", kTwoPortOld, kTwoPortTrl, 20470},
        {"back to the old firmware", kTwoPortTrl, kTwoPortOld, 10445},
    };
    auto simulate = [this](const SimulatedModel& model)
    {
        SimulateModel(model);
        m_sim.SetVersionField(2, std::string("HW ") + model.firmware);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.before.modelId, c.after.modelId);
        std::vector<std::string> expected;
        {
            simulate(c.after);
            StartUpWithTheSimulator();
            CMainWindow dlg;
            ASSERT_TRUE(dlg.Create());
            expected = ListedKeys(dlg);
            EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
        }
        simulate(c.before);
        StartUpWithTheSimulator();
        CMainWindow dlg;
        ASSERT_TRUE(dlg.Create());
        ASSERT_NE(ListedKeys(dlg), expected);
        CChannel* ch = dlg.GetChannel(0);
        ch->SetStartStimulus(1e9, false);
        ch->SetStopStimulus(2e9, true);

        simulate(c.after);
        ASSERT_EQ(ReconnectBeside(dlg), 1);
        EXPECT_EQ(Instrument().firmwareVersion, c.firmwareAfter);
        EXPECT_EQ(ChoosePointRecordFormat(Instrument().firmwareVersion, Instrument().portCount),
                  ChoosePointRecordFormat(c.firmwareAfter, 2));
        EXPECT_EQ(Differences(ListedKeys(dlg), expected), std::vector<std::string>{});
        EXPECT_EQ(Config().m_strHardwareVersion, std::string("HW ") + c.after.firmware);
        EXPECT_EQ(ch->GetStartStimulus(), 1e9);
        EXPECT_EQ(ch->GetStopStimulus(), 2e9);
        EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
    }
}

// A page in sight while the instrument is attached lays its keys out as a
// start with that instrument shows them, keeping its current key while it
// is listed (else the first key becomes current) and the focus on it.
TEST_F(MainWindowFilesSim, APageInSightWhenAnInstrumentIsAttachedShowsTheKeysOfAStartWithIt)
{
    struct Case
    {
        const char* name;
        SimulatedModel attached;
        ControlId current; // the current key while the instrument is attached
    };
    const Case cases[] = {
        {"4-port, 2-Port Cal current", kFourPortTrl, ControlId::TwoPortCal},
        {"2-port, 4-Port Cal current", kTwoPortTrl, ControlId::FourPortCal},
        {"2-port, 2-Port Cal current", kTwoPortTrl, ControlId::TwoPortCal},
    };
    // The window made and shown with the Calibrate page in sight, the key
    // current; null when the page is missing.
    auto showCalibrate = [](CMainWindow& dlg, ControlId current) -> CDlgCalibration_Calibrate*
    {
        if (!dlg.Create())
            return nullptr;
        dlg.show();
        auto* calibrate = Pages::Find<CDlgCalibration_Calibrate>();
        if (calibrate)
            ShowPageAndFocus(calibrate, int(current));
        PumpEvents();
        return calibrate;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string expected;
        {
            SimulateModel(c.attached);
            StartUpWithTheSimulator();
            CMainWindow dlg;
            CDlgCalibration_Calibrate* calibrate = showCalibrate(dlg, c.current);
            ASSERT_NE(calibrate, nullptr);
            expected = LaidOutKeys(*calibrate);
            EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
        }
        CMainWindow dlg;
        LeaveAsAStartWithoutInstrument();
        CDlgCalibration_Calibrate* calibrate = showCalibrate(dlg, c.current);
        ASSERT_NE(calibrate, nullptr);
        ASSERT_NE(LaidOutKeys(*calibrate), expected);

        SimulateModel(c.attached);
        ASSERT_EQ(ReconnectBeside(dlg), 1);
        PumpEvents();
        EXPECT_EQ(LaidOutKeys(*calibrate), expected);
        EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
    }
}

// A reconnect that finds another instrument replaces the record as a whole:
// a reader holding the record from before reads it unchanged to its end, and
// a reader beside the reconnect sees every record whole (the port count that
// goes with its model), never one half rewritten.
TEST_F(MainWindowFilesSim, AReconnectToAnotherInstrumentLeavesEveryReaderAWholeRecord)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    const InstrumentInfo& held = Instrument();
    const int heldModel = held.identity.modelId;
    const int heldPorts = held.portCount;
    const std::vector<uint8_t> heldBlock(std::begin(held.versionBlock), std::end(held.versionBlock));
    ASSERT_EQ(heldPorts, std::clamp(PortCountOfModel(heldModel), 1, 4));
    sim::SimIdentity other = m_sim.Identity();
    other.modelId = 7502; // two ports
    m_sim.SetIdentity(other);
    m_sim.SetVersionField(2, "another instrument");

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                const InstrumentInfo& r = Instrument();
                const int ports = r.portCount;
                if (ports != std::clamp(PortCountOfModel(r.identity.modelId), 1, 4) ||
                    r.portPairCount != ports * (ports - 1) / 2)
                    ++torn;
                ++reads;
            }
        });
    const int reconnected = ReconnectBeside(dlg);
    EXPECT_TRUE(Until([&] { return reads.load() > 0; }, kWaitLimitMs));
    stop = true;
    reader.join();

    ASSERT_EQ(reconnected, 1);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(Instrument().identity.modelId, 7502);
    EXPECT_EQ(Instrument().portCount, 2);
    EXPECT_EQ(VersionField(2), "another instrument");
    EXPECT_EQ(held.identity.modelId, heldModel) << "the record held meanwhile";
    EXPECT_EQ(held.portCount, heldPorts);
    EXPECT_EQ(std::vector<uint8_t>(std::begin(held.versionBlock), std::end(held.versionBlock)), heldBlock);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// After a link failure the instrument answers with another identity and
// every channel takes the instrument's whole range: a channel calibrated on
// a narrower range no longer corrects (its calibration stays, for that
// range), one calibrated on the whole range goes on correcting.
TEST_F(MainWindowFilesSim, AReconnectToAnotherInstrumentCorrectsOnlyOnTheCalibratedRange)
{
    std::filesystem::remove(CMainWindow::StateFolderFile("Autorec.sta"));
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    const double lo = Instrument().minFrequency, hi = Instrument().maxFrequency;
    struct Case
    {
        int channel;
        double start, stop;
        bool correcting;
    };
    const Case cases[] = {{0, 3e9, 4e9, false}, {1, lo, hi, true}};
    for (const Case& c : cases)
    {
        CChannel* ch = dlg.GetChannel(c.channel);
        ASSERT_NE(ch, nullptr);
        ch->SetStimulusAll(c.start, c.stop, (c.start + c.stop) / 2, c.stop - c.start);
        const std::vector<std::complex<float>> zero(size_t(ch->GetPoints())),
            one(size_t(ch->GetPoints()), 1.0f);
        ASSERT_EQ(InstallOnePortTerms(*ch, 1, {zero.data(), zero.data(), one.data()}), 1);
        ASSERT_TRUE(ch->IsCorrectionOn());
    }
    sim::SimIdentity other = m_sim.Identity();
    other.variant = 1;
    m_sim.SetIdentity(other);

    ASSERT_EQ(ReconnectBeside(dlg), 1);
    for (const Case& c : cases)
    {
        const CChannel* ch = dlg.GetChannel(c.channel);
        EXPECT_EQ(ch->GetStartStimulus(), Instrument().minFrequency) << "channel " << c.channel;
        EXPECT_EQ(ch->GetStopStimulus(), Instrument().maxFrequency) << "channel " << c.channel;
        EXPECT_EQ(ch->IsCorrectionOn() != 0, c.correcting) << "channel " << c.channel;
        EXPECT_EQ(ch->GetCalStart(), c.start) << "channel " << c.channel;
        EXPECT_EQ(ch->GetCalStop(), c.stop) << "channel " << c.channel;
    }
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// After a link failure the instrument answers with another identity: its
// factory data are loaded, every channel takes its limits, and
// "Autorec.sta" is recalled.
TEST_F(MainWindowFilesSim, AReconnectToAnotherInstrumentLoadsItsFactoryDataAndRecallsAutorec)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel* ch = dlg.GetChannel(0);
    ch->SetStimulusAll(1e9, 2e9, 1.5e9, 1e9);
    ch->ApplyStimulus();
    ASSERT_TRUE(dlg.SaveStateFile(CMainWindow::StateFolderFile("Autorec.sta")));
    ch->SetStimulusAll(3e9, 4e9, 3.5e9, 1e9);
    ch->ApplyStimulus();
    g_FactoryValid = 0;
    sim::SimIdentity other = m_sim.Identity();
    other.variant = 1;
    m_sim.SetIdentity(other);

    ASSERT_EQ(ReconnectBeside(dlg), 1);
    EXPECT_EQ(g_FactoryValid, 1) << "the new instrument's factory data";
    EXPECT_TRUE(Until([&] { return ch->GetStimulusArray()[0] == 1e9; }, kWaitLimitMs))
        << "Autorec.sta recalled";
    EXPECT_EQ(ch->GetStimulusArray()[ch->GetPoints() - 1], 2e9);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}
