#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// A settings file of about `megabytes` MB: the keys start-up reads, in
// their sections, behind a large section of other entries.
std::string MakeSettingsFile(int megabytes)
{
    std::string folder = (std::filesystem::temp_directory_path() / "orvix-bench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        std::abort();
    const std::string path = folder + "/SysConfig.dat";
    std::ofstream out(path, std::ios::binary);
    out << "[Other]\r\n";
    const std::string filler(80, 'x');
    const long long lines = megabytes * 1024LL * 1024LL / (filler.size() + 16);
    for (long long i = 0; i < lines; ++i)
        out << "Entry" << i << "=" << filler << "\r\n";
    out << "[SysConfig]\r\n";
    for (int k = 0; k < 40; ++k)
        out << "Key" << k << "=" << k << "\r\n";
    return path;
}

// Marks the file as changed, so the next read parses it again (as the
// first read of a start-up does).
void Touch(const std::string& path, long long& seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ++seconds;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Start-up's reads: 40 keys from one settings file.
void BM_LoadSettings(benchmark::State& state)
{
    const std::string path = MakeSettingsFile(static_cast<int>(state.range(0)));
    long long seconds = 1000000;
    for (auto _ : state)
    {
        state.PauseTiming();
        Touch(path, seconds);
        state.ResumeTiming();
        int sum = 0;
        for (int k = 0; k < 40; ++k)
            sum += platform::ReadProfileInt("SysConfig", "Key" + std::to_string(k), 0, path);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_LoadSettings)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// Yardstick: one pass of std::getline over the same file into lines, the
// cost a settings reader pays per key when it reads the file for each.
void BM_GetlinePassOnce(benchmark::State& state)
{
    const std::string path = MakeSettingsFile(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_GetlinePassOnce)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
