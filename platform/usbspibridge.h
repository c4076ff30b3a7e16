#pragma once

// The USB-to-SPI/GPIO bridge of the electronic-calibration module: the
// calls the program makes of the bridge's driver, with its status
// convention (0 success, anything else a failure). Four interfaces of one
// bridge are listed by their descriptions and opened by description; each
// is then an SPI master or a GPIO port.
//
// No Linux library for the bridge chip can be had from the distribution, so
// there is no real form: without a simulated module (ORVIX_ECAL_SIM names
// its socket) the bridge lists no interface and every call fails.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{

// One entry of the driver's device list.
struct BridgeInterfaceInfo
{
    uint32_t flags = 0;
    uint32_t type = 0;
    uint32_t id = 0;
    uint32_t locationId = 0;
    std::string serialNumber; // at most 16 characters
    std::string description;  // at most 64 characters
};

using BridgeHandle = uint32_t; // 0: none

class IUsbSpiBridge
{
  public:
    virtual ~IUsbSpiBridge() = default;

    // The number of interfaces present, then each one's record by index.
    virtual int CreateDeviceList(uint32_t* count) = 0;
    virtual int GetDeviceInfo(uint32_t index, BridgeInterfaceInfo* info) = 0;
    virtual int OpenByDescription(const std::string& description, BridgeHandle* handle) = 0;
    virtual int Close(BridgeHandle handle) = 0;

    // SPI master: I/O lines 1, 2 or 4; clock divider, polarity and phase
    // codes and the chip-select map as the bridge numbers them.
    virtual int SpiMasterInit(BridgeHandle handle, int ioLines, int clockDivider, int polarity, int phase,
                              int chipSelectMap) = 0;
    virtual int SpiSetDrivingStrength(BridgeHandle handle, int clock, int io, int chipSelect) = 0;
    virtual int SpiMasterSetLines(BridgeHandle handle, int ioLines) = 0;
    // Single-line transfers; `endTransaction` releases chip select after it.
    virtual int SpiWrite(BridgeHandle handle, const uint8_t* data, uint16_t count, uint16_t* transferred,
                         bool endTransaction) = 0;
    virtual int SpiRead(BridgeHandle handle, uint8_t* data, uint16_t count, uint16_t* transferred,
                        bool endTransaction) = 0;
    virtual int SpiReadWrite(BridgeHandle handle, uint8_t* in, const uint8_t* out, uint16_t count,
                             uint16_t* transferred, bool endTransaction) = 0;
    // `singleWrite` bytes on one line, then `multiWrite` bytes and
    // `multiRead` bytes read on the configured lines; always ends the
    // transaction.
    virtual int SpiMultiReadWrite(BridgeHandle handle, uint8_t* in, const uint8_t* out, uint16_t singleWrite,
                                  uint16_t multiWrite, uint16_t multiRead, uint32_t* read) = 0;

    // GPIO port: four lines, direction 0 = output.
    virtual int GpioInit(BridgeHandle handle, const int directions[4]) = 0;
    virtual int SetSuspendOut(BridgeHandle handle, bool on) = 0;
    virtual int SetWakeUpInterrupt(BridgeHandle handle, bool on) = 0;
    virtual int GpioWrite(BridgeHandle handle, int line, bool level) = 0;
};

// The bridge the program uses: the one installed, else the simulated form
// when ORVIX_ECAL_SIM is set, else one that finds nothing.
IUsbSpiBridge& UsbSpiBridge();
// Installs a bridge (tests); null restores the default choice.
void SetUsbSpiBridge(std::unique_ptr<IUsbSpiBridge> bridge);

// The simulated form: every call goes to the module simulator listening on
// the Unix socket (platform/usbspiwire.h). A call made while the simulator
// cannot be reached fails; the next call connects again.
std::unique_ptr<IUsbSpiBridge> CreateSimulatedUsbSpiBridge(const std::string& socketPath);

} // namespace platform
