#pragma once

// Values of the VXI-11 link that the core reads and writes: the io_timeout of
// the most recent device_write and the status byte device_readstb answers.
unsigned long Vxi11GetIoTimeout();
void Vxi11SetIoTimeout(unsigned long ms);
int Vxi11GetStatusByte();
void Vxi11SetStatusByte(int value);
