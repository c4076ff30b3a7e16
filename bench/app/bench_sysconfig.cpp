// Start-up's settings load against a large "SysConfig.dat", beside
// yardsticks timed in the same run: reading the file's bytes once, and
// replacing the file with them once (the load writes the file back).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/mainwindow/orvixapp.h"
#include "core/appconfig.h"
#include "platform/paths.h"
#include "platform/replacingfile.h"

namespace
{

// A program folder holding a settings file of about `megabytes` MB: long
// padding lines in a section start-up never reads, then the sections it
// reads, with a sparse [MemTraceColor] so that start-up writes the file too.
struct SettingsFolder
{
    explicit SettingsFolder(long long megabytes)
    {
        folder = (std::filesystem::temp_directory_path() / "orvix-bench-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        path = folder + "/SysConfig.dat";
        text = "[SysInfo]\r\nChannelTrace=2\r\n[Padding]\r\n";
        const std::string filler(1000, 'p');
        for (int i = 0; text.size() < static_cast<std::size_t>(megabytes << 20); ++i)
            text += "Pad" + std::to_string(i) + "=" + filler + "\r\n";
        text += "[StateFile]\r\nState2=Mine\r\n[TraceColor]\r\nTrace5=001002003\r\n"
                "[MemTraceColor]\r\nMemTrace3=010020030\r\n";
        Restore();
    }
    ~SettingsFolder() { std::filesystem::remove_all(folder); }
    void Restore() const { std::ofstream(path, std::ios::binary) << text; }

    std::string folder, path, text;
};

void BM_LoadSysConfig(benchmark::State& state)
{
    const SettingsFolder settings(state.range(0));
    platform::SetProgramFolder(settings.folder);
    for (auto _ : state)
    {
        // Each start finds the file as it was shipped, freshly written.
        state.PauseTiming();
        settings.Restore();
        AppConfig app;
        state.ResumeTiming();
        app.LoadSysConfig();
        benchmark::DoNotOptimize(app.m_strStateKeyCaption[1].data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(settings.text.size()));
}
BENCHMARK(BM_LoadSysConfig)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// Yardstick: the file's bytes read once.
void BM_ReadFileOnce(benchmark::State& state)
{
    const SettingsFolder settings(state.range(0));
    for (auto _ : state)
    {
        std::ifstream in(settings.path, std::ios::binary);
        std::string data(settings.text.size(), '\0');
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(settings.text.size()));
}
BENCHMARK(BM_ReadFileOnce)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// Yardstick: the file replaced once with the same bytes.
void BM_ReplaceFileOnce(benchmark::State& state)
{
    const SettingsFolder settings(state.range(0));
    for (auto _ : state)
        if (!platform::ReplaceFileContents(settings.path, settings.text))
            state.SkipWithError("the file could not be replaced");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(settings.text.size()));
}
BENCHMARK(BM_ReplaceFileOnce)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Freed memory stays with the process, so that every benchmark here
    // measures its passes over the file rather than the first touch of
    // fresh pages, which a virtual machine can make costlier than the work.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
