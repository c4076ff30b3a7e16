#pragma once

// The electronic-calibration module through its USB-SPI bridge
// (platform/usbspibridge.h): finding and opening its four interfaces, the
// SPI NOR flash with its extended-address register, the temperature
// sensor, the switch controller, the GPIO lines and the module's identity.
// One module at a time; its state is process-wide and every bridge call is
// made under the module lock. Results are 1 for success, 0 for failure.

#include <cstdint>
#include <mutex>
#include <string>

// The module lock. Long operations take it per bridge call or per chunk,
// so other threads may come between.
std::recursive_mutex& EcalModuleLock();

// Exactly four interfaces "FT4222 A" to "FT4222 D" listed.
int EcalFindModule();
// Close (when open) and open one interface, and set it up.
int EcalOpenSensorPort();
int EcalOpenFlashPort();
int EcalOpenSwitchPort();
int EcalOpenGpioPort();

// Degrees Celsius; 0 is written first.
int EcalReadTemperature(float* degreesC);
// Two-port module: module port 1 or 2, state 1-6.
int EcalSetSwitchState2(int modulePort, int state);
// Four-port module: the module port (states 1-5) or the module pair index
// + 5 (state 6), with the current module kind's codes.
int EcalSetSwitchState4(int code, int state);

// One flash read with the extended-address bit as it is (below 16 MiB).
int EcalReadFlashLocked(uint32_t address, uint8_t* buffer, int length);
// One flash read with the extended-address bit selected for the address.
int EcalReadFlashExt(uint32_t address, uint8_t* buffer, int length);
// The 33-byte identity header at `address`: 1 only when its digest holds.
int EcalReadModuleHeader(uint32_t address, uint8_t* header);

// Module kind from the serial number in the identity header: 1 for
// variants 2 and 3, 0 for variant 1.
int EcalDetectModuleKind();
int EcalGetModuleKind(); // 0 two-port module, 1-3 four-port variants
void EcalSetModulePortCount(int n);
int EcalGetModulePortCount();
bool EcalIsTwoPortModule();
int EcalIsModuleReady();
void EcalSetModuleReady(int ready);
// GPIO line 3 of interface D; 0 when D is closed or the write failed.
int EcalSetBusyLine(int level);

// Identifies the module: four-port when its header's digest holds, else
// two-port with the serial number at flash address 0. 1 on success.
int EcalIdentifyModule();
// The identified module's 16-character serial number.
std::string EcalModuleSerial();

// Every pause of the module sequence goes through here; tests scale them
// (0: no pauses). 1 by default.
extern double g_EcalPauseScale;
void EcalPause(int ms);
