#pragma once

#include <cstddef>
#include <cstdint>

// MD5 message digest (RFC 1321). Used to check blocks read from the
// instrument and some of the program's own data files.

struct MD5Context
{
    uint32_t state[4];  // chaining words A, B, C, D
    uint32_t count[2];  // number of bits absorbed, low word first
    uint8_t buffer[64]; // input not yet transformed
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const uint8_t* input, size_t length);
// Pads, appends the bit length, writes the 16-byte digest and zeroes the
// context.
void MD5Final(uint8_t digest[16], MD5Context* context);
