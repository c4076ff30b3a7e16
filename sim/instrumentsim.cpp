/*
 * Plays the instrument's side of the USB bulk protocol. BulkOut cuts the incoming byte stream into
 * requests; OnHeader builds the reply to a read command in m_reply, while a write collects its
 * data and goes to OnWrite. BulkIn hands out m_reply in parts. A sweep record becomes a list of
 * points with their finishing times, and later data reads walk through that list with a cursor,
 * measuring through m_model. m_mutex guards the shared state: public methods take it, and private
 * helpers rely on the caller holding it.
 */
#include "sim/instrumentsim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include "core/md5.h"

#include "device/devicecommandtable.h"
#include "model/identityrecord.h"
#include "model/sweepmodes.h"
#include "sim/factorycal.h"

namespace sim
{

namespace
{

// Reads longer than this get no data: nothing the program sends asks for more.
constexpr uint32_t kMaxReply = 16u << 20;
// Caps the points of the whole sweep, not of one segment: AppendSegmentPoints counts what earlier
// segments already added.
constexpr uint32_t kMaxSegmentPoints = 20001;
constexpr int kMaxSegments = 16;

int ModelPorts(int32_t modelId)
{
    return std::clamp(PortCountOfModel(modelId), 1, kMaxPorts);
}

// Scales one part of a wave to the instrument's integer reading. Results beyond the 32-bit range
// saturate instead of wrapping.
int32_t ToReading(double part)
{
    const double scaled = part * CInstrumentSim::kReadingScale;
    // Rounded half away from zero as std::round does, without its call: the
    // fraction a truncation leaves is exact below 2^31.
    constexpr double kInt32Bound = 2147483647.0;
    if (std::abs(scaled) < kInt32Bound)
    {
        // -2.5 truncates to -2 and leaves -0.5, so it becomes -3; 2.4 leaves 0.4 and stays 2.
        int64_t whole = static_cast<int64_t>(scaled);
        const double fraction = scaled - static_cast<double>(whole);
        if (fraction >= 0.5)
            ++whole;
        else if (fraction <= -0.5)
            --whole;
        return static_cast<int32_t>(whole);
    }
    const double v = std::round(scaled);
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void PutReading(uint8_t* p, Complex value)
{
    PutI32(p, ToReading(value.real()));
    PutI32(p + 4, ToReading(value.imag()));
}

// The instrument's IF bandwidths by index (Hz).
constexpr double kIfBandwidths[48] = {
    1,      1.5,    2,      3,      4,      5,      7,       10,      15,      20,      30,      40,
    50,     70,     100,    150,    200,    300,    400,     500,     700,     1000,    1500,    2000,
    3000,   4000,   5000,   7000,   10000,  15000,  20000,   30000,   40000,   50000,   70000,   100000,
    150000, 200000, 300000, 400000, 500000, 700000, 1000000, 1500000, 2000000, 3000000, 4000000, 5000000};

// The index arrives as a double from the sweep record. Its fraction is cut off and the ends are
// clamped: 7.9 gives entry 7, 10 Hz, and 60 gives entry 47, 5 MHz. A NaN or infinite index falls
// back to entry 34, 70 kHz, which SegmentFields also starts from.
double IfBandwidthOfIndex(double index)
{
    if (!std::isfinite(index))
        return kIfBandwidths[34];
    return kIfBandwidths[static_cast<int>(std::clamp(index, 0.0, 47.0))];
}

struct SegmentFields
{
    double start = 0.0; // MHz, dBm in a power sweep
    double stop = 0.0;
    double ifIndex = 34.0;
    double delayMicroseconds = 0.0;
    double power = 0.0; // dBm, CW frequency in MHz in a power sweep
    uint32_t points = 0;
};

// Appends one segment's points to the sweep's parallel lists, which must stay equal in length
// because one index reads them all. s.seconds runs on across segments, so pointDone holds times
// from the start of the whole sweep.
void AppendSegmentPoints(SimSweepSetup& s, int32_t sweepType, const SegmentFields& g)
{
    const uint32_t points = std::min(
        g.points, kMaxSegmentPoints -
                      std::min<uint32_t>(kMaxSegmentPoints, static_cast<uint32_t>(s.frequencies.size())));
    const double ifbw = IfBandwidthOfIndex(g.ifIndex);
    const double delay = std::isfinite(g.delayMicroseconds) ? std::max(g.delayMicroseconds, 0.0) * 1e-6 : 0.0;
    for (uint32_t k = 0; k < points; ++k)
    {
        // t runs from 0 to 1 with both ends included: 5 points from 100 to 200 MHz fall on 100,
        // 125, 150, 175 and 200. A single point sits on the start, and the test avoids dividing by
        // zero. A log sweep from 1 to 100 MHz with 3 points gives 1, 10 and 100; without two
        // positive ends it is spaced linearly.
        const double t = points > 1 ? double(k) / double(points - 1) : 0.0;
        double mhz;
        double dbm = g.power;
        if (ToSweepType(sweepType) == SweepType::PowerSweep)
        {
            mhz = g.power; // a power sweep stays on its CW frequency
            dbm = g.start + (g.stop - g.start) * t;
        }
        else if (ToSweepType(sweepType) == SweepType::LogFrequency && g.start > 0.0 && g.stop > 0.0)
            mhz = g.start * std::pow(g.stop / g.start, t);
        else
            mhz = g.start + (g.stop - g.start) * t;
        s.frequencies.push_back(mhz * 1e6);
        s.powers.push_back(std::isfinite(dbm) ? std::clamp(dbm, -100.0, 30.0) : 0.0);
        s.ifBandwidths.push_back(ifbw);
        s.delays.push_back(delay);
        // A point takes the reciprocal of its bandwidth plus its delay: 1 kHz and 500 microseconds
        // make 1.5 ms, so a second such point is done at 3 ms.
        s.seconds += 1.0 / ifbw + delay;
        s.pointDone.push_back(s.seconds);
    }
}

} // namespace

CInstrumentSim::CInstrumentSim()
{
    m_version[0] = "ORVIX-SIM";
    m_version[1] = "SIM-BOARD-1";
    // The short point records; instrument-sim serves its own default
    // firmware (sim/simoptions.h) over this one.
    m_version[2] = "SIM-FW-1.04.45";
    m_version[3] = "1.04.45";
    m_version[4] = "";
    m_infoTable.segments = {{100e3, 1e6, 100e3}, {1e6, 8.5e9, 100e3}};
    m_fileTable = m_infoTable;
    m_fileTable.segments = {{300e3, 8.5e9, 500e3}};
    m_model.SetDemonstrationSetup();
    std::lock_guard lock(m_mutex);
    // Needed before RebuildFlash, which copies these bytes into the level-correction headers.
    m_identityBytes = EncodeIdentity(m_identity);
    RebuildFlash();
}

// Rewrites the flash content that derives from the identity and the device information table; the
// caller holds m_mutex. The cached factory grid comes from m_infoTable, so it is dropped here and
// rebuilt by the next factory read. The flips come last, because writing the block afresh undoes
// them.
void CInstrumentSim::RebuildFlash()
{
    m_factoryGrid.clear();
    m_flash.Write(devicecmd::kDeviceInfoAddress, EncodeDeviceInfoBlock(m_identity, m_infoTable));
    WriteRecoupAreas();
    for (uint32_t offset : m_infoFlips)
        m_flash.FlipByte(devicecmd::kDeviceInfoAddress + offset);
}

void CInstrumentSim::SetIdentity(const SimIdentity& identity)
{
    std::lock_guard lock(m_mutex);
    m_identity = identity;
    m_identityBytes = EncodeIdentity(identity);
    m_model.SetPortCount(ModelPorts(identity.modelId));
    RebuildFlash();
}

SimIdentity CInstrumentSim::Identity() const
{
    std::lock_guard lock(m_mutex);
    return m_identity;
}

// Field 3 also feeds FirmwareNumber and so helps to pick the length of the point records.
void CInstrumentSim::SetVersionField(int field, const std::string& text)
{
    if (field < 0 || field > 4)
        return;
    std::lock_guard lock(m_mutex);
    // One byte is held back so the field still ends in a zero within the version block.
    m_version[field] = text.substr(0, devicecmd::kVersionFieldSize - 1);
}

void CInstrumentSim::SetLimits(double minFrequency, double maxFrequency, double minPower, double maxPower)
{
    std::lock_guard lock(m_mutex);
    m_limits[0] = minFrequency;
    m_limits[1] = maxFrequency;
    m_limits[2] = minPower;
    m_limits[3] = maxPower;
}

void CInstrumentSim::SetDeviceInfoTable(const SimFrequencyTable& table)
{
    std::lock_guard lock(m_mutex);
    m_infoTable = table;
    RebuildFlash();
}

// No rebuild is needed: FlashReply encodes this table anew at each read of the file-table block.
void CInstrumentSim::SetFileTable(const SimFrequencyTable& table)
{
    std::lock_guard lock(m_mutex);
    m_fileTable = table;
}

void CInstrumentSim::SetBootingReplies(int count)
{
    std::lock_guard lock(m_mutex);
    m_bootingReplies = count;
}

void CInstrumentSim::SetSweepStatus(uint8_t status)
{
    std::lock_guard lock(m_mutex);
    m_forcedStatus = status;
}

void CInstrumentSim::WriteFlash(uint32_t address, const Bytes& data)
{
    std::lock_guard lock(m_mutex);
    m_flash.Write(address, data);
}

void CInstrumentSim::FlipDeviceInfoByte(uint32_t offset)
{
    if (offset >= kDeviceInfoBlockSize)
        return;
    std::lock_guard lock(m_mutex);
    // Remembered so that RebuildFlash can apply the flip again after rewriting the block.
    m_infoFlips.push_back(offset);
    m_flash.FlipByte(devicecmd::kDeviceInfoAddress + offset);
}

void CInstrumentSim::SetAnswering(bool answering)
{
    std::lock_guard lock(m_mutex);
    m_answering = answering;
}

void CInstrumentSim::SetReplySplit(uint32_t maxChunk, bool emptyFirst)
{
    std::lock_guard lock(m_mutex);
    m_maxChunk = maxChunk;
    m_emptyFirst = emptyFirst;
}

// Transfer borders carry no meaning: a request may come in pieces, and one transfer may hold
// several. Leftover header bytes wait in m_input for the next call. With a 100-byte write of which
// 60 bytes are here, m_pendingWrite keeps the 60 and the next call adds up to 40.
void CInstrumentSim::BulkOut(const uint8_t* data, size_t length)
{
    std::lock_guard lock(m_mutex);
    m_input.insert(m_input.end(), data, data + length);
    size_t used = 0;
    for (;;)
    {
        if (m_pendingWrite)
        {
            const size_t need = m_pendingWrite->header.length - m_pendingWrite->data.size();
            const size_t take = std::min(need, m_input.size() - used);
            m_pendingWrite->data.insert(m_pendingWrite->data.end(), m_input.begin() + used,
                                        m_input.begin() + used + take);
            used += take;
            if (m_pendingWrite->data.size() < m_pendingWrite->header.length)
                break;
            SimRequest done = std::move(*m_pendingWrite);
            m_pendingWrite.reset();
            Log(done);
            OnWrite(done);
            continue;
        }
        if (m_input.size() - used < kDeviceRequestHeaderSize)
            break;
        DeviceRequestHeaderBytes bytes{};
        std::copy_n(m_input.begin() + used, kDeviceRequestHeaderSize, bytes.begin());
        used += kDeviceRequestHeaderSize;
        OnHeader(DecodeDeviceRequestHeader(bytes), bytes);
    }
    m_input.erase(m_input.begin(), m_input.begin() + used);
}

void CInstrumentSim::OnHeader(const DeviceRequestHeader& header, const DeviceRequestHeaderBytes& bytes)
{
    // A new request drops whatever the previous one left unread.
    m_reply.clear();
    m_replyReadyAt.reset();
    m_replyPos = 0;
    m_emptySent = false;
    SimRequest request;
    request.headerBytes = bytes;
    request.header = header;
    // Command and value together decide the direction, since kSweepStatus is handled both as a
    // read and as a write.
    if (devicecmd::CommandDirection(header.command, header.value) == devicecmd::Direction::Read)
    {
        // Logged before the fault checks below, which compare the log's length and so count this
        // request too.
        Log(request);
        if (header.length <= kMaxReply)
            m_reply = ReplyFor(header);
        if (m_garbageAfter != 0 && m_requests.size() >= m_garbageAfter)
            for (uint8_t& b : m_reply)
                b = static_cast<uint8_t>(m_garbage());
        // One shot: the first read at or past the threshold loses its last byte, and the setting
        // is cleared even if its reply was empty.
        if (m_shortAnswerAt != 0 && m_requests.size() >= m_shortAnswerAt)
        {
            if (!m_reply.empty())
                m_reply.pop_back();
            m_shortAnswerAt = 0;
        }
        return;
    }
    // Writes and unknown commands: the length says how many data bytes follow.
    if (header.length == 0)
    {
        Log(request);
        OnWrite(request);
        return;
    }
    m_pendingWrite = std::move(request);
}

// Drops a half-received request and an unread reply; otherwise the next bytes would be taken for
// the rest of the old request. The sweep, its cursor and the log stay.
void CInstrumentSim::ResetTransfers()
{
    std::lock_guard lock(m_mutex);
    m_input.clear();
    m_pendingWrite.reset();
    m_reply.clear();
    m_replyReadyAt.reset();
    m_replyPos = 0;
    m_emptySent = false;
}

// Returns no value when the instrument doesn't answer and an empty block when it has nothing to
// send. The waits run with the lock released, so that requests, triggers and settings can go on
// meanwhile.
std::optional<Bytes> CInstrumentSim::BulkIn(uint32_t maxLength)
{
    std::unique_lock lock(m_mutex);
    if (!m_answering || (m_stallAfter != 0 && m_requests.size() >= m_stallAfter))
        return std::nullopt;
    if (m_reply.size() == m_replyPos)
        return Bytes{};
    if (m_replyReadyAt && m_replyPos == 0)
    {
        // The points of this block are still being measured.
        const auto ready = *m_replyReadyAt;
        // Cleared before unlocking, so this wait is made once per reply.
        m_replyReadyAt.reset();
        lock.unlock();
        std::this_thread::sleep_until(ready);
        lock.lock();
    }
    if (m_replyDelay.count() > 0 && m_replyPos == 0)
    {
        // A slow instrument: the first part of every answer comes late.
        const auto delay = m_replyDelay;
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
    }
    // Counted only now, since the reply may have been replaced or dropped while the lock was free.
    const size_t remaining = m_reply.size() - m_replyPos;
    if (remaining == 0)
        return Bytes{};
    if (m_emptyFirst && !m_emptySent)
    {
        m_emptySent = true;
        return Bytes{};
    }
    // With m_emptyFirst set, an empty transfer comes before each part, not just before the first.
    m_emptySent = false;
    size_t n = std::min<size_t>(maxLength, remaining);
    if (m_maxChunk != 0)
        n = std::min<size_t>(n, m_maxChunk);
    Bytes out(m_reply.begin() + m_replyPos, m_reply.begin() + m_replyPos + n);
    m_replyPos += n;
    return out;
}

// Builds the whole reply up front. It starts as `length` zero bytes, so a read longer than its
// source ends in zeros, a shorter one is cut, and an unhandled command gets zeros only. Sweep data
// is the exception: it can come back empty.
Bytes CInstrumentSim::ReplyFor(const DeviceRequestHeader& header)
{
    const uint32_t length = header.length;
    Bytes out(length, 0);
    auto fill = [&](const Bytes& src)
    { std::copy_n(src.begin(), std::min<size_t>(src.size(), length), out.begin()); };
    switch (header.command)
    {
    case devicecmd::kReadVersion:
    {
        Bytes block(devicecmd::kVersionBlockSize, 0);
        for (int i = 0; i < 5; ++i)
            std::copy(m_version[i].begin(), m_version[i].end(),
                      block.begin() + i * devicecmd::kVersionFieldSize);
        fill(block);
        break;
    }
    case devicecmd::kReadIdentity:
        fill(m_identityBytes);
        break;
    case devicecmd::kReadLimits:
    {
        Bytes block(devicecmd::kLimitBlockSize, 0);
        for (int i = 0; i < 4; ++i)
            PutF64(block.data() + 8 * i, m_limits[i]);
        fill(block);
        break;
    }
    case devicecmd::kReadFlash:
        out = FlashReply(static_cast<uint32_t>(header.value), length);
        break;
    case devicecmd::kBootCheck:
        // 1 means still booting. The counter drops with each check, so m_bootingReplies = 2
        // answers 1, 1, 0.
        if (length > 0)
            out[0] = m_bootingReplies > 0 ? 1 : 0;
        if (m_bootingReplies > 0)
            --m_bootingReplies;
        break;
    case devicecmd::kCalRecoupFlag:
        m_calRecoupFlag = header.value;
        break;
    case devicecmd::kSweepStatus:
        if (length > 0)
            out[0] = SweepStatusNow();
        break;
    case devicecmd::kReadSweepData:
        out = SweepDataReply(length);
        break;
    default:
        break;
    }
    return out;
}

Bytes CInstrumentSim::FlashReply(uint32_t address, uint32_t length) const
{
    // The file-table block shares its address with the second page of the
    // device information block; the instrument serves it by its size.
    if (address == static_cast<uint32_t>(devicecmd::kFileTableAddress) && length == devicecmd::kFileTableSize)
        return EncodeFileTable(m_fileTable);
    const uint32_t factory =
        m_model.PortCount() == 1 ? devicecmd::kFactoryAddressOnePort : devicecmd::kFactoryAddress;
    // The first test keeps the unsigned difference from wrapping for addresses below the area.
    if (address >= factory && address - factory < kFactoryAreaSpan)
        return FactoryReply(address - factory, length);
    return m_flash.Read(address, length);
}

std::vector<double> CInstrumentSim::FactoryGrid() const
{
    // The grid the program builds from the device information table.
    std::vector<double> grid;
    const auto& segments = m_infoTable.segments;
    const size_t count = std::min<size_t>(segments.size(), 16);
    for (size_t i = 0; i < count; ++i)
    {
        const SimFrequencySegment& g = segments[i];
        // The first unusable segment ends the grid; written as a negation, the test also catches a
        // NaN step.
        if (!(g.step > 0.0) || g.stop < g.start)
            break;
        // A stop is left to the next segment, which would otherwise repeat it; the last segment
        // adds its own. The constructor's table gives 9 points up to 900 kHz, then 84991 from 1
        // MHz to 8.5 GHz, 85000 in all.
        const int64_t points =
            static_cast<int64_t>(std::trunc((g.stop - g.start) / g.step)) + (i == count - 1 ? 1 : 0);
        for (int64_t j = 0; j < points && grid.size() < 4000000; ++j)
            grid.push_back(double(j) * g.step + g.start);
    }
    return grid;
}

Bytes CInstrumentSim::FactoryReply(uint32_t offset, uint32_t length) const
{
    // The factory calibration measured through the model's own error boxes,
    // each value a (real, imaginary) pair of floats. Made on demand: the
    // area is large and is read a page at a time.
    Bytes out(length, 0);
    if (m_factoryGrid.empty())
        m_factoryGrid = FactoryGrid();
    static const FactoryStandards standards = DefaultFactoryStandards();
    const uint64_t values = FactoryAreaValueCount(m_model.PortCount(), m_factoryGrid.size());
    for (uint32_t at = 0; at + 8 <= length; at += 8)
    {
        // Eight bytes a value: offset 4096 with at = 8 is value 513. Past the last value the reply
        // keeps its zeros.
        const uint64_t v = (uint64_t(offset) + at) / 8;
        if (v >= values)
            break;
        const Complex term = FactoryAreaValue(m_model, standards, m_factoryGrid, v);
        PutF32(out.data() + at, static_cast<float>(term.real()));
        PutF32(out.data() + at + 4, static_cast<float>(term.imag()));
    }
    return out;
}

// A 0 dBm wave has amplitude 1 here, 10^(0/20), and so reads kReadingScale; this is that reading
// in dB relative to kReadingFullScale.
double CInstrumentSim::ReceiverLevelOfZeroDbm()
{
    return 20.0 * std::log10(kReadingScale / kReadingFullScale);
}

void CInstrumentSim::WriteRecoupAreas()
{
    // Version 2 level-correction sets. The power set holds no correction at
    // all; the receiver set's curves give the level at which a 0 dBm wave
    // reads, with no IF-bandwidth offsets, so that the program's receiver
    // traces read the waves' powers in dBm.
    auto area = [&](uint32_t headerAddress, const char* name, uint32_t points, const Bytes& data)
    {
        // The header has its version at 1, the name at 64, four 0xAA bytes at 88, the MD5 at 92,
        // the identity bytes from 108 to 163 and the point count at 224. The digest covers the
        // data only, not the header.
        Bytes header(1024, 0);
        header[1] = 2;
        std::copy(name, name + std::strlen(name), header.begin() + 64);
        std::fill(header.begin() + 88, header.begin() + 92, 0xAA);
        MD5Context context;
        MD5Init(&context);
        MD5Update(&context, data.data(), static_cast<unsigned>(data.size()));
        MD5Final(header.data() + 92, &context);
        std::copy(m_identityBytes.begin(), m_identityBytes.end(), header.begin() + 108);
        PutU32(header.data() + 224, points);
        m_flash.Write(headerAddress, header);
        m_flash.Write(headerAddress + devicecmd::kRecoupTableOffset, data);
    };
    area(devicecmd::kPowerRecoupHeaderAddress, "PowerRecoupFile", kRecoupPoints,
         Bytes(size_t(kRecoupPoints) * 192, 0));
    // Curves of 4-byte floats, one after the other, then the IF-bandwidth offsets.
    Bytes curves(size_t(kRecoupPoints) * kReceiverCurves * 4 + size_t(kIfBandwidthOffsets) * 4, 0);
    const float level = static_cast<float>(ReceiverLevelOfZeroDbm());
    for (size_t k = 0; k < size_t(kRecoupPoints) * kReceiverCurves; ++k)
        PutF32(curves.data() + 4 * k, level);
    // The last three digits of the module type choose the address: 1081 gives 81, above 60, so the
    // high one.
    const uint32_t ar = m_identity.moduleType % 1000 > 60 ? devicecmd::kArRecoupHeaderAddressHigh
                                                          : devicecmd::kArRecoupHeaderAddress;
    area(ar, "ArRecoupFile", kRecoupPoints, curves);
}

int CInstrumentSim::FirmwareNumber() const
{
    return devicecmd::FirmwareVersionFromText(m_version[3]);
}

// Serves the next records of the current sweep and moves m_sweepCursor on, so successive reads
// continue where the last one ended. For each source the noiseless waves, and the encoded records
// where no noise applies, are kept for later sweeps with the same stimulus.
Bytes CInstrumentSim::SweepDataReply(uint32_t length)
{
    Bytes out(length, 0);
    if (m_sweep.value == devicecmd::kIqScanValue)
    {
        FillIqSamples(m_iqTone, out.data(), length / devicecmd::kIqSampleSize);
        return out;
    }
    const int ports = m_model.PortCount();
    const int firmware = FirmwareNumber();
    const bool longRecords = firmware >= devicecmd::kFirmwareLongPointRecord ||
                             (ports == 1 && firmware >= devicecmd::kFirmwareLongPointRecordOnePort);
    const uint32_t recordSize =
        longRecords ? devicecmd::kLongPointRecordSize : devicecmd::kShortPointRecordSize;
    // The instrument holds only the points of the sweep it was given: a read
    // without a sweep set-up or past its last point
    // gets no data at all.
    const size_t records = length / recordSize;
    if (m_sweep.frequencies.empty() || m_sweepCursor + records > m_sweep.frequencies.size())
        return Bytes{};
    // Source 0 means no port is driven, because of bit 0x80 or with RF off. The record counts
    // ports from 0, so value 1 is port 2.
    const int source = (m_sweep.portValue & 0x80) || !m_rfOn ? 0 : m_sweep.portValue + 1;
    // The block is due when its last point is done; BulkIn sleeps until then.
    if (records > 0 && m_sweepStart)
        m_replyReadyAt = *m_sweepStart +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(m_sweep.pointDone[m_sweepCursor + records - 1]));
    NoiselessWaves* kept = source >= 0 && source <= kMaxPorts ? &m_noiseless[size_t(source)] : nullptr;
    for (size_t i = 0; i < records; ++i, ++m_sweepCursor)
    {
        const size_t k = m_sweepCursor;
        const size_t points = m_sweep.frequencies.size();
        // Checked at each point, because the model may change while a block is being made. The
        // record size matters for the encoded copies, whose offsets depend on it.
        if (kept && (kept->stimulus != m_stimulus || kept->generation != m_model.Generation() ||
                     kept->waves.size() != points || kept->recordSize != recordSize))
        {
            kept->stimulus = m_stimulus;
            kept->generation = m_model.Generation();
            kept->waves.assign(points, ReceiverWaves{});
            kept->known.assign(points, 0);
            kept->recordSize = recordSize;
            kept->records.assign(points * recordSize, 0);
            kept->written.assign(points, 0);
        }
        // Noise grows with the square root of the bandwidth: four times kNoiseReferenceBandwidth
        // doubles it.
        const double noiseScale = std::sqrt(m_sweep.ifBandwidths[k] / kNoiseReferenceBandwidth);
        uint8_t* p = out.data() + i * recordSize;
        const bool noiseless = m_model.Noiseless(noiseScale);
        if (kept && noiseless && kept->written[k])
        {
            std::memcpy(p, kept->records.data() + k * recordSize, recordSize);
            continue;
        }
        ReceiverWaves w;
        if (kept && kept->known[k])
            w = kept->waves[k];
        else
        {
            const double amplitude = std::pow(10.0, m_sweep.powers[k] / 20.0);
            uint64_t generation = 0;
            w = m_model.MeasureNoiseless(m_sweep.frequencies[k], source, amplitude, generation);
            // Waves worked out while the model changed are not kept.
            if (kept && generation == kept->generation)
            {
                kept->waves[k] = w;
                kept->known[k] = 1;
            }
        }
        // Noise goes onto the local copy, after the store, so the kept waves stay noiseless and
        // can serve later sweeps.
        m_model.AddNoise(w, noiseScale);
        if (longRecords)
        {
            // Sixteen bytes a port, a before b: port 2 has a at 16 and b at 24. This k is a port
            // index and hides the point index outside the loop.
            for (int k = 0; k < kMaxPorts; ++k)
            {
                PutReading(p + 16 * k, w.a[k]);
                PutReading(p + 16 * k + 8, w.b[k]);
            }
        }
        else
        {
            PutReading(p, source >= 1 ? w.a[source - 1] : Complex{});
            for (int k = 0; k < kMaxPorts; ++k)
                PutReading(p + 8 + 8 * k, w.b[k]);
        }
        // The test of known leaves out points measured while the model changed, whose waves
        // weren't kept.
        if (kept && noiseless && kept->known[k])
        {
            std::memcpy(kept->records.data() + k * recordSize, p, recordSize);
            kept->written[k] = 1;
        }
    }
    return out;
}

// Turns a sweep record into points and replaces the current sweep. The record's size picks the
// layout; another size leaves a sweep without points, for which the status reads done and, unless
// the value asks for an IQ scan, data reads return nothing.
void CInstrumentSim::ParseSweepRecord(int32_t value, const Bytes& record)
{
    SimSweepSetup s;
    s.value = value;
    s.recordLength = static_cast<uint32_t>(record.size());
    s.record = record;
    const uint8_t* r = record.data();
    if (record.size() == devicecmd::kLongSweepRecordSize)
    {
        s.segmentCount = GetU16(r);
        s.portValue = GetU16(r + 2);
        const int count = std::min<int>(s.segmentCount, kMaxSegments);
        for (int i = 0; i < count; ++i)
        {
            const uint8_t* seg = r + 16 + 64 * i;
            const SegmentFields g{GetF64(seg),      GetF64(seg + 8),  GetF64(seg + 16),
                                  GetF64(seg + 24), GetF64(seg + 40), GetU32(seg + 52)};
            AppendSegmentPoints(s, value, g);
            s.pointsPerBlock.push_back(GetU32(seg + 56));
        }
    }
    else if (record.size() == devicecmd::kShortSweepRecordSize)
    {
        s.segmentCount = 1;
        s.portValue = GetU16(r + 50);
        // Read as signed, so 0xfff6 is -10 dBm.
        const int16_t power = static_cast<int16_t>(GetU16(r + 48));
        const SegmentFields g{GetF64(r),      GetF64(r + 8), GetF64(r + 16),
                              GetF64(r + 24), double(power), GetU16(r + 40)};
        AppendSegmentPoints(s, value, g);
        s.pointsPerBlock.push_back(GetU16(r + 42));
    }
    // The total and the single times are scaled alike, or status and data would disagree on when
    // the sweep ends.
    s.seconds *= m_sweepTimeScale;
    for (double& t : s.pointDone)
        t *= m_sweepTimeScale;
    // Compares bytes, not values, so a list holding a NaN still equals itself and a repeated sweep
    // keeps its waves.
    const auto sameBits = [](const std::vector<double>& a, const std::vector<double>& b)
    {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    };
    // Must run while m_sweep still holds the previous sweep. IF bandwidth and delay are left out,
    // as the noiseless waves don't depend on them.
    if (!sameBits(s.frequencies, m_sweep.frequencies) || !sameBits(s.powers, m_sweep.powers))
        ++m_stimulus;
    m_sweep = std::move(s);
    m_sweepCursor = 0;
    // An external trigger arms the sweep; every other source starts it.
    if (ToTriggerSource(m_triggerSource) == TriggerSource::External)
        m_sweepStart.reset();
    else
        m_sweepStart = std::chrono::steady_clock::now();
}

// 1 means done and 0 still sweeping or waiting for a trigger. A forced status comes first, even
// without a sweep.
uint8_t CInstrumentSim::SweepStatusNow() const
{
    if (m_forcedStatus)
        return *m_forcedStatus;
    if (m_sweep.value == devicecmd::kIqScanValue || m_sweep.frequencies.empty())
        return 1;
    if (!m_sweepStart)
        return 0;
    const auto elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *m_sweepStart).count();
    return elapsed >= m_sweep.seconds ? 1 : 0;
}

void CInstrumentSim::Trigger()
{
    std::lock_guard lock(m_mutex);
    // Starts only a sweep without a start time; a repeated trigger leaves a running one alone.
    if (!m_sweepStart)
        m_sweepStart = std::chrono::steady_clock::now();
}

// Takes effect with the next sweep record, as ParseSweepRecord applies it. 0 finishes sweeps at
// once; a negative or non-finite scale becomes 1.
void CInstrumentSim::SetSweepTimeScale(double scale)
{
    std::lock_guard lock(m_mutex);
    m_sweepTimeScale = std::isfinite(scale) && scale >= 0.0 ? scale : 1.0;
}

void CInstrumentSim::ClearSweepStatus()
{
    std::lock_guard lock(m_mutex);
    m_forcedStatus.reset();
}

void CInstrumentSim::SetReplyDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_replyDelay = delay;
}

// Counts from now and stores an absolute log length: with 10 requests logged, 3 gives 13, so the
// third new request is logged but from then on BulkIn gives no answer. 0 switches the fault off.
void CInstrumentSim::SetStallAfter(uint64_t requests)
{
    std::lock_guard lock(m_mutex);
    m_stallAfter = requests == 0 ? 0 : m_requests.size() + requests;
}

// Counts as SetStallAfter does. The same seed brings the same garbage bytes again.
void CInstrumentSim::SetGarbageAfter(uint64_t requests, uint64_t seed)
{
    std::lock_guard lock(m_mutex);
    m_garbageAfter = requests == 0 ? 0 : m_requests.size() + requests;
    m_garbage.seed(seed);
}

void CInstrumentSim::SetShortAnswerAt(uint64_t requests)
{
    std::lock_guard lock(m_mutex);
    m_shortAnswerAt = requests == 0 ? 0 : m_requests.size() + requests;
}

// Carries out a complete write. A write without data acts as if its first byte were 0, so for
// kRfOutput it turns the output on.
void CInstrumentSim::OnWrite(const SimRequest& request)
{
    const Bytes& d = request.data;
    const uint8_t first = d.empty() ? 0 : d[0];
    switch (request.header.command)
    {
    case devicecmd::kSweepParameters:
        ParseSweepRecord(request.header.value, d);
        break;
    case devicecmd::kWriteIdentity:
        // The size is checked because the level-correction headers copy these bytes in as a
        // 56-byte record.
        if (d.size() == kIdentityRecordSize)
            m_identityBytes = d;
        break;
    case devicecmd::kExitNotice:
        m_exitNotice = true;
        break;
    case devicecmd::kRfOutput:
        m_rfOn = first == 0;
        break;
    case devicecmd::kTriggerSettings:
        m_triggerSource = request.header.value;
        m_triggerRecord = d;
        break;
    case devicecmd::kReferenceOscillator:
        m_referenceSource = first;
        break;
    case devicecmd::kSweepStatus:
        ++m_iqCaptures;
        break;
    default:
        break;
    }
}

// Called with m_mutex held, and so is the sink: it should return soon and not call back into
// methods that take the lock.
void CInstrumentSim::Log(const SimRequest& request)
{
    m_requests.push_back(request);
    m_requestArrived.notify_all();
    if (m_sink)
        m_sink(request);
}

std::vector<SimRequest> CInstrumentSim::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Waits for the log's total length, not for new requests, and returns at once if it is already
// reached. The wait frees the lock so BulkOut can add to the log; false means the time ran out.
bool CInstrumentSim::WaitForRequests(size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_requestArrived.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

// The fault settings hold log lengths, so an armed threshold is then counted from an empty log.
void CInstrumentSim::ClearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void CInstrumentSim::SetRequestSink(std::function<void(const SimRequest&)> sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
}

// Two hex digits a byte, with at most 64 data bytes shown; longer data ends in dots. The hex
// buffer has room for two digits and the terminator.
std::string CInstrumentSim::FormatLogLine(const SimRequest& request)
{
    std::string line = "header=";
    char hex[4];
    for (uint8_t b : request.headerBytes)
    {
        std::snprintf(hex, sizeof hex, "%02x", b);
        line += hex;
    }
    line += " command=" + std::to_string(request.header.command) +
            " value=" + std::to_string(request.header.value) +
            " length=" + std::to_string(request.header.length);
    if (!request.data.empty())
    {
        line += " data=";
        const size_t shown = std::min<size_t>(request.data.size(), 64);
        for (size_t i = 0; i < shown; ++i)
        {
            std::snprintf(hex, sizeof hex, "%02x", request.data[i]);
            line += hex;
        }
        if (shown < request.data.size())
            line += "...";
    }
    return line;
}

bool CInstrumentSim::RfOutputOn() const
{
    std::lock_guard lock(m_mutex);
    return m_rfOn;
}

int CInstrumentSim::ReferenceSource() const
{
    std::lock_guard lock(m_mutex);
    return m_referenceSource;
}

int CInstrumentSim::TriggerSource() const
{
    std::lock_guard lock(m_mutex);
    return m_triggerSource;
}

Bytes CInstrumentSim::TriggerRecord() const
{
    std::lock_guard lock(m_mutex);
    return m_triggerRecord;
}

bool CInstrumentSim::ExitNoticeReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_exitNotice;
}

int CInstrumentSim::CalRecoupFlag() const
{
    std::lock_guard lock(m_mutex);
    return m_calRecoupFlag;
}

void CInstrumentSim::SetIqTone(const IqTone& tone)
{
    std::lock_guard lock(m_mutex);
    m_iqTone = tone;
}

int CInstrumentSim::IqCapturesStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_iqCaptures;
}

SimSweepSetup CInstrumentSim::SweepSetup() const
{
    std::lock_guard lock(m_mutex);
    return m_sweep;
}

} // namespace sim
