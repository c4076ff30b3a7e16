#pragma once

// The bench beside the simulated instrument: a Unix stream socket that
// takes one command per line and connects calibration standards or the
// device under test to the ports, as a person at the bench would. Each
// line is answered with "ok" or "error: <why>".

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/devicemodel.h"
#include "sim/ecalmodule.h"
#include "sim/instrumentsim.h"
#include "sim/simpowersensor.h"

namespace sim
{

class CSimControl
{
  public:
    // The kit whose standards are connected until a "kit" command: the
    // program's default kit.
    static constexpr int kDefaultKit = 10;
    static constexpr size_t kMaxLine = 256;

    // `device` is what "dut" connects again.
    CSimControl(CInstrumentSim& instrument, CDeviceUnderTest device);
    ~CSimControl();
    CSimControl(const CSimControl&) = delete;
    CSimControl& operator=(const CSimControl&) = delete;

    // One command line, without its line feed; the answer without one.
    std::string Execute(const std::string& line);
    // The electronic-calibration module the "ecal" commands handle.
    void SetEcalModule(CEcalModule* module);
    // The power sensor the "sensor" commands handle.
    void SetPowerSensor(CPowerSensorServer* sensor);

    bool Start(const std::string& socketPath, std::string* error = nullptr);
    void Stop();

    static const char* Usage();

  private:
    std::string Connect(CDeviceUnderTest& bench, int kind, int port) const;
    std::string EcalCommand(const std::vector<std::string>& words);
    // The instrument's answers: stalled, random or as usual.
    std::string LinkCommand(const std::vector<std::string>& words);
    // False once Stop wakes the thread (or poll fails).
    bool WaitReadable(int fd);
    void Run();
    void Serve(int client);

    CInstrumentSim& m_instrument;
    const CDeviceUnderTest m_dut;
    std::mutex m_lock;
    CDeviceUnderTest m_bench;
    bool m_onBench = false; // standards are connected, not the device
    int m_kit = kDefaultKit;
    CEcalModule* m_ecal = nullptr;
    CPowerSensorServer* m_sensor = nullptr;
    std::string m_socketPath;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace sim
