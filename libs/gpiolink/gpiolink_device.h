#pragma once

// The opened adapters and the feature-report exchange with them.

#include <array>
#include <cstdint>

#include "gpiolink.h"

namespace gpiolink
{

using Report = std::array<uint8_t, 8>;

// The context of an open adapter that can still be reached; null otherwise.
GpioDeviceContext* OpenDevice(int index);

// Sends the report; false when the adapter is gone or refuses it.
bool SetReport(int index, const Report& report);

// Sends the report, then fetches the adapter's reply into it.
bool ExchangeReport(int index, Report& report);

} // namespace gpiolink
