/*
 * Drives the module's four bridge interfaces and keeps one process-wide state of handles, identity
 * and readiness. The open functions must succeed before the transfers that use their handles.
 * Flash reads pass through EcalFlashRead, with EcalReadFlashExt first selecting the 16 MiB half.
 * EcalIdentifyModule builds on both read paths and sets the module kind, which then decides the
 * switch codes and which serial number is returned.
 */
#include "calibration/ecalmodule.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "calibration/ecalswitchcodes.h"
#include "core/logs.h"
#include "core/md5.h"
#include "platform/usbspibridge.h"

double g_EcalPauseScale = 1.0;

namespace
{
using platform::BridgeHandle;

constexpr const char* kA = "FT4222 A";
constexpr const char* kB = "FT4222 B";
constexpr const char* kC = "FT4222 C";
constexpr const char* kD = "FT4222 D";

struct ModuleState
{
    // Recursive, so a caller already holding EcalModuleLock() can call the functions here, which
    // lock it again.
    std::recursive_mutex lock;
    BridgeHandle flash = 0, sensor = 0, switches = 0, gpio = 0;
    int ready = 0; // under the lock
    // Written by the monitor during identification, read by every thread.
    std::atomic<int> kind{1};
    std::atomic<int> portCount{2};
    // Copy of bit 0 of the flash's extended-address register, which saves rewriting the register
    // when the half is unchanged. It must follow each change of the register, or reads take the
    // wrong half.
    uint8_t extendedBit = 0;
    // Byte 0 is the port count, bytes 1 to 16 the serial number, bytes 17 to 32 the MD5 digest of
    // the first 17.
    std::array<uint8_t, 33> header{};
    std::array<char, 17> twoPortSerial{};
};

ModuleState& Module()
{
    static ModuleState state;
    return state;
}

platform::IUsbSpiBridge& Bridge()
{
    return platform::UsbSpiBridge();
}

// A short transfer counts as a failure. With `end` false the transaction stays open, so a
// following read belongs to the same command.
bool Write(BridgeHandle h, const uint8_t* bytes, uint16_t n, bool end)
{
    uint16_t done = 0;
    return Bridge().SpiWrite(h, bytes, n, &done, end) == 0 && done == n;
}

// The flash answers while the second byte is clocked out, so the value is in[1]; in[0] arrived
// during the command itself.
bool Duplex(BridgeHandle h, uint8_t command, uint8_t& status)
{
    const uint8_t out[2] = {command, 0xFF};
    uint8_t in[2] = {0, 0};
    uint16_t done = 0;
    if (Bridge().SpiReadWrite(h, in, out, 2, &done, true) != 0 || done != 2)
        return false;
    status = in[1];
    return true;
}

// Status polls, about half a second at most.
bool WaitStatus(BridgeHandle h, uint8_t mask, bool set)
{
    for (int i = 0; i < 500; ++i)
    {
        uint8_t status = 0;
        if (!Duplex(h, 0x05, status))
            return false;
        if (((status & mask) != 0) == set)
            return true;
        EcalPause(1);
    }
    return false;
}

// The flash accepts a register write only after this command has set its write-enable latch,
// status bit 1.
bool FlashWriteEnable(BridgeHandle h)
{
    const uint8_t c = 0x06;
    return Write(h, &c, 1, true);
}

bool FlashWaitWriteEnabled(BridgeHandle h)
{
    EcalPause(5);
    return WaitStatus(h, 0x02, true);
}

// Status bit 0 is set while the flash is still busy with a write.
bool FlashWaitReady(BridgeHandle h)
{
    return WaitStatus(h, 0x01, false);
}

void FlashReadExtAddr(BridgeHandle h)
{
    EcalPause(5);
    ModuleState& m = Module();
    m.extendedBit = 0;
    uint8_t ear = 0;
    if (Duplex(h, 0xC8, ear) && (ear & 1))
        m.extendedBit = 1;
}

// The cached bit changes only once the flash is ready again, so after a failed write the next call
// for that half tries again.
bool FlashSetExtAddr(BridgeHandle h, uint8_t bit)
{
    ModuleState& m = Module();
    if (bit == m.extendedBit)
        return true;
    if (!FlashWriteEnable(h) || !FlashWaitWriteEnabled(h))
        return false;
    const uint8_t command[2] = {0xC5, bit};
    if (!Write(h, command, 2, true) || !FlashWaitReady(h))
        return false;
    m.extendedBit = bit;
    return true;
}

// Dual-output read: command, 24-bit address and one dummy byte go out on one line, then the data
// comes back on two. Address 0x012345 is sent as 01 23 45; higher bits are dropped here, so the
// caller selects the half beforehand. The length must fit the 16-bit count of the bridge call.
bool EcalFlashRead(uint32_t address, uint8_t* buffer, int length)
{
    const BridgeHandle h = Module().flash;
    if (!buffer || length <= 0 || length > 65535)
        return false;
    const uint8_t command[5] = {0x3B, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address), 0xFF};
    if (Bridge().SpiMasterSetLines(h, 2) != 0)
        return false;
    uint32_t read = 0;
    const bool ok = Bridge().SpiMultiReadWrite(h, buffer, command, 5, 0, uint16_t(length), &read) == 0 &&
                    read == uint32_t(length);
    // Back to one line whatever the read gave, so the status polls work.
    const bool single = Bridge().SpiMasterSetLines(h, 1) == 0;
    return ok && single && FlashWaitReady(h);
}

// Closes the interface when its handle is set, then opens it by description.
bool Reopen(BridgeHandle& handle, const char* description)
{
    if (handle)
    {
        Bridge().Close(handle);
        handle = 0;
    }
    return Bridge().OpenByDescription(description, &handle) == 0 && handle != 0;
}

bool SetUpSpi(BridgeHandle h, int ioLines, int divider, int csMap, bool driving)
{
    if (Bridge().SpiMasterInit(h, ioLines, divider, 1, 1, csMap) != 0)
        return false;
    if (driving && Bridge().SpiSetDrivingStrength(h, 1, 1, 1) != 0)
        return false;
    // Ends on one line even for the flash, opened with two, because its commands and status polls
    // use one; EcalFlashRead switches only for its data.
    return Bridge().SpiMasterSetLines(h, 1) == 0;
}

// The variant number in characters 3 to 7 of the serial number, read as
// atoi would: leading blanks and a sign, digits up to the first other one.
int FiveDigitValue(const char* sn)
{
    // The sixth byte stays zero and ends the text for atoi.
    char text[6] = {};
    std::memcpy(text, sn + 3, 5);
    return std::atoi(text);
}
} // namespace

void EcalPause(int ms)
{
    // A product below 1 ms gives no sleep: 5 ms at scale 0.1 is 0.5, so it returns at once.
    const double scaled = ms * g_EcalPauseScale;
    if (scaled >= 1.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(scaled)));
}

std::recursive_mutex& EcalModuleLock()
{
    return Module().lock;
}

int EcalFindModule()
{
    std::lock_guard lock(Module().lock);
    uint32_t count = 0;
    if (Bridge().CreateDeviceList(&count) != 0)
        return 0;
    int found = 0;
    for (uint32_t i = 0; i < count && i < 64; ++i)
    {
        platform::BridgeInterfaceInfo info;
        if (Bridge().GetDeviceInfo(i, &info) != 0)
            continue;
        for (const char* d : {kA, kB, kC, kD})
            if (info.description == d)
                ++found;
    }
    // Two modules attached would give 8 matches and so count as none found.
    return found == 4 ? 1 : 0;
}

int EcalOpenFlashPort()
{
    // Paused before taking the lock, so other threads are not held up for the second.
    EcalPause(1000);
    ModuleState& m = Module();
    std::lock_guard lock(m.lock);
    if (!Reopen(m.flash, kA) || !SetUpSpi(m.flash, 2, 1, 1, true))
        return 0;
    // Needs the SPI set up first; it brings the cached bit in line with the register, which may
    // still hold 1 from earlier use.
    FlashReadExtAddr(m.flash);
    return 1;
}

int EcalOpenSensorPort()
{
    EcalPause(1000);
    ModuleState& m = Module();
    std::lock_guard lock(m.lock);
    return Reopen(m.sensor, kB) && SetUpSpi(m.sensor, 1, 2, 2, false) ? 1 : 0;
}

int EcalOpenSwitchPort()
{
    EcalPause(1000);
    ModuleState& m = Module();
    std::lock_guard lock(m.lock);
    return Reopen(m.switches, kC) && SetUpSpi(m.switches, 1, 3, 4, true) ? 1 : 0;
}

int EcalOpenGpioPort()
{
    ModuleState& m = Module();
    std::lock_guard lock(m.lock);
    if (!Reopen(m.gpio, kD))
        return 0;
    const int outputs[4] = {0, 0, 0, 0};
    if (Bridge().SetSuspendOut(m.gpio, false) != 0 || Bridge().SetWakeUpInterrupt(m.gpio, false) != 0 ||
        Bridge().GpioInit(m.gpio, outputs) != 0)
        return 0;
    // The reset pulse and the busy line; their results do not matter here.
    Bridge().GpioWrite(m.gpio, 2, true);
    EcalPause(100);
    Bridge().GpioWrite(m.gpio, 2, false);
    Bridge().GpioWrite(m.gpio, 3, true);
    return 1;
}

int EcalReadTemperature(float* degreesC)
{
    if (!degreesC)
        return 0;
    *degreesC = 0.0f;
    ModuleState& m = Module();
    std::lock_guard lock(m.lock);
    const uint8_t command = 0x50;
    // The transaction is left open for the two-byte read that follows.
    if (!Write(m.sensor, &command, 1, false))
        return 0;
    uint8_t b[2] = {0, 0};
    uint16_t done = 0;
    if (Bridge().SpiRead(m.sensor, b, 2, &done, true) != 0 || done != 2)
        return 0;
    // The upper 13 bits are a two's complement count of 1/16 degree. 0x0C80 gives 400, so 25.0;
    // 0xFFF8 gives 8191, whose sign bit is set, so (8191 - 8192) / 16 = -0.0625.
    const int raw = ((((b[0] << 8) | b[1]) & 0xFFF8) >> 3) & 0x1FFF;
    *degreesC = float((raw & 0x1000) ? (raw - 8192) / 16.0 : raw / 16.0);
    return 1;
}

int EcalSetSwitchState2(int modulePort, int state)
{
    if (modulePort < 1 || modulePort > 2 || state < 1 || state > 6)
        return 0;
    ModuleState& m = Module();
    std::lock_guard lock(m.lock);
    const uint8_t code = ecalcodes::kTwoPort[size_t(state - 1)][size_t(modulePort - 1)];
    return Write(m.switches, &code, 1, true) ? 1 : 0;
}

int EcalSetSwitchState4(int code, int state)
{
    // A negative row means the code and state do not go together. Kind 0, the two-port module, is
    // refused too, as the table's columns are kinds 1 to 3.
    const int row = ecalcodes::FourPortRow(code, state);
    const int kind = Module().kind.load();
    if (row < 0 || kind < 1 || kind > 3)
        return 0;
    const ecalcodes::Code bytes = ecalcodes::kFourPort[size_t(row)][size_t(kind - 1)];
    ModuleState& m = Module();
    std::lock_guard lock(m.lock);
    return Write(m.switches, bytes.data(), 2, true) ? 1 : 0;
}

int EcalReadFlashLocked(uint32_t address, uint8_t* buffer, int length)
{
    std::lock_guard lock(Module().lock);
    return EcalFlashRead(address, buffer, length) ? 1 : 0;
}

int EcalReadFlashExt(uint32_t address, uint8_t* buffer, int length)
{
    ModuleState& m = Module();
    std::lock_guard lock(m.lock);
    // A bit that could not be set would read the other 16 MiB half.
    if (!FlashSetExtAddr(m.flash, address > 0xFFFFFF ? 1 : 0))
        return 0;
    // Address 0x1000010 selects bit 1 above and is read here at 0x000010.
    return EcalFlashRead(address & 0xFFFFFF, buffer, length) ? 1 : 0;
}

int EcalReadModuleHeader(uint32_t address, uint8_t* header)
{
    if (!header || !EcalReadFlashExt(address, header, 33))
        return 0;
    MD5Context c;
    MD5Init(&c);
    MD5Update(&c, header, 17);
    uint8_t digest[16];
    MD5Final(digest, &c);
    return std::memcmp(digest, header + 17, 16) == 0 ? 1 : 0;
}

// A first character below '3' gives kind 1, '5' or above kind 3. For '3' and '4' the number
// decides: "30A00150" holds 00150, above 100, so kind 2. The result 0 means kind 1, not a failure,
// and EcalIdentifyModule ignores it.
int EcalDetectModuleKind()
{
    ModuleState& m = Module();
    const char* sn = reinterpret_cast<const char*>(m.header.data() + 1);
    m.kind = 1;
    if (sn[0] < '3')
        return 0;
    if (sn[0] >= '5')
    {
        m.kind = 3;
        return 1;
    }
    if (FiveDigitValue(sn) > 100)
    {
        m.kind = 2;
        return 1;
    }
    return 0;
}

int EcalGetModuleKind()
{
    return Module().kind.load();
}

void EcalSetModulePortCount(int n)
{
    Module().portCount = n;
}

int EcalGetModulePortCount()
{
    return Module().portCount.load();
}

bool EcalIsTwoPortModule()
{
    return Module().kind.load() == 0;
}

int EcalIsModuleReady()
{
    std::lock_guard lock(Module().lock);
    return Module().ready;
}

void EcalSetModuleReady(int ready)
{
    std::lock_guard lock(Module().lock);
    // Stored as 0 or 1, so the monitor can compare two readings for equality.
    Module().ready = ready ? 1 : 0;
}

int EcalSetBusyLine(int level)
{
    ModuleState& m = Module();
    std::lock_guard lock(m.lock);
    if (!m.gpio)
        return 0;
    return Bridge().GpioWrite(m.gpio, 3, level != 0) == 0 ? 1 : 0;
}

// The four-port header is tried first because its digest can prove it; the two-port serial number
// has none, so a successful read is enough. When both fail, the kind and port count keep their
// earlier values.
int EcalIdentifyModule()
{
    ModuleState& m = Module();
    m.header.fill(0);
    WriteEcalLog("Ecal read flash process,get 4 port SN");
    if (EcalReadModuleHeader(0, m.header.data()))
    {
        WriteEcalLog("Ecal read flash process,get 4 port SN done");
        m.portCount = int(int8_t(m.header[0]));
        EcalDetectModuleKind();
        return 1;
    }
    WriteEcalLog("Ecal read flash process,get 4 port SN error");
    m.twoPortSerial.fill(0);
    WriteEcalLog("Ecal read flash process,get 2 port SN");
    if (!EcalReadFlashLocked(0, reinterpret_cast<uint8_t*>(m.twoPortSerial.data()), 16))
    {
        WriteEcalLog("Ecal read flash process,get 2 port SN error");
        return 0;
    }
    WriteEcalLog("Ecal read flash process,get 2 port SN done");
    EcalPause(500);
    m.kind = 0;
    m.portCount = 2;
    return 1;
}

std::string EcalModuleSerial()
{
    ModuleState& m = Module();
    // The explicit length gives 16 characters even when the serial number contains zero bytes.
    if (m.kind.load() == 0)
        return std::string(m.twoPortSerial.data(), 16);
    return std::string(reinterpret_cast<const char*>(m.header.data() + 1), 16);
}
