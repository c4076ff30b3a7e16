// A channel state file of a calibrated 20001-point channel with four
// traces, saved and recalled, beside its yardsticks in the same run: the
// same bytes written, synced and renamed into place, and read back.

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
#include "model/channel.h"

namespace
{

using namespace sweepbench;

constexpr int kPoints = 20001;

std::string Folder()
{
    static const std::string folder = []
    {
        std::string path = (std::filesystem::temp_directory_path() / "orvix-bench-stateXXXXXX").string();
        return std::string(mkdtemp(path.data()));
    }();
    return folder;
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

void BM_SaveChannelState(benchmark::State& state)
{
    std::unique_ptr<Bench> b = CalibratedChannel();
    const std::string path = Folder() + "/save.sta";
    for (auto _ : state)
        if (!Save(*b->channel, path))
            state.SkipWithError("not saved");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_SaveChannelState)->Unit(benchmark::kMillisecond)->UseRealTime();

// Yardstick: the file's bytes written to a new file, synced, renamed over it.
void BM_WriteSyncRenameYardstick(benchmark::State& state)
{
    std::unique_ptr<Bench> b = CalibratedChannel();
    const std::string path = Folder() + "/yard.sta";
    Save(*b->channel, path);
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
BENCHMARK(BM_WriteSyncRenameYardstick)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecallChannelState(benchmark::State& state)
{
    std::unique_ptr<Bench> b = CalibratedChannel();
    const std::string path = Folder() + "/recall.sta";
    Save(*b->channel, path);
    for (auto _ : state)
    {
        CCrcFile file(false, path);
        if (!file.Open() || file.Load() != 0 || !LoadChannelStateFile(file, *b->channel, 0))
            state.SkipWithError("not recalled");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_RecallChannelState)->Unit(benchmark::kMillisecond)->UseRealTime();

// Yardstick: the file's bytes read into memory.
void BM_ReadYardstick(benchmark::State& state)
{
    std::unique_ptr<Bench> b = CalibratedChannel();
    const std::string path = Folder() + "/read.sta";
    Save(*b->channel, path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAll(path).data());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadYardstick)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
