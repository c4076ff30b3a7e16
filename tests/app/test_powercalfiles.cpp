// The power-calibration files: decoding, the checks that make a file or an
// instrument set invalid, and the first start that writes both files.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>

#include "core/powerrecouptables.h"
#include "core/settings.h"
#include "core/utils.h"
#include "device/devicecommands.h"
#include "device/devicecommandtable.h"
#include "device/deviceconnect.h"
#include "engine/enginestate.h"
#include "engine/levelcorrection.h"
#include "engine/powercalfiles.h"
#include "model/identityrecord.h"
#include "model/instrumentvalues.h"
#include "platform/lebytes.h"
#include "sim/simulated_instrument.h"
#include "testfolder.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Goes through the float's 32-bit pattern, copied with memcpy so no pointer cast is needed, and
// stores it with the little-endian writer, so the bytes in the test data do not depend on the
// host's byte order.
void PutF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    le::PutU32(p, bits);
}

// A header for `data` as the instrument writes it, owned by the connected instrument.
Bytes Header(int version, const char* word, const Bytes& data)
{
    // Everything not set here stays zero. Tests fill in the fields from offset 208 on afterwards,
    // because their meaning depends on the version.
    Bytes h(kRecoupHeaderSize, 0);
    h[1] = uint8_t(version);
    // The word is copied without its terminator; the zero fill behind it supplies one.
    std::memcpy(h.data() + 64, word, std::strlen(word));
    std::fill(h.begin() + 88, h.begin() + 92, 0xAA);
    // The digest covers the data block only, so header fields can be changed later without
    // recomputing it. Its 16 bytes end at 108, where the identity record starts.
    CUtils::MD5Digest(h.data() + 92, data.data(), int(data.size()));
    // The identity is taken from Instrument() at the time of the call, so a fixture that connects
    // must read the identity before it builds a header.
    const IdentityRecordWire id = EncodeIdentityRecord(Instrument().identity);
    std::copy(id.begin(), id.end(), h.begin() + 108);
    return h;
}

// Brings the digest back in line with changed data, so that a case that resizes the block is not
// refused merely for its checksum.
void Redigest(Bytes& header, const Bytes& data)
{
    CUtils::MD5Digest(header.data() + 92, data.data(), int(data.size()));
}

// Writes the header and the data back to back, replacing any earlier file of that name, so one
// test can reuse a path for several cases.
void WriteFile(const std::string& path, const Bytes& header, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Version 1/2 data: value of row r, port p, point i = r + p / 10 + i / 1000.
Bytes PowerData(int points)
{
    // 192 bytes per point are 12 rows of 4 ports with 4 bytes each; 101 points give 19392 bytes.
    Bytes d(size_t(points) * 192);
    // Points run fastest, then ports, then rows. With 101 points, row 3, port 1, point 10 is float
    // (3 * 4 + 1) * 101 + 10 = 1323 and holds 3.11, so a swapped index shows up as a wrong value.
    for (int r = 0; r < 12; ++r)
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < points; ++i)
                PutF32(d.data() + 4 * ((size_t(r) * 4 + size_t(p)) * size_t(points) + size_t(i)),
                       float(r + p / 10.0 + i / 1000.0));
    return d;
}

// For loading files the test writes itself, with no simulator set up. The tables are process-wide,
// so each test starts by clearing them.
class PowerCalFiles : public simtest::ProgramFolderFixture
{
  protected:
    void SetUp() override
    {
        ProgramFolderFixture::SetUp();
        Reset();
    }
    // Also called between the cases of a loop, so that values loaded by one case cannot satisfy
    // the checks of the next.
    static void Reset()
    {
        PowerRecoupTablesRecord& t = PowerRecoupTables();
        t = PowerRecoupTablesRecord{};
        // The refusal tests rely on this starting count: it must still be 2001 after a file has
        // been turned down.
        t.RecoupPoints = t.ArPoints = 2001;
        PowerRecoupLoaded = ArRecoupLoaded = 0;
    }
    std::string File(const char* name) const { return m_folder + "/" + name; }
};

// Connects to the simulator and places a known power set in its flash, so tests can follow the
// path from instrument to file to tables.
class PowerCalFetch : public simtest::SimulatorFixture
{
  protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        bool changed = false;
        ReadInstrumentIdentity(Instrument(), &changed); // the sets belong to this identity
        PowerRecoupTablesRecord& t = PowerRecoupTables();
        t = PowerRecoupTablesRecord{};
        t.RecoupPoints = t.ArPoints = 2001;
        // The instrument's set: version 2, 101 points, known values.
        m_data = PowerData(101);
        // Must come after the identity has been read above, since Header() copies it into the set.
        Bytes h = Header(2, "PowerRecoupFile", m_data);
        le::PutF64(h.data() + 208, 1e6);
        le::PutF64(h.data() + 216, 3e9);
        le::PutI32(h.data() + 224, 101);
        // In flash the header and the table have separate addresses, while the file holds them
        // joined.
        m_sim.WriteFlash(devicecmd::kPowerRecoupHeaderAddress, h);
        m_sim.WriteFlash(devicecmd::kPowerRecoupTableAddress, m_data);
    }
    // Counts flash reads of the set headers by command word and address. Table reads are left out,
    // so the count does not depend on how a table is split into blocks. Tests compare it before
    // and after a load to tell whether the instrument was asked again.
    size_t RecoupReads() const
    {
        size_t n = 0;
        for (const auto& r : Headers())
            if (r[0] == devicecmd::kReadFlash &&
                (r[1] == devicecmd::kPowerRecoupHeaderAddress || r[1] == devicecmd::kArRecoupHeaderAddress ||
                 r[1] == devicecmd::kArRecoupHeaderAddressHigh))
                ++n;
        return n;
    }
    Bytes m_data;
};
} // namespace

TEST_F(PowerCalFiles, VersionTwoFileFillsTheTablesAndItsGrid)
{
    const Bytes data = PowerData(101);
    Bytes h = Header(2, "PowerRecoupFile", data);
    le::PutF64(h.data() + 208, 1e6);
    le::PutF64(h.data() + 216, 3e9);
    le::PutI32(h.data() + 224, 101);
    WriteFile(File("PowerCal.data"), h, data);
    ASSERT_EQ(LoadPowerRecoupFile(File("PowerCal.data"), "PowerRecoupFile", 1024 + 101 * 192), 1);
    const PowerRecoupTablesRecord& t = PowerRecoupTables();
    EXPECT_EQ(t.RecoupPoints, 101);
    EXPECT_EQ(t.Format, 0);
    EXPECT_FLOAT_EQ(t.Correction[7][2][50], float(7 + 0.2 + 0.05));
    EXPECT_FLOAT_EQ(t.Correction[11][3][100], float(11 + 0.3 + 0.1));
    // The file fills rows 0 to 11 only; row 12 keeps the zero from Reset().
    EXPECT_EQ(t.Correction[12][0][0], 0.0f);
    EXPECT_DOUBLE_EQ(t.Frequency[0], 1e6);
    EXPECT_DOUBLE_EQ(t.Frequency[100], 3e9);
    // The grid is linear between the header's two frequencies, so point 50 of 0 to 100 is the
    // midpoint, 1.5005 GHz.
    EXPECT_DOUBLE_EQ(t.Frequency[50], 1e6 + 50 * (3e9 - 1e6) / 100);
}

TEST_F(PowerCalFiles, AboveTenGigahertzTheGridIsSplit)
{
    const Bytes data = PowerData(2001);
    // A version 1 header carries no point count here: offset 224 stays zero, and the load still
    // succeeds with 2001 points of data.
    Bytes h = Header(1, "PowerRecoupFile", data);
    le::PutF64(h.data() + 208, 1e6);
    le::PutF64(h.data() + 216, 2e10);
    WriteFile(File("PowerCal.data"), h, data);
    ASSERT_EQ(LoadPowerRecoupFile(File("PowerCal.data"), "PowerRecoupFile", uint32_t(1024 + data.size())), 1);
    const auto& f = PowerRecoupTables().Frequency;
    // Points 0 to 19 run evenly from 1 MHz to 10 MHz in 19 steps, which puts point 10 near 5.74
    // MHz. The second part starts at point 20 with 16 MHz and ends at the header's stop frequency.
    EXPECT_DOUBLE_EQ(f[19], 1e7);
    EXPECT_DOUBLE_EQ(f[20], 1.6e7);
    EXPECT_DOUBLE_EQ(f[2000], 2e10);
    EXPECT_DOUBLE_EQ(f[10], 1e6 + 10 * (1e7 - 1e6) / 19);
}

TEST_F(PowerCalFiles, VersionThreeLevelsAndCorrectionsInTheirUnits)
{
    const int n = 3, levels = 2, ports = 2;
    // One row of float frequencies, then a 4-byte pair for each level, port and point: 3 * (2 * 2
    // + 1) * 4 = 60 bytes.
    Bytes data(size_t(n) * (levels * ports + 1) * 4);
    for (int i = 0; i < n; ++i)
        PutF32(data.data() + 4 * i, float(100 + 50 * i)); // MHz
    uint8_t* p = data.data() + 4 * n;
    for (int row = 0; row < levels; ++row)
        for (int port = 0; port < ports; ++port)
            for (int i = 0; i < n; ++i, p += 4)
            {
                // The cast through int16_t keeps the two's complement bits of negative levels. Row
                // 1, port 1, point 2 stores -1012 and 257, which must load as -10.12 dBm and 0.257
                // dB.
                le::PutU16(p, uint16_t(int16_t(-1000 * row - 10 * port - i)));  // 1/100 dBm
                le::PutU16(p + 2, uint16_t(int16_t(250 * row + 5 * port + i))); // 1/1000 dB
            }
    Bytes h = Header(3, "PowerRecoupFile", data);
    // Version 3 uses offsets 208 to 224 for five int32 fields, where versions 1 and 2 have two
    // doubles.
    le::PutI32(h.data() + 208, n);
    le::PutI32(h.data() + 212, ports);
    le::PutI32(h.data() + 216, 7);
    le::PutI32(h.data() + 220, 8);
    le::PutI32(h.data() + 224, levels);
    WriteFile(File("PowerCal.data"), h, data);
    ASSERT_EQ(LoadPowerRecoupFile(File("PowerCal.data"), "PowerRecoupFile", uint32_t(1024 + data.size())), 1);
    const PowerRecoupTablesRecord& t = PowerRecoupTables();
    EXPECT_EQ(t.Format, 1);
    EXPECT_EQ(t.Levels, levels);
    EXPECT_EQ(t.Ports, ports);
    EXPECT_EQ(t.Kept1, 7);
    EXPECT_EQ(t.Kept2, 8);
    EXPECT_DOUBLE_EQ(t.Frequency[2], 200e6);
    EXPECT_FLOAT_EQ(t.LevelTable[1][1][2], -10.12f);
    EXPECT_FLOAT_EQ(t.Correction[1][1][2], 0.257f);
}

TEST_F(PowerCalFiles, SecondSetAsFloatsOrAsHundredths)
{
    // One count on each side of 4001, where the table entries change from 4-byte floats to 2-byte
    // hundredths.
    for (int n : {101, 5001})
    {
        Reset();
        const size_t rows = size_t(8) * size_t(n);
        // Eight rows of n entries, then 48 float offsets in the last 192 bytes: 3424 bytes for 101
        // points and 80208 for 5001.
        Bytes data(rows * (n <= 4001 ? 4 : 2) + 192);
        for (size_t k = 0; k < rows; ++k)
        {
            // The remainder by 1000 keeps the integer form within int16_t, and eighths are exact
            // in a float.
            if (n <= 4001)
                PutF32(data.data() + 4 * k, float(k % 1000) / 8);
            else
                le::PutU16(data.data() + 2 * k, uint16_t(int16_t(k % 1000)));
        }
        for (int k = 0; k < 48; ++k)
            PutF32(data.data() + data.size() - 192 + 4 * k, float(k) / 4);
        Bytes h = Header(2, "ArRecoupFile", data);
        le::PutI32(h.data() + 224, n);
        WriteFile(File("PowerAr.data"), h, data);
        ASSERT_EQ(LoadArRecoupFile(File("PowerAr.data"), "ArRecoupFile", uint32_t(1024 + data.size())), 1)
            << n;
        const PowerRecoupTablesRecord& t = PowerRecoupTables();
        EXPECT_EQ(t.ArPoints, n);
        // Row 3, point 7 is entry 310 for 101 points, giving 38.75, and entry 15010 for 5001
        // points, stored as 10 and read as 0.10.
        const size_t k = size_t(3) * size_t(n) + 7;
        EXPECT_FLOAT_EQ(t.ArTable[3][7], n <= 4001 ? float(k % 1000) / 8 : float(int(k % 1000) / 100.0)) << n;
        EXPECT_FLOAT_EQ(t.ArOffset[47], 47.0f / 4);
        // This header gives no frequencies; the grid spans the connected instrument's own range.
        EXPECT_DOUBLE_EQ(t.ArFrequency[0], Instrument().minFrequency);
        EXPECT_DOUBLE_EQ(t.ArFrequency[size_t(n - 1)], Instrument().maxFrequency);
    }
}

TEST_F(PowerCalFiles, DamagedForeignOrOversizedFilesLoadNothing)
{
    const Bytes good = PowerData(101);
    auto header = [&](const Bytes& d)
    {
        Bytes h = Header(2, "PowerRecoupFile", d);
        le::PutI32(h.data() + 224, 101);
        return h;
    };
    // Each case starts from a good file and spoils one aspect of it, in the header, the data or
    // both.
    struct Case
    {
        const char* what;
        std::function<void(Bytes& h, Bytes& d)> spoil;
    } cases[] = {
        {"altered data", [](Bytes&, Bytes& d) { d[500] ^= 1; }},
        {"name word", [](Bytes& h, Bytes&) { h[64] = 'X'; }},
        {"marks", [](Bytes& h, Bytes&) { h[90] = 0; }},
        {"another instrument", [](Bytes& h, Bytes&) { h[108 + 12] ^= 1; }},
        {"unknown version", [](Bytes& h, Bytes&) { h[1] = 4; }},
        {"points above capacity",
         [](Bytes& h, Bytes& d) { le::PutI32(h.data() + 224, 4002), Redigest(h, d); }},
        {"negative points", [](Bytes& h, Bytes& d) { le::PutI32(h.data() + 224, -5), Redigest(h, d); }},
        {"short data block", [](Bytes& h, Bytes& d) { d.resize(d.size() - 4), Redigest(h, d); }},
        {"version 3 levels above 15",
         [](Bytes& h, Bytes& d)
         {
             h[1] = 3;
             le::PutI32(h.data() + 208, 10), le::PutI32(h.data() + 212, 4), le::PutI32(h.data() + 224, 16);
             Redigest(h, d);
         }},
        {"version 3 ports above 4",
         [](Bytes& h, Bytes& d)
         {
             h[1] = 3;
             le::PutI32(h.data() + 208, 10), le::PutI32(h.data() + 212, 5), le::PutI32(h.data() + 224, 2);
             Redigest(h, d);
         }},
    };
    for (const Case& c : cases)
    {
        Reset();
        // A marker value that the good data does not hold at this place (it has 0 there), so a
        // refused load that had already begun to fill the tables would be noticed.
        PowerRecoupTables().Correction[0][0][0] = 42;
        Bytes d = good;
        Bytes h = header(d);
        // Runs after the header was made, so data altered here no longer matches its digest unless
        // the case calls Redigest().
        c.spoil(h, d);
        WriteFile(File("PowerCal.data"), h, d);
        // The size passed is the real size of the spoiled file, so a mismatch there cannot be what
        // refuses it.
        EXPECT_EQ(LoadPowerRecoupFile(File("PowerCal.data"), "PowerRecoupFile", uint32_t(1024 + d.size())), 0)
            << c.what;
        EXPECT_EQ(PowerRecoupTables().Correction[0][0][0], 42.0f) << c.what;
        EXPECT_EQ(PowerRecoupTables().RecoupPoints, 2001) << c.what;
    }
    // A size that is not the file's, a missing file, a file shorter than its header.
    WriteFile(File("PowerCal.data"), header(good), good);
    EXPECT_EQ(LoadPowerRecoupFile(File("PowerCal.data"), "PowerRecoupFile", 1024 + 101 * 192 + 1), 0);
    EXPECT_EQ(LoadPowerRecoupFile(File("none.data"), "PowerRecoupFile", 2048), 0);
    EXPECT_EQ(LoadPowerRecoupFile(File("PowerCal.data"), "PowerRecoupFile", 100), 0);
    // A missing file reports size 0, which the fetch tests use to show that no file was written.
    EXPECT_EQ(GetExistingFileSize(File("none.data")), 0u);
    EXPECT_EQ(GetExistingFileSize(File("PowerCal.data")), 1024u + 101 * 192);
}

TEST_F(PowerCalFetch, FirstStartWritesBothFilesAndTheNextUsesThem)
{
    // No files exist yet, so both sets have to come from the simulator and are then written to the
    // folder.
    LoadPowerRecoupData();
    EXPECT_EQ(PowerRecoupLoaded, 1);
    EXPECT_EQ(ArRecoupLoaded, 1);
    EXPECT_FLOAT_EQ(PowerRecoupTables().Correction[3][1][10], float(3 + 0.1 + 0.01));
    const std::string power = m_folder + "/PowerCal.data";
    const std::string ar = m_folder + "/PowerAr.data";
    ASSERT_EQ(GetExistingFileSize(power), 1024u + 101 * 192);
    ASSERT_GT(GetExistingFileSize(ar), 1024u);
    // The file carries the connected instrument's identity.
    const std::string bytes = Slurp(power);
    const IdentityRecordWire id = EncodeIdentityRecord(Instrument().identity);
    EXPECT_EQ(std::memcmp(bytes.data() + 108, id.data(), 56), 0);

    const size_t reads = RecoupReads();
    // At least one header read for each of the two sets.
    EXPECT_GE(reads, 2u);
    PowerRecoupTables().RecoupPoints = 2001;
    LoadPowerRecoupData();
    // An unchanged count shows that the second load was served from the files alone.
    EXPECT_EQ(RecoupReads(), reads);
    EXPECT_EQ(PowerRecoupLoaded, 1);
    EXPECT_FLOAT_EQ(PowerRecoupTables().Correction[3][1][10], float(3 + 0.1 + 0.01));
    // Level averages: row k is the mean over the points at 10 - k dBm.
    EXPECT_NE(PowerRecoupTables().LevelAverage[0][0], 0.0f);
}

TEST_F(PowerCalFetch, AForeignOrAlteredFileIsReplacedFromTheInstrument)
{
    const std::string power = m_folder + "/PowerCal.data";
    // Byte 112 lies in the identity record and byte 1101 in the data, so one pass makes the file
    // foreign and the other breaks its digest.
    for (int offset : {108 + 4, 1024 + 77})
    {
        // Makes sure a valid file is in place before it is damaged.
        LoadPowerRecoupData();
        std::string bytes = Slurp(power);
        bytes[size_t(offset)] ^= 0x5A;
        // The temporary stream closes at the end of the statement, so the altered file is complete
        // on disk before the next load.
        std::ofstream(power, std::ios::binary | std::ios::trunc) << bytes;
        const size_t reads = RecoupReads();
        LoadPowerRecoupData();
        EXPECT_GT(RecoupReads(), reads) << offset;
        EXPECT_EQ(PowerRecoupLoaded, 1);
        const std::string again = Slurp(power);
        // Applying the same XOR again gives the original byte, so the rewritten file must hold the
        // instrument's value.
        EXPECT_EQ(again[size_t(offset)], char(bytes[size_t(offset)] ^ 0x5A)) << offset;
    }
}

TEST_F(PowerCalFetch, AnInvalidInstrumentSetLeavesItUnloaded)
{
    // Only the flash header is replaced; the good table data from SetUp() stays, so the header
    // alone has to stop the load.
    Bytes h(kRecoupHeaderSize, 0);
    h[1] = 2;
    std::memcpy(h.data() + 64, "Wrong", 5);
    m_sim.WriteFlash(devicecmd::kPowerRecoupHeaderAddress, h);
    LoadPowerRecoupData();
    EXPECT_EQ(PowerRecoupLoaded, 0);
    EXPECT_EQ(GetExistingFileSize(m_folder + "/PowerCal.data"), 0u);
    EXPECT_EQ(PowerRecoupTables().Correction[3][1][10], 0.0f);
}

TEST_F(PowerCalFetch, TheSimulatorsReceiverSetMakesItsReceiversReadTheWavesInDbm)
{
    // The fixture leaves the simulator's own receiver set in place.
    LoadPowerRecoupData();
    ASSERT_EQ(ArRecoupLoaded, 1);
    // The switch is global and is put back at the end. The checks in the loop are EXPECTs, which
    // carry on after a failure, so the restore is still reached.
    const int saved = g_PowerRecoup;
    g_PowerRecoup = 1;
    EngineState().lastReferenceLevel = 0;
    // A raw reading as the trace filling takes it: the int32 the simulator
    // sends, over 2^31.
    auto read = [](std::complex<double> wave)
    {
        // The rounding quantises each part to a whole reading; the factors of kReadingScale then
        // cancel, leaving that integer over 2^31.
        const double scale = sim::CInstrumentSim::kReadingScale / 2147483648.0;
        return std::complex<double>(std::round(wave.real() * sim::CInstrumentSim::kReadingScale),
                                    std::round(wave.imag() * sim::CInstrumentSim::kReadingScale)) /
               sim::CInstrumentSim::kReadingScale * scale;
    };
    struct Case
    {
        const char* receiver;
        double dbm;
        double f;
    };
    for (const Case& c : {Case{"R(1)", 0.0, 1e9}, Case{"R(1)", -10.0, 2.5e9}, Case{"R(2)", 7.0, 100e6},
                          Case{"A(1)", -23.5, 6e9}, Case{"B(2)", -41.0, 8e9}})
    {
        // The wave's phase stays as it was.
        const std::complex<double> wave = std::polar(std::pow(10.0, c.dbm / 20.0), 0.7);
        std::complex<double> v = read(wave);
        // The correction works on v in place and must undo the simulator's receiver scaling: a
        // wave of -10 dBm has magnitude 0.3162, and its corrected reading must give -10 again.
        CorrectReceiverLevelAt(0, v, c.f, 1, 1, 1, c.receiver, {0, 0});
        EXPECT_NEAR(20.0 * std::log10(std::abs(v)), c.dbm, 1e-4) << c.receiver << " " << c.f;
        EXPECT_NEAR(std::arg(v), 0.7, 1e-6) << c.receiver;
    }
    g_PowerRecoup = saved;
}
