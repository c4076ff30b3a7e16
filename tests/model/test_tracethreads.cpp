// A measurement thread writing trace data under the trace locks while the
// user-interface thread reformats, reads and saves: run under
// ThreadSanitizer (-DORVIX_TSAN=ON) this finds any access that misses a lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channelfixture.h"
#include "core/crcfile.h"
#include "core/globals.h"
#include "errcorr.h"
#include "model/captureblock.h"
#include "model/tracerecord.h"
#include "testfolder.h"

namespace
{

// The user-interface side of a format change: the trace's points converted
// into its display values, taken and stored under the trace-data lock.
void Reformat(CTrace& trace, const CErrCorr& math, TraceFormat format, int n)
{
    std::vector<std::complex<double>> in, out(static_cast<size_t>(n));
    {
        std::lock_guard lock(TraceDataCritSect);
        const std::complex<double>* data = trace.GetComplexData();
        in.assign(data, data + n);
    }
    const int written = trace.GetFormatConverter().ConvertToFormat(&math, in.data(), in.size(), out.data(), format, 1e6);
    std::lock_guard lock(TraceDataCritSect);
    for (int i = 0; i < written; ++i)
        trace.SetFormattedPoint(i, out[size_t(i)].real());
}

TEST_F(ChannelTest, TraceDataWrittenWhileAnotherThreadReformatsReadsAndSaves)
{
    TestFolder folder;
    auto ch = MakeChannel();
    ch->SetTraceCount(4);
    constexpr int kN = 201;
    constexpr int kPasses = 20;
    std::atomic<bool> stop{false};

    std::thread measure(
        [&]
        {
            // Sweeps run for as long as the other side works, so the two overlap.
            for (int sweep = 0; !stop; ++sweep)
            {
                std::lock_guard channelLock(ch->GetDataCritSect());
                for (int t = 0; t < ch->GetTraceCount(); ++t)
                {
                    CTrace* trace = ch->GetTrace(t);
                    trace->SetPointCount(kN);
                    trace->SetBlockRange(0, kN);
                    for (int i = 0; i < kN; ++i)
                    {
                        const std::complex<double> v(0.5 + 0.001 * i, -0.1 * sweep);
                        trace->SetInputPoint(i, v);
                        trace->SetCorrectedPoint(i, v);
                    }
                    std::lock_guard lock(TraceDataCritSect);
                    for (int i = 0; i < kN; ++i)
                        trace->SetFormattedPoint(i, double(sweep % 100));
                }
            }
        });

    const CErrCorr math;
    for (int passes = 0; passes < kPasses; ++passes)
    {
        for (int t = 0; t < 4; ++t)
        {
            CTrace* trace = ch->GetTrace(t);
            Reformat(*trace, math, t == 1 ? TraceFormat::Phase : TraceFormat::LogMag, kN);
            // Readers look often, as the plot and remote queries do.
            for (int look = 0; look < 25; ++look)
            {
                const double* snapshot = trace->GetFormattedDataSnapshot();
                EXPECT_TRUE(std::isfinite(snapshot[kN - 1]));
            }
            trace->ReplaceLimitSegments({{1, 1e9, 2e9, double(passes), 0}});
            EXPECT_EQ(trace->GetLimitSegments().size(), 1u);
            EXPECT_LE(trace->GetPointCount(), kN);
        }
        {
            std::lock_guard lock(TraceDataCritSect);
            EXPECT_GT(ch->GetStimulusArray()[ch->GetStimulusPointCount() - 1], 0);
        }
        CCrcFile f(true, folder.File("state"));
        ASSERT_TRUE(f.Open());
        ch->SaveChannelState(f, 3);
    }
    stop = true;
    measure.join();
}

// A calibration finished from the remote thread changes the calibrated
// pairs and the calibration's sweep under the calibration lock while the
// measurement thread copies the pairs and the user-interface thread saves
// and recalls the state and asks for the calibration's sweep type.
TEST_F(ChannelTest, CalibratedPairsChangedWhileTheSweepCopiesThemAndTheStateIsSaved)
{
    TestFolder folder;
    auto ch = MakeChannel();
    ch->SetTraceCount(2);
    const std::vector<std::pair<int, int>> two = {{1, 2}};
    const std::vector<std::pair<int, int>> three = {{1, 2}, {1, 3}, {2, 3}};
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::thread calibration(
        [&]
        {
            for (int k = 0; !stop; ++k)
            {
                {
                    std::lock_guard lock(ch->GetCritSect());
                    ch->GetCalPorts() = k % 2 ? three : two;
                    ch->SaveCalStimulus();
                }
                ++changes;
            }
        });
    // The state is saved and recalled only once the calibration has
    // changed the pairs: on a loaded machine the thread may start late, and
    // the recall of a state saved before it would leave no pairs at all.
    while (changes == 0)
        std::this_thread::yield();
    std::thread sweep(
        [&]
        {
            while (!stop)
            {
                const std::vector<std::pair<int, int>> pairs = ch->CopyCalPorts();
                EXPECT_TRUE(pairs.empty() || pairs == two || pairs == three);
                const int code = ch->GetCalMethodCode();
                EXPECT_TRUE(code == 0 || code == 6 || code == 7) << code;
            }
        });
    for (int pass = 0; pass < 5; ++pass)
    {
        {
            CCrcFile f(true, folder.File("state"));
            ASSERT_TRUE(f.Open());
            ch->SaveChannelState(f, 0);
            ASSERT_TRUE(f.Flush());
        }
        CCrcFile f(false, folder.File("state"));
        ASSERT_TRUE(f.Open());
        f.Load();
        EXPECT_EQ(ch->LoadChannelState(f, 0), 1);
        EXPECT_EQ(ch->GetCalSweepType(), 1);
    }
    stop = true;
    calibration.join();
    sweep.join();
    const std::vector<std::pair<int, int>> pairs = ch->CopyCalPorts();
    EXPECT_TRUE(pairs == two || pairs == three) << pairs.size() << " pairs";
}

TEST(CaptureBlock, CaptureWrittenWhileRemoteReads)
{
    CCaptureBlock block;
    std::atomic<bool> done{false};
    std::thread capture(
        [&]
        {
            std::vector<double> levels(6001);
            for (int run = 0; run < 50; ++run)
            {
                std::fill(levels.begin(), levels.end(), double(run));
                block.SetFrequency(1e9 + run);
                block.WriteData(0, int(levels.size()), levels.data());
            }
            done = true;
        });
    std::vector<double> out(6001);
    while (!done)
    {
        block.SetPointCount(1001);
        block.ReadData(0, int(block.GetPointCount()), out.data());
        EXPECT_GE(block.GetFrequency(), 1e9);
    }
    capture.join();
}
// A remote query looks a channel's traces up and reads them under the
// channel's data lock while the user-interface thread presets the channel
// (which drops every trace and makes one anew): the preset changes the
// trace set under that lock, so no trace read is one already gone.
TEST_F(ChannelTest, TracesReadUnderTheDataLockWhileAPresetReplacesThem)
{
    auto ch = MakeChannel();
    constexpr int kPresets = 200;
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread query(
        [&]
        {
            while (!stop)
            {
                std::lock_guard data(ch->GetDataCritSect());
                for (int t = 0; t < ch->GetTraceCount(); ++t)
                    if (CTrace* trace = ch->GetTrace(t))
                    {
                        // The last point: the end of the trace's array.
                        volatile double last = trace->GetFormattedData()[CTrace::kPoints - 1];
                        (void)last;
                        ++reads;
                    }
            }
        });
    for (int i = 0; i < kPresets; ++i)
    {
        ch->SetTraceCount(16);
        ch->Preset();
    }
    // At least one look overlapped or followed the presets.
    while (reads == 0)
        std::this_thread::yield();
    stop = true;
    query.join();
    EXPECT_EQ(ch->GetTraceCount(), 1);
    EXPECT_GT(reads.load(), 0);
}

} // namespace

// A remote command adds, removes or couples markers on its link's thread
// while a graph paints them under the trace-data lock: a list that grew or
// shrank under the painter would be read through freed storage. Each edit
// waits until the painter is done.
TEST_F(ChannelTest, MarkerListsChangeOnlyWhileNoGraphPaintsThem)
{
    struct Case
    {
        const char* name;
        int watched; // the trace whose list the edit changes
        std::function<void(CChannel&)> edit;
        size_t after;
    };
    const std::vector<Case> cases = {
        {"add", 0, [](CChannel& c) { c.AddMarkers(3); }, 5},
        {"remove", 0, [](CChannel& c) { c.RemoveMarkers(1); }, 1},
        {"remove all", 0, [](CChannel& c) { c.RemoveAllMarkers(); }, 0},
        {"coupled copy", 1,
         [](CChannel& c)
         {
             c.SetMarkerCouple(1);
             c.ApplyMarkerCoupling(1);
         },
         2},
    };
    for (const Case& k : cases)
    {
        auto ch = MakeChannel();
        ch->SetTraceCount(2);
        ch->SetMarkerCouple(0);
        ch->AddMarkers(2);
        const std::vector<MarkerPoint>& list = ch->GetTrace(k.watched)->Markers().Markers();
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        std::thread command;
        size_t before = 0, during = 0;
        {
            std::lock_guard paint(TraceDataCritSect);
            before = list.size();
            command = std::thread(
                [&]
                {
                    k.edit(*ch);
                    std::lock_guard hold(lock);
                    done = true;
                    changed.notify_all();
                });
            // An edit that does not wait for the painter ends at once; one
            // that waits cannot end within any bound. The bound only sets how
            // long a racing edit is given.
            std::unique_lock hold(lock);
            changed.wait_for(hold, std::chrono::milliseconds(500), [&] { return done; });
            during = list.size();
        }
        command.join();
        EXPECT_EQ(during, before) << k.name << ": the list changed while a graph painted it";
        EXPECT_EQ(list.size(), k.after) << k.name;
    }
}

// A trace's limit fail flags are reset (a link's or a page's limit switch or
// table) and written (the sweep's limit test) only while no graph paints
// them: the paint reads them under the trace-data lock.
TEST_F(ChannelTest, LimitFailFlagsChangeOnlyWhileNoGraphPaintsThem)
{
    struct Case
    {
        const char* name;
        std::function<void(CTrace&)> change;
    };
    const std::vector<Case> cases = {
        {"reset", [](CTrace& t) { t.ResetLimitResult(); }},
        {"test", [](CTrace& t) { t.RunLimitTest(3, t.GetTimeDomainAxis()); }},
    };
    for (const Case& k : cases)
    {
        auto ch = MakeChannel();
        CTrace& t = *ch->GetTrace(0);
        std::mutex lock;
        std::condition_variable changed;
        bool done = false, doneWhilePainting = false;
        std::thread command;
        {
            std::lock_guard paint(TraceDataCritSect);
            command = std::thread(
                [&]
                {
                    k.change(t);
                    std::lock_guard hold(lock);
                    done = true;
                    changed.notify_all();
                });
            // A change that does not wait for the painter ends at once; one
            // that waits cannot end within any bound. The bound only sets how
            // long a racing change is given.
            std::unique_lock hold(lock);
            doneWhilePainting =
                changed.wait_for(hold, std::chrono::milliseconds(500), [&] { return done; });
        }
        command.join();
        EXPECT_FALSE(doneWhilePainting) << k.name << ": the flags changed while a graph painted them";
    }
}

// A recall sets a channel's index while a link's command reads it: an atomic
// word (run under ThreadSanitizer).
TEST_F(ChannelTest, TheChannelIndexIsSetWhileALinkReadsIt)
{
    auto ch = MakeChannel();
    const int index = ch->GetChannelIndex();
    std::atomic<bool> done{false};
    std::thread recall(
        [&]
        {
            while (!done)
                ch->SetChannelIndex(index);
        });
    int other = 0;
    for (int i = 0; i < 20000; ++i)
        other += ch->GetChannelIndex() != index;
    done = true;
    recall.join();
    EXPECT_EQ(other, 0);
}

// The interface thread sets a channel's title (a link's title command, the
// title entry) while another link's query copies it: the copy is one title
// whole, never a string being replaced.
TEST_F(ChannelTest, TheChannelTitleIsSetWhileALinkCopiesIt)
{
    auto ch = MakeChannel();
    const std::string shortTitle = "DUT", longTitle(200, 'x');
    ch->SetChannelTitle(shortTitle);
    std::atomic<bool> done{false};
    std::thread entry(
        [&]
        {
            for (int i = 0; !done; ++i)
                ch->SetChannelTitle(i % 2 ? shortTitle : longTitle);
        });
    int torn = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const std::string title = ch->GetChannelTitle();
        torn += title != shortTitle && title != longTitle;
    }
    done = true;
    entry.join();
    EXPECT_EQ(torn, 0);
}

// A recall applies a trace's record, its marker list with it, only while no
// graph paints the list and no sweep or link refreshes its readouts: they use
// it under the trace-data lock.
TEST_F(ChannelTest, ARecalledMarkerListReplacesTheListOnlyWhileNoGraphPaintsIt)
{
    auto ch = MakeChannel();
    CTrace& t = *ch->GetTrace(0);
    ch->AddMarkers(1);
    TraceRecord record;
    record.markerCount = 3;
    for (int i = 0; i < 3; ++i)
        record.markers.Markers().emplace_back(1e9 * (i + 1), 0, 0, 0);
    const std::vector<MarkerPoint>& list = t.Markers().Markers();
    std::mutex lock;
    std::condition_variable applied;
    bool done = false;
    size_t before = 0, during = 0;
    std::thread recall;
    {
        std::lock_guard paint(TraceDataCritSect);
        before = list.size();
        recall = std::thread(
            [&]
            {
                t.ApplyRecord(record);
                std::lock_guard hold(lock);
                done = true;
                applied.notify_all();
            });
        // The record's other parts are applied meanwhile; the bound only
        // sets how long a racing list change is given.
        std::unique_lock hold(lock);
        applied.wait_for(hold, std::chrono::milliseconds(500), [&] { return done; });
        during = list.size();
    }
    recall.join();
    EXPECT_EQ(during, before) << "the list changed while a graph painted it";
    EXPECT_EQ(list.size(), 3u);
}

// A link changes a trace's settings (format, tags, switches, scale, delay)
// while the measurement thread runs the trace's chain block by block and the
// graphs build its title line and read its settings: run under
// ThreadSanitizer this finds a setting read and written without an atomic
// access or its lock. Every title names one of the two formats whole.
TEST_F(ChannelTest, TraceSettingsChangedWhileTheSweepRunsTheChainAndTheGraphsReadThem)
{
    auto ch = MakeChannel();
    CTrace& trace = *ch->GetTrace(0);
    constexpr int kN = 64;
    constexpr int kChanges = 300;
    std::vector<double> stimulus(kN);
    for (int i = 0; i < kN; ++i)
        stimulus[size_t(i)] = 1e9 + 1e7 * i;
    const CErrCorr math;
    std::atomic<bool> stop{false};

    std::thread measure(
        [&]
        {
            while (!stop)
            {
                std::lock_guard channelLock(ch->GetDataCritSect());
                trace.SetPointCount(kN);
                for (int first = 0; first < kN; first += 16)
                {
                    for (int i = first; i < first + 16; ++i)
                        trace.SetCorrectedPoint(i, {0.5, 0.001 * i});
                    trace.SetBlockRange(first, first + 16);
                    trace.ProcessBlock(&math, stimulus.data());
                }
            }
        });
    std::thread link(
        [&]
        {
            for (int k = 0; k < kChanges; ++k)
            {
                const bool on = k % 2 == 0;
                {
                    std::lock_guard channelLock(ch->GetDataCritSect());
                    trace.SetFormat(on ? "Phase" : "Log Mag");
                }
                trace.SetDelayOn(on);
                trace.SetSmoothingOn(on);
                trace.SetGatingOn(on);
                trace.SetConversionOn(on);
                trace.SetElectricalDelay(on ? 1e-9 : 0.0);
                trace.SetMemoryStored(on);
                trace.SetScalePerDiv(on ? 5.0 : 10.0);
                trace.SetRefValue(on ? 1.0 : 0.0);
                trace.SetTimeDomainRange(on ? -1e-9 : -2e-9, on ? 1e-9 : 2e-9, 0.0, on ? 2e-9 : 4e-9);
            }
        });

    int looks = 0;
    while (looks < kChanges || !stop)
    {
        const std::string title = trace.BuildTitleLine(true, false);
        EXPECT_TRUE(title.find(" Phase ") != std::string::npos || title.find(" Log Mag ") != std::string::npos)
            << title;
        const std::string format = trace.GetFormatName();
        EXPECT_TRUE(format == "Phase" || format == "Log Mag") << format;
        EXPECT_GT(trace.GetScalePerDiv(), 0.0);
        EXPECT_LT(trace.GetTimeDomainStart(), trace.GetTimeDomainStop());
        (void)trace.IsMemoryStored();
        (void)trace.IsGatingOn();
        (void)trace.GetElectricalDelay();
        if (++looks == kChanges)
        {
            link.join();
            stop = true;
        }
    }
    measure.join();
}
