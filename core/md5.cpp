/*
 * Hashes a byte stream in 64-byte blocks. MD5Init sets the starting state, MD5Update may then be
 * called repeatedly with pieces of any length, and MD5Final pads and writes the digest. The
 * context carries the chaining words, the bit count and the partial block between calls; the fill
 * level of the buffer is not stored but derived from the bit count.
 */
#include "core/md5.h"

#include "platform/lebytes.h"

#include <cstring>

namespace
{

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts per round, four per round repeated over its 16 steps.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t RotateLeft(uint32_t x, int n)
{
    // n must stay within 1 to 31, as a shift by 32 is undefined; kShift holds 4 to 23.
    return (x << n) | (x >> (32 - n));
}

void MD5Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = le::GetU32(block + 4 * i);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i)
    {
        const int round = i / 16;
        uint32_t f;
        int k;
        switch (round)
        {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // The odd multiplier makes each round read all 16 words once, in a new order: i = 16
            // gives 81 % 16 = 1, i = 17 gives 6.
            k = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        const uint32_t next = b + RotateLeft(a + f + kSine[i] + x[k], kShift[round][i % 4]);
        // next is computed from the old four words first, and each word is copied before it is
        // overwritten.
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    std::memset(x, 0, sizeof x);
}

} // namespace

void MD5Init(MD5Context* context)
{
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->count[0] = context->count[1] = 0;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

void MD5Update(MD5Context* context, const uint8_t* input, size_t length)
{
    if (length == 0)
        return;
    // count is in bits, so the shift gives bytes; the low word alone settles the position modulo
    // 64.
    size_t index = (context->count[0] >> 3) & 0x3F;

    const uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);

    const size_t room = 64 - index;
    size_t i = 0;
    if (length >= room)
    {
        std::memcpy(context->buffer + index, input, room);
        MD5Transform(context->state, context->buffer);
        // With 10 bytes buffered and 150 arriving, 54 complete the buffer, one block is hashed
        // straight from input, and the last 32 are buffered.
        for (i = room; i + 63 < length; i += 64)
            MD5Transform(context->state, input + i);
        index = 0;
    }
    if (length > i)
        std::memcpy(context->buffer + index, input + i, length - i);
}

void MD5Final(uint8_t digest[16], MD5Context* context)
{
    uint8_t bits[8];
    // Saved before padding, because MD5Update counts the padding too.
    le::PutU32(bits, context->count[0]);
    le::PutU32(bits + 4, context->count[1]);

    // One 0x80 byte, then zeros up to 56 bytes modulo 64.
    static const uint8_t padding[64] = {0x80};
    const size_t index = (context->count[0] >> 3) & 0x3F;
    // Index 3 takes 53 bytes; index 60 has no room for the length and takes 60, running into
    // another block.
    const size_t padLength = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, padding, padLength);
    MD5Update(context, bits, 8);

    for (int i = 0; i < 4; ++i)
        le::PutU32(digest + 4 * i, context->state[i]);
    // The zeroed state is not a valid start, so the context needs MD5Init before reuse.
    std::memset(context, 0, sizeof *context);
}
