/*
 * Shifts split and rebuild each value lowest byte first, so neither the host's byte order nor the
 * alignment of p matters. Signed and floating values travel as the unsigned type of the same
 * width, which keeps their bits. Nothing checks lengths: p must have room for the full width.
 */
#pragma once

// Little-endian field access for records on disk and on the wire. Records
// are always read and written field by field through these, never as structs.

#include <cstdint>
#include <cstring>

namespace le
{

inline void PutU16(uint8_t* p, uint16_t v)
{
    // 0x1234 is stored as 0x34, 0x12.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutI32(uint8_t* p, int32_t v)
{
    PutU32(p, static_cast<uint32_t>(v));
}

inline void PutU64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutF64(uint8_t* p, double v)
{
    uint64_t bits;
    // Copies the bit pattern; a pointer cast would break the aliasing rules.
    std::memcpy(&bits, &v, 8);
    PutU64(p, bits);
}

inline void PutF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(p, bits);
}

inline uint16_t GetU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int32_t GetI32(const uint8_t* p)
{
    return static_cast<int32_t>(GetU32(p));
}

inline uint64_t GetU64(const uint8_t* p)
{
    uint64_t v = 0;
    // Each byte is widened before the shift, because an int cannot be shifted by 32 or more.
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

inline double GetF64(const uint8_t* p)
{
    const uint64_t bits = GetU64(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

inline float GetF32(const uint8_t* p)
{
    const uint32_t bits = GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

} // namespace le
