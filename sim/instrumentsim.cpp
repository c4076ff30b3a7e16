#include "sim/instrumentsim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/devicecommandtable.h"
#include "engine/identityrecord.h"

namespace sim
{

namespace
{

// Reads longer than this get no data: nothing the program sends asks for more.
constexpr uint32_t kMaxReply = 16u << 20;
constexpr uint32_t kMaxSegmentPoints = 20001;
constexpr int kMaxSegments = 16;

int ModelPorts(int32_t modelId)
{
    return std::clamp(PortCountOfModel(modelId), 1, kMaxPorts);
}

int32_t ToReading(double part)
{
    const double v = std::round(part * CInstrumentSim::kReadingScale);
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

void AppendSegmentPoints(std::vector<double>& out, int32_t sweepType, double start, double stop, double power,
                         uint32_t points)
{
    points = std::min(points, kMaxSegmentPoints);
    for (uint32_t k = 0; k < points; ++k)
    {
        const double t = points > 1 ? double(k) / double(points - 1) : 0.0;
        double mhz;
        if (sweepType == 4)
            mhz = power; // a power sweep stays on its CW frequency
        else if (sweepType == 2 && start > 0.0 && stop > 0.0)
            mhz = start * std::pow(stop / start, t);
        else
            mhz = start + (stop - start) * t;
        out.push_back(mhz * 1e6);
    }
}

} // namespace

CInstrumentSim::CInstrumentSim()
{
    m_version[0] = "ORVIX-SIM";
    m_version[1] = "SIM-BOARD-1";
    m_version[2] = "SIM-FW-1.04.45";
    m_version[3] = "1.04.45";
    m_version[4] = "";
    m_infoTable.segments = {{100e3, 1e6, 100e3}, {1e6, 8.5e9, 100e3}};
    m_fileTable = m_infoTable;
    m_fileTable.segments = {{300e3, 8.5e9, 500e3}};
    m_model.SetDemonstrationSetup();
    std::lock_guard lock(m_mutex);
    m_identityBytes = EncodeIdentity(m_identity);
    RebuildFlash();
}

void CInstrumentSim::RebuildFlash()
{
    m_flash.Write(devicecmd::kDeviceInfoAddress, EncodeDeviceInfoBlock(m_identity, m_infoTable));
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

void CInstrumentSim::SetVersionField(int field, const std::string& text)
{
    if (field < 0 || field > 4)
        return;
    std::lock_guard lock(m_mutex);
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
    m_sweepStatus = status;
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
    m_replyPos = 0;
    m_emptySent = false;
    SimRequest request;
    request.headerBytes = bytes;
    request.header = header;
    if (devicecmd::CommandDirection(header.command, header.value) == devicecmd::Direction::Read)
    {
        Log(request);
        if (header.length <= kMaxReply)
            m_reply = ReplyFor(header);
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

std::optional<Bytes> CInstrumentSim::BulkIn(uint32_t maxLength)
{
    std::lock_guard lock(m_mutex);
    if (!m_answering)
        return std::nullopt;
    const size_t remaining = m_reply.size() - m_replyPos;
    if (remaining == 0)
        return Bytes{};
    if (m_emptyFirst && !m_emptySent)
    {
        m_emptySent = true;
        return Bytes{};
    }
    m_emptySent = false;
    size_t n = std::min<size_t>(maxLength, remaining);
    if (m_maxChunk != 0)
        n = std::min<size_t>(n, m_maxChunk);
    Bytes out(m_reply.begin() + m_replyPos, m_reply.begin() + m_replyPos + n);
    m_replyPos += n;
    return out;
}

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
            out[0] = m_sweepStatus;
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
    return m_flash.Read(address, length);
}

int CInstrumentSim::FirmwareNumber() const
{
    return devicecmd::FirmwareVersionFromText(m_version[3]);
}

Bytes CInstrumentSim::SweepDataReply(uint32_t length)
{
    Bytes out(length, 0);
    if (m_sweep.value == devicecmd::kIqScanValue)
    {
        // A steady tone: I at half scale, Q zero.
        for (uint32_t i = 0; i + devicecmd::kIqSampleSize <= length; i += devicecmd::kIqSampleSize)
            PutI32(out.data() + i, 1 << 30);
        return out;
    }
    const int ports = m_model.PortCount();
    const int firmware = FirmwareNumber();
    const bool longRecords = firmware >= devicecmd::kFirmwareLongPointRecord ||
                             (ports == 1 && firmware >= devicecmd::kFirmwareLongPointRecordOnePort);
    const uint32_t recordSize =
        longRecords ? devicecmd::kLongPointRecordSize : devicecmd::kShortPointRecordSize;
    const int source = (m_sweep.portValue & 0x80) || !m_rfOn ? 0 : m_sweep.portValue + 1;
    for (uint32_t i = 0; i + recordSize <= length; i += recordSize)
    {
        double f = 1e9;
        if (!m_sweep.frequencies.empty())
        {
            f = m_sweep.frequencies[m_sweepCursor % m_sweep.frequencies.size()];
            ++m_sweepCursor;
        }
        const ReceiverWaves w = m_model.Measure(f, source);
        uint8_t* p = out.data() + i;
        if (longRecords)
        {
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
    }
    return out;
}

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
            AppendSegmentPoints(s.frequencies, value, GetF64(seg), GetF64(seg + 8), GetF64(seg + 40),
                                GetU32(seg + 52));
            s.pointsPerBlock.push_back(GetU32(seg + 56));
        }
    }
    else if (record.size() == devicecmd::kShortSweepRecordSize)
    {
        s.segmentCount = 1;
        s.portValue = GetU16(r + 50);
        const int16_t power = static_cast<int16_t>(GetU16(r + 48));
        AppendSegmentPoints(s.frequencies, value, GetF64(r), GetF64(r + 8), power, GetU16(r + 40));
        s.pointsPerBlock.push_back(GetU16(r + 42));
    }
    m_sweep = std::move(s);
    m_sweepCursor = 0;
}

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

bool CInstrumentSim::WaitForRequests(size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_requestArrived.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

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
