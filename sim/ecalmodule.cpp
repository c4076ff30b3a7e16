/*
 * Simulates a USB-connected electronic calibration module with two or four ports. The constructor
 * writes identity and characterisation data into a flash image, and Handle answers the bridge's
 * commands, routing them to flash, temperature sensor, switch or GPIO lines by the interface the
 * handle names. A switch code updates the ports' states and partners, and ConnectStates hands the
 * model a matrix function for the new setting. EcalStateValue and EcalThruValue supply both the
 * stored data and the live matrix, so characterisation and measurement agree. Handle and the
 * setters share their state under m_lock.
 */
#include "sim/ecalmodule.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "calibration/ecalswitchcodes.h"
#include "core/md5.h"
#include "platform/usbspiwire.h"

namespace sim
{

namespace
{
// The position in this table fixes the role: 0 flash, 1 temperature sensor, 2 switch, 3 GPIO. An
// open interface's handle is its position plus one.
constexpr const char* kDescriptions[4] = {"FT4222 A", "FT4222 B", "FT4222 C", "FT4222 D"};
constexpr int32_t kOk = 0, kInvalidHandle = 1, kNotFound = 2, kIoError = 4;

// 24 header bytes, 12 traces of 20001 slots at 8 bytes each and a 16-byte digest: 24 + 1920096 +
// 16 = 1920136.
constexpr uint32_t kTwoPortImage = 1920136;
constexpr int kTwoPortSlots = 20001;
constexpr uint32_t kTwoPortBase = 0x1000, kTwoPortStep = 0x200000;
constexpr uint32_t kFrequencyBlock = 0x2000;
constexpr uint32_t kFourPortBase = 0x20000, kFourPortStep = 0x660000;
constexpr int kTwoPortTemperatures[4] = {20, 25, 30, 35};
constexpr int kFourPortTemperatures[5] = {15, 20, 25, 30, 35};

Complex Rotating(double magnitude, double phase, double delay, double f)
{
    return std::polar(magnitude, phase - 2.0 * std::numbers::pi * f * delay);
}

void Digest(const uint8_t* data, size_t n, uint8_t out[16])
{
    MD5Context c;
    MD5Init(&c);
    MD5Update(&c, data, n);
    MD5Final(out, &c);
}

void PutComplex(uint8_t* p, Complex v)
{
    PutF32(p, float(v.real()));
    PutF32(p + 4, float(v.imag()));
}

std::string DefaultSerial(const EcalModuleOptions& o)
{
    if (o.ports == 2)
        return "EC2P000000000001";
    // The first characters tell the program the switch-code variant.
    switch (o.variant)
    {
    case 1:
        return "24P0000000000001";
    case 2:
        return "3EC00150P0000001";
    default:
        return "5EC4P00000000001";
    }
}
} // namespace

// Reflection of module port m in the given state. The values shift a little with m, except in the
// default case, which is the same at every port and frequency.
Complex EcalStateValue(int state, int m, double f)
{
    switch (state)
    {
    case ecalcodes::kOpen1:
        return Rotating(0.98 - 0.01 * m, 0.0, 18e-12 + 1.5e-12 * m, f);
    case ecalcodes::kShort:
        return Rotating(0.97, std::numbers::pi + 0.05 * m, 21e-12 + 1e-12 * m, f);
    case ecalcodes::kLoad1:
        return Rotating(0.06 + 0.005 * m, 0.4 + 0.3 * m, 8e-12, f);
    case ecalcodes::kLoad2:
        return Rotating(0.30 + 0.02 * m, 1.3 - 0.2 * m, 12e-12, f);
    default:
        return std::polar(0.5, 0.8); // state 2
    }
}

TwoPortS EcalThruValue(int a, int b, double f)
{
    const int k = ecalcodes::ModulePairIndex(a, b);
    const Complex t = Rotating(0.92 - 0.01 * k, -0.2, 140e-12 + 10e-12 * k, f);
    return {Rotating(0.05, 0.5 + 0.1 * k, 35e-12, f), t, t, Rotating(0.04, -0.6, 28e-12, f)};
}

CEcalModule::CEcalModule(CDeviceModel& model, const EcalModuleOptions& options)
    : m_model(model), m_options(options), m_temperature(options.temperature)
{
    m_serial = options.serial.empty() ? DefaultSerial(options) : options.serial;
    // The flash builders copy exactly 16 bytes of the serial, so a shorter one is padded with
    // spaces and a longer one cut.
    m_serial.resize(16, ' ');
    if (options.ports == 4)
        BuildFourPortFlash();
    else
        BuildTwoPortFlash();
    ConnectStates();
}

std::vector<CEcalModule::Image> CEcalModule::Images() const
{
    std::vector<Image> list;
    if (m_options.ports == 4)
    {
        // Each point takes 320 bytes: 4 ports x 4 states plus 6 port pairs x 4 S-parameters make
        // 40 complex values of 8 bytes. The 16 extra bytes hold the digest.
        const uint32_t size = 320u * uint32_t(m_options.fourPortPoints) + 16u;
        for (int k = 0; k < 5; ++k)
            list.push_back({kFourPortTemperatures[k], kFourPortBase + uint32_t(k) * kFourPortStep, size});
    }
    else
        for (int k = 0; k < 4; ++k)
            list.push_back(
                {kTwoPortTemperatures[k], kTwoPortBase + uint32_t(k) * kTwoPortStep, kTwoPortImage});
    return list;
}

void CEcalModule::BuildTwoPortFlash()
{
    // At least two points, because the grid step divides by n - 1.
    const int n = std::max(2, std::min(m_options.twoPortPoints, kTwoPortSlots));
    m_flash.assign(kTwoPortBase + 3 * kTwoPortStep + kTwoPortImage, 0xFF);
    std::memcpy(m_flash.data(), m_serial.data(), 16);
    const double f0 = m_options.firstFrequency, f1 = m_options.lastFrequency;
    Bytes image(kTwoPortImage, 0);
    // The wrong count is written before the digest is computed, so the digest still matches and
    // only the count is out of range.
    PutI32(image.data(), m_options.damage == EcalModuleOptions::Damage::Points ? kTwoPortSlots + 1 : n);
    PutF64(image.data() + 8, f0);
    PutF64(image.data() + 16, f1);
    for (int d = 0; d < n; ++d)
    {
        const double f = f0 + d * (f1 - f0) / (n - 1);
        Complex v[12];
        // Stores states 1, 3, 4 and 5 for both ports; state 2 is left out. State 3 at port 2 goes
        // to v[3].
        for (int s = 0; s < 4; ++s)
            for (int m = 1; m <= 2; ++m)
                v[2 * s + (m - 1)] = EcalStateValue(s == 0 ? 1 : s + 2, m, f);
        const TwoPortS t = EcalThruValue(1, 2, f);
        // Here s22 comes before s12; the four-port image stores s12 first.
        v[8] = t.s11;
        v[9] = t.s21;
        v[10] = t.s22;
        v[11] = t.s12;
        // The traces follow one another, each with its full 20001 slots even when n is smaller:
        // the second starts at byte 24 + 20001 * 8 = 160032. Slots past n stay zero.
        for (int k = 0; k < 12; ++k)
            PutComplex(image.data() + 24 + (size_t(k) * kTwoPortSlots + size_t(d)) * 8, v[k]);
    }
    Digest(image.data(), kTwoPortImage - 16, image.data() + kTwoPortImage - 16);
    // Flipped after the digest was taken, so the stored digest no longer fits the data.
    if (m_options.damage == EcalModuleOptions::Damage::Digest)
        image[100] ^= 0x01;
    for (const Image& i : Images())
        std::memcpy(m_flash.data() + i.address, image.data(), kTwoPortImage);
}

void CEcalModule::BuildFourPortFlash()
{
    const int n = std::max(1, std::min(m_options.fourPortPoints, 16001));
    const uint32_t size = 320u * uint32_t(n) + 16u;
    m_flash.assign(kFourPortBase + 4 * kFourPortStep + size, 0xFF);
    // Identity header: port count, serial number, digest of both.
    m_flash[0] = 4;
    std::memcpy(m_flash.data() + 1, m_serial.data(), 16);
    Digest(m_flash.data(), 17, m_flash.data() + 17);
    // Frequency block, float32 frequencies.
    const bool badCount = m_options.damage == EcalModuleOptions::Damage::Points;
    // With the count damaged, the block really holds 16002 entries and a matching digest; entries
    // past the grid repeat the last frequency. It still ends below kFourPortBase: 0x2000 + 4 +
    // 64008 + 16 is 72220, under 131072.
    const int blockPoints = badCount ? 16002 : n;
    uint8_t* block = m_flash.data() + kFrequencyBlock;
    PutI32(block, blockPoints);
    std::vector<float> grid(static_cast<size_t>(n));
    const double f0 = m_options.firstFrequency, f1 = m_options.lastFrequency;
    for (int d = 0; d < blockPoints; ++d)
    {
        const float f = float(f0 + (n > 1 ? std::min(d, n - 1) * (f1 - f0) / (n - 1) : 0.0));
        if (d < n)
            grid[size_t(d)] = f;
        PutF32(block + 4 + 4 * d, f);
    }
    Digest(block, 4 * size_t(blockPoints) + 4, block + 4 * size_t(blockPoints) + 4);
    // One image, the same at every temperature; values at the float grid.
    Bytes image(size, 0);
    for (int d = 0; d < n; ++d)
    {
        uint8_t* p = image.data() + size_t(d) * 320;
        // The rounded frequency is used because that is what the block gives a reader: near 1 GHz
        // a float32 step is 64 Hz.
        const double f = grid[size_t(d)];
        int k = 0;
        // Reflections take places 0 to 15, port by port, and the pairs 16 to 39. Port 2 in state 3
        // is place 5, at byte 40 of the point.
        for (int m = 1; m <= 4; ++m)
            for (int s : {1, 3, 4, 5})
                PutComplex(p + 8 * k++, EcalStateValue(s, m, f));
        for (int a = 1; a <= 4; ++a)
            for (int b = a + 1; b <= 4; ++b)
            {
                const TwoPortS t = EcalThruValue(a, b, f);
                for (Complex v : {t.s11, t.s21, t.s12, t.s22})
                    PutComplex(p + 8 * k++, v);
            }
    }
    Digest(image.data(), size - 16, image.data() + size - 16);
    if (m_options.damage == EcalModuleOptions::Damage::Digest)
        image[64] ^= 0x01;
    for (const Image& i : Images())
        std::memcpy(m_flash.data() + i.address, image.data(), size);
}

// Unplugging closes all interfaces, so old handles are refused after plugging in again until kOpen
// is sent. Flash contents and switch states survive.
void CEcalModule::SetPlugged(bool plugged)
{
    std::lock_guard lock(m_lock);
    m_plugged = plugged;
    if (!plugged)
        for (Interface& i : m_interfaces)
            i = Interface{};
}

// Switching off only stops this module from updating the model; the matrix it set last stays there
// until something else replaces it.
void CEcalModule::SetOnPorts(bool on)
{
    std::lock_guard lock(m_lock);
    m_onPorts = on;
    ConnectStates();
}

bool CEcalModule::OnPorts() const
{
    std::lock_guard lock(m_lock);
    return m_onPorts;
}

void CEcalModule::SetTemperature(double celsius)
{
    std::lock_guard lock(m_lock);
    m_temperature = celsius;
}

// With 3, three switch commands succeed and every later one fails until this is set again. A
// negative value means no failure.
void CEcalModule::SetSwitchFailureAfter(int commands)
{
    std::lock_guard lock(m_lock);
    m_switchesLeft = commands;
}

uint64_t CEcalModule::FlashBytesRead() const
{
    std::lock_guard lock(m_lock);
    return m_flashRead;
}

int CEcalModule::ExtendedAddressWrites() const
{
    std::lock_guard lock(m_lock);
    return m_extWrites;
}

std::vector<Bytes> CEcalModule::SwitchCodes() const
{
    std::lock_guard lock(m_lock);
    return m_switchCodes;
}

int CEcalModule::BusyLine() const
{
    std::lock_guard lock(m_lock);
    return m_busy;
}

int CEcalModule::ResetPulses() const
{
    std::lock_guard lock(m_lock);
    return m_resetPulses;
}

// Holds m_lock for the whole command. The list request is answered even without a module;
// everything else needs it plugged in, and all but kOpen also need the handle of an open
// interface.
CEcalModule::Answer CEcalModule::Handle(uint8_t op, uint32_t handle, uint32_t a, uint32_t b, uint32_t c,
                                        const Bytes& payload)
{
    std::lock_guard lock(m_lock);
    Answer answer;
    if (op == usbspiwire::kList)
    {
        if (!m_plugged)
            return answer;
        answer.count = 4;
        for (int i = 0; i < 4; ++i)
        {
            Bytes entry(usbspiwire::kSerialBytes + usbspiwire::kDescriptionBytes, 0);
            const std::string serial = "ECB" + std::to_string(i);
            std::memcpy(entry.data(), serial.data(), serial.size());
            std::memcpy(entry.data() + usbspiwire::kSerialBytes, kDescriptions[i],
                        std::strlen(kDescriptions[i]));
            answer.payload.insert(answer.payload.end(), entry.begin(), entry.end());
        }
        return answer;
    }
    if (!m_plugged)
        return {kIoError, 0, {}};
    if (op == usbspiwire::kOpen)
    {
        const std::string wanted(payload.begin(), payload.end());
        for (int i = 0; i < 4; ++i)
            if (wanted == kDescriptions[i])
            {
                m_interfaces[size_t(i)] = Interface{};
                m_interfaces[size_t(i)].open = true;
                answer.count = uint32_t(i + 1);
                return answer;
            }
        return {kNotFound, 0, {}};
    }
    if (handle < 1 || handle > 4 || !m_interfaces[handle - 1].open)
        return {kInvalidHandle, 0, {}};
    const int index = int(handle - 1);
    Interface& i = m_interfaces[size_t(index)];
    switch (op)
    {
    case usbspiwire::kClose:
        i = Interface{};
        return answer;
    case usbspiwire::kGpioInit:
    case usbspiwire::kSuspendOut:
    case usbspiwire::kWakeUp:
        return index == 3 ? answer : Answer{kIoError, 0, {}};
    case usbspiwire::kGpioWrite:
        if (index != 3 || a > 3)
            return {kIoError, 0, {}};
        if (a == 3)
            m_busy = b ? 1 : 0;
        if (a == 2)
        {
            if (m_resetLevel && !b)
                ++m_resetPulses;
            m_resetLevel = b ? 1 : 0;
        }
        return answer;
    default:
        if (index == 3)
            return {kIoError, 0, {}};
        return Spi(index, op, a, b, c, payload);
    }
}

CEcalModule::Answer CEcalModule::Spi(int index, uint8_t op, uint32_t a, uint32_t b, uint32_t c,
                                     const Bytes& payload)
{
    Interface& i = m_interfaces[size_t(index)];
    switch (op)
    {
    case usbspiwire::kSpiInit:
    case usbspiwire::kSpiLines:
        if (a != 1 && a != 2 && a != 4)
            return {kIoError, 0, {}};
        i.ioLines = int(a);
        i.transaction.clear();
        return {};
    case usbspiwire::kSpiDriving:
        return {};
    default:
        break;
    }
    if (index == 0)
        return Flash(i, op, a, b, c, payload);
    if (index == 1)
        return Sensor(i, op, a, b, payload);
    return Switch(op, payload);
}

// Answers a small set of serial flash commands. Writes gather in the interface's transaction until
// one arrives with a nonzero, and only then is the command carried out. Unrecognised reads return
// 0xFF bytes with a full count.
CEcalModule::Answer CEcalModule::Flash(Interface& i, uint8_t op, uint32_t a, uint32_t b, uint32_t c,
                                       const Bytes& payload)
{
    Answer answer;
    if (op == usbspiwire::kSpiWrite)
    {
        i.transaction.insert(i.transaction.end(), payload.begin(), payload.end());
        answer.count = uint32_t(payload.size());
        if (!a)
            return answer;
        const Bytes command = std::move(i.transaction);
        i.transaction.clear();
        // Write enable (0x06) must precede each write of the extended address register (0xC5),
        // which uses it up. Without it the register keeps its value and the write is not counted.
        if (command.size() == 1 && command[0] == 0x06)
            m_writeEnabled = true;
        else if (command.size() == 2 && command[0] == 0xC5 && m_writeEnabled)
        {
            m_extendedAddress = command[1] & 1;
            m_writeEnabled = false;
            ++m_extWrites;
        }
        return answer;
    }
    if (op == usbspiwire::kSpiReadWrite)
    {
        answer.payload.assign(payload.size(), 0xFF);
        if (payload.size() == 2 && payload[0] == 0x05)
            answer.payload[1] = m_writeEnabled ? 0x02 : 0x00; // never busy
        else if (payload.size() == 2 && payload[0] == 0xC8)
            answer.payload[1] = uint8_t(m_extendedAddress);
        answer.count = uint32_t(payload.size());
        return answer;
    }
    if (op == usbspiwire::kSpiMulti)
    {
        // Dual-output read: 0x3B, three address bytes, one dummy byte.
        answer.payload.assign(c, 0xFF);
        if (a == 5 && b == 0 && payload.size() == 5 && payload[0] == 0x3B && i.ioLines == 2)
        {
            // Three address bytes reach 16 MB; the extended register supplies bit 24. The
            // four-port images for 30 and 35 degrees start beyond that, the first at 0x20000 + 3 *
            // 0x660000 = 0x1340000, and need it set.
            const uint64_t address = uint64_t(m_extendedAddress) << 24 | uint64_t(payload[1]) << 16 |
                                     uint64_t(payload[2]) << 8 | payload[3];
            for (uint32_t k = 0; k < c && address + k < m_flash.size(); ++k)
                answer.payload[k] = m_flash[size_t(address + k)];
            m_flashRead += c;
        }
        answer.count = c;
        return answer;
    }
    if (op == usbspiwire::kSpiRead)
    {
        answer.payload.assign(b, 0xFF);
        answer.count = b;
        if (a)
            i.transaction.clear();
        return answer;
    }
    return {kIoError, 0, {}};
}

// The command byte 0x50 must be written with a zero, so that the two-byte read follows in the same
// transaction. If the write ended the transaction, the read finds it empty and returns 0xFF bytes.
CEcalModule::Answer CEcalModule::Sensor(Interface& i, uint8_t op, uint32_t a, uint32_t b,
                                        const Bytes& payload)
{
    Answer answer;
    if (op == usbspiwire::kSpiWrite)
    {
        i.transaction.insert(i.transaction.end(), payload.begin(), payload.end());
        answer.count = uint32_t(payload.size());
        if (a)
            i.transaction.clear();
        return answer;
    }
    if (op != usbspiwire::kSpiRead)
        return {kIoError, 0, {}};
    answer.payload.assign(b, 0xFF);
    answer.count = b;
    if (b == 2 && i.transaction.size() == 1 && i.transaction[0] == 0x50)
    {
        // 13-bit two's complement in sixteenths of a degree, left-aligned.
        const int raw = int(std::lround(m_temperature * 16.0)) & 0x1FFF;
        // 25 degrees is 400, shifted to 0x0C80 and sent as 0x0C, 0x80. -1 degree is 0x1FF0 after
        // masking and goes out as 0xFF, 0x80.
        const int word = raw << 3;
        answer.payload = {uint8_t(word >> 8), uint8_t(word & 0xFF)};
    }
    if (a)
        i.transaction.clear();
    return answer;
}

// Each payload is one complete code. Codes that match no table entry are recorded too, and they
// use up one of the commands allowed by SetSwitchFailureAfter.
CEcalModule::Answer CEcalModule::Switch(uint8_t op, const Bytes& payload)
{
    if (op != usbspiwire::kSpiWrite || m_switchesLeft == 0)
        return {kIoError, 0, {}};
    if (m_switchesLeft > 0)
        --m_switchesLeft;
    m_switchCodes.push_back(payload);
    if (m_options.ports == 2 && payload.size() == 1)
    {
        for (int s = 1; s <= 6; ++s)
            for (int m = 1; m <= 2; ++m)
                if (ecalcodes::kTwoPort[size_t(s - 1)][size_t(m - 1)] == payload[0])
                {
                    ApplySwitch(s, m);
                    return {kOk, 1, {}};
                }
    }
    else if (m_options.ports == 4 && payload.size() == 2)
    {
        const size_t v = size_t(std::clamp(m_options.variant, 1, 3) - 1);
        for (int row = 0; row < ecalcodes::kFourPortRows; ++row)
            if (ecalcodes::kFourPort[size_t(row)][v] == ecalcodes::Code{payload[0], payload[1]})
            {
                // Rows 0 and 1 set the whole module, rows 2 to 13 cover four ports for each of
                // three states, and the rest are port pairs. Row 7 gives kShort + 1 at port 2; row
                // 14 gives code 5, the pair with index 0.
                if (row < 2)
                    ApplySwitch(row + 1, 1);
                else if (row < 14)
                    ApplySwitch(ecalcodes::kShort + (row - 2) / 4, 1 + (row - 2) % 4);
                else
                    ApplySwitch(ecalcodes::kThru, 5 + (row - 14));
                return {kOk, 2, {}};
            }
    }
    // An unknown code switches nothing; the transfer itself went through.
    return {kOk, uint32_t(payload.size()), {}};
}

// For states that concern one port, code is the module port; for a through on a four-port module
// it is 5 plus the pair index. The two-port through ignores it, and an out-of-range port changes
// no state.
void CEcalModule::ApplySwitch(int state, int code)
{
    const int ports = m_options.ports;
    // Frees m from its through. The former partner goes to open, because it would otherwise point
    // at a port that no longer points back; m's own state is left for the caller to set.
    auto release = [this](int m)
    {
        const int q = m_partner[size_t(m - 1)];
        if (q)
        {
            m_partner[size_t(q - 1)] = 0;
            m_state[size_t(q - 1)] = ecalcodes::kOpen1;
        }
        m_partner[size_t(m - 1)] = 0;
    };
    if (state == ecalcodes::kOpen1 || state == ecalcodes::kState2)
    {
        for (int m = 1; m <= ports; ++m)
        {
            m_state[size_t(m - 1)] = state;
            m_partner[size_t(m - 1)] = 0;
        }
    }
    else if (state == ecalcodes::kThru)
    {
        int a = 1, b = 2;
        if (ports == 4)
            for (int x = 1; x <= 4; ++x)
                for (int y = x + 1; y <= 4; ++y)
                    if (ecalcodes::ModulePairIndex(x, y) == code - 5)
                        a = x, b = y;
        release(a);
        release(b);
        m_state[size_t(a - 1)] = m_state[size_t(b - 1)] = ecalcodes::kThru;
        m_partner[size_t(a - 1)] = b;
        m_partner[size_t(b - 1)] = a;
    }
    else if (code >= 1 && code <= ports)
    {
        release(code);
        m_state[size_t(code - 1)] = state;
    }
    ConnectStates();
}

void CEcalModule::ConnectStates()
{
    if (!m_onPorts)
        return;
    // The function captures these copies and not the module, so it needs no m_lock. Switching
    // takes m_lock first and the model's mutex second, while the function runs with the model's
    // mutex held; locking m_lock inside it could deadlock.
    const auto state = m_state;
    const auto partner = m_partner;
    const auto cabling = m_options.cabling;
    const int ports = m_options.ports;
    m_model.SetMatrix(
        [=](double f)
        {
            SMatrix s{};
            for (int m = 1; m <= ports; ++m)
            {
                const int a = cabling[size_t(m - 1)];
                if (a < 1 || a > kMaxPorts)
                    continue;
                const int q = partner[size_t(m - 1)];
                if (state[size_t(m - 1)] != ecalcodes::kThru || !q)
                {
                    s[size_t(a - 1)][size_t(a - 1)] = EcalStateValue(state[size_t(m - 1)], m, f);
                    continue;
                }
                const int b = cabling[size_t(q - 1)];
                // A through is written once, from its lower-numbered module port, which keeps s11
                // on the side EcalThruValue assigns it. If one end has no valid test port, the
                // other end's entries stay zero and it looks like a perfect load.
                if (m > q || b < 1 || b > kMaxPorts)
                    continue;
                const TwoPortS t = EcalThruValue(m, q, f);
                s[size_t(a - 1)][size_t(a - 1)] = t.s11;
                s[size_t(b - 1)][size_t(a - 1)] = t.s21;
                s[size_t(a - 1)][size_t(b - 1)] = t.s12;
                s[size_t(b - 1)][size_t(b - 1)] = t.s22;
            }
            return s;
        });
}

} // namespace sim
