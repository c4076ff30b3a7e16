#pragma once

// The instrument's device commands: their codes and whether each one reads
// (the header's length says how many bytes come back) or writes (the
// header's length says how many data bytes follow). Header-only, so the
// instrument simulator shares the one table without linking the program.

#include <cstdint>

namespace devicecmd
{

inline constexpr int32_t kReadVersion = 1;
inline constexpr int32_t kSweepParameters = 24;
inline constexpr int32_t kReadSweepData = 25;
inline constexpr int32_t kReadFlash = 29;
inline constexpr int32_t kReadIdentity = 31;
inline constexpr int32_t kBootCheck = 34;
inline constexpr int32_t kWriteIdentity = 35;
inline constexpr int32_t kExitNotice = 43;
inline constexpr int32_t kCalRecoupFlag = 45;
inline constexpr int32_t kRfOutput = 47;
inline constexpr int32_t kTriggerSettings = 48;
inline constexpr int32_t kReferenceOscillator = 52;
inline constexpr int32_t kReadLimits = 56;
inline constexpr int32_t kSweepStatus = 60;

// Value of command 60 that starts an IQ capture (a write); any other value
// polls the status byte (a read).
inline constexpr int32_t kStartIqCaptureValue = 16;

// Value of command 24 that carries the IQ scan parameters.
inline constexpr int32_t kIqScanValue = 6;

enum class Direction
{
    Read,
    Write,
    Unknown,
};

constexpr Direction CommandDirection(int32_t command, int32_t value)
{
    switch (command)
    {
    case kReadVersion:
    case kReadSweepData:
    case kReadFlash:
    case kReadIdentity:
    case kBootCheck:
    case kCalRecoupFlag:
    case kReadLimits:
        return Direction::Read;
    case kSweepParameters:
    case kWriteIdentity:
    case kExitNotice:
    case kRfOutput:
    case kTriggerSettings:
    case kReferenceOscillator:
        return Direction::Write;
    case kSweepStatus:
        return value == kStartIqCaptureValue ? Direction::Write : Direction::Read;
    default:
        return Direction::Unknown;
    }
}

// Flash addresses (command 29).
inline constexpr int32_t kDeviceInfoAddress = 0;
inline constexpr int32_t kFileTableAddress = 4096;
inline constexpr uint32_t kFileTableSize = 408;
inline constexpr uint32_t kFlashPageSize = 4096;
inline constexpr int32_t kPowerRecoupHeaderAddress = 0x200000;
inline constexpr int32_t kPowerRecoupTableAddress = 0x200400;
inline constexpr int32_t kArRecoupHeaderAddress = 0x280000;
inline constexpr int32_t kArRecoupHeaderAddressHigh = 0x2d0000;
inline constexpr int32_t kRecoupTableOffset = 0x400;
inline constexpr int32_t kFactoryAddress = 0x300000;
inline constexpr int32_t kFactoryAddressOnePort = 0xa0000;

// Sizes of the fixed replies and records.
inline constexpr uint32_t kVersionBlockSize = 160;
inline constexpr uint32_t kVersionFieldSize = 32;
inline constexpr uint32_t kIdentitySize = 56;
inline constexpr uint32_t kLimitBlockSize = 32;
inline constexpr uint32_t kTriggerRecordSize = 16;
inline constexpr uint32_t kLongSweepRecordSize = 1040;
inline constexpr uint32_t kShortSweepRecordSize = 56;
inline constexpr uint32_t kLongPointRecordSize = 64;
inline constexpr uint32_t kShortPointRecordSize = 40;
inline constexpr uint32_t kIqSampleSize = 8;

// Firmware version numbers that change the wire formats.
inline constexpr int kFirmwareLongSweepRecord = 10445;
inline constexpr int kFirmwareLongPointRecord = 20470;
inline constexpr int kFirmwareLongPointRecordOnePort = 20010;

} // namespace devicecmd

#include <string_view>

namespace devicecmd
{

// The firmware version number from field 3 of the version block: every '.',
// 'v' and 'V' removed, then the leading decimal digits (0 when there are
// none). "1.04.45" gives 10445. Stops short of overflowing an int.
inline int FirmwareVersionFromText(std::string_view text)
{
    int number = 0;
    for (char c : text)
    {
        if (c == '\0')
            break;
        if (c == '.' || c == 'v' || c == 'V')
            continue;
        if (c < '0' || c > '9')
            break;
        if (number > (2147483647 - 9) / 10)
            break;
        number = number * 10 + (c - '0');
    }
    return number;
}

} // namespace devicecmd
