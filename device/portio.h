#pragma once

// The front panel's I/O ports (keys, status, acknowledge, indicators). Each
// call reports success as a bool and never lets an exception escape.

#include <cstdint>

class CPortIo
{
  public:
    CPortIo() = default;
    ~CPortIo() = default;

    bool PortIoInit();
    void PortIoShutdown();
    bool PortIoWrite(unsigned short port, unsigned char value);
    // On failure value becomes 255.
    bool PortIoRead(unsigned short port, unsigned char& value);
};
