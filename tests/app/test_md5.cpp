#include "core/md5.h"
#include "core/utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

std::string Hex(const uint8_t digest[16])
{
    std::string text;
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

TEST(Md5, ChunksOfOddSizesGiveTheSameDigest)
{
    // A long input crosses many block boundaries at odd offsets.
    std::string input;
    for (int i = 0; i < 1000; ++i)
        input += char('a' + i % 26) + std::to_string(i);
    uint8_t whole[16];
    CUtils::MD5Digest(whole, reinterpret_cast<const uint8_t*>(input.data()), int(input.size()));

    for (size_t chunk : {1u, 3u, 7u, 55u, 56u, 63u, 64u, 65u, 127u})
    {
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
    const auto* raw = reinterpret_cast<const uint8_t*>(&context);
    for (size_t i = 0; i < sizeof context; ++i)
        ASSERT_EQ(raw[i], 0) << i;
}

} // namespace
