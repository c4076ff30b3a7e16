/*
 * Checks the MD5 code in two ways: the one-call CUtils::MD5Digest, and the streaming sequence of
 * MD5Init, some number of MD5Update calls and MD5Final. Digests are turned into hex text by Hex
 * and compared with tables of expected strings, or with the one-call result for the same bytes.
 * The streaming tests vary where the input is cut, since the digest must depend on the bytes alone
 * and not on how they were divided among updates. The last test looks at the context itself after
 * MD5Final.
 */
#include "core/md5.h"
#include "core/utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Gives lower-case hex, two digits a byte in digest order, which is the form the expected strings
// in the tables use.
std::string Hex(const uint8_t digest[16])
{
    std::string text;
    // Room for two digits and the terminating zero; %02x keeps the leading zero, so 9 becomes "09"
    // and the text is 32 characters for any digest.
    char byte[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        text += byte;
    }
    return text;
}

struct Rfc1321Case
{
    const char* input;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Rfc1321Case kSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321SuiteInOneUpdate)
{
    for (const auto& c : kSuite)
    {
        const std::string input = c.input;
        uint8_t digest[16];
        CUtils::MD5Digest(digest, reinterpret_cast<const uint8_t*>(input.data()), int(input.size()));
        EXPECT_EQ(Hex(digest), c.digest) << '"' << input << '"';
    }
}

// Inputs around the padding boundaries (55, 56 and 63, 64, 65 bytes fill
// the last block to the length field, past it, and whole blocks) and large
// ones; byte i of an input of length n is (131 i + 7) mod 256. The digests
// are Python's hashlib.md5 of the same bytes.
struct LengthCase
{
    size_t length;
    const char* digest;
};
// Lengths 119 to 129 repeat the boundary cases one 64-byte block later (119 = 64 + 55), and
// 1048577 is one byte past 2^20.
const LengthCase kByLength[] = {
    {0, "d41d8cd98f00b204e9800998ecf8427e"},     {1, "89e74e640b8c46257a29de0616794d5d"},
    {55, "852e13533f66e414bbbbb3348de4f81f"},    {56, "98e8cb3457434649644b5fe9f4e5e4fa"},
    {57, "d04618e1f7181650056a79ed93eaef2a"},    {63, "c9803ddca3b148d91d5f214be64197d4"},
    {64, "bc00c8534af1e5aef0ede584d8ad5bc3"},    {65, "4e114d3e0baf5ace365e0552a3273291"},
    {119, "e0c0cb3cbc027ba4d5a6c983754f2dc1"},   {120, "3d7a96a57e721a4e2c2cbe55937e10e2"},
    {127, "886a64f47659d525b55b12fac127c4a1"},   {128, "154b8c17cfb174384edd9557e3e64e2b"},
    {129, "771291c2c3527df3fbc0c2f6d4aeb9b4"},   {1000, "0b8ae90ded6089334e353eb2669ab5e6"},
    {65536, "4156f6be0754bd4f85b26c4e7f998885"}, {1048577, "617ffaf2d22c3a1e4c54db5762580bf5"},
};

TEST(Md5, AgreesWithAnIndependentDigestAtEveryPaddingBoundary)
{
    for (const auto& c : kByLength)
    {
        std::vector<uint8_t> input(c.length);
        // 131 is odd, so the pattern runs through all 256 byte values before it repeats: 7, 138,
        // 13 and so on.
        for (size_t i = 0; i < c.length; ++i)
            input[i] = uint8_t((131 * i + 7) & 255);
        uint8_t digest[16];
        CUtils::MD5Digest(digest, input.data(), int(input.size()));
        EXPECT_EQ(Hex(digest), c.digest) << c.length << " bytes";

        // The same bytes in two updates split inside the last block.
        const size_t split = c.length - c.length % 64 / 2;
        // The split holds back half of the length's remainder modulo 64: 119 leaves 55, so the
        // updates get 92 and 27 bytes. With a remainder of 0 or 1 the second update is empty and
        // must not change the digest.
        MD5Context context;
        MD5Init(&context);
        MD5Update(&context, input.data(), split);
        MD5Update(&context, input.data() + split, c.length - split);
        MD5Final(digest, &context);
        EXPECT_EQ(Hex(digest), c.digest) << c.length << " bytes, split at " << split;
    }
}

TEST(Md5, ChunksOfOddSizesGiveTheSameDigest)
{
    // A long input crosses many block boundaries at odd offsets.
    std::string input;
    // Builds "a0b1c2...", 3890 bytes in all: 60 whole blocks and 50 bytes.
    for (int i = 0; i < 1000; ++i)
        input += char('a' + i % 26) + std::to_string(i);
    uint8_t whole[16];
    CUtils::MD5Digest(whole, reinterpret_cast<const uint8_t*>(input.data()), int(input.size()));

    for (size_t chunk : {1u, 3u, 7u, 55u, 56u, 63u, 64u, 65u, 127u})
    {
        // Each chunk size needs a freshly initialised context, because MD5Final ends the previous
        // one.
        MD5Context context;
        MD5Init(&context);
        for (size_t at = 0; at < input.size(); at += chunk)
            MD5Update(&context, reinterpret_cast<const uint8_t*>(input.data()) + at,
                      std::min(chunk, input.size() - at));
        uint8_t digest[16];
        MD5Final(digest, &context);
        EXPECT_EQ(Hex(digest), Hex(whole)) << "chunk " << chunk;
    }

    // And the suite's last string fed 7 bytes at a time.
    const std::string last = kSuite[6].input;
    MD5Context context;
    MD5Init(&context);
    // The 80 bytes go in as eleven pieces of 7 and a final one of 3, which std::min keeps within
    // the string.
    for (size_t at = 0; at < last.size(); at += 7)
        MD5Update(&context, reinterpret_cast<const uint8_t*>(last.data()) + at,
                  std::min<size_t>(7, last.size() - at));
    uint8_t digest[16];
    MD5Final(digest, &context);
    EXPECT_EQ(Hex(digest), kSuite[6].digest);
}

TEST(Md5, FinalZeroesTheContext)
{
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8_t*>("abc"), 3);
    uint8_t digest[16];
    MD5Final(digest, &context);
    // Viewed as raw bytes, the check covers the whole struct without naming its fields.
    const auto* raw = reinterpret_cast<const uint8_t*>(&context);
    for (size_t i = 0; i < sizeof context; ++i)
        ASSERT_EQ(raw[i], 0) << i;
}

} // namespace
