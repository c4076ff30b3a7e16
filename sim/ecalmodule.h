#pragma once

// The electronic-calibration module beside the simulated instrument: a
// USB-SPI bridge of four interfaces ("FT4222 A" flash, "B" temperature
// sensor, "C" switch controller, "D" GPIO), a NOR flash holding the
// module's identity and characterisation images at their addresses, a
// temperature sensor and the switch controller. While the module is cabled
// to the test ports, the state it is switched to is what the instrument's
// device model shows on those ports, so the program measures each state
// through the instrument's error boxes.
//
// The characterised values have a constant magnitude and a phase linear in
// frequency, so interpolating them in magnitude and phase between the
// flash's grid points gives the very values the module presents.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/devicemodel.h"
#include "sim/simbytes.h"

namespace sim
{

struct EcalModuleOptions
{
    int ports = 2;                          // 2 or 4
    int variant = 3;                        // four-port switch-code variant 1-3
    std::string serial;                     // 16 characters; empty: one that fits the kind
    std::array<int, 4> cabling{1, 2, 3, 4}; // analyzer port of module port 1-4, 0 for none
    double temperature = 25.0;              // degrees C
    enum class Damage
    {
        None,
        Digest, // every characterisation image's digest wrong
        Points, // the point count outside its range, the digests right
    } damage = Damage::None;
    int twoPortPoints = 4001; // grid of the two-port images
    int fourPortPoints = 1601;
    double firstFrequency = 300e3;
    double lastFrequency = 8.5e9;
};

// The module's characterised values. States 1 open1, 3 short, 4 load1, 5 load2
// of module port m (1-4); the thru of module ports a < b with a as port 1.
Complex EcalStateValue(int state, int modulePort, double f);
TwoPortS EcalThruValue(int a, int b, double f);

class CEcalModule
{
  public:
    CEcalModule(CDeviceModel& model, const EcalModuleOptions& options);

    // The answer to one bridge request (platform/usbspiwire.h): status,
    // count and payload.
    struct Answer
    {
        int32_t status = 0;
        uint32_t count = 0;
        Bytes payload;
    };
    Answer Handle(uint8_t op, uint32_t handle, uint32_t a, uint32_t b, uint32_t c, const Bytes& payload);

    // The USB cable: an unplugged module lists no interface.
    void SetPlugged(bool plugged);
    // The RF cables: while on the ports the module's state is the device
    // model's device; off them the ports keep whatever is connected next.
    void SetOnPorts(bool on);
    bool OnPorts() const;
    void SetTemperature(double celsius);
    // After this many more switch commands the controller fails every one
    // (a module pulled during a calibration); negative: never.
    void SetSwitchFailureAfter(int commands);

    // What the program did with it.
    uint64_t FlashBytesRead() const;
    int ExtendedAddressWrites() const; // 0xC5 commands
    std::vector<Bytes> SwitchCodes() const;
    int BusyLine() const;    // GPIO line 3, -1 before any write
    int ResetPulses() const; // line 2 driven 1 then 0
    const Bytes& Flash() const { return m_flash; }
    const std::string& Serial() const { return m_serial; }
    // The flash image of each characterisation temperature: address and size.
    struct Image
    {
        int temperature;
        uint32_t address;
        uint32_t size;
    };
    std::vector<Image> Images() const;

  private:
    struct Interface
    {
        bool open = false;
        int ioLines = 1;
        Bytes transaction; // bytes written since chip select was asserted
    };

    void BuildTwoPortFlash();
    void BuildFourPortFlash();
    Answer Spi(int index, uint8_t op, uint32_t a, uint32_t b, uint32_t c, const Bytes& payload);
    Answer Flash(Interface& i, uint8_t op, uint32_t a, uint32_t b, uint32_t c, const Bytes& payload);
    Answer Sensor(Interface& i, uint8_t op, uint32_t a, uint32_t b, const Bytes& payload);
    Answer Switch(uint8_t op, const Bytes& payload);
    void ApplySwitch(int state, int code);
    void ConnectStates();

    CDeviceModel& m_model;
    const EcalModuleOptions m_options;
    std::string m_serial;
    Bytes m_flash;
    mutable std::mutex m_lock;
    std::array<Interface, 4> m_interfaces{};
    bool m_plugged = true;
    bool m_onPorts = true;
    double m_temperature;
    // Flash registers.
    bool m_writeEnabled = false;
    int m_extendedAddress = 0;
    // Module state of each module port; the thru partner while in the thru.
    std::array<int, 4> m_state{1, 1, 1, 1};
    std::array<int, 4> m_partner{0, 0, 0, 0};
    // GPIO.
    int m_busy = -1;
    int m_resetLevel = 0;
    int m_resetPulses = 0;
    uint64_t m_flashRead = 0;
    int m_extWrites = 0;
    std::vector<Bytes> m_switchCodes;
    int m_switchesLeft = -1;
};

} // namespace sim
