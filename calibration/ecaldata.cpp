/*
 * Copies an ECal module's characterisation data from its flash into one file per temperature, and
 * later loads the file that fits the module's present temperature. Each file holds a 16-byte
 * serial number followed by the flash image, which ends in its own MD5 digest. Files that match
 * the module and their digest are kept; others are read from flash again. Four-port images carry
 * no frequencies: these come from a separate flash block held in shared state, which also sets the
 * image size, so the four-port store must succeed before four-port files can be checked or loaded.
 * Loaded curves are smoothed, and a lookup interpolates between the two grid points around a
 * frequency.
 */
#include "calibration/ecaldata.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>

#include "calibration/ecalmodule.h"
#include "core/datapath.h"
#include "core/logs.h"
#include "core/md5.h"
#include "core/smoothcomplexdata.h"
#include "core/utils.h"
#include "platform/lebytes.h"
#include "platform/replacingfile.h"

namespace
{
constexpr uint32_t kChunk = 8192;
constexpr uint32_t kSerialBytes = 16;
// A read image file may be up to this many times the size the program writes.
constexpr std::uint64_t kFileBoundFactor = 4;
// The digest fills the last 16 bytes of the image and covers everything before it.
constexpr uint32_t kTwoPortDigestAt = kEcalTwoPortImageBytes - 16;
// Images lie at equal distances in temperature order: the one for 30 degrees, k = 2, starts at
// 0x1000 + 2 * 0x200000 = 0x401000.
constexpr uint32_t kTwoPortBase = 0x1000, kTwoPortStep = 0x200000;
constexpr uint32_t kFrequencyBlockAddress = 0x2000;
// The last four-port image, 35 degrees with k = 4, starts at 0x20000 + 4 * 0x660000 = 0x19A0000.
constexpr uint32_t kFourPortBase = 0x20000, kFourPortStep = 0x660000;
// The position in the list selects the flash address, so the order matters. The values must also
// be those the file-temperature functions return, or the loader would look for a file that is
// never stored.
constexpr int kTwoPortTemperatures[4] = {20, 25, 30, 35};
constexpr int kFourPortTemperatures[5] = {15, 20, 25, 30, 35};
// Sixteen reflection values and 6 * 4 = 24 thru values. At 8 bytes each this is the 320 bytes per
// point used for the image size.
constexpr int kValuesPerPoint = 40;

// Filled by the four-port store and read by the four-port check, copy and load. A point count of 0
// means no block has been read. A store and a load must not overlap, as the first rewrites what
// the second relies on.
EcalFrequencyBlock g_block;

bool DigestMatches(const uint8_t* data, size_t n, const uint8_t* digest)
{
    MD5Context c;
    MD5Init(&c);
    MD5Update(&c, data, n);
    uint8_t d[16];
    MD5Final(d, &c);
    return std::memcmp(d, digest, 16) == 0;
}

std::string Folder()
{
    // An empty folder is passed on as empty, not turned into "/", so that callers can tell that no
    // location is known.
    const std::string f = EcalStdDataFolder();
    if (f.empty())
        return f;
    return f.back() == '/' ? f : f + "/";
}

// The file's serial number and the following `n` bytes, all there.
bool ReadFile(const std::string& path, std::string& serial, std::vector<uint8_t>& bytes, size_t n)
{
    // Regular files only: a FIFO under the name would hold the reader. The
    // program writes the serial number and the image, nothing more; a file
    // more than kFileBoundFactor times that size is no image of this kind.
    const std::uint64_t written = kSerialBytes + std::uint64_t(n);
    const std::optional<std::string> data = platform::ReadRegularFile(path, kFileBoundFactor * written);
    // Too short a file fails here, before the copies below rely on its length. Bytes beyond the
    // image are tolerated and ignored.
    if (!data || data->size() < kSerialBytes + n)
        return false;
    serial.assign(data->data(), kSerialBytes);
    bytes.assign(data->begin() + kSerialBytes, data->begin() + std::ptrdiff_t(kSerialBytes + n));
    return true;
}

// The serial numbers as texts of at most 16 characters.
bool SameSerial(const std::string& a, const std::string& b)
{
    // The comparison ends at a zero byte, so a stored serial number padded with zeros to 16 bytes
    // equals the shorter text reported by the module.
    return std::strncmp(a.c_str(), b.c_str(), kSerialBytes) == 0;
}

// Reads `size` bytes in chunks, the lock taken per chunk.
bool ReadChunks(uint32_t address, std::vector<uint8_t>& image, uint32_t size, bool extended)
{
    image.assign(size, 0);
    for (uint32_t done = 0; done < size; done += kChunk)
    {
        // The last piece is whatever remains: an image of 64336 bytes takes seven full chunks and
        // one of 6992.
        const int n = int(std::min(kChunk, size - done));
        const int ok = extended ? EcalReadFlashExt(address + done, image.data() + done, n)
                                : EcalReadFlashLocked(address + done, image.data() + done, n);
        if (!ok)
            return false;
    }
    return true;
}

// Writes serial number and image; the log texts name what failed.
bool WriteFile(const std::string& path, const std::string& serial, const std::vector<uint8_t>& image,
               const char* openError, const char* serialError, const char* dataError)
{
    // The file is replaced whole, or the previous one stays.
    platform::ReplacingFile out(path);
    if (!out.Open())
    {
        WriteEcalLog(openError);
        return false;
    }
    std::string sn = serial;
    // Padded or cut to exactly 16 bytes, because ReadFile expects the image to start at that
    // offset.
    sn.resize(kSerialBytes, '\0');
    if (!out.Write(sn.data(), kSerialBytes))
    {
        WriteEcalLog(serialError);
        return false;
    }
    // Commit comes after both writes have succeeded; each earlier return leaves without it.
    if (!out.Write(image.data(), image.size()) || !out.Commit())
    {
        WriteEcalLog(dataError);
        return false;
    }
    return true;
}

bool FourPortImageValid(const std::vector<uint8_t>& image)
{
    // The size test has to come first, since size() - 16 would wrap around for a shorter image.
    return image.size() >= 16 &&
           DigestMatches(image.data(), image.size() - 16, image.data() + image.size() - 16);
}

uint32_t FourPortImageBytes()
{
    // For example, 201 points need 320 * 201 + 16 = 64336 bytes. The result depends on the
    // frequency block read last.
    return 320u * uint32_t(g_block.points) + 16u;
}

bool ReadTemperature(const char* prefix, float& t)
{
    const std::string p = prefix;
    WriteEcalLog(p + "read temperature");
    if (!EcalReadTemperature(&t))
    {
        WriteEcalLog(p + "read temperature error");
        return false;
    }
    WriteEcalLog(p + "read temperature done");
    return true;
}

EcalComplexF ComplexAt(const uint8_t* p)
{
    // Real part first, then imaginary part, each a little-endian 32-bit float, 8 bytes in all.
    return {le::GetF32(p), le::GetF32(p + 4)};
}
} // namespace

// The caller must supply kEcalTwoPortImageBytes readable bytes, as the length cannot be checked
// from the pointer. The header is looked at once the digest has matched.
bool EcalTwoPortImageValid(const uint8_t* image)
{
    if (!image || !DigestMatches(image, kTwoPortDigestAt, image + kTwoPortDigestAt))
        return false;
    // At least two points are required because the loader divides by n - 1, and at most
    // kEcalTwoPortSlots because each array has that many places in the image.
    const int32_t n = le::GetI32(image);
    const double first = le::GetF64(image + 8), last = le::GetF64(image + 16);
    // A count out of range or a grid that does not ascend is a damaged image.
    return n >= 2 && n <= kEcalTwoPortSlots && std::isfinite(first) && std::isfinite(last) && last > first;
}

int EcalTwoPortFileTemperature(double t)
{
    // The limits are inclusive: 24.0 picks the 20-degree file and 24.1 the 25-degree one. Anything
    // above 34 uses 35, the highest stored.
    return t <= 24 ? 20 : t <= 29 ? 25 : t <= 34 ? 30 : 35;
}

int EcalFourPortFileTemperature(double t)
{
    // Four-port modules have one more file at the cold end: 19.0 picks 15, while 19.5 goes on to
    // the two-port rule and picks 20.
    return t <= 19 ? 15 : EcalTwoPortFileTemperature(t);
}

std::string EcalTwoPortFileName(int temperature)
{
    return "EcalStdData" + std::to_string(temperature) + "_2Port.data";
}

std::string EcalFourPortFileName(int temperature)
{
    return "EcalStdData" + std::to_string(temperature) + "_4Port.data";
}

// A missing, short or damaged file and one from another module all give 0, which the store takes
// as a reason to read the flash again.
int EcalCheckTwoPortFile(const std::string& path, const std::string& serial)
{
    std::string sn;
    std::vector<uint8_t> image;
    if (!ReadFile(path, sn, image, kEcalTwoPortImageBytes))
        return 0;
    return SameSerial(sn, serial) && EcalTwoPortImageValid(image.data()) ? 1 : 0;
}

int EcalCopyTwoPortImage(const std::string& path, const std::string& serial, uint32_t address)
{
    WriteEcalLog("Ecal read flash process,get 2port flash data");
    std::vector<uint8_t> image;
    if (!ReadChunks(address, image, kEcalTwoPortImageBytes, false))
    {
        WriteEcalLog("Ecal read flash process,get 2port flash data error");
        return 0;
    }
    WriteEcalLog("Ecal read flash process,get 2port flash data done");
    // Checked before anything is written, so a faulty transfer does not replace the file on disk.
    if (!EcalTwoPortImageValid(image.data()))
    {
        WriteEcalLog("Ecal read flash process,get 2port flash data md5 error");
        return 0;
    }
    return WriteFile(path, serial, image, "Ecal read flash process,get 2port flash data open save file error",
                     "Ecal read flash process,get 2port flash data write sn error",
                     "Ecal read flash process,get 2port flash data write data error")
               ? 1
               : 0;
}

int EcalStoreTwoPortImages(const std::string& serial)
{
    const std::string folder = Folder();
    if (folder.empty())
    {
        WriteEcalLog("Ecal read flash process,get 2 port path location error");
        return 0;
    }
    for (int k = 0; k < 4; ++k)
    {
        const std::string t = std::to_string(kTwoPortTemperatures[k]);
        const std::string path = folder + EcalTwoPortFileName(kTwoPortTemperatures[k]);
        WriteEcalLog("Ecal read flash process,get 2port " + t + " data");
        // The flash is read only when the file does not pass. Files stored before a failure stay
        // and pass on the next run, so a repeat carries on at the temperature that failed.
        if (!EcalCheckTwoPortFile(path, serial) &&
            !EcalCopyTwoPortImage(path, serial, kTwoPortBase + uint32_t(k) * kTwoPortStep))
        {
            WriteEcalLog("Ecal read flash process,get 2port " + t + " data error");
            return 0;
        }
        WriteEcalLog("Ecal read flash process,get 2port " + t + " data done");
        if (k < 3)
            EcalPause(500);
    }
    return 1;
}

// The block is a 4-byte count, that many 32-bit floats and a 16-byte digest. The caller's block
// changes only when everything has been read and checked.
int EcalReadFrequencyBlock(uint32_t address, EcalFrequencyBlock& block)
{
    // One hold of the lock for the whole block; the guard releases it on
    // every way out.
    std::lock_guard lock(EcalModuleLock());
    uint8_t head[4];
    if (!EcalReadFlashExt(address, head, 4))
        return 0;
    // The count has to be range-checked before the digest can be verified, because it decides how
    // many bytes are read and allocated.
    const int32_t n = le::GetI32(head);
    if (n <= 0 || n > kEcalFourPortMaxPoints)
        return 0;
    EcalPause(2);
    // For 201 points this is 824 bytes: 4 for the count, 804 for the frequencies and 16 for the
    // digest. The loop below fetches the 820 that follow the count.
    std::vector<uint8_t> bytes(4 * size_t(n) + 20);
    // The digest covers the count as well, so the bytes already read must stand in front of the
    // frequencies.
    std::memcpy(bytes.data(), head, 4);
    const size_t rest = 4 * size_t(n) + 16;
    for (size_t done = 0; done < rest; done += kChunk)
    {
        const int k = int(std::min<size_t>(kChunk, rest - done));
        if (!EcalReadFlashExt(address + 4 + uint32_t(done), bytes.data() + 4 + done, k))
            return 0;
    }
    if (!DigestMatches(bytes.data(), 4 * size_t(n) + 4, bytes.data() + 4 * size_t(n) + 4))
        return 0;
    std::vector<float> f(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        f[size_t(i)] = le::GetF32(bytes.data() + 4 + 4 * size_t(i));
        // Frequencies that do not ascend are a damaged block.
        if (!std::isfinite(f[size_t(i)]) || (i > 0 && f[size_t(i)] <= f[size_t(i - 1)]))
            return 0;
    }
    block.points = n;
    block.frequencies = std::move(f);
    return 1;
}

int EcalCheckFourPortFile(const std::string& path, const std::string& serial)
{
    // Without a frequency block the image size is unknown, so no file can pass. A file stored for
    // fewer points than the present block is too short and fails as well.
    if (g_block.points <= 0)
        return 0;
    std::string sn;
    std::vector<uint8_t> image;
    if (!ReadFile(path, sn, image, FourPortImageBytes()))
        return 0;
    return SameSerial(sn, serial) && FourPortImageValid(image) ? 1 : 0;
}

// Needs the frequency block to have been read, since the number of bytes to fetch comes from it.
int EcalCopyFourPortImage(const std::string& path, const std::string& serial, uint32_t address)
{
    WriteEcalLog("Ecal read flash process,read 4 port flash data");
    std::vector<uint8_t> image;
    if (!ReadChunks(address, image, FourPortImageBytes(), true))
    {
        WriteEcalLog("Ecal read flash process,read 4 port flash data error");
        return 0;
    }
    WriteEcalLog("Ecal read flash process,read 4 port flash data done");
    if (!FourPortImageValid(image))
    {
        WriteEcalLog("Ecal read flash process,read 4 port check flash data error");
        return 0;
    }
    return WriteFile(path, serial, image, "Ecal read flash process,open save file error",
                     "Ecal read flash process,write sn to file error",
                     "Ecal read flash process,write data to file error")
               ? 1
               : 0;
}

int EcalStoreFourPortImages()
{
    const std::string folder = Folder();
    if (folder.empty())
    {
        WriteEcalLog("Ecal read flash process,get path location error");
        return 0;
    }
    EcalPause(500);
    // Emptied before the read, because a failed read leaves its target untouched. Old points would
    // otherwise let later checks and loads go on with another module's frequencies.
    g_block = EcalFrequencyBlock{};
    WriteEcalLog("Ecal read flash process,read 4 port freq");
    if (!EcalReadFrequencyBlock(kFrequencyBlockAddress, g_block))
    {
        WriteEcalLog("Ecal read flash process,read 4 port freq error");
        return 0;
    }
    WriteEcalLog("Ecal read flash process,read 4 port freq done");
    EcalPause(500);
    const std::string serial = EcalModuleSerial();
    for (int k = 0; k < 5; ++k)
    {
        const std::string t = std::to_string(kFourPortTemperatures[k]);
        const std::string path = folder + EcalFourPortFileName(kFourPortTemperatures[k]);
        WriteEcalLog("Ecal read flash process,get " + t + " data");
        // Works as for two ports, but the check and the copy both take the image size from the
        // block read above.
        if (!EcalCheckFourPortFile(path, serial) &&
            !EcalCopyFourPortImage(path, serial, kFourPortBase + uint32_t(k) * kFourPortStep))
        {
            WriteEcalLog("Ecal read flash process,get " + t + " data error");
            return 0;
        }
        WriteEcalLog("Ecal read flash process,get " + t + " data done");
        if (k < 4)
            EcalPause(500);
    }
    return 1;
}

int EcalReadModuleFlash()
{
    // Comes first because the module kind and the serial number used below depend on which module
    // is connected.
    if (!EcalIdentifyModule())
        return 0;
    return EcalIsTwoPortModule() ? EcalStoreTwoPortImages(EcalModuleSerial()) : EcalStoreFourPortImages();
}

int EcalLoadTwoPortData(EcalTwoPortStdData& data)
{
    const char* p = "Ecal 2 ports process,";
    const std::string folder = Folder();
    if (folder.empty())
    {
        WriteEcalLog(std::string(p) + "get file path error");
        return 0;
    }
    float t = 0;
    // The module's present temperature selects the file, so loading needs a module that answers
    // even though the data comes from disk.
    if (!ReadTemperature(p, t))
        return 0;
    std::string sn;
    std::vector<uint8_t> image;
    if (!ReadFile(folder + EcalTwoPortFileName(EcalTwoPortFileTemperature(t)), sn, image,
                  kEcalTwoPortImageBytes))
    {
        WriteEcalLog(std::string(p) + "open file error");
        return 0;
    }
    if (!EcalTwoPortImageValid(image.data()))
    {
        WriteEcalLog(std::string(p) + "check file md5 error");
        return 0;
    }
    // The output is first touched here, after all checks, so a failed load leaves the caller's
    // data as it was.
    const int n = le::GetI32(image.data());
    data.points = n;
    data.first = le::GetF64(image.data() + 8);
    data.last = le::GetF64(image.data() + 16);
    data.grid.resize(size_t(n));
    // Evenly spaced with both ends included: 5 points from 1 GHz to 5 GHz give 2 GHz at d = 1. The
    // validity check guarantees that n - 1 is not zero.
    for (int d = 0; d < n; ++d)
        data.grid[size_t(d)] = data.first + d * (data.last - data.first) / (n - 1);
    for (int k = 0; k < 12; ++k)
    {
        std::vector<EcalComplexF>& a = data.arrays[size_t(k)];
        a.resize(size_t(n));
        // Each array takes kEcalTwoPortSlots places in the image however few points are used, so
        // array k starts at byte 24 + k * kEcalTwoPortSlots * 8.
        for (int d = 0; d < n; ++d)
            a[size_t(d)] = ComplexAt(image.data() + 24 + (size_t(k) * kEcalTwoPortSlots + size_t(d)) * 8);
        SmoothComplexData(a.data(), n);
    }
    return 1;
}

// Relies on the frequency block from a successful four-port store in the same run of the program.
// The files alone are not enough, as they hold no frequencies.
int EcalLoadFourPortData(EcalFourPortStdData& data)
{
    const char* p = "Ecal 4 ports process,";
    const int n = g_block.points;
    if (n <= 0)
    {
        WriteEcalLog(std::string(p) + "Ecal data size error");
        return 0;
    }
    const std::string folder = Folder();
    if (folder.empty())
    {
        WriteEcalLog(std::string(p) + "get file path error");
        return 0;
    }
    float t = 0;
    if (!ReadTemperature(p, t))
        return 0;
    std::string sn;
    std::vector<uint8_t> image;
    if (!ReadFile(folder + EcalFourPortFileName(EcalFourPortFileTemperature(t)), sn, image,
                  FourPortImageBytes()))
    {
        WriteEcalLog(std::string(p) + "open data file error");
        return 0;
    }
    if (!FourPortImageValid(image))
    {
        WriteEcalLog(std::string(p) + "file md5 check error");
        return 0;
    }
    data.points = n;
    data.frequencies.assign(g_block.frequencies.begin(), g_block.frequencies.end());
    // All curves are sized beforehand because the loop further down fills them point by point, not
    // one after another.
    for (auto& state : data.reflection)
        for (auto& a : state)
            a.resize(size_t(n));
    for (auto& quantity : data.thru)
        for (auto& a : quantity)
            a.resize(size_t(n));
    for (int d = 0; d < n; ++d)
    {
        // The image is ordered by point, 320 bytes each, so point 3 starts at byte 960.
        const uint8_t* q = image.data() + size_t(d) * 8 * kValuesPerPoint;
        // The state runs fastest in the image but is the outer index in memory: m = 1, s = 2 reads
        // value 6 of the point and stores it in reflection[2][1].
        for (int m = 0; m < 4; ++m)
            for (int s = 0; s < 4; ++s)
                data.reflection[size_t(s)][size_t(m)][size_t(d)] = ComplexAt(q + 8 * size_t(4 * m + s));
        // Thru values follow the 16 reflection values: h = 2, k = 3 reads value 16 + 8 + 3 = 27
        // into thru[3][2]. The last one read is value 39.
        for (int h = 0; h < 6; ++h)
            for (int k = 0; k < 4; ++k)
                data.thru[size_t(k)][size_t(h)][size_t(d)] = ComplexAt(q + 8 * size_t(16 + 4 * h + k));
    }
    // Smoothing works on a whole curve, and a curve is complete only after the loop over all
    // points has ended.
    for (auto& state : data.reflection)
        for (auto& a : state)
            SmoothComplexData(a.data(), n);
    for (auto& quantity : data.thru)
        for (auto& a : quantity)
            SmoothComplexData(a.data(), n);
    return 1;
}

std::complex<double> EcalCharacterisationAt(const double* grid, const EcalComplexF* values, int count,
                                            double x)
{
    // With no data the result is zero, which a caller cannot tell from a characterisation value of
    // zero.
    if (!grid || !values || count <= 0)
        return {};
    int lo = 0, hi = 0;
    CUtils::FindBracket(grid, x, count, &lo, &hi);
    // Both indices are forced into the arrays, and lo first, since it is the lower bound for hi.
    // With a single point both become 0 and the two ends of the interpolation are the same.
    lo = std::clamp(lo, 0, count - 1);
    hi = std::clamp(hi, lo, count - 1);
    return InterpolateStoredMagPhase(std::complex<double>(values[lo]), std::complex<double>(values[hi]),
                                     grid[lo], x, grid[hi]);
}
