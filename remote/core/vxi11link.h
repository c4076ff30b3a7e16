#pragma once

// The value of the VXI-11 link that the core reads and writes: the io_timeout
// of the most recent device_write.
unsigned long Vxi11GetIoTimeout();
void Vxi11SetIoTimeout(unsigned long ms);
