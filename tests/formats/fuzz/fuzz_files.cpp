// libFuzzer target: the readers of the program's own files and of the files
// a user brings, on bytes that may be anything. The first byte picks the
// reader (and, where a reader takes one, its variant); the rest is the
// file's data. The binary readers see the data as a loaded file whose CRC
// held, so a damaged record gets past the checksum; the readers of text and
// image files read it from a file of their own. Any crash, hang, leak or
// undefined behaviour is a finding.
#include <unistd.h>

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "calibration/ecaldata.h"
#include "core/crcfile.h"
#include "core/utils.h"
#include "engine/powercalfiles.h"
#include "fixture/fixturesimulator.h"
#include "formats/channelstatefile.h"
#include "formats/factoryfile.h"
#include "formats/statefiles.h"
#include "model/channel.h"
#include "model/identityrecord.h"
#include "model/instrumentvalues.h"
#include "platform/profile.h"
#include "tests/formats/fuzz/filereaders.h"

namespace
{

// The save types a channel record is written with: plain, with its
// calibration, with its traces' data, with both.
constexpr int kSaveTypes = 4;
constexpr int kTrlPairs = 6;
constexpr int kS2pGrids = 4;
constexpr double kGridStep = 1e6;

const std::string& ScratchFolder()
{
    static const std::string folder = []
    {
        char name[] = "/tmp/fuzz_files.XXXXXX";
        const char* made = mkdtemp(name);
        if (!made)
            std::abort();
        return std::string(made) + "/";
    }();
    return folder;
}

std::string WriteScratch(const char* name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = ScratchFolder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

CChannel& Channel()
{
    static std::unique_ptr<CChannel> channel = []
    {
        SetUpFuzzInstrument();
        CChannel::ResetColorTables();
        auto c = std::make_unique<CChannel>(0);
        c->ApplyStimulus();
        c->InitGraphsAndTraces();
        return c;
    }();
    return *channel;
}

// A power-recoup file as the instrument's own would pass its checks: the
// marks and the name word, the connected instrument's identity and the
// digest of its data, sealed over the fuzzed bytes, so that the readers of
// the layout behind them are reached. Shorter data stay as they are.
std::vector<std::uint8_t> SealedRecoupFile(std::vector<std::uint8_t> bytes, const char* nameWord)
{
    constexpr std::size_t kNameAt = 64, kNameSize = 24, kMarksAt = 88, kMarks = 4, kDigestAt = 92,
                          kIdentityAt = 108;
    constexpr std::uint8_t kMark = 0xAA;
    if (bytes.size() < kRecoupHeaderSize)
        return bytes;
    std::memset(bytes.data() + kNameAt, 0, kNameSize);
    std::memcpy(bytes.data() + kNameAt, nameWord, std::min(std::strlen(nameWord), kNameSize));
    std::memset(bytes.data() + kMarksAt, kMark, kMarks);
    const IdentityRecordWire id = EncodeIdentityRecord(Instrument().identity);
    std::copy(id.begin(), id.end(), bytes.begin() + kIdentityAt);
    CUtils::MD5Digest(bytes.data() + kDigestAt, bytes.data() + kRecoupHeaderSize,
                      int(bytes.size() - kRecoupHeaderSize));
    return bytes;
}

void ReadBinary(FileReader reader, int variant, std::vector<std::uint8_t> bytes)
{
    CCrcFile file(false, "");
    file.LoadFromBytes(std::move(bytes));
    switch (reader)
    {
    case FileReader::InstrumentState:
        ReadInstrumentState(file);
        break;
    case FileReader::GlobalState:
    {
        GlobalStateItems items;
        ReadGlobalState(file, items);
        break;
    }
    case FileReader::ChannelRecord:
        CChannel::ReadChannelState(file, variant % kSaveTypes);
        break;
    case FileReader::ChannelState:
        Channel().LoadChannelState(file, variant % kSaveTypes);
        break;
    case FileReader::LimitTable:
        Channel().LoadLimitTable(file, 0);
        break;
    case FileReader::RippleTable:
        Channel().LoadRippleTable(file, 0);
        break;
    case FileReader::SegmentTable:
        Channel().LoadSegmentTable(file);
        break;
    case FileReader::StateAdditions:
    {
        statefile::MarkerAdditions markers;
        statefile::ReadMarkerAdditions(file, {1, 2, 3, 4}, markers);
        statefile::FixtureAdditions fixture;
        statefile::ReadFixtureAdditions(file, 4, fixture);
        statefile::ThruArrays thru;
        statefile::ReadThruArrays(file, variant, thru);
        break;
    }
    case FileReader::TrlArray:
        Channel().LoadTrlArray(file, variant % kTrlPairs);
        break;
    case FileReader::FactoryFile:
    {
        // As the load reads it: the serial text and the stamp, then the terms.
        file.ReadString();
        file.ReadInt();
        CFactoryData::Environment env;
        env.portCount = kFuzzFactoryPorts;
        env.pairCount = kFuzzFactoryPairs;
        env.gridTotal = kFuzzFactoryGrid;
        CFactoryData data;
        CFactoryData::ComplexF sum;
        if (data.ReadFile(file, env, sum))
            data.Unpack();
        break;
    }
    default:
        break;
    }
}

void ReadFile(FileReader reader, int variant, const std::vector<std::uint8_t>& bytes)
{
    switch (reader)
    {
    case FileReader::S2pFile:
    {
        // The channel's grid: 1 to 4 points, kGridStep apart from kGridStep.
        const int points = 1 + variant % kS2pGrids;
        const FixtureSweepGrid grid{points, kGridStep, kGridStep * points, {}};
        FixtureNetworkData out;
        CFixtureSimulator::LoadS2pFile(WriteScratch("net.s2p", bytes), grid, out);
        break;
    }
    case FileReader::CalKitFile:
    {
        CCalKit kit;
        CCalKitFile::Read(kit, WriteScratch("CalKit01.ckd", bytes), variant % 2 == 1);
        break;
    }
    case FileReader::CalKitArchive:
    {
        const std::string archive = WriteScratch("kits.zip", bytes);
        std::vector<std::pair<int, std::string>> files;
        CCalKitFile::ReadArchiveKits(archive, "CalKit", files);
        break;
    }
    case FileReader::EcalTwoPortImage:
        EcalCheckTwoPortFile(WriteScratch("ecal2.data", bytes), "0000");
        break;
    case FileReader::EcalFourPortImage:
        EcalCheckFourPortFile(WriteScratch("ecal4.data", bytes), "0000");
        break;
    case FileReader::PowerRecoupFile:
    {
        SetUpFuzzInstrument();
        const std::string path = WriteScratch("Power.data", SealedRecoupFile(bytes, "PowerRecoupFile"));
        LoadPowerRecoupFile(path, "PowerRecoupFile", GetExistingFileSize(path));
        break;
    }
    case FileReader::ArRecoupFile:
    {
        SetUpFuzzInstrument();
        const std::string path = WriteScratch("PowerAr.data", SealedRecoupFile(bytes, "ArRecoupFile"));
        LoadArRecoupFile(path, "ArRecoupFile", GetExistingFileSize(path));
        break;
    }
    case FileReader::SettingsFile:
    {
        // Read as the program reads its settings, then one key written
        // into it as a page would.
        const std::string path = WriteScratch("SysConfig.dat", bytes);
        const std::string names = platform::ReadProfileSectionNames(path);
        const std::string first(names.c_str());
        platform::ReadProfileSection(first, path);
        const platform::ProfileSnapshot snapshot(path);
        snapshot.HasSection("SysInfo");
        snapshot.ReadString(first, "Label", "");
        platform::ReadProfileInt("SysInfo", "MarkerFontSize", 0, path);
        platform::WriteProfileString(first.empty() ? "SysInfo" : first, "Label", "fuzz", path);
        break;
    }
    default:
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto count = static_cast<std::uint8_t>(FileReader::Count);
    const FileReader reader = static_cast<FileReader>(data[0] % count);
    const int variant = data[0] / count;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (reader < FileReader::S2pFile)
        ReadBinary(reader, variant, std::move(bytes));
    else
        ReadFile(reader, variant, bytes);
    return 0;
}
