/*
 * Keeps the instrument's factory correction terms in memory. They come from a file copy when its
 * identity, layout and sum match, and else, unless that file fails to load, from the instrument,
 * whose values then renew the copy. Check makes this choice and Unpack deals the file's values
 * out, so Unpack has to follow Check, while terms from the instrument go straight into the arrays.
 * Both routes fill a staged set that replaces the old arrays whole. The functions at the end build
 * and copy the standard records and work out a port path's power level.
 */
#include "formats/factoryfile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "calibration/calkit.h"
#include "core/crcfile.h"
#include "platform/lebytes.h"

namespace
{
using ComplexF = CFactoryData::ComplexF;

bool IsFile(const std::string& path)
{
    // The error code overload reports a failed lookup as false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The port and pair limits are the sizes of the term arrays: 4 ports, and 6 pairs with two paths
// each for the 12 path arrays. Indexing and allocation by the layout rely on this check having
// passed.
bool UsableLayout(const CFactoryData::Environment& env)
{
    return env.portCount >= 1 && env.portCount <= 4 && env.pairCount >= 0 && env.pairCount <= 6 &&
           env.gridTotal > 0 && env.gridTotal <= 10'000'000;
}

uint64_t ValueCount(const CFactoryData::Environment& env)
{
    // Three terms per port and two per pair at each grid point: 4 ports and 6 pairs give 12 + 12 =
    // 24 values, which is 192 bytes per point in the file.
    return (uint64_t(env.portCount) * 3 + uint64_t(env.pairCount) * 2) * uint64_t(env.gridTotal);
}

// The four groups of one load, staged until the whole set is known good.
struct Staged
{
    std::array<CFactoryData::Array, 4> a, b, c;
    std::array<CFactoryData::Array, 12> path;
    void Size(const CFactoryData::Environment& env)
    {
        // Ports and pairs outside the layout keep empty arrays, for which the Get functions return
        // null.
        const size_t n = size_t(env.gridTotal);
        for (int p = 0; p < env.portCount; ++p)
            a[size_t(p)].assign(n, {}), b[size_t(p)].assign(n, {}), c[size_t(p)].assign(n, {});
        for (int t = 0; t < 2 * env.pairCount; ++t)
            path[size_t(t)].assign(n, {});
    }
};
} // namespace

bool CFactoryData::ReadFile(CCrcFile& file, const Environment& env, ComplexF& sum)
{
    // No count field: the connected instrument gives the layout, and a file
    // of another layout is not read at all.
    if (!UsableLayout(env) || file.GetBytesLeft() != ValueCount(env) * 8)
        return false;
    uint64_t offset = 0;
    // The buffer is taken over whole, header texts included, so the offset of the first term has
    // to be kept with it.
    m_fileData = file.TakeData(offset);
    m_fileOffset = size_t(offset);
    // Unpack gets no environment, so the layout that passed the size check is stored beside the
    // data.
    m_filePorts = env.portCount;
    m_filePairs = env.pairCount;
    m_fileGrid = env.gridTotal;
    // Summed in file order.
    sum = {0.0f, 0.0f};
    const uint8_t* p = m_fileData.data() + m_fileOffset;
    const size_t values = size_t(ValueCount(env));
    for (size_t v = 0; v < values; ++v, p += 8)
        sum += ComplexF(le::GetF32(p), le::GetF32(p + 4));
    return true;
}

void CFactoryData::Unpack()
{
    if (m_fileData.empty())
        return;
    Environment layout;
    layout.portCount = m_filePorts;
    layout.pairCount = m_filePairs;
    layout.gridTotal = m_fileGrid;
    Staged s;
    s.Size(layout);
    // Per port a, b, c and per pair the two paths, point after point.
    const size_t n = size_t(m_fileGrid);
    const uint8_t* p = m_fileData.data() + m_fileOffset;
    auto deal = [&](std::initializer_list<Array*> arrays)
    {
        // The point loop is the outer one because the file interleaves the terms: A, B, C of point
        // 0, then A, B, C of point 1. All arrays of one port or pair therefore have to be dealt in
        // the same call, and p runs on from one call to the next.
        for (size_t j = 0; j < n; ++j)
            for (Array* a : arrays)
            {
                (*a)[j] = ComplexF(le::GetF32(p), le::GetF32(p + 4));
                p += 8;
            }
    };
    for (size_t q = 0; q < size_t(m_filePorts); ++q)
        deal({&s.a[q], &s.b[q], &s.c[q]});
    for (size_t q = 0; q < size_t(m_filePairs); ++q)
        deal({&s.path[2 * q], &s.path[2 * q + 1]});
    // Swapping with an empty vector gives the memory back, which clear() need not do, and makes a
    // second Unpack return at once.
    std::vector<uint8_t>().swap(m_fileData);
    m_termA = std::move(s.a);
    m_termB = std::move(s.b);
    m_termC = std::move(s.c);
    m_path = std::move(s.path);
}

bool CFactoryData::Save(const Environment& env) const
{
    if (!UsableLayout(env))
        return false;
    CCrcFile file(true, env.programFolder + kFactoryFile);
    if (!file.Open())
        return false;
    file.WriteString(env.serialText);
    file.WriteInt(env.stamp);
    auto write = [&](const Array& a, size_t j)
    {
        // Arrays that are empty or too short are filled up with zeros, so the file gets the full
        // length that ReadFile insists on.
        const ComplexF v = j < a.size() ? a[j] : ComplexF{};
        file.WriteFloat(v.real());
        file.WriteFloat(v.imag());
    };
    const size_t n = size_t(env.gridTotal);
    for (size_t p = 0; p < size_t(env.portCount); ++p)
        for (size_t j = 0; j < n; ++j)
        {
            write(m_termA[p], j);
            write(m_termB[p], j);
            write(m_termC[p], j);
        }
    for (size_t q = 0; q < size_t(env.pairCount); ++q)
        for (size_t j = 0; j < n; ++j)
        {
            write(m_path[2 * q], j);
            write(m_path[2 * q + 1], j);
        }
    const bool flushed = file.Flush();
    // Close comes first in the expression so that the file is closed even after a failed flush.
    return file.Close() && flushed;
}

bool CFactoryData::WriteCheck(const Environment& env, ComplexF sum)
{
    CCrcFile file(true, env.programFolder + kCheckFile);
    if (!file.Open())
        return false;
    file.WriteFloat(sum.real());
    file.WriteFloat(sum.imag());
    const bool flushed = file.Flush();
    return file.Close() && flushed;
}

bool CFactoryData::ReadDevice(const Environment& env, ComplexF& sum)
{
    sum = {0.0f, 0.0f};
    if (!UsableLayout(env) || !env.readDevice)
        return false;
    const size_t values = size_t(ValueCount(env));
    // The callback gets the buffer by reference and may resize it, hence the second size check
    // before values are taken by index.
    std::vector<ComplexF> buffer(values + 2048, ComplexF{});
    if (!env.readDevice(buffer) || buffer.size() < values)
        return false;
    // An erased area reads as all ones.
    const uint64_t ones = 0xFFFFFFFFull;
    // All ones is a NaN as a float and equals nothing, itself included, so the bit pattern is
    // compared instead.
    uint32_t firstBits = 0;
    const float first = buffer[0].real();
    static_assert(sizeof first == sizeof firstBits);
    std::memcpy(&firstBits, &first, sizeof first);
    if (firstBits == ones)
        return false;

    Staged s;
    s.Size(env);
    const size_t n = size_t(env.gridTotal);
    size_t k = 0;
    for (size_t p = 0; p < size_t(env.portCount); ++p)
        for (size_t j = 0; j < n; ++j)
        {
            s.a[p][j] = buffer[k++];
            s.b[p][j] = buffer[k++];
            s.c[p][j] = buffer[k++];
        }
    for (size_t q = 0; q < size_t(env.pairCount); ++q)
        for (size_t j = 0; j < n; ++j)
        {
            s.path[2 * q][j] = buffer[k++];
            s.path[2 * q + 1][j] = buffer[k++];
        }
    // This has to wait until the values are dealt out: unwrapping a phase needs one term's points
    // in a row, not the interleaved order of the buffer.
    if (env.toMagPhase)
    {
        for (size_t p = 0; p < size_t(env.portCount); ++p)
            for (Array* a : {&s.a[p], &s.b[p], &s.c[p]})
                env.toMagPhase(a->data(), int(n));
        for (size_t t = 0; t < 2 * size_t(env.pairCount); ++t)
            env.toMagPhase(s.path[t].data(), int(n));
    }
    // Summed in file order, so that the next start's check of the file
    // forms the same single-precision sum.
    for (size_t p = 0; p < size_t(env.portCount); ++p)
        for (size_t j = 0; j < n; ++j)
            sum += s.a[p][j], sum += s.b[p][j], sum += s.c[p][j];
    for (size_t q = 0; q < size_t(env.pairCount); ++q)
        for (size_t j = 0; j < n; ++j)
            sum += s.path[2 * q][j], sum += s.path[2 * q + 1][j];
    m_termA = std::move(s.a);
    m_termB = std::move(s.b);
    m_termC = std::move(s.c);
    m_path = std::move(s.path);
    return true;
}

int CFactoryData::Load(const Environment& env)
{
    const int valid = Check(env);
    Unpack();
    return valid;
}

int CFactoryData::Check(const Environment& env)
{
    m_valid = 0;
    if (env.factoryCal == 0)
        return 0;
    bool reload = true;
    const std::string factoryPath = env.programFolder + kFactoryFile;
    // The serial text, the stamp and the values of this instrument's layout.
    const uint64_t largest = 4 + CCrcFile::kMaxStringLength + 4 + ValueCount(env) * 8;
    std::error_code ec;
    const uintmax_t size = IsFile(factoryPath) ? std::filesystem::file_size(factoryPath, ec) : 0;
    // A file larger than this instrument's layout can hold was written for
    // another one (more ports, a longer grid): it is not read, and the
    // instrument's own data replace it, as they replace the file of
    // another serial.
    const bool otherLayout = !ec && size > CCrcFile::kHeaderSize + largest;
    if (IsFile(factoryPath) && !otherLayout)
    {
        CCrcFile file(false, factoryPath);
        if (!file.Open() || file.Load(largest) != 0)
        {
            // Left as it is for the service to look at; no factory
            // correction this run.
            if (env.messageBox)
                env.messageBox("Factory File Error!");
            return 0;
        }
        const std::string serial = file.ReadString();
        const int32_t stamp = file.ReadInt();
        // The stamp has to match even when the serial text is not compared.
        const bool belongs = (serial == env.serialText || env.useIdentityFromFile) && stamp == env.stamp;
        ComplexF sum;
        if (belongs && ReadFile(file, env, sum))
        {
            const std::string checkPath = env.programFolder + kCheckFile;
            CCrcFile check(false, checkPath);
            if (IsFile(checkPath) && check.Open() && check.Load(8) == 0 && check.GetBytesLeft() == 8)
            {
                const float re = check.ReadFloat();
                const float im = check.ReadFloat();
                // Exact comparison works because both sums add the same floats in the same order.
                // A NaN in the sum never compares equal, so such a copy leads to a read of the
                // instrument.
                if (re == sum.real() && im == sum.imag())
                {
                    m_valid = 1;
                    reload = false;
                }
            }
        }
    }
    if (reload)
    {
        // A file read but not taken leaves its values in the arrays unless
        // the instrument's replace them.
        Unpack();
        ComplexF sum{0.0f, 0.0f};
        if (ReadDevice(env, sum))
        {
            Save(env);
            m_valid = 1;
        }
        // Written after a failed read too: the sum is then zero, so an older factory file is
        // refused at the next start, unless its own sum is zero, and the instrument is asked
        // again.
        WriteCheck(env, sum);
    }
    m_valid = m_valid && env.factoryCal ? 1 : 0;
    return m_valid;
}

std::array<CalParaStd, 12>& GetFactoryStandards()
{
    static std::array<CalParaStd, 12> standards{};
    return standards;
}

void BuildFactoryStandards(const CCalKit& kit)
{
    static constexpr const char* kNames[6] = {"Open", "Short", "Broadband", "Broadband", "Thru", "Thru"};
    auto find = [&](const std::string& name)
    {
        for (int i = 0; i < CCalKit::kMaxStandards; ++i)
        {
            const std::string label = kit.GetStandardLabel(i);
            // The lowest matching slot wins, so "Short" and "Short -F-" are equal candidates and
            // their order in the kit decides.
            if (label == name || label == name + " -F-")
                return i;
        }
        return 0;
    };
    std::array<CalParaStd, 12>& records = GetFactoryStandards();
    for (int r = 0; r < 12; ++r)
    {
        const int k = find(kNames[r % 6]);
        CalParaStd& s = records[size_t(r)];
        // Cleared first so that nothing of an earlier kit stays in the record.
        s = CalParaStd{};
        s.fmin = kit.GetFmin(k);
        s.fmax = kit.GetFmax(k);
        s.offsetZ0 = kit.GetOffsetZ0(k);
        s.offsetDelay = kit.GetOffsetDelay(k);
        s.offsetLoss = kit.GetOffsetLoss(k);
        s.type = uint8_t(kit.GetStandardType(k));
        kit.GetRoleCoefficients(k, r % 6, s.coef);
    }
}

void CopyFactoryStandard(int n, CalParaStd& out)
{
    if (n < 0 || n >= 12)
        return;
    // Copied field by field because assigning the whole record would also overwrite the byte after
    // the type.
    const CalParaStd& s = GetFactoryStandards()[size_t(n)];
    out.fmin = s.fmin;
    out.fmax = s.fmax;
    out.offsetZ0 = s.offsetZ0;
    out.offsetDelay = s.offsetDelay;
    out.offsetLoss = s.offsetLoss;
    for (int i = 0; i < 4; ++i)
        out.coef[i] = s.coef[i];
    out.type = s.type;
}

double PortPowerLevel(double power, const double levels[12], int index)
{
    const double own = index >= 0 && index < 12 ? levels[index] : -100.0;
    // Directions are stored as neighbours, so 2 pairs with 3 and 3 with 2.
    const int partnerIndex = index % 2 == 0 ? index + 1 : index - 1;
    const double partner = partnerIndex >= 0 && partnerIndex < 12 ? levels[partnerIndex] : 0.0;
    // With power 0, own level -100 and partner level -3 the result is -3. When neither level is
    // above -90 the power stands alone. An index outside 0..11 gives a partner level of 0.0, which
    // also leaves the power as it is, up to the limit of 10.
    double level = power;
    if (own > -90.0)
        level = power + own;
    else if (partner > -90.0)
        level = power + partner;
    return std::min(level, 10.0);
}
