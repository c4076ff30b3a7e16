/*
 * Connects to the instrument, or sets up demonstration values, and publishes a record with its
 * limits, ports and frequency grid. After a connection the device info block is tried first; if
 * its digest or segments fail, the identity is read separately and the grid comes from the file
 * table or, failing that, from uniform steps. Changes are made on a copy of the record that is
 * published whole. The connect-end event follows the publication, whether or not the connection
 * succeeded.
 */
#include "engine/instrumentconnect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/appconfig.h"
#include "core/logs.h"
#include "core/md5.h"
#include "device/devicecommands.h"
#include "device/deviceconnect.h"
#include "device/devicelink.h"
#include "model/instrumentvalues.h"
#include "platform/lebytes.h"

platform::EventHandle g_hConnectEndEvent;

uint8_t g_FileTableBlock[408] = {};
int g_PresetRecoupPoints = 2001;

namespace
{

// No grid the program builds comes near this; a table that asks for more
// is not trusted.
constexpr int64_t kMaxGridPoints = 4000000;

struct GridSegments
{
    int count = 0;
    double step[kMaxGridSegments] = {};
    double start[kMaxGridSegments] = {};
    double stop[kMaxGridSegments] = {};
    double firstStart = 0.0;
    int64_t total = 0;
};

using le::GetF64;

bool DigestMatches(const uint8_t* data, size_t covered, const uint8_t* digest)
{
    MD5Context context;
    uint8_t computed[16];
    MD5Init(&context);
    MD5Update(&context, data, covered);
    MD5Final(computed, &context);
    return std::memcmp(computed, digest, 16) == 0;
}

// Leaves a segment's stop to the start of the next one; only the last segment gets the extra
// point. From 0 to 1000 in steps of 100 this gives 10 points, or 11 in the last segment. Needs
// s.count to be set.
int64_t SegmentPoints(const GridSegments& s, int i)
{
    return static_cast<int64_t>(std::trunc((s.stop[i] - s.start[i]) / s.step[i])) +
           (i == s.count - 1 ? 1 : 0);
}

// The segment part shared by both tables (count, steps, starts, stops).
// False when it cannot describe a grid: more than 16 segments, a step of
// zero or less, a segment running backwards, or too many points.
bool ParseSegments(const uint8_t* table, GridSegments& s)
{
    // The count is stored as a double, and 0.01 absorbs rounding: 2.995 becomes 3. The range is
    // tested before the cast, which is undefined for values an int cannot hold. A count of 0 is
    // accepted and gives an empty grid.
    const double n = GetF64(table);
    if (!std::isfinite(n) || n < 0.0 || n + 0.01 > kMaxGridSegments + 1)
        return false;
    s.count = static_cast<int>(n + 0.01);
    if (s.count > kMaxGridSegments)
        return false;
    // Layout in bytes: the count at 0, then 16 doubles each for steps at 8, starts at 136 and
    // stops at 264, which end at 392.
    s.firstStart = GetF64(table + 136);
    s.total = 0;
    for (int i = 0; i < s.count; ++i)
    {
        s.step[i] = GetF64(table + 8 + 8 * i);
        s.start[i] = GetF64(table + 136 + 8 * i);
        s.stop[i] = GetF64(table + 264 + 8 * i);
        // Written as a negated comparison so that a NaN step is refused too.
        if (!(s.step[i] > 0.0) || !std::isfinite(s.step[i]) || !std::isfinite(s.start[i]) ||
            !std::isfinite(s.stop[i]) || s.stop[i] < s.start[i])
            return false;
        // Tested before SegmentPoints converts the quotient to an integer; a huge quotient would
        // not fit.
        if ((s.stop[i] - s.start[i]) / s.step[i] > double(kMaxGridPoints))
            return false;
        s.total += SegmentPoints(s, i);
        if (s.total > kMaxGridPoints)
            return false;
    }
    return true;
}

void BuildGrid(InstrumentInfo& record, const GridSegments& s, double lastStopWithoutSegments)
{
    record.frequencyGrid.assign(static_cast<size_t>(s.total), 0.0);
    size_t k = 0;
    for (int i = 0; i < s.count; ++i)
    {
        const int64_t points = SegmentPoints(s, i);
        // Each point is computed from its index, so rounding errors do not add up along the
        // segment.
        for (int64_t j = 0; j < points; ++j)
            record.frequencyGrid[k++] = double(j) * s.step[i] + s.start[i];
    }
    record.gridPointTotal = static_cast<int>(s.total);
    record.gridLastStop = s.count > 0 ? s.stop[s.count - 1] : lastStopWithoutSegments;
    record.gridFirstStart = s.firstStart;
}

void BuildUniformGrid(InstrumentInfo& record)
{
    // 500 kHz steps for one port or above 21 GHz, else 100 kHz.
    const double step = (record.portCount == 1 || record.maxFrequency > 2.1e10) ? 500000.0 : 100000.0;
    const double span = record.maxFrequency - record.minFrequency;
    // From 500 kHz to 6.5 GHz in 100 kHz steps this is 64995 + 1 = 64996 points. A negative or
    // non-finite span leaves a single point at the minimum frequency.
    const double points = std::isfinite(span) && span >= 0.0 ? std::trunc(span / step + 1.0) : 1.0;
    // Capped while still a double, so that the cast to int cannot overflow.
    const int total = static_cast<int>(std::min(points, double(kMaxGridPoints)));
    record.frequencyGrid.assign(static_cast<size_t>(total), 0.0);
    for (int k = 0; k < total; ++k)
        record.frequencyGrid[k] = double(k) * step + record.minFrequency;
    record.gridPointTotal = total;
    record.gridFirstStart = record.minFrequency;
    record.gridLastStop = record.maxFrequency;
}

// The limits of the frequency table, each pair checked as the limit command's
// answer is; a pair that cannot be right keeps the values the program has.
void ApplyTableLimits(InstrumentInfo& record, const uint8_t* table)
{
    // The limits start right after the segment arrays. Each pair is accepted or refused on its
    // own, so one bad pair does not discard the others.
    const double minFrequency = GetF64(table + 392), maxFrequency = GetF64(table + 400);
    const double minPower = GetF64(table + 408), maxPower = GetF64(table + 416);
    const double minIfBandwidth = GetF64(table + 424), maxIfBandwidth = GetF64(table + 432);
    bool refused = false;
    if (UsableFrequencyLimits(minFrequency, maxFrequency))
    {
        record.minFrequency = minFrequency;
        record.maxFrequency = maxFrequency;
    }
    else
        refused = true;
    if (UsablePowerLimits(minPower, maxPower))
    {
        record.minSourcePower = TruncatedPower(minPower);
        record.maxSourcePower = TruncatedPower(maxPower);
    }
    else
        refused = true;
    if (UsableIfBandwidthLimits(minIfBandwidth, maxIfBandwidth))
    {
        record.minIfBandwidth = minIfBandwidth;
        record.maxIfBandwidth = maxIfBandwidth;
    }
    else
        refused = true;
    if (refused)
        WriteUsbLog("Device info limits unusable, defaults kept");
}

void SetUpDemonstrationMode(InstrumentInfo& record)
{
    record.maxFrequency = 6.5e9;
    record.minFrequency = 500000.0;
    record.gridPointTotal = static_cast<int>((6.5e9 - 500000.0) / 100000.0 + 1.0);
    record.connected = 1;
}

} // namespace

// Returns 1 when the block was usable and 0 when the caller has to fall back; on 0 neither the
// record nor *changed has been touched.
int ReadDeviceInfoBlock(InstrumentInfo& record, unsigned char* changed)
{
    // One buffer serves all calls, so two threads must not run this at the same time.
    static uint8_t block[kDeviceInfoBlockSize];
    if (!ReadDeviceInfoPages(block))
        return 0;
    const uint8_t* table = block + kFrequencyTableOffset;
    if (!DigestMatches(table, kFrequencyTableDigestOffset, table + kFrequencyTableDigestOffset))
        return 0;
    GridSegments segments;
    if (!ParseSegments(table, segments))
        return 0;

    if (changed)
        *changed = 1;
    const IdentityRecord identity = DecodeIdentityRecord(block);
    // For the same kind of instrument the record keeps its grid, limits and ports, and the call
    // still succeeds.
    if (SameInstrumentKind(identity, record.identity))
    {
        if (changed)
            *changed = 0;
        return 1;
    }
    record.identity = identity;
    // 8.5e9 becomes the last stop only when the table has no segments.
    BuildGrid(record, segments, 8.5e9);
    ApplyTableLimits(record, table);
    SetPortCountFromModel(record, identity.modelId);
    for (int i = 0; i < 8; ++i)
        record.portEnabled[i] = (identity.portMask >> i) & 1;
    return 1;
}

void BuildFallbackFrequencyGrid(InstrumentInfo& record)
{
    GridSegments segments;
    // The table is parsed only if its digest matches. The uniform grid uses the frequency limits
    // and port count already in the record, so those must be filled in first.
    if (DigestMatches(g_FileTableBlock, kFileTableDigestOffset, g_FileTableBlock + kFileTableDigestOffset) &&
        ParseSegments(g_FileTableBlock, segments))
        BuildGrid(record, segments, record.maxFrequency);
    else
        BuildUniformGrid(record);
}

void ConnectInstrument()
{
    // Reads the published record at each call, not a copy taken now.
    g_ReadStartUpIdentity = [] { return EncodeIdentityRecord(Instrument().identity); };
    if (Config().m_nDemoMode != 0)
    {
        InstrumentInfo next = Instrument();
        SetUpDemonstrationMode(next);
        PublishInstrument(std::move(next));
    }
    else
    {
        const bool connected = ConnectInstrumentWithRetries() == 0;
        // After the connection, which puts the version block it reads in force.
        InstrumentInfo next = Instrument();
        next.connected = connected ? 1 : 0;
        unsigned char changed = 0;
        if (connected && ReadDeviceInfoBlock(next, &changed) == 0)
        {
            bool identityChanged = false;
            ReadInstrumentIdentity(next, &identityChanged);
            // Cleared first so that a failed read cannot leave an earlier table behind that still
            // passes the digest check.
            std::memset(g_FileTableBlock, 0, sizeof g_FileTableBlock);
            ReadFatInfo(g_FileTableBlock);
            BuildFallbackFrequencyGrid(next);
            ApplyModelLimits(next);
        }
        PublishInstrument(std::move(next));
    }
    // Set after publishing, so that a thread woken by it sees the finished record.
    if (g_hConnectEndEvent)
        g_hConnectEndEvent->Set();
    // Reads the published record, so it has to follow PublishInstrument.
    PresetRecoupPointCounts();
}

void PresetRecoupPointCounts()
{
    // 3001 needs both a maximum above 6.5 GHz, with a small margin that keeps 6.5e9 itself out,
    // and a module type whose last three digits are 090, such as 1090.
    g_PresetRecoupPoints =
        (Instrument().maxFrequency > 6.5000001e9 && Instrument().identity.moduleType % 1000 == 90) ? 3001
                                                                                                   : 2001;
}
