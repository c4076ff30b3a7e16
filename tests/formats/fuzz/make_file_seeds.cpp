// Writes the seeds of fuzz_files into a folder: one file of each kind the
// program writes itself, each as fuzz_files takes it (the reader's byte,
// then the data after the file's header), and the default calibration kit.
//   make_file_seeds FOLDER
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "calibration/calkitfile.h"
#include "core/crcfile.h"
#include "formats/channelstatefile.h"
#include "formats/statefiles.h"
#include "model/channel.h"
#include "engine/powercalfiles.h"
#include "platform/lebytes.h"
#include "tests/formats/fuzz/filereaders.h"

namespace
{

constexpr int kChannels = 2;
constexpr int kPoints = 11; // within kFuzzMaxPoints
// Save types 0 to 3, each passed both to FileReaderByte and to SaveChannelState, so the byte and
// the data of a seed name the same type.
constexpr int kSaveTypes = 4;
// fuzz_files' grid of 3 points, 1 to 3 MHz, for the s2p seed.
constexpr int kS2pSeedVariant = 2;

// Reads a whole file into memory. A file that cannot be opened gives an empty vector, because the
// stream iterator is at its end from the start; both callers test the size before they use the
// bytes.
std::vector<std::uint8_t> Slurp(const std::string& path)
{
    // Binary mode keeps the bytes as stored; text mode would translate line ends on Windows.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The smallest host that SaveInstrumentState can be given: two initialised channels and RF on.
// This program only saves, so the functions that apply a recalled state are empty.
class SeedHost : public IStateFileHost
{
  public:
    SeedHost()
    {
        for (int i = 0; i < kChannels; ++i)
        {
            m_channels.push_back(std::make_unique<CChannel>(i));
            m_channels.back()->ApplyStimulus();
            m_channels.back()->InitGraphsAndTraces();
        }
        // The layout number equals the channel count because ChannelCountOfLayout returns its
        // argument: layout 2 stands for two channels, in agreement with channelCount and
        // GetChannelCount.
        m_items.layout = kChannels;
        m_items.channelCount = kChannels;
    }
    GlobalStateItems GetGlobalItems() const override { return m_items; }
    int MaxChannels() const override { return kChannels; }
    int ChannelCountOfLayout(int layout) const override { return layout; }
    int GetChannelCount() const override { return kChannels; }
    // The host keeps ownership, so the pointer is valid only while the host lives. An index
    // outside 0 to 1 gives null.
    CChannel* GetChannel(int i) override
    {
        return i >= 0 && i < kChannels ? m_channels[std::size_t(i)].get() : nullptr;
    }
    int IsRfOn() const override { return 1; }
    void ApplyGlobalItems(const GlobalStateItems&) override {}
    void ApplyRf(int) override {}
    void FinishRecall() override {}

  private:
    GlobalStateItems m_items;
    std::vector<std::unique_ptr<CChannel>> m_channels;
};

// Stores each seed as seed_NAME in the folder. Binary is for data that needs a CCrcFile to write
// it; Store takes bytes that are complete already.
class Seeds
{
  public:
    explicit Seeds(std::string folder) : m_folder(std::move(folder)) {}

    // A binary file written by `write`, stored as the seed of `reader`.
    template <class Write> void Binary(std::uint8_t reader, const char* name, Write write)
    {
        // One scratch name serves every binary seed, so each call has to finish with the file and
        // remove it before the next begins.
        const std::string path = m_folder + "/tmp.bin";
        {
            // The inner block ends the life of the file object before Slurp opens the same path,
            // so nothing is still buffered or held open when the bytes are read back.
            CCrcFile file(true, path);
            if (!file.Open())
                return;
            write(file);
            file.Flush();
            file.Close();
        }
        std::vector<std::uint8_t> bytes = Slurp(path);
        std::filesystem::remove(path);
        // Guards the erase below, which would run past the end of a shorter vector. A file of
        // exactly the header size passes and becomes a seed of the reader byte alone.
        if (bytes.size() < CCrcFile::kHeaderSize)
            return;
        bytes.erase(bytes.begin(), bytes.begin() + CCrcFile::kHeaderSize);
        Store(reader, name, bytes);
    }

    // Writes the reader byte, then the data unchanged. Truncation lets a second run replace the
    // earlier seeds, and since the name alone picks the file, two seeds of one run must not share
    // a name.
    void Store(std::uint8_t reader, const char* name, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out(m_folder + "/seed_" + name, std::ios::binary | std::ios::trunc);
        out.put(static_cast<char>(reader));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::string m_folder;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_file_seeds FOLDER\n");
        return 2;
    }
    // The global set-up comes before SeedHost, whose constructor already builds channels, graphs
    // and traces.
    SetUpFuzzInstrument();
    CChannel::ResetColorTables();
    // Has to come before the first Store or Binary call, because opening an output stream does not
    // create missing folders.
    std::filesystem::create_directories(argv[1]);
    Seeds seeds(argv[1]);

    SeedHost host;
    // A reference into the host, so the changes below also reach the state that
    // SaveInstrumentState writes. Channel 1 keeps what the constructor gave it.
    CChannel& channel = *host.GetChannel(0);
    channel.SetTraceCount(2);
    channel.SetSweepPoints(kPoints, true);
    CTrace& trace = *channel.GetTrace(0);
    trace.Markers().Markers().resize(2);
    trace.SetMarkerCount(2);
    // The braces zero every member, leaving nType as the one field set by hand. The segments are
    // added before any save, so the tables written later have an entry.
    LimitSegment limit{};
    limit.nType = 1;
    trace.AddLimitSegment(limit);
    RippleSegment ripple{};
    ripple.nType = 1;
    trace.AddRippleSegment(ripple);

    seeds.Binary(FileReaderByte(FileReader::InstrumentState), "state",
                 [&](CCrcFile& f) { SaveInstrumentState(f, host); });
    seeds.Binary(FileReaderByte(FileReader::GlobalState), "global",
                 [&](CCrcFile& f) { SaveGlobalState(f, host.GetGlobalItems()); });
    // One save call fills two seeds per type, and the reader byte sends them to different readers:
    // type 2 gives seed_record2 and seed_channel2.
    for (int type = 0; type < kSaveTypes; ++type)
    {
        const std::string record = "record" + std::to_string(type);
        const std::string state = "channel" + std::to_string(type);
        seeds.Binary(FileReaderByte(FileReader::ChannelRecord, type), record.c_str(),
                     [&](CCrcFile& f) { channel.SaveChannelState(f, type); });
        seeds.Binary(FileReaderByte(FileReader::ChannelState, type), state.c_str(),
                     [&](CCrcFile& f) { channel.SaveChannelState(f, type); });
    }
    seeds.Binary(FileReaderByte(FileReader::LimitTable), "limit",
                 [&](CCrcFile& f) { channel.SaveLimitTable(f, 0); });
    seeds.Binary(FileReaderByte(FileReader::RippleTable), "ripple",
                 [&](CCrcFile& f) { channel.SaveRippleTable(f, 0); });
    seeds.Binary(FileReaderByte(FileReader::SegmentTable), "segments",
                 [&](CCrcFile& f) { channel.SaveSegmentTable(f); });
    seeds.Binary(FileReaderByte(FileReader::TrlArray), "trl",
                 [&](CCrcFile& f) { channel.SaveTrlArray(f, 0); });
    seeds.Binary(FileReaderByte(FileReader::StateAdditions), "additions",
                 [&](CCrcFile& f)
                 {
                     // The three savers append to one file, so the order of these calls is the
                     // layout of the seed.
                     statefile::SaveMarkerAdditions(f, channel);
                     statefile::SaveFixtureAdditions(f, channel);
                     statefile::SaveThruArrays(f, channel, true);
                 });

    // "Factory.dat" of the fuzzing layout: serial text, stamp, then per
    // port and point three terms and per pair and point two, every one a
    // (magnitude, phase) float pair.
    seeds.Binary(FileReaderByte(FileReader::FactoryFile), "factory",
                 [&](CCrcFile& f)
                 {
                     f.WriteString("60101000401000");
                     f.WriteInt(1);
                     const int values = (kFuzzFactoryPorts * 3 + kFuzzFactoryPairs * 2) * kFuzzFactoryGrid;
                     for (int v = 0; v < values; ++v)
                     {
                         // Adding 1 avoids a division by zero at the start. The pairs run (1, 0),
                         // (0.5, -1), (0.333, -2) and so on, so neighbouring entries differ.
                         f.WriteFloat(1.0f / float(v + 1));
                         f.WriteFloat(float(-v));
                     }
                 });

    // The two power-recoup files with version 2 headers naming their point
    // counts; fuzz_files seals the marks, name, identity and digest.
    constexpr std::size_t kVersionAt = 1, kPointsAt = 224;
    constexpr std::uint8_t kVersion2 = 2;
    constexpr int kRecoupSeedPoints = 3;
    constexpr std::size_t kPowerBytesPerPoint = 192, kArBytesPerPoint = 32, kArOffsetBytes = 48 * 4;
    for (const bool second : {false, true})
    {
        std::vector<std::uint8_t> file(kRecoupHeaderSize, 0);
        file[kVersionAt] = kVersion2;
        // Fills bytes 224 to 227, so the header must be at least 228 bytes long.
        le::PutI32(file.data() + kPointsAt, kRecoupSeedPoints);
        // For three points the first file carries 3 * 192 = 576 data bytes, the second 3 * 32 +
        // 192 = 288.
        const std::size_t data = second ? kRecoupSeedPoints * kArBytesPerPoint + kArOffsetBytes
                                        : kRecoupSeedPoints * kPowerBytesPerPoint;
        file.resize(file.size() + data, 0);
        seeds.Store(FileReaderByte(second ? FileReader::ArRecoupFile : FileReader::PowerRecoupFile),
                    second ? "powerar" : "powercal", file);
    }

    // A settings file as the program writes its own.
    const std::string settings = "[SysInfo]\r\nUseESN=FALSE\r\nConnectMode=USB\r\nMarkerFontSize=15\r\n"
                                 "[CalKit]\r\nLabel=\"N50 kit\"\r\n; a comment\r\nDescription=a b\r\n";
    seeds.Store(FileReaderByte(FileReader::SettingsFile), "settings",
                std::vector<std::uint8_t>(settings.begin(), settings.end()));

    // A user network as a user brings it: an option line, a comment and
    // three points, 1 to 3 MHz.
    const std::string s2p = "! two-port network\n# MHz S RI R 50\n"
                            "1 0.1 0 0.9 -0.1 0.9 -0.1 0.1 0\n"
                            "2 0.1 0.01 0.89 -0.2 0.89 -0.2 0.1 0.01\n"
                            "3 0.11 0.02 0.88 -0.3 0.88 -0.3 0.11 0.02\n";
    seeds.Store(FileReaderByte(FileReader::S2pFile, kS2pSeedVariant), "s2p",
                std::vector<std::uint8_t>(s2p.begin(), s2p.end()));

    // A scratch folder inside the output folder. It is removed with all its contents at the end,
    // so the name must stay free for this use.
    const std::string kits = std::string(argv[1]) + "/kits";
    CCalKitFile::EnsureDefaultFiles(kits, kits + "/CalKit.zip");
    const std::vector<std::uint8_t> kit = Slurp(kits + "/" + CCalKitFile::FileName(1));
    // Slurp returns nothing when the kit file is absent; skipping it avoids a seed with no data
    // behind its reader byte.
    if (!kit.empty())
        seeds.Store(FileReaderByte(FileReader::CalKitFile), "calkit", kit);
    std::filesystem::remove_all(kits);
    return 0;
}
