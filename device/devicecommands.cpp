/*
 * Turns instrument requests into link transfers, taking command codes, flash addresses and sizes
 * from the device command table and handing a status back. Most go through the Link calls, some
 * address a USB device by index. Long flash tables are read page by page, with a look at the
 * shared stop flag before each page. The version block goes into the instrument record in force,
 * identity and limits into a record the caller passes. Sweep data comes in one call, or by an ask
 * followed by a take or a drop.
 */
#include "device/devicecommands.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/logs.h"
#include "device/devicecommandtable.h"
#include "device/devicelink.h"
#include "device/startupstop.h"
#include "model/instrumentvalues.h"
#include "platform/lebytes.h"
#include "platform/messagebox.h"

// Checked before a flash page starts, so a page already under way still finishes. The flag guards
// no other data, which is why relaxed loads are enough.
std::atomic<bool> g_StopStartUpLinkWork{false};

namespace
{

using le::GetF64;

int LowByte(int status)
{
    return status & 0xff;
}

// Reads `length` bytes of flash from `start` in 4096-byte pages, pausing
// `pauseMs` after each; stops at the first failed page and returns the
// status of the last page read.
int ReadFlashPages(int32_t start, uint8_t* buffer, uint32_t length, int pauseMs)
{
    int status = 0;
    for (uint32_t offset = 0; offset < length; offset += devicecmd::kFlashPageSize)
    {
        // A stop returns 1, so it reads as a failure even though earlier pages may already be in
        // the buffer.
        if (g_StopStartUpLinkWork.load(std::memory_order_relaxed))
            return 1;
        // The last page may be short: 10000 bytes are read as 4096, 4096 and 1808.
        const uint32_t n = std::min(devicecmd::kFlashPageSize, length - offset);
        status = LinkRead(devicecmd::kReadFlash, start + static_cast<int32_t>(offset), n, buffer + offset);
        DeviceSleep(pauseMs);
        if (status != 0)
            break;
    }
    return status;
}

int32_t ArRecoupHeaderAddress()
{
    // The last three digits of the module type decide: 1081 gives 81 and the high address, 1060
    // gives 60 and the low one.
    return Instrument().identity.moduleType % 1000 > 60 ? devicecmd::kArRecoupHeaderAddressHigh
                                                        : devicecmd::kArRecoupHeaderAddress;
}

} // namespace

int ReadVersionInfo()
{
    uint8_t block[sizeof InstrumentInfo::versionBlock] = {};
    const int status = LinkRead(devicecmd::kReadVersion, 0, devicecmd::kVersionBlockSize, block);
    if (status != 0)
    {
        WriteUsbLogStatus("GetVersionInfo Fail!,IoState = %d", status);
        std::fprintf(stderr, "GetVersionInfo IoState = %d Fail!\n", status);
    }
    // What the read left (zeros where it failed), as the record keeps it.
    if (std::memcmp(block, Instrument().versionBlock, sizeof block) != 0)
    {
        // The record in force is not edited in place: a copy takes the new block and is published
        // whole, and only when the bytes differ.
        InstrumentInfo next = Instrument();
        std::memcpy(next.versionBlock, block, sizeof block);
        PublishInstrument(std::move(next));
    }
    return status;
}

int ReadFrequencyLimits(uint8_t* limits)
{
    const int status = LinkRead(devicecmd::kReadLimits, 0, kLimitBlockSize, limits);
    if (status != 0)
        WriteUsbLogStatus("ReadFreq Fail!,IoStatus=%d", status);
    return LowByte(status);
}

int ReadESN(uint8_t* record)
{
    const int status = LinkRead(devicecmd::kReadIdentity, 0, kIdentityRecordSize, record);
    if (status != 0)
    {
        WriteUsbLogStatus("ReadESN Fail!,IoStatus=%d", status);
        return 1;
    }
    return 0;
}

void ReadInstrumentIdentity(InstrumentInfo& record, bool* changed)
{
    // Preset to true, so a failed identity read also reports a change; only an answer of the same
    // kind clears it.
    if (changed)
        *changed = true;
    uint8_t bytes[kIdentityRecordSize] = {};
    if (ReadESN(bytes) != 0)
        return;
    const IdentityRecord fresh = DecodeIdentityRecord(bytes);
    // Bit i of the mask is port i, so 0x05 enables ports 0 and 2. This is refreshed even when the
    // kind turns out to be the same.
    for (int i = 0; i < 8; ++i)
        record.portEnabled[i] = (fresh.portMask >> i) & 1;
    if (SameInstrumentKind(fresh, record.identity))
    {
        if (changed)
            *changed = false;
        return;
    }
    // The returns below keep what is stored so far, so a new identity and port count can stand
    // beside the earlier frequency and power limits.
    record.identity = fresh;
    SetPortCountFromModel(record, fresh.modelId);
    if (fresh.hardwareWord2 == -1)
        return;
    uint8_t limits[kLimitBlockSize] = {};
    if (ReadFrequencyLimits(limits) != 0)
        return;
    const double minimum = GetF64(limits), maximum = GetF64(limits + 8);
    if (!UsableFrequencyLimits(minimum, maximum))
        return;
    record.maxFrequency = maximum;
    record.minFrequency = minimum;
    // Grid points lie 100000 apart with both ends counted: 100000 to 8500000000 gives 84999 steps
    // and 85000 points. FactoryDataSize builds on this number.
    record.gridPointTotal = static_cast<int>((maximum - minimum) / 100000.0 + 1.0);
    const double minPower = GetF64(limits + 16), maxPower = GetF64(limits + 24);
    // A lowest power of exactly 0 leaves the record's power limits as they were, while the new
    // frequency limits stay.
    if (minPower != 0.0 && UsablePowerLimits(minPower, maxPower))
    {
        record.minSourcePower = TruncatedPower(minPower);
        record.maxSourcePower = TruncatedPower(maxPower);
    }
}

// Belongs after ReadInstrumentIdentity, which may store the power limits it read over the ones set
// here. Within model 8002, module types 1081 and 1061 qualify with whatever variant, 1085 only
// with variants 1 to 4.
void ApplyModelLimits(InstrumentInfo& record)
{
    const IdentityRecord& id = record.identity;
    const bool lowPowerModel =
        id.modelId == 8002 && (id.moduleType == 1081 || id.moduleType == 1061 ||
                               (id.moduleType == 1085 && id.variant >= 1 && id.variant <= 4));
    if (!lowPowerModel)
        return;
    record.minSourcePower = -20;
    record.maxSourcePower = 10;
    record.modelMinFrequency = 100000.0;
}

int ReadFatInfo(uint8_t* block)
{
    const int status =
        LowByte(LinkRead(devicecmd::kReadFlash, devicecmd::kFileTableAddress, kFileTableBlockSize, block));
    if (status != 0)
    {
        WriteUsbLogStatus("ReadFatInfo Fail!,IoStatus=%d", status);
        return 1;
    }
    return 0;
}

bool ReadDeviceInfoPages(uint8_t* block)
{
    for (uint32_t page = 0; page < 2; ++page)
    {
        // The pages lie at flash 0 and 4096; the second is where the file table starts, so its
        // bytes begin at block + 4096.
        const uint32_t offset = page * devicecmd::kFlashPageSize;
        const int status = UsbRead(0, devicecmd::kReadFlash, static_cast<int32_t>(offset),
                                   devicecmd::kFlashPageSize, block + offset);
        DeviceSleep(3);
        if (status != 0)
            return false;
    }
    return true;
}

int ReadPowerRecoupHeader(uint8_t* buffer, uint32_t length)
{
    return LinkRead(devicecmd::kReadFlash, devicecmd::kPowerRecoupHeaderAddress, length, buffer);
}

int ReadPowerRecoupTable(uint8_t* buffer, uint32_t length)
{
    return ReadFlashPages(devicecmd::kPowerRecoupTableAddress, buffer, length, 5);
}

int ReadArRecoupHeader(uint8_t* buffer, uint32_t length)
{
    return LinkRead(devicecmd::kReadFlash, ArRecoupHeaderAddress(), length, buffer);
}

int ReadArRecoupTable(uint8_t* buffer, uint32_t length)
{
    // Header and table move together: the table is at 0x280400 or 0x2d0400, depending on the
    // module type.
    return ReadFlashPages(ArRecoupHeaderAddress() + devicecmd::kRecoupTableOffset, buffer, length, 5);
}

size_t FactoryDataSize()
{
    // Three terms per port and two per port pair, 8 bytes each, at each grid point. Negative
    // counts are taken as 0, since they would turn into huge unsigned numbers.
    const uint64_t terms =
        3ull * std::max(Instrument().portCount, 0) + 2ull * std::max(Instrument().portPairCount, 0);
    const uint64_t bytes = uint64_t(std::max(Instrument().gridPointTotal, 0)) * terms * 8;
    // One page more than the full pages in the data: 85000 points with 2 ports and 1 pair need
    // 5440000 bytes, 1328 full pages, so the result is 1329 pages or 5443584 bytes. An exact
    // multiple also gains a page, and no points still give 4096.
    return static_cast<size_t>((bytes / devicecmd::kFlashPageSize + 1) * devicecmd::kFlashPageSize);
}

int ReadFactoryData(uint8_t* buffer, size_t capacity, const std::function<bool()>& stopAsked)
{
    const size_t size = FactoryDataSize();
    // Pages are read whole, so a buffer that only fits the bare data is refused before the first
    // transfer.
    if (capacity < size)
        return 1;
    const int32_t start =
        Instrument().portCount == 1 ? devicecmd::kFactoryAddressOnePort : devicecmd::kFactoryAddress;
    for (size_t offset = 0; offset < size; offset += devicecmd::kFlashPageSize)
    {
        if (g_StopStartUpLinkWork.load(std::memory_order_relaxed) || (stopAsked && stopAsked()))
            return 1;
        const int status = LinkRead(devicecmd::kReadFlash, start + static_cast<int32_t>(offset),
                                    devicecmd::kFlashPageSize, buffer + offset);
        DeviceSleep(3);
        if (status != 0)
        {
            WriteUsbLogStatus("Read factory data Fail!,IoStatus=%d", status);
            std::fputs("Read Fail!\n", stderr);
            return 1;
        }
    }
    return 0;
}

int SetSweepParameters(const SweepSetupRecord& setup, int portValue)
{
    int status;
    const int32_t value = SweepParameterValue(setup);
    // The firmware number picks the record layout: 10445 and above take the long record, lower
    // numbers the short one. The request value is the same for both.
    if (Instrument().firmwareVersion >= devicecmd::kFirmwareLongSweepRecord)
    {
        const LongSweepParameterRecord r = EncodeLongSweepParameters(setup, portValue);
        status = LinkWrite(devicecmd::kSweepParameters, value, kLongSweepParameterSize, r.data());
    }
    else
    {
        const ShortSweepParameterRecord r = EncodeShortSweepParameters(setup, portValue);
        status = LinkWrite(devicecmd::kSweepParameters, value, kShortSweepParameterSize, r.data());
    }
    if (status != 0)
    {
        WriteUsbLogStatus("Set Sweep Parameter Fail!,IoStatus=%d", status);
        std::fprintf(stderr, "SetSweepParameter Error Setpara = %d/usbindex = %d\n", status, 0);
    }
    return status;
}

int SetPortSweepParameters(const SweepSetupRecord& setup, int portValue, int count)
{
    // Only the first segment of the setup is used, with its delay cleared and its point count
    // replaced by count; a negative count becomes 0.
    SweepSetupRecord one{};
    one.sweepType = setup.sweepType;
    one.segmentCount = 1;
    one.segments[0] = setup.segments[0];
    one.segments[0].delay = 0.0;
    one.segments[0].points = static_cast<uint32_t>(std::max(count, 0));
    one.segments[0].pointsPerBlock = one.segments[0].points;
    const LongSweepParameterRecord r = EncodeLongSweepParameters(one, portValue);
    return LinkWrite(devicecmd::kSweepParameters, setup.sweepType, kLongSweepParameterSize, r.data());
}

int SendScanParameters(int points, int captureSetting, double frequency)
{
    if (Instrument().firmwareVersion < devicecmd::kFirmwareLongSweepRecord)
        return -1;
    LongSweepParameterRecord r{};
    r[0] = 1; // segment count
    r[4] = 1; // word 2; the port value and word 3 stay 0
    SweepSegmentRecord s;
    // Equal start and stop give a zero span, so the points stay on one frequency. The division
    // scales 2400000000 to 2400.
    s.start = s.stop = frequency / 1e6;
    s.ifBandwidthIndex = 28;
    s.power = captureSetting;
    s.captureSetting = captureSetting;
    s.points = s.pointsPerBlock = static_cast<uint32_t>(std::max(points, 0));
    PutSweepSegment(r.data() + 16, s, 0.0);
    const int status =
        UsbWrite(0, devicecmd::kSweepParameters, devicecmd::kIqScanValue, kLongSweepParameterSize, r.data());
    if (status != 0)
        platform::MessageBox("Sending scan parameters failed!", "");
    return status;
}

int ReadSweepData(uint8_t* buffer, int /*device*/, int points)
{
    // The full 401 records are cleared whatever points says, so the buffer must have that size,
    // and records beyond those asked for read as zero.
    std::memset(buffer, 0, kSweepRecordBufferPoints * devicecmd::kLongPointRecordSize);
    const uint32_t n = static_cast<uint32_t>(std::clamp(points, 0, kSweepRecordBufferPoints));
    const int status = LinkRead(devicecmd::kReadSweepData, 1, n * devicecmd::kLongPointRecordSize, buffer);
    if (status != 0)
        WriteUsbLogStatus("Read Sweep Data Fail!,IoStatus=%d", status);
    return status;
}

int AskSweepData(int points, uint32_t recordSize)
{
    const uint32_t n = static_cast<uint32_t>(std::clamp(points, 0, kSweepRecordBufferPoints));
    // Sends only the request. The length is fixed here, since TakeSweepData passes none to the
    // link.
    const int status = LinkReadAsk(devicecmd::kReadSweepData, 1, n * recordSize);
    if (status != 0 && recordSize == devicecmd::kLongPointRecordSize)
        WriteUsbLogStatus("Read Sweep Data Fail!,IoStatus=%d", status);
    return status;
}

void DropSweepData()
{
    LinkReadDrop();
}

int TakeSweepData(uint8_t* buffer, uint32_t recordSize)
{
    // recordSize must be the one given to AskSweepData: it sets how much is cleared, while the
    // length of the read comes from the ask.
    std::memset(buffer, 0, size_t(kSweepRecordBufferPoints) * recordSize);
    const int status = LinkReadTake(buffer);
    if (status != 0 && recordSize == devicecmd::kLongPointRecordSize)
        WriteUsbLogStatus("Read Sweep Data Fail!,IoStatus=%d", status);
    return status;
}

int ReadSweepDataShort(uint8_t* buffer, int /*device*/, int points)
{
    std::memset(buffer, 0, kSweepRecordBufferPoints * devicecmd::kShortPointRecordSize);
    const uint32_t n = static_cast<uint32_t>(std::clamp(points, 0, kSweepRecordBufferPoints));
    return LinkRead(devicecmd::kReadSweepData, 1, n * devicecmd::kShortPointRecordSize, buffer);
}

int PollSweepDone(int* done)
{
    uint8_t state = 0;
    const int status = LinkRead(devicecmd::kSweepStatus, 0, 1, &state);
    // A failed poll leaves *done alone, so the caller must look at the status first. Only state 1
    // counts as done.
    if (status == 0 && done)
        *done = state == 1;
    return status;
}

int StartIqCapture()
{
    const uint8_t start = 1;
    return UsbWrite(0, devicecmd::kSweepStatus, devicecmd::kStartIqCaptureValue, 1, &start);
}

int ReadIqData(uint8_t* buffer, int samples)
{
    std::memset(buffer, 0, kIqSampleBufferSize * devicecmd::kIqSampleSize);
    uint8_t state = 0;
    // A transfer failure ends the wait at once. Otherwise 5000 polls with 2 ms pauses allow about
    // 10 s plus the transfers.
    for (int poll = 0; state == 0; ++poll)
    {
        // A capture that never gets ready is a failed transfer, not a hang.
        if (poll >= kMaxIqStatusPolls)
            return kUsbRequestDataNotTransferred;
        const int status = UsbRead(0, devicecmd::kSweepStatus, 0, 1, &state);
        if (status != 0)
            return status;
        if (state == 0)
            DeviceSleep(2);
    }
    // Ready is 1; any other byte is no status the instrument sends: no
    // samples follow, and the read has failed rather than read zeros.
    if (state != kIqCaptureReady)
        return kUsbRequestDataNotTransferred;
    const uint32_t n = static_cast<uint32_t>(std::clamp(samples, 0, kIqSampleBufferSize));
    return UsbRead(0, devicecmd::kReadSweepData, 1, n * devicecmd::kIqSampleSize, buffer);
}

int WriteIdentityRecord(const IdentityRecord& record)
{
    const IdentityRecordWire bytes = EncodeIdentityRecord(record);
    if (!IsUsbLinkMode())
        return LinkWrite(devicecmd::kWriteIdentity, 0, kIdentityRecordSize, bytes.data()) == 0 ? 0 : 1;
    const unsigned devices = LinkDeviceCount();
    // The USB devices get the same record in turn. The first failure ends the loop, and devices
    // before it have already taken the write.
    for (unsigned device = 0; device < devices; ++device)
        if (UsbWrite(device, devicecmd::kWriteIdentity, 0, kIdentityRecordSize, bytes.data()) != 0)
            return 1;
    return 0;
}

int WriteCalRecoupFlag(int flag)
{
    uint8_t reply[8] = {};
    // The flag travels as the request value of a read, with nonzero becoming 1; the 8 reply bytes
    // are not looked at.
    const int status = LinkRead(devicecmd::kCalRecoupFlag, flag ? 1 : 0, sizeof reply, reply);
    if (status != 0)
        WriteUsbLogStatus("WriteCalRecoupFlag Fail!,IoStatus=%d", status);
    return LowByte(status);
}

int SendTriggerSettings(int triggerSource, const uint8_t* record)
{
    return LinkWrite(devicecmd::kTriggerSettings, triggerSource, kTriggerSettingsSize, record);
}

namespace
{
// The instrument takes the reference source after this pause over USB.
constexpr int kReferenceSourcePauseMs = 400;
} // namespace

int SetReferenceOscillator(uint8_t source)
{
    // The caller sleeps through the pause here; SetReferenceOscillatorHeld passes it to the link
    // instead and returns a future.
    if (IsUsbLinkMode())
        DeviceSleep(kReferenceSourcePauseMs);
    return LinkWrite(devicecmd::kReferenceOscillator, 0, 1, &source);
}

std::future<int> SetReferenceOscillatorHeld(uint8_t source)
{
    return LinkWriteHeld(kReferenceSourcePauseMs, devicecmd::kReferenceOscillator, 0, 1, &source);
}

int SendExitNotice()
{
    const uint8_t one = 1;
    return LinkWrite(devicecmd::kExitNotice, 0, 1, &one);
}

namespace
{
// The instrument's output as the last switch that went through left it.
std::atomic<bool> g_rfOutputSwitchedOff{false};
} // namespace

int SetRfOutputOn()
{
    // The byte is inverted: 0 switches the output on, 1 switches it off.
    const uint8_t on = 0;
    const int status = LinkWrite(devicecmd::kRfOutput, 0, 1, &on);
    // Stored only after a write that succeeded, so a failed switch leaves the earlier state in
    // place.
    if (status == 0)
        g_rfOutputSwitchedOff = false;
    return status;
}

int SetRfOutputOff()
{
    const uint8_t off = 1;
    const int status = LinkWrite(devicecmd::kRfOutput, 0, 1, &off);
    if (status == 0)
        g_rfOutputSwitchedOff = true;
    return status;
}

bool RfOutputSwitchedOff()
{
    return g_rfOutputSwitchedOff;
}
