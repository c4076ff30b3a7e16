#pragma once

// The LAN path of the device command layer: the same requests framed as
// packets over one TCP socket. Write packet: byte 1, header {command,
// value, data length + 13}, data; the instrument echoes the whole packet.
// Read packet: byte 2, header {command, value, data length}; the reply is a
// status byte (bit 7: error) and the data. Nothing in the program opens the
// socket, so until one is attached every packet fails.

#include <cstdint>

inline constexpr int kLanWriteFailed = 5;
inline constexpr int kLanReadFailed = 4;
inline constexpr uint32_t kLanMaxReadLength = 20000;
inline constexpr uint32_t kLanPacketBufferSize = 20050;

// 0, or 5 when the packet could not be sent or its echo did not fully come back.
int LanSendPacket(int32_t value, int32_t length, const void* data, int32_t command);
// 0, or 4 when the request could not be sent, the reply came short, or the
// instrument flagged an error (the caller's buffer is then zeroed). Reads
// longer than 20000 bytes are cut to 20000.
int LanReadPacket(int32_t value, uint32_t length, void* buffer, int32_t command);
void LanClose();

// Hands the link a connected stream socket (it then owns it); -1 detaches.
void LanAttachSocket(int socket);
// The wait for each part of a reply (30000 ms); tests shorten it.
void SetLanReceiveWaitMs(int milliseconds);
