#pragma once

// The 12-byte header that goes ahead of every request to the instrument on
// the bulk-out pipe. It travels little-endian, field by field, so its layout
// never depends on the compiler's padding or the host's byte order.

#include <array>
#include <cstddef>
#include <cstdint>

struct DeviceRequestHeader
{
    int32_t command; // the instrument operation
    int32_t value;   // the operation's argument
    uint32_t length; // data bytes that follow (write) or that come back (read)
};

inline constexpr std::size_t kDeviceRequestHeaderSize = 12;
static_assert(sizeof(int32_t) + sizeof(int32_t) + sizeof(uint32_t) == kDeviceRequestHeaderSize);

using DeviceRequestHeaderBytes = std::array<uint8_t, kDeviceRequestHeaderSize>;

namespace devicerequest_detail
{
constexpr void PutLe32(uint8_t* out, uint32_t v)
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

constexpr uint32_t GetLe32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}
} // namespace devicerequest_detail

// Writes the header as it goes on the wire: command, value, length.
constexpr DeviceRequestHeaderBytes EncodeDeviceRequestHeader(const DeviceRequestHeader& header)
{
    DeviceRequestHeaderBytes bytes{};
    devicerequest_detail::PutLe32(bytes.data() + 0, static_cast<uint32_t>(header.command));
    devicerequest_detail::PutLe32(bytes.data() + 4, static_cast<uint32_t>(header.value));
    devicerequest_detail::PutLe32(bytes.data() + 8, header.length);
    return bytes;
}

// Reads a header from at least kDeviceRequestHeaderSize bytes.
constexpr DeviceRequestHeader DecodeDeviceRequestHeader(const uint8_t* bytes)
{
    DeviceRequestHeader header{};
    header.command = static_cast<int32_t>(devicerequest_detail::GetLe32(bytes + 0));
    header.value = static_cast<int32_t>(devicerequest_detail::GetLe32(bytes + 4));
    header.length = devicerequest_detail::GetLe32(bytes + 8);
    return header;
}

constexpr DeviceRequestHeader DecodeDeviceRequestHeader(const DeviceRequestHeaderBytes& bytes)
{
    return DecodeDeviceRequestHeader(bytes.data());
}
