/*
 * Fills the shared power-recoup tables with two calibration sets, then averages the correction per
 * level and port. For each set the start-up loader tries the file first: it reads the whole file,
 * tests digest, name, marks and identity, works out the layout from the header and fills the
 * tables. If a step fails, it asks the instrument for the header, then for as many bytes as that
 * header implies, fills the same tables and writes the file for the next start. A layout function
 * must accept a header before its fill function runs, because the fills index with counts they
 * don't test themselves.
 */
#include "engine/powercalfiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/powerrecouptables.h"
#include "core/utils.h"
#include "device/devicecommands.h"
#include "engine/instrumentconnect.h"
#include "model/identityrecord.h"
#include "model/instrumentvalues.h"
#include "platform/lebytes.h"
#include "platform/paths.h"
#include "platform/replacingfile.h"

namespace
{
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMaxFileSize = 64u << 20; // far above the largest set
constexpr size_t kArOffsetBytes = 48 * 4;

bool NameWordIs(const uint8_t* header, const std::string& word)
{
    // The field is 24 bytes long and need not end in a zero, so the 25th byte ends the string
    // here. The comparison stops at the first zero, and a word of more than 24 characters can't
    // match.
    char text[25] = {};
    std::memcpy(text, header + 64, 24);
    return word == text;
}

bool MarksAndName(const uint8_t* header, const std::string& word)
{
    for (int i = 88; i < 92; ++i)
        if (header[i] != 0xAA)
            return false;
    return NameWordIs(header, word);
}

bool DigestMatches(const uint8_t* header, const uint8_t* data, size_t size)
{
    // MD5Digest takes the size as an int, so a larger block is refused before the cast could
    // change its value.
    if (size > size_t(INT32_MAX))
        return false;
    uint8_t digest[16];
    CUtils::MD5Digest(digest, data, int(size));
    return std::memcmp(digest, header + 92, 16) == 0;
}

// Model id, the two words after it, module type and variant of the
// connected instrument.
bool BelongsToInstrument(const uint8_t* header)
{
    const IdentityRecordWire id = EncodeIdentityRecord(Instrument().identity);
    // The word at offset 16 is not compared, so records that differ only there still count as the
    // same instrument.
    for (int offset : {0, 4, 8, 12, 20})
        if (le::GetU32(header + 108 + offset) != le::GetU32(id.data() + offset))
            return false;
    return true;
}

float F32(const uint8_t* p)
{
    // The bit pattern is copied; a cast from the integer would convert its number instead.
    const uint32_t bits = le::GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

int16_t I16(const uint8_t* p)
{
    // The cast brings the sign back: 0xFFFF becomes -1.
    return static_cast<int16_t>(le::GetU16(p));
}

// What a valid power-recoup header asks for, checked against capacity.
struct RecoupLayout
{
    int version = 0;
    int points = 0;
    // Set by version 3 only. kept1 and kept2 are passed on to the tables and take no part in the
    // data size.
    int ports = 0, levels = 0, kept1 = 0, kept2 = 0;
    // Zero stands for the connected instrument's own limit, which is put in when the grid is
    // built.
    double start = 0, stop = 0;
    size_t dataSize = 0;
};

// Reads the header and changes no table, so a refusal leaves the loaded set as it was.
bool PowerLayout(const uint8_t* header, RecoupLayout& l)
{
    l.version = header[1];
    if (l.version == 1 || l.version == 2)
    {
        l.start = le::GetF64(header + 208);
        l.stop = le::GetF64(header + 216);
        // Version 1 takes the count the tables hold at this moment, and so does version 2 with a
        // count of 0. That is why LoadPowerRecoupData puts in a preset before it loads anything.
        l.points = PowerRecoupTables().RecoupPoints;
        if (l.version == 2 && le::GetI32(header + 224) != 0)
            l.points = le::GetI32(header + 224);
        // Two points at least, since the even grid in FillPowerSet divides by n - 1.
        if (l.points < 2 || l.points > kRecoupPointCapacity)
            return false;
        const double stop = l.stop == 0 ? Instrument().maxFrequency : l.stop;
        // The split grid needs points beyond its first 21.
        if (stop > 10000000010.0 && l.points <= 21)
            return false;
        // 12 rows of 4 ports with one 4-byte float each make 192 bytes a point, so 201 points need
        // 38592 bytes.
        l.dataSize = size_t(l.points) * 192;
        return true;
    }
    if (l.version == 3)
    {
        l.points = le::GetI32(header + 208);
        l.ports = le::GetI32(header + 212);
        l.kept1 = le::GetI32(header + 216);
        l.kept2 = le::GetI32(header + 220);
        l.levels = le::GetI32(header + 224);
        if (l.points < 1 || l.points > kRecoupPointCapacity || l.ports < 1 || l.ports > kRecoupPorts ||
            l.levels < 1 || l.levels > kRecoupRows)
            return false;
        // Each point has one 4-byte frequency and 4 bytes for each level and port. With 100
        // points, 4 ports and 10 levels that is 100 * 41 * 4 = 16400 bytes.
        l.dataSize = size_t(l.points) * size_t(l.levels * l.ports + 1) * 4;
        return true;
    }
    // Another version would load nothing yet count as loaded.
    return false;
}

// Needs a layout that PowerLayout accepted and at least dataSize bytes. Table entries beyond the
// layout's rows, ports and points keep what they held.
void FillPowerSet(const RecoupLayout& l, const uint8_t* data)
{
    PowerRecoupTablesRecord& t = PowerRecoupTables();
    t.RecoupPoints = l.points;
    const int n = l.points;
    if (l.version == 3)
    {
        t.Format = 1;
        t.Ports = l.ports;
        t.Kept1 = l.kept1;
        t.Kept2 = l.kept2;
        t.Levels = l.levels;
        // Frequencies are stored in units of 1e6: 2400.0 becomes 2.4e9.
        for (int i = 0; i < n; ++i)
            t.Frequency[size_t(i)] = double(F32(data + 4 * size_t(i))) * 1e6;
        // The loops must nest as the data are stored: level, port, point. Each step takes two
        // signed 16-bit numbers; -1250 and 1250 become -12.5 in LevelTable and 1.25 in Correction.
        const uint8_t* p = data + 4 * size_t(n);
        for (int row = 0; row < l.levels; ++row)
            for (int port = 0; port < l.ports; ++port)
                for (int i = 0; i < n; ++i, p += 4)
                {
                    t.LevelTable[size_t(row)][size_t(port)][size_t(i)] = float(I16(p) / 100.0);
                    t.Correction[size_t(row)][size_t(port)][size_t(i)] = float(I16(p + 2) / 1000.0);
                }
        return;
    }
    // Versions 1 and 2 have no level table and no stored frequencies, so the grid is computed
    // after the corrections are copied. For row 1, port 2 and 201 points, the first value is float
    // number (1 * 4 + 2) * 201 = 1206.
    t.Format = 0;
    for (int row = 0; row < 12; ++row)
        for (int port = 0; port < 4; ++port)
            for (int i = 0; i < n; ++i)
                t.Correction[size_t(row)][size_t(port)][size_t(i)] =
                    F32(data + 4 * ((size_t(row) * 4 + size_t(port)) * size_t(n) + size_t(i)));
    const double f1 = l.start == 0 ? Instrument().minFrequency : l.start;
    const double f2 = l.stop == 0 ? Instrument().maxFrequency : l.stop;
    if (f2 > 10000000010.0)
    {
        // The first 20 points run evenly from f1 to 1e7, both ends included.
        for (int i = 0; i < 20; ++i)
            t.Frequency[size_t(i)] = f1 + i * (1e7 - f1) / 19;
        // The rest run from 1.6e7 at index 20 to f2 at index n - 1. With 201 points the span is
        // divided by 180; 21 points would divide by zero, which PowerLayout rules out.
        for (int i = 20; i < n; ++i)
            t.Frequency[size_t(i)] = 1.6e7 + (i - 20) * (f2 - 1.6e7) / (n - 21);
    }
    else
        for (int i = 0; i < n; ++i)
            t.Frequency[size_t(i)] = f1 + i * (f2 - f1) / (n - 1);
}

struct ArLayout
{
    int points = 0;
    double start = 0, stop = 0;
    size_t dataSize = 0;
};

// Files pass anyVersion as true: an unknown version then gets the tables' present point count and
// the instrument's full frequency range. A header read from the instrument passes false and is
// refused in that case.
bool SecondLayout(const uint8_t* header, bool anyVersion, ArLayout& l)
{
    const int version = header[1];
    l.points = PowerRecoupTables().ArPoints;
    if (version == 1 || version == 2)
    {
        l.start = le::GetF64(header + 208);
        l.stop = le::GetF64(header + 216);
        if (version == 2 && le::GetI32(header + 224) != 0)
            l.points = le::GetI32(header + 224);
    }
    else if (!anyVersion)
        return false;
    if (l.points < 1 || l.points > kArPointCapacity)
        return false;
    // Up to 4001 points the values are 4-byte floats, above that 2-byte integers, followed by 192
    // bytes of offsets. So 4001 points need 128224 bytes, but 4002 points only 64224.
    l.dataSize = size_t(l.points) * (l.points <= 4001 ? 32 : 16) + kArOffsetBytes;
    return true;
}

void FillSecondSet(const ArLayout& l, const uint8_t* data, size_t size)
{
    PowerRecoupTablesRecord& t = PowerRecoupTables();
    t.ArPoints = l.points;
    const int n = l.points;
    for (int r = 0; r < kArRows; ++r)
        for (int i = 0; i < n; ++i)
        {
            const size_t k = size_t(r) * size_t(n) + size_t(i);
            // The same 4001 limit as in SecondLayout must decide the format here. An integer of
            // -1250 becomes -12.5.
            t.ArTable[size_t(r)][size_t(i)] =
                n <= 4001 ? F32(data + 4 * k) : float(I16(data + 2 * k) / 100.0);
        }
    // The offsets are found from the end of the block and not from the end of the table, so size
    // must be the block's real length.
    const uint8_t* offsets = data + size - kArOffsetBytes;
    for (int k = 0; k < kArOffsets; ++k)
        t.ArOffset[size_t(k)] = F32(offsets + 4 * size_t(k));
    const double f1 = l.start == 0 ? Instrument().minFrequency : l.start;
    const double f2 = l.stop == 0 ? Instrument().maxFrequency : l.stop;
    // A single point has no step and sits at f1.
    for (int i = 0; i < n; ++i)
        t.ArFrequency[size_t(i)] = n > 1 ? f1 + i * (f2 - f1) / (n - 1) : f1;
}

bool ReadWholeFile(const std::string& path, uint32_t size, Bytes& out)
{
    // The lower limit lets the callers subtract the header size without wrapping below zero.
    if (size < kRecoupHeaderSize || size > kMaxFileSize)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.resize(size);
    in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size));
    // A file that became shorter after its size was taken gives a smaller count and is refused.
    return in.gcount() == std::streamsize(size);
}

// A file is the connected instrument's intact set: digest, name, marks, identity.
bool FileIsValid(const Bytes& file, const std::string& word)
{
    const uint8_t* header = file.data();
    return DigestMatches(header, file.data() + kRecoupHeaderSize, file.size() - kRecoupHeaderSize) &&
           MarksAndName(header, word) && BelongsToInstrument(header);
}

// The header is a copy because the connected instrument's identity is written into it, which is
// what BelongsToInstrument compares at the next start. The digest covers the data alone, so it
// stays valid.
void WriteSetFile(const std::string& path, Bytes header, const Bytes& data)
{
    const IdentityRecordWire id = EncodeIdentityRecord(Instrument().identity);
    std::copy(id.begin(), id.end(), header.begin() + 108);
    // A complete file replaces the old one; one that cannot be made is skipped.
    platform::ReplacingFile out(path);
    if (out.Open() && out.Write(header.data(), header.size()) && out.Write(data.data(), data.size()))
        out.Commit();
}
} // namespace

uint32_t GetExistingFileSize(const std::string& path)
{
    struct stat st
    {
    };
    // Folders and other non-regular files count as absent.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<uint32_t>(uint64_t(st.st_size) & 0xFFFFFFFFu);
}

std::string PowerRecoupFilePath()
{
    return platform::ProgramFolder() + "PowerCal.data";
}

std::string ArRecoupFilePath()
{
    return platform::ProgramFolder() + "PowerAr.data";
}

int LoadPowerRecoupFile(const std::string& path, const std::string& nameWord, uint32_t size)
{
    Bytes file;
    if (!ReadWholeFile(path, size, file) || !FileIsValid(file, nameWord))
        return 0;
    RecoupLayout l;
    // More data than the layout needs is accepted, less is refused, and both are settled before a
    // table changes.
    if (!PowerLayout(file.data(), l) || file.size() - kRecoupHeaderSize < l.dataSize)
        return 0;
    FillPowerSet(l, file.data() + kRecoupHeaderSize);
    return 1;
}

int LoadArRecoupFile(const std::string& path, const std::string& nameWord, uint32_t size)
{
    Bytes file;
    if (!ReadWholeFile(path, size, file) || !FileIsValid(file, nameWord))
        return 0;
    ArLayout l;
    const size_t dataSize = file.size() - kRecoupHeaderSize;
    if (!SecondLayout(file.data(), true, l) || dataSize < l.dataSize)
        return 0;
    FillSecondSet(l, file.data() + kRecoupHeaderSize, dataSize);
    return 1;
}

int FetchPowerRecoupFromInstrument(const std::string& path, const std::string& nameWord)
{
    Bytes header(kRecoupHeaderSize, 0);
    // The header comes first because its grid gives the number of bytes to request. The identity
    // is not compared: the data come from the connected instrument itself.
    if (ReadPowerRecoupHeader(header.data(), kRecoupHeaderSize) != 0 ||
        !MarksAndName(header.data(), nameWord))
        return 0;
    RecoupLayout l;
    if (!PowerLayout(header.data(), l))
        return 0;
    Bytes data(l.dataSize, 0);
    if (ReadPowerRecoupTable(data.data(), uint32_t(data.size())) != 0 ||
        !DigestMatches(header.data(), data.data(), data.size()))
        return 0;
    // The tables are filled before the file is written, and a file that can't be written does not
    // change the result.
    FillPowerSet(l, data.data());
    WriteSetFile(path, header, data);
    return 1;
}

int FetchArRecoupFromInstrument(const std::string& path, const std::string& nameWord)
{
    Bytes header(kRecoupHeaderSize, 0);
    if (ReadArRecoupHeader(header.data(), kRecoupHeaderSize) != 0 || !MarksAndName(header.data(), nameWord))
        return 0;
    ArLayout l;
    if (!SecondLayout(header.data(), false, l))
        return 0;
    Bytes data(l.dataSize, 0);
    if (ReadArRecoupTable(data.data(), uint32_t(data.size())) != 0 ||
        !DigestMatches(header.data(), data.data(), data.size()))
        return 0;
    FillSecondSet(l, data.data(), data.size());
    WriteSetFile(path, header, data);
    return 1;
}

void LoadPowerRecoupData()
{
    PowerRecoupTablesRecord& t = PowerRecoupTables();
    // Cleared first, so that a set that fails to load leaves zeros and not values from an earlier
    // load. The point counts are kept.
    for (auto& row : t.Correction)
        for (auto& port : row)
            port.fill(0);
    for (auto& row : t.LevelTable)
        for (auto& port : row)
            port.fill(0);
    for (auto& row : t.ArTable)
        row.fill(0);
    t.Frequency.fill(0);
    t.ArFrequency.fill(0);
    t.ArOffset.fill(0);

    // The instrument connection's preset point counts, unless a set gave its own.
    if (t.RecoupPoints == 0)
        t.RecoupPoints = g_PresetRecoupPoints;
    if (t.ArPoints == 0)
        t.ArPoints = g_PresetRecoupPoints;

    const std::string power = PowerRecoupFilePath();
    PowerRecoupLoaded = 1;
    ArRecoupLoaded = 1;
    const uint32_t powerSize = GetExistingFileSize(power);
    // The instrument is asked only when the file is absent or refused; the flag drops to 0 when
    // both ways fail.
    if (!(powerSize != 0 && LoadPowerRecoupFile(power, "PowerRecoupFile", powerSize)) &&
        !FetchPowerRecoupFromInstrument(power, "PowerRecoupFile"))
        PowerRecoupLoaded = 0;
    const std::string ar = ArRecoupFilePath();
    const uint32_t arSize = GetExistingFileSize(ar);
    if (!(arSize != 0 && LoadArRecoupFile(ar, "ArRecoupFile", arSize)) &&
        !FetchArRecoupFromInstrument(ar, "ArRecoupFile"))
        ArRecoupLoaded = 0;

    for (auto& row : t.LevelAverage)
        row.fill(0);
    // The averages read the tables just filled, so they come last. They are computed after a
    // failed load too, then over the kept count and cleared tables.
    const int n = std::clamp(t.RecoupPoints, 0, kRecoupPointCapacity);
    for (int k = 0; k < 20; ++k)
        for (int p = 0; p < 4; ++p)
        {
            double sum = 0;
            // Row k stands for level 10 - k: row 0 averages level 10 and row 19 level -9, each
            // over all n grid frequencies.
            for (int j = 0; j < n; ++j)
                sum += CUtils::InterpolatePowerCorrection(p, t.Frequency.data(), t.Frequency[size_t(j)], j, j,
                                                          10 - k);
            t.LevelAverage[size_t(k)][size_t(p)] = n > 0 ? float(sum / n) : 0.0f;
        }
}
