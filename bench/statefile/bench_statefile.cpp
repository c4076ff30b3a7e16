// State files saved and recalled, each beside its yardsticks in the same
// run: the same bytes written, synced and renamed into place, and read back.
// The files: the channel state file of a calibrated 20001-point channel with
// four traces, and the instrument state of 16 such channels, saved as
// "State" (43.7 MB: the channels' records without their calibrations) and as
// "All" (77 MB: with them).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/sweepbench.h"
#include "calibration/calset.h"
#include "core/crcfile.h"
#include "formats/channelstatefile.h"
#include "formats/statefiles.h"
#include "model/channel.h"

namespace
{

using namespace sweepbench;

constexpr int kPoints = 20001;

// The files of a run, in a folder of its own that goes with the run.
class RunFolder
{
  public:
    RunFolder()
    {
        std::string path = (std::filesystem::temp_directory_path() / "orvix-bench-stateXXXXXX").string();
        if (mkdtemp(path.data()))
            m_path = path;
    }
    ~RunFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

std::string Folder()
{
    static const RunFolder folder;
    return folder.Path();
}

std::unique_ptr<Bench> CalibratedChannel()
{
    std::unique_ptr<Bench> b = MakeChannel(kPoints, 4);
    CChannel& ch = *b->channel;
    const char* parameters[4] = {"S11", "S21", "S12", "S22"};
    for (int t = 0; t < 4; ++t)
        ch.GetTrace(t)->SetParameterName(parameters[t]);
    InstallPairCalibration(*b);
    return b;
}

bool Save(CChannel& ch, const std::string& path)
{
    CCrcFile file(true, path);
    return file.Open() && SaveChannelStateFile(file, ch) && file.Close();
}

std::vector<char> ReadAll(const std::string& path)
{
    std::vector<char> bytes(std::filesystem::file_size(path));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t done = 0;
    while (fd >= 0 && done < bytes.size())
    {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

// What a benchmark saves and recalls: one channel, or an instrument state.
class StateCase
{
  public:
    virtual ~StateCase() = default;
    virtual bool Save(const std::string& path) = 0;
    virtual bool Recall(const std::string& path) = 0;
};

class ChannelCase : public StateCase
{
  public:
    bool Save(const std::string& path) override { return ::Save(*m_bench->channel, path); }
    bool Recall(const std::string& path) override
    {
        CCrcFile file(false, path);
        return file.Open() && file.Load() == 0 && LoadChannelStateFile(file, *m_bench->channel, 0);
    }

  private:
    std::unique_ptr<Bench> m_bench = CalibratedChannel();
};

// The main window's part of an instrument state: 16 channels on the
// 16-channel layout, saved with the save type given.
class InstrumentCase : public StateCase, public IStateFileHost
{
  public:
    static constexpr int kChannels = 16;
    static constexpr int kLayout = 16;

    explicit InstrumentCase(int saveType)
    {
        s_saveType = saveType;
        CChannel::SetSaveTypeQuery([] { return s_saveType; });
        for (int i = 0; i < kChannels; ++i)
        {
            m_channels.push_back(CalibratedChannel());
            m_channels.back()->channel->SetChannelIndex(i);
        }
        m_items.layout = kLayout;
        m_items.channelCount = kChannels;
    }
    ~InstrumentCase() override { CChannel::SetSaveTypeQuery(nullptr); }

    bool Save(const std::string& path) override
    {
        CCrcFile file(true, path);
        return file.Open() && SaveInstrumentState(file, *this) && file.Close();
    }
    bool Recall(const std::string& path) override
    {
        CCrcFile file(false, path);
        return file.Open() && file.Load() == 0 && LoadInstrumentState(file, *this);
    }

    GlobalStateItems GetGlobalItems() const override { return m_items; }
    int MaxChannels() const override { return kChannels; }
    int ChannelCountOfLayout(int layout) const override { return layout == kLayout ? kChannels : 0; }
    int GetChannelCount() const override { return m_items.channelCount; }
    CChannel* GetChannel(int index) override
    {
        return index >= 0 && index < int(m_channels.size()) ? m_channels[size_t(index)]->channel.get() : nullptr;
    }
    int IsRfOn() const override { return 1; }
    void ApplyGlobalItems(const GlobalStateItems& items) override { m_items = items; }
    void ApplyRf(int) override {}
    void FinishRecall() override {}

  private:
    static inline int s_saveType = 0;
    std::vector<std::unique_ptr<Bench>> m_channels;
    GlobalStateItems m_items;
};

// Save types of the state files.
constexpr int kSaveState = 0;
constexpr int kSaveAll = 3;

std::unique_ptr<StateCase> MakeCase(benchmark::State& state)
{
    if (state.range(0) == 1)
        return std::make_unique<ChannelCase>();
    return std::make_unique<InstrumentCase>(int(state.range(1)));
}

std::string CasePath(benchmark::State& state, const char* name)
{
    return Folder() + "/" + name + std::to_string(state.range(0)) + "-" + std::to_string(state.range(1)) + ".sta";
}

void BM_SaveState(benchmark::State& state)
{
    std::unique_ptr<StateCase> c = MakeCase(state);
    const std::string path = CasePath(state, "save");
    for (auto _ : state)
        if (!c->Save(path))
            state.SkipWithError("not saved");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

// Yardstick: the file's bytes written to a new file, synced, renamed over it.
void BM_WriteSyncRenameYardstick(benchmark::State& state)
{
    std::unique_ptr<StateCase> c = MakeCase(state);
    const std::string path = CasePath(state, "yard");
    c->Save(path);
    const std::vector<char> bytes = ReadAll(path);
    const std::string temporary = path + ".new";
    for (auto _ : state)
    {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        size_t done = 0;
        while (fd >= 0 && done < bytes.size())
        {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        const bool ok = fd >= 0 && done == bytes.size() && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0)
            state.SkipWithError("not written");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_RecallState(benchmark::State& state)
{
    std::unique_ptr<StateCase> c = MakeCase(state);
    const std::string path = CasePath(state, "recall");
    c->Save(path);
    for (auto _ : state)
        if (!c->Recall(path))
            state.SkipWithError("not recalled");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

// Yardstick: the file's bytes read into memory.
void BM_ReadYardstick(benchmark::State& state)
{
    std::unique_ptr<StateCase> c = MakeCase(state);
    const std::string path = CasePath(state, "read");
    c->Save(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAll(path).data());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

// Arguments: the channels in the file (1: the channel state file, 16: an
// instrument state) and the save type; each figure is followed by its
// yardstick.
void Channels(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"channels", "type"})
        ->Args({1, kSaveState})
        ->Args({16, kSaveState})
        ->Args({16, kSaveAll})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}
BENCHMARK(BM_SaveState)->Apply(Channels);
BENCHMARK(BM_WriteSyncRenameYardstick)->Apply(Channels);
BENCHMARK(BM_RecallState)->Apply(Channels);
BENCHMARK(BM_ReadYardstick)->Apply(Channels);

} // namespace

BENCHMARK_MAIN();
