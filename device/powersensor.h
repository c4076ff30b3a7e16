#pragma once

// The USB power sensor as the power test uses it: open the sensor, start
// one measurement and fetch its result in dBm. The calls go to the
// process's power-sensor library (platform/powersensorlib.h).

#include <functional>
#include <string>

class PowerSensor
{
  public:
    static constexpr const char* kResource = "USB::0x0aad::0x0178";
    static constexpr int kStatusClass = 4;
    static constexpr int kReadyMask = 2;
    static constexpr int kMaxPolls = 501;
    static constexpr float kNoResultDbm = 12.0f;

    PowerSensor();

    // 1 when the sensor is open (or already was), 0 when it failed to open.
    int Open();
    // 1 with a measured value; 0 when no result came (dBm is then 12).
    // A sensor that is not open is opened first; when that fails the
    // answer is 0 at once.
    int Measure(float* dBm);
    void CheckStatus(int status, int handle);

    int Handle() const { return m_handle; }
    // Pauses go through this (tests count them instead of waiting).
    void SetSleep(std::function<void(int ms)> sleep);

    // 10 log10(|W| + 1e-32) + 30.
    static double WattsToDbm(double watts);

  private:
    void ArmEvent();

    int m_handle = 0;
    std::string m_resource;
    std::function<void(int)> m_sleep;
};

// The program's one sensor object.
PowerSensor& GetPowerSensor();
