/*
 * Checks the checksum, byte layout, result codes and replace-on-close behaviour of CCrcFile, and
 * the positioned write of platform::ReplacingFile. The usual test writes items through the class,
 * takes the raw bytes back from disk and compares them with a frame built separately with zlib, or
 * loads them in a second object. Items must be read in the order they were written, since the data
 * carries no type tags. Binary items are kept when Open, the writes, Flush and Close run in that
 * order. Tests of failing writes look at the old file and the folder's listing afterwards.
 */
#include "core/crcfile.h"
#include "platform/replacingfile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

namespace fs = std::filesystem;

namespace
{

using Bytes = std::vector<uint8_t>;

// gtest makes a new object for each test, so each has a folder of its own and finds no files of
// another test in it.
class CrcFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/crcfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    // Deleting a file needs write permission on its folder, not on the file, so the 0444 file of
    // one test goes as well.
    void TearDown() override { fs::remove_all(m_folder); }

    std::string PathOf(const std::string& name) const { return m_folder + "/" + name; }

    // Reads straight from disk, past the class. A missing file gives an empty vector just as an
    // empty file does; FolderEntries tells the two apart.
    static Bytes ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // istreambuf_iterator hands over raw bytes, where istream_iterator would skip those that
        // count as white space, such as 0x0A and 0x20.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // Puts bytes on disk without the class, so that a test can lay down a frame the class itself
    // would not write.
    static void WriteAll(const std::string& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Writes a file through the class: `items` appends, then flush and close.
    template <typename F> Bytes Save(const std::string& name, F items)
    {
        CCrcFile file(true, PathOf(name));
        // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a
        // function that returns Bytes.
        EXPECT_TRUE(file.Open());
        items(file);
        EXPECT_TRUE(file.Flush());
        // The target keeps its old contents until Close, so the bytes can be read back only after
        // it.
        file.Close();
        return ReadAll(PathOf(name));
    }

    // The whole file as the layout gives it, with the CRC from zlib: its
    // running value ~0 starts the register at 0, as this format does.
    static Bytes Framed(const Bytes& data)
    {
        static const Bytef none = 0; // zlib answers 0 for a null buffer
        // zlib inverts the running value on entry and the result on exit: ~0xFFFFFFFF is 0, and
        // without data the register stays 0 and comes out as 0xFFFFFFFF. The checksum covers the
        // data alone, not the length field.
        const uint32_t crc =
            uint32_t(crc32(0xFFFFFFFFul, data.empty() ? &none : data.data(), uInt(data.size())));
        Bytes file;
        // Both numbers are stored lowest byte first: four bytes of CRC, then eight of length, 12
        // in front of the data. Six bytes of data give a length field of 06 and seven zeros.
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(crc >> (8 * i)));
        for (int i = 0; i < 8; ++i)
            file.push_back(uint8_t(uint64_t(data.size()) >> (8 * i)));
        file.insert(file.end(), data.begin(), data.end());
        return file;
    }

    // Writes `items` to `path` in a child process whose files may not grow
    // beyond `limit` bytes (a full disk): 0 when both Flush and Close
    // reported the failure, 3 or 4 when one claimed success.
    static int ExitOfWriteUnderLimit(const std::string& path, rlim_t limit,
                                     const std::function<void(CCrcFile&)>& items)
    {
        // The limit applies to a whole process, and a lowered hard limit cannot be raised again
        // without privilege, so a child takes it on.
        const pid_t child = fork();
        if (child < 0)
            return -1;
        if (child == 0)
        {
            // By default SIGXFSZ kills the process at the limit. Ignored, it lets the write fail
            // with EFBIG, which gives the class an error to report.
            signal(SIGXFSZ, SIG_IGN);
            rlimit l{limit, limit};
            setrlimit(RLIMIT_FSIZE, &l);
            CCrcFile file(true, path);
            if (!file.Open())
                _exit(2);
            items(file);
            const bool flushed = file.Flush();
            const bool stored = file.Close();
            // _exit ends the child here: it does not return into the test runner, whose TearDown
            // would delete the parent's folder, and the file's destructor does not run. A
            // temporary file must therefore be gone by the time Close returns. A successful Flush
            // gives 3 whatever Close says; 4 means that only Close claimed success.
            _exit(flushed ? 3 : stored ? 4 : 0);
        }
        int status = 0;
        // A child ended by a signal has no exit status. It gives -1, so a crash cannot pass for
        // the 0 of a reported failure.
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    // Hidden names are listed too, so a temporary file left behind shows up. The iterator promises
    // no order, hence the sort.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_folder;
};

TEST_F(CrcFileTest, CrcCheckValues)
{
    EXPECT_EQ(CCrcFile::Crc32(nullptr, 0), 0xFFFFFFFFu);
    // This is not the usual CRC-32 of "abc", which starts the register at all ones instead of 0.
    EXPECT_EQ(CCrcFile::Crc32(reinterpret_cast<const uint8_t*>("abc"), 3), 0x359A672Fu);
}

// The checksum as files written so far carry it: one bit at a time through
// the reflected polynomial, the register starting at 0, inverted at the end.
static uint32_t BitwiseRegisterCrc(const uint8_t* data, size_t length)
{
    // From 0, leading zero bytes leave the register at 0: four zero bytes have the same checksum
    // as no bytes at all. Only the stored length tells such data apart.
    uint32_t reg = 0;
    for (size_t i = 0; i < length; ++i)
    {
        reg ^= data[i];
        // The lowest bit leaves first. For the single byte 0x80 seven shifts bring its bit down to
        // 1, the eighth step gives 0xEDB88320, and the inverted result is 0x12477CDF.
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? 0xEDB88320u ^ (reg >> 1) : reg >> 1;
    }
    return ~reg;
}

// Bytes from a linear congruential sequence started at `seed`.
static std::vector<uint8_t> SequenceBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
    {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes in every run and a
        // failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a sequence repeat after few steps; the
        // lowest one merely alternates.
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

TEST_F(CrcFileTest, CrcEqualsTheBitwiseRegisterAtEveryLengthAndAlignment)
{
    // The spare 64 bytes keep the furthest read, offset 15 plus length 4096, inside the 4160
    // bytes.
    const std::vector<uint8_t> bytes = SequenceBytes(4096 + 64, 0x2545F491u);
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t length : {size_t(1), size_t(3), size_t(7), size_t(8), size_t(9), size_t(31), size_t(64),
                              size_t(255), size_t(1000), size_t(4096)})
            ASSERT_EQ(CCrcFile::Crc32(bytes.data() + offset, length), BitwiseRegisterCrc(bytes.data() + offset, length))
                << "offset " << offset << ", length " << length;
}

TEST_F(CrcFileTest, CrcEqualsTheBitwiseRegisterAtEveryLengthThroughTheFoldingSizes)
{
    // Every length from 1 to past 16 four-lane folds, so that each count of
    // whole blocks and every tail under a block meets every alignment.
    const std::vector<uint8_t> bytes = SequenceBytes(1100 + 16, 0x9E3779B9u);
    // That makes 17600 comparisons, so ASSERT stops at the first mismatch rather than reporting
    // thousands. The furthest read ends at byte 1115 of 1116.
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t length = 1; length <= 1100; ++length)
            ASSERT_EQ(CCrcFile::Crc32(bytes.data() + offset, length), BitwiseRegisterCrc(bytes.data() + offset, length))
                << "offset " << offset << ", length " << length;
    // Long runs against zlib's own tables (its running value ~0 starts the
    // register at 0).
    const std::vector<uint8_t> run = SequenceBytes((3 << 20) + 77, 0x7F4A7C15u);
    // Each run starts 3 bytes in and is 3 bytes shorter, so the longest ends exactly at the end of
    // the buffer.
    for (size_t length : {size_t(1) << 20, (size_t(3) << 20) + 77, size_t(65536 + 15)})
        EXPECT_EQ(CCrcFile::Crc32(run.data() + 3, length - 3), uint32_t(crc32(0xFFFFFFFFul, run.data() + 3, uInt(length - 3))))
            << length;
}

TEST_F(CrcFileTest, EmptyFileIsTwelveBytesAndLoadsAtItsEnd)
{
    // Even with no items Flush and Close leave a header: the CRC of no data, 0xFFFFFFFF, and a
    // length of 0. Load accepts it with 0, whereas a file of zero bytes gives -1.
    const Bytes bytes = Save("empty.dat", [](CCrcFile&) {});
    EXPECT_EQ(bytes, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));

    CCrcFile file(false, PathOf("empty.dat"));
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.Load(), 0);
    EXPECT_TRUE(file.IsAtEnd());
}

// Pins the layout byte by byte. Numbers are stored lowest byte first; a bool is an int with the
// sense turned round, 0 for true and 1 for false. A string is four bytes of decimal digits padded
// with NULs, then its characters up to the first NUL, without a terminator.
TEST_F(CrcFileTest, ExactBytesOfEachItemKind)
{
    struct Case
    {
        const char* what;
        std::function<void(CCrcFile&)> write;
        Bytes data;
    };
    const uint8_t blob[] = {0x00, 0xFF, 0x7F};
    const std::vector<Case> cases = {
        {"int", [](CCrcFile& f) { f.WriteInt(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
        {"negative int", [](CCrcFile& f) { f.WriteInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"float", [](CCrcFile& f) { f.WriteFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"float -2.5", [](CCrcFile& f) { f.WriteFloat(-2.5f); }, {0x00, 0x00, 0x20, 0xC0}},
        {"double", [](CCrcFile& f) { f.WriteDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"double 0.1",
         [](CCrcFile& f) { f.WriteDouble(0.1); },
         {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}},
        {"bool true", [](CCrcFile& f) { f.WriteBool(true); }, {0, 0, 0, 0}},
        {"bool false", [](CCrcFile& f) { f.WriteBool(false); }, {1, 0, 0, 0}},
        {"bytes", [&](CCrcFile& f) { f.WriteBytes(blob, 3); }, {0x00, 0xFF, 0x7F}},
        {"no bytes", [&](CCrcFile& f) { f.WriteBytes(blob, 0); }, {}},
        {"empty string", [](CCrcFile& f) { f.WriteString(""); }, {'0', 0, 0, 0}},
        {"string", [](CCrcFile& f) { f.WriteString("Hi"); }, {'2', 0, 0, 0, 'H', 'i'}},
        {"string to its NUL",
         [](CCrcFile& f) { f.WriteString(std::string("ab\0cd", 5)); },
         {'2', 0, 0, 0, 'a', 'b'}},
        {"items back to back",
         [](CCrcFile& f)
         {
             // Items are packed without padding: 4 + 4 + (4 + 1) = 13 bytes.
             f.WriteInt(1);
             f.WriteBool(true);
             f.WriteString("x");
         },
         {1, 0, 0, 0, 0, 0, 0, 0, '1', 0, 0, 0, 'x'}},
    };
    // The cases share one name, so from the second on each Save also replaces an existing file.
    for (const auto& c : cases)
        EXPECT_EQ(Save("item.dat", c.write), Framed(c.data)) << c.what;
}

// The length field holds digits from the left. Four places make 9999 the largest length, and at
// four digits no NUL is left in the field.
TEST_F(CrcFileTest, StringLengthFields)
{
    struct Case
    {
        size_t length;
        uint8_t field[4];
    };
    const Case cases[] = {
        {0, {'0', 0, 0, 0}},          {9, {'9', 0, 0, 0}},          {10, {'1', '0', 0, 0}},
        {99, {'9', '9', 0, 0}},       {100, {'1', '0', '0', 0}},    {999, {'9', '9', '9', 0}},
        {1000, {'1', '0', '0', '0'}}, {9999, {'9', '9', '9', '9'}},
    };
    for (const auto& c : cases)
    {
        std::string text;
        for (size_t i = 0; i < c.length; ++i)
            text += char('A' + i % 26);
        const Bytes bytes = Save("s.dat", [&](CCrcFile& f) { f.WriteString(text); });
        // ASSERT, because the iterators below step 16 bytes in and would leave a shorter vector. A
        // length of 100 makes a file of 116 bytes.
        ASSERT_EQ(bytes.size(), 12 + 4 + c.length);
        EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 16), Bytes(c.field, c.field + 4)) << c.length;
        EXPECT_EQ(std::string(bytes.begin() + 16, bytes.end()), text);

        CCrcFile file(false, PathOf("s.dat"));
        ASSERT_TRUE(file.Open());
        ASSERT_EQ(file.Load(), 0);
        EXPECT_EQ(file.ReadString(), text) << c.length;
        EXPECT_TRUE(file.IsAtEnd());
    }
}

TEST_F(CrcFileTest, OverlongStringIsCutToTheLargestLength)
{
    // Of the 12345 characters 9999 are stored, with the field "9999"; the other 2346 are dropped.
    // If the field and the stored characters disagreed, the int behind them would be read from the
    // wrong place.
    const std::string text(12345, 'z');
    const Bytes bytes = Save("long.dat",
                             [&](CCrcFile& f)
                             {
                                 f.WriteString(text);
                                 f.WriteInt(7);
                             });
    CCrcFile file(false, PathOf("long.dat"));
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(file.Load(), 0);
    EXPECT_EQ(file.ReadString(), std::string(9999, 'z'));
    EXPECT_EQ(file.ReadInt(), 7); // the items after it still line up
}

// Parsing stops at the first character that is no digit: "12" NUL "X" gives 12, "3qqq" gives 3,
// and "x9" gives 0. All four bytes of the field are used up in each case, as IsAtEnd shows.
TEST_F(CrcFileTest, StringFieldReadsLeadingDigitsOnly)
{
    struct Case
    {
        Bytes data;
        std::string text;
    };
    const Case cases[] = {
        {{'1', '2', 0, 'X', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}, "abcdefghijkl"},
        {{'3', 'q', 'q', 'q', 'x', 'y', 'z'}, "xyz"},
        {{'x', '9', 0, 0}, ""},
    };
    for (const auto& c : cases)
    {
        WriteAll(PathOf("f.dat"), Framed(c.data));
        CCrcFile file(false, PathOf("f.dat"));
        ASSERT_TRUE(file.Open());
        ASSERT_EQ(file.Load(), 0);
        EXPECT_EQ(file.ReadString(), c.text);
        EXPECT_TRUE(file.IsAtEnd());
    }
}

TEST_F(CrcFileTest, RoundTripOfEveryItemKind)
{
    const int32_t ints[] = {0, 1, -1, std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max()};
    // Negative zero, a value below the normal range and infinity are the ones a conversion through
    // text or arithmetic could alter.
    const float floats[] = {0.0f, -0.0f, 1.5e-40f, std::numeric_limits<float>::infinity(), 3.4e38f};
    const double doubles[] = {-0.0, 5e-324, 1.0 / 3.0, -std::numeric_limits<double>::infinity(), 1.7e308};
    const uint8_t blob[5] = {9, 0, 255, 1, 128};
    Save("all.dat",
         [&](CCrcFile& f)
         {
             for (auto v : ints)
                 f.WriteInt(v);
             for (auto v : floats)
                 f.WriteFloat(v);
             for (auto v : doubles)
                 f.WriteDouble(v);
             f.WriteBool(true);
             f.WriteBool(false);
             f.WriteBytes(blob, 5);
             f.WriteString("state 1");
         });

    CCrcFile file(false, PathOf("all.dat"));
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(file.Load(), 0);
    for (auto v : ints)
        EXPECT_EQ(file.ReadInt(), v);
    // Compared as bits, since == takes 0.0 and -0.0 for equal and would miss a lost sign.
    for (auto v : floats)
        EXPECT_EQ(std::bit_cast<uint32_t>(file.ReadFloat()), std::bit_cast<uint32_t>(v));
    for (auto v : doubles)
        EXPECT_EQ(std::bit_cast<uint64_t>(file.ReadDouble()), std::bit_cast<uint64_t>(v));
    EXPECT_TRUE(file.ReadBool());
    // One bool is still unread here, so the end must not be reported early.
    EXPECT_FALSE(file.IsAtEnd());
    EXPECT_FALSE(file.ReadBool());
    uint8_t back[5] = {};
    file.ReadBytes(back, 5);
    EXPECT_EQ(std::memcmp(back, blob, 5), 0);
    EXPECT_EQ(file.ReadString(), "state 1");
    EXPECT_TRUE(file.IsAtEnd());
}

TEST_F(CrcFileTest, StoredBoolOtherThanZeroReadsFalse)
{
    // WriteBool writes just 0 or 1, so the 2 is framed by hand. Only a stored 0 reads as true.
    WriteAll(PathOf("b.dat"), Framed({0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
    CCrcFile file(false, PathOf("b.dat"));
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(file.Load(), 0);
    EXPECT_TRUE(file.ReadBool());
    EXPECT_FALSE(file.ReadBool());
    EXPECT_FALSE(file.ReadBool());
}

TEST_F(CrcFileTest, LoadTellsGoodBadAndEmptyApart)
{
    const Bytes good = Save("good.dat",
                            [](CCrcFile& f)
                            {
                                f.WriteInt(42);
                                f.WriteString("abc");
                            });
    // Returns what Load says of the given bytes: 0 for a good file, -1 for an empty one, 1 for a
    // damaged one.
    auto loadOf = [&](const Bytes& bytes)
    {
        WriteAll(PathOf("x.dat"), bytes);
        CCrcFile file(false, PathOf("x.dat"));
        EXPECT_TRUE(file.Open());
        return file.Load();
    };

    EXPECT_EQ(loadOf(good), 0);
    EXPECT_EQ(loadOf({}), -1);
    // The good file has 12 + 4 + (4 + 3) = 23 bytes, so lengths 1 to 22 are tried, cuts inside the
    // header among them.
    for (size_t size = 1; size < good.size(); ++size)
        EXPECT_EQ(loadOf(Bytes(good.begin(), good.begin() + long(size))), 1) << "truncated to " << size;
    for (size_t at = 0; at < good.size(); ++at)
    {
        if (at >= 4 && at < 12)
            continue; // a changed length field is covered below
        Bytes bad = good;
        // A CRC detects a change of any single bit, whether it lies in the data or in the stored
        // CRC itself.
        bad[at] ^= 0x01;
        EXPECT_EQ(loadOf(bad), 1) << "byte " << at << " flipped";
    }
    Bytes longer = good;
    longer[4] += 1; // stored length one more than the bytes that follow
    EXPECT_EQ(loadOf(longer), 1);
    Bytes huge = good;
    // Byte 11 is the top byte of the length. With 0x80 there the number is at least 2^63 and would
    // be negative if taken as signed.
    huge[11] = 0x80; // a length no file holds
    EXPECT_EQ(loadOf(huge), 1);
}

TEST_F(CrcFileTest, TrailingBytesLoadButNeverReachTheEnd)
{
    // The length field still says 4, so the CRC is taken over the int alone and matches. The extra
    // byte shows only in IsAtEnd, which stays false after the last item.
    Bytes bytes = Save("t.dat", [](CCrcFile& f) { f.WriteInt(5); });
    bytes.push_back(0xAA);
    WriteAll(PathOf("t.dat"), bytes);
    CCrcFile file(false, PathOf("t.dat"));
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(file.Load(), 0);
    EXPECT_EQ(file.ReadInt(), 5);
    EXPECT_FALSE(file.IsAtEnd());
}

TEST_F(CrcFileTest, ReadsPastTheEndYieldZerosAndStayInTheBuffer)
{
    Save("short.dat",
         [](CCrcFile& f)
         {
             f.WriteInt(-7);
             f.WriteBytes("\x35\x00\x00", 3); // the start of a string field "5"
         });
    CCrcFile file(false, PathOf("short.dat"));
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(file.Load(), 0);
    EXPECT_EQ(file.ReadInt(), -7);
    // Three of the field's four bytes are there. They are used up, and the five characters the
    // digit promises are not.
    EXPECT_EQ(file.ReadString(), ""); // field cut short: no characters left
    EXPECT_TRUE(file.IsAtEnd());
    EXPECT_EQ(file.ReadInt(), 0);
    EXPECT_EQ(file.ReadDouble(), 0.0);
    // A stored 0 means true, yet a bool past the end reads false: missing data does not pass for a
    // stored 0.
    EXPECT_FALSE(file.ReadBool());
    uint8_t out[64];
    // The buffer is filled with 0x55 first, so the zeros checked below must have been written by
    // ReadBytes.
    std::memset(out, 0x55, sizeof out);
    file.ReadBytes(out, sizeof out);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0);
    EXPECT_TRUE(file.IsAtEnd());
}

TEST_F(CrcFileTest, BytesLeftAndReadsPastTheEndAreReported)
{
    Save("left.dat",
         [](CCrcFile& f)
         {
             f.WriteInt(1);
             f.WriteString("abc");
             f.WriteBytes("\x01\x02", 2);
         });
    CCrcFile file(false, PathOf("left.dat"));
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(file.Load(), 0);
    // An int of 4 bytes, a string of 4 + 3 and two single bytes make 13.
    EXPECT_EQ(file.GetBytesLeft(), 13u);
    file.ReadInt();
    EXPECT_EQ(file.ReadString(), "abc");
    EXPECT_EQ(file.GetBytesLeft(), 2u);
    EXPECT_FALSE(file.IsReadPastEnd());
    file.ReadInt(); // wants 4 of the 2 left
    EXPECT_TRUE(file.IsReadPastEnd());
    EXPECT_EQ(file.GetBytesLeft(), 0u);
    // The same open object can load again: it starts over at the first item and clears the mark of
    // the earlier read past the end.
    ASSERT_EQ(file.Load(), 0); // a new load starts clean
    EXPECT_FALSE(file.IsReadPastEnd());
    file.ReadInt();
    // Reading nothing is not a read past the end, even with a null target.
    file.ReadBytes(nullptr, 0);
    EXPECT_FALSE(file.IsReadPastEnd());

    // A string whose length field promises more than is left.
    Save("str.dat", [](CCrcFile& f) { f.WriteBytes("9\0\0\0ab", 6); });
    CCrcFile str(false, PathOf("str.dat"));
    ASSERT_TRUE(str.Open());
    ASSERT_EQ(str.Load(), 0);
    // The field says 9 with two characters left: those two are returned and the shortfall is
    // reported through IsReadPastEnd.
    EXPECT_EQ(str.ReadString(), "ab");
    EXPECT_TRUE(str.IsReadPastEnd());
}

TEST_F(CrcFileTest, BadFileLoadsNothing)
{
    Bytes bytes = Save("bad.dat", [](CCrcFile& f) { f.WriteInt(99); });
    bytes.back() ^= 0xFF;
    WriteAll(PathOf("bad.dat"), bytes);
    CCrcFile file(false, PathOf("bad.dat"));
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(file.Load(), 1);
    // A refused Load leaves nothing to read, so the damaged int does not reach the caller and 0
    // comes back.
    EXPECT_EQ(file.ReadInt(), 0);
}

// A header may claim any length: a file that says more than a file of its
// kind can hold is refused before anything is allocated or read, even when
// the file really is that long (sparse here).
TEST_F(CrcFileTest, ClaimedLengthAboveTheKindsLargestIsRefusedUnread)
{
    const uint64_t huge = uint64_t(100) << 30;
    Bytes header(CCrcFile::kHeaderSize, 0);
    for (int i = 0; i < 8; ++i)
        header[4 + size_t(i)] = uint8_t(huge >> (8 * i));
    WriteAll(PathOf("huge.sta"), header);
    // The file is extended with a hole, so the 100 GiB take up almost no disk space.
    fs::resize_file(PathOf("huge.sta"), CCrcFile::kHeaderSize + huge);
    CCrcFile file(false, PathOf("huge.sta"));
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.Load(), 1);
    EXPECT_EQ(file.GetBytesLeft(), 0u);

    // A good file larger than the kind allows is refused too; at its size it loads.
    const Bytes good = Save("good.dat", [](CCrcFile& f) { f.WriteDouble(1.5); });
    CCrcFile small(false, PathOf("good.dat"));
    ASSERT_TRUE(small.Open());
    // The limit counts data bytes without the header: one double is 8, so 7 refuses it and 8 lets
    // it through. A refused Load does not prevent a second one.
    EXPECT_EQ(small.Load(7), 1);
    EXPECT_EQ(small.Load(8), 0);
    EXPECT_EQ(small.ReadDouble(), 1.5);
}

TEST_F(CrcFileTest, TextFileHoldsExactlyWhatWasWritten)
{
    {
        // Text goes out as it is, with no header, no terminator and no change of line ends. Close
        // alone keeps it, while binary items also need Flush.
        CCrcFile file(true, PathOf("data.s2p"));
        ASSERT_TRUE(file.Open());
        file.WriteText("!header\r\n");
        file.WriteText("1 2 3");
        file.Close();
    }
    const Bytes bytes = ReadAll(PathOf("data.s2p"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "!header\r\n1 2 3");
}

TEST_F(CrcFileTest, OpenFailures)
{
    CCrcFile missing(false, PathOf("none.dat"));
    EXPECT_FALSE(missing.Open());
    CCrcFile noFolder(true, PathOf("no/such/folder.dat"));
    EXPECT_FALSE(noFolder.Open());
    // The target is an existing folder, which a file cannot replace.
    CCrcFile folder(true, m_folder);
    EXPECT_FALSE(folder.Open());
}

TEST_F(CrcFileTest, OldFileStaysUntilTheNewOneIsClosed)
{
    const Bytes old = Save("state.sta", [](CCrcFile& f) { f.WriteInt(1); });
    {
        CCrcFile file(true, PathOf("state.sta"));
        ASSERT_TRUE(file.Open());
        file.WriteInt(2);
        // Flush completes the new data but does not touch the target; the exchange comes with
        // Close or, as here, with the destructor.
        ASSERT_TRUE(file.Flush());
        EXPECT_EQ(ReadAll(PathOf("state.sta")), old);
    } // the destructor closes and commits
    EXPECT_EQ(ReadAll(PathOf("state.sta")), Framed({2, 0, 0, 0}));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"state.sta"});
}

TEST_F(CrcFileTest, FailedWriteKeepsThePreviousFile)
{
    const Bytes old = Save("state.sta", [](CCrcFile& f) { f.WriteInt(1); });
    const std::string path = PathOf("state.sta");
    // A file-size limit stands in for a full disk.
    EXPECT_EQ(ExitOfWriteUnderLimit(path, 100,
                                    [](CCrcFile& file)
                                    {
                                        // 4096 bytes cannot fit under the limit of 100, while the
                                        // old file of 16 bytes was written by the parent without a
                                        // limit.
                                        const std::vector<uint8_t> big(4096, 7);
                                        file.WriteBytes(big.data(), int(big.size()));
                                    }),
              0);
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"state.sta"});
}

// A file written piece by piece: runs of small items and blocks.
struct Piece
{
    size_t ints = 0;   // that many WriteInt calls
    size_t block = 0;  // then one WriteBytes of that many bytes
};

// The bytes the pieces stand for, built without the class.
Bytes PieceBytes(const std::vector<Piece>& pieces)
{
    Bytes data;
    // The running value goes on from piece to piece. WritePieces repeats this sequence and the
    // block formula, so a change to either must be made in both places.
    uint32_t next = 1;
    for (const Piece& p : pieces)
    {
        for (size_t i = 0; i < p.ints; ++i, next = next * 2654435761u + 1)
            for (int b = 0; b < 4; ++b)
                data.push_back(uint8_t(next >> (8 * b)));
        // The pattern depends on the block's size as well as on the position, so blocks of
        // different sizes differ.
        for (size_t i = 0; i < p.block; ++i)
            data.push_back(uint8_t((i * 131 + p.block) >> 3));
    }
    return data;
}

void WritePieces(CCrcFile& file, const std::vector<Piece>& pieces)
{
    uint32_t next = 1;
    for (const Piece& p : pieces)
    {
        for (size_t i = 0; i < p.ints; ++i, next = next * 2654435761u + 1)
            file.WriteInt(int32_t(next));
        Bytes block(p.block);
        for (size_t i = 0; i < p.block; ++i)
            block[i] = uint8_t((i * 131 + p.block) >> 3);
        // Also called for a block of 0 bytes, where data() may be null, so empty writes among
        // other items are covered.
        file.WriteBytes(block.data(), int(block.size()));
    }
}

TEST_F(CrcFileTest, StreamedItemsGiveExactlyTheFramedBytes)
{
    // The sizes come from the class's own constants, so the cases stay at its boundaries when
    // these change. kStage / 4 ints fill the stage exactly.
    constexpr size_t kStage = CCrcFile::kStageSize;
    constexpr size_t kDirect = CCrcFile::kDirectWriteSize;
    const struct
    {
        const char* what;
        std::vector<Piece> pieces;
    } cases[] = {
        {"one int", {{1, 0}}},
        {"the stage filled exactly", {{kStage / 4, 0}}},
        {"one int past the stage", {{kStage / 4 + 1, 0}}},
        {"small items over several stages", {{3 * kStage / 4 + 5, 0}}},
        {"a block just under the direct size", {{0, kDirect - 1}}},
        {"a block of the direct size", {{0, kDirect}}},
        {"a block of the stage's size", {{0, kStage}}},
        {"a block one past the stage", {{0, kStage + 1}}},
        {"a block that no longer fits the stage", {{0, kStage - 3}, {1, 0}}},
        {"items around direct blocks",
         {{10, kDirect}, {10, kDirect - 1}, {0, 3 << 20}, {1, 0}, {kStage / 4 - 2, 7}, {3, 0}}},
    };
    for (const auto& c : cases)
    {
        const Bytes data = PieceBytes(c.pieces);
        EXPECT_EQ(Save("s.dat", [&](CCrcFile& f) { WritePieces(f, c.pieces); }), Framed(data)) << c.what;
        CCrcFile back(false, PathOf("s.dat"));
        ASSERT_TRUE(back.Open()) << c.what;
        ASSERT_EQ(back.Load(), 0) << c.what;
        EXPECT_EQ(back.GetBytesLeft(), data.size()) << c.what;
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"s.dat"}) << c.what;
    }
}

TEST_F(CrcFileTest, ItemsWrittenBeforeOpenLeadTheData)
{
    CCrcFile file(true, PathOf("early.dat"));
    // Items written before Open are held and come out first, under the same header and CRC as the
    // later ones.
    file.WriteInt(5);
    ASSERT_TRUE(file.Open());
    file.WriteInt(6);
    ASSERT_TRUE(file.Flush());
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadAll(PathOf("early.dat")), Framed({5, 0, 0, 0, 6, 0, 0, 0}));
}

TEST_F(CrcFileTest, AWriteThatFailsWhileStreamingKeepsThePreviousFile)
{
    const Bytes old = Save("state.sta", [](CCrcFile& f) { f.WriteInt(1); });
    const std::string path = PathOf("state.sta");
    // Small and large items are mixed so that the limits below fall into different kinds of
    // writes.
    const std::vector<Piece> pieces = {
        {100, 0}, {0, 5 * CCrcFile::kDirectWriteSize}, {CCrcFile::kStageSize / 2, 0}, {0, 2 << 20}, {9, 0}};
    // A file-size limit stands in for a full disk: in the first stage's
    // write, in a direct block, in a later stage, in the last bytes.
    for (const rlim_t limit : {rlim_t(100), rlim_t(CCrcFile::kStageSize + 100), rlim_t(900000),
                               rlim_t(PieceBytes(pieces).size())})
    {
        // The last limit equals the size of the data, and the file is 12 bytes longer with its
        // header, so there just the final bytes fail.
        EXPECT_EQ(ExitOfWriteUnderLimit(path, limit, [&](CCrcFile& file) { WritePieces(file, pieces); }), 0)
            << limit;
        EXPECT_EQ(ReadAll(path), old) << limit;
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"state.sta"}) << limit;
    }
}

TEST_F(CrcFileTest, APositionedWriteOnlyOverwritesWhatWasWritten)
{
    const std::string path = PathOf("f.bin");
    WriteAll(path, {9});
    const struct
    {
        // Four bytes are written first, so an overwrite may end at 4 at most: 2+2 fits and 3+2
        // does not. An empty one at 4 is accepted, at 5 it is refused.
        uint64_t offset;
        size_t count;
        bool ok;
    } cases[] = {{0, 4, true}, {2, 2, true}, {4, 0, true}, {3, 2, false}, {5, 0, false}, {0, 5, false}};
    for (const auto& c : cases)
    {
        platform::ReplacingFile file(path);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("abcd", 4));
        EXPECT_EQ(file.WriteAt("WXYZ", c.count, c.offset), c.ok) << c.offset << "+" << c.count;
        // A refused WriteAt makes Commit fail too, so the old byte 9 stays.
        EXPECT_EQ(file.Commit(), c.ok) << c.offset << "+" << c.count;
        Bytes want = {9};
        if (c.ok)
        {
            want = {'a', 'b', 'c', 'd'};
            // For offset 2 and count 2 the result is "abWX".
            std::copy_n("WXYZ", c.count, want.begin() + std::ptrdiff_t(c.offset));
        }
        EXPECT_EQ(ReadAll(path), want) << c.offset << "+" << c.count;
        WriteAll(path, {9});
    }
}

TEST_F(CrcFileTest, ReplacedFileKeepsItsPermissions)
{
    Save("p.dat", [](CCrcFile& f) { f.WriteInt(1); });
    // The second Save puts a new file in place of this one, so the mode has to be carried over
    // from the old file.
    fs::permissions(PathOf("p.dat"), fs::perms::owner_read | fs::perms::owner_write);
    Save("p.dat", [](CCrcFile& f) { f.WriteInt(2); });
    EXPECT_EQ(fs::status(PathOf("p.dat")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CrcFileTest, AbandonedWriteKeepsThePreviousFileByteForByte)
{
    const Bytes old = Save("state.sta", [](CCrcFile& f) { f.WriteString("previous"); });
    const std::string path = PathOf("state.sta");
    // Closed without Flush, deleted without Close, deleted with nothing
    // written: the old file stays and no temporary file is left.
    {
        CCrcFile file(true, path);
        ASSERT_TRUE(file.Open());
        file.WriteInt(5);
        // The int was never flushed, so Close reports failure and does not replace the target.
        EXPECT_FALSE(file.Close());
    }
    {
        CCrcFile file(true, path);
        ASSERT_TRUE(file.Open());
        file.WriteDouble(1.5);
    }
    {
        CCrcFile file(true, path);
        ASSERT_TRUE(file.Open());
    }
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"state.sta"});
}

TEST_F(CrcFileTest, ReadOnlyFileIsNotReplaced)
{
    const Bytes old = Save("kit.dat", [](CCrcFile& f) { f.WriteInt(1); });
    const std::string path = PathOf("kit.dat");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    struct stat before
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    CCrcFile file(true, path);
    EXPECT_FALSE(file.Open());
    // After a failed Open the object can still be used: the write has no effect on disk, and Flush
    // and Close both return false.
    file.WriteInt(2);
    EXPECT_FALSE(file.Flush());
    EXPECT_FALSE(file.Close());

    struct stat after
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The same inode shows that the file was not exchanged for another with equal contents.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"kit.dat"});
}

TEST_F(CrcFileTest, OnlyRegularFilesAreOpened)
{
    // A FIFO without a writer would block a plain open for ever.
    const std::string fifo = PathOf("pipe.sta");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    CCrcFile reader(false, fifo);
    EXPECT_FALSE(reader.Open());
    CCrcFile writer(true, fifo);
    EXPECT_FALSE(writer.Open());
    // A device that never ends would otherwise be read without limit.
    CCrcFile device(false, "/dev/zero");
    EXPECT_FALSE(device.Open());
}

TEST_F(CrcFileTest, StaleTemporariesOfDeadWritersAreRemovedOnTheNextWrite)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    // Once waited for, the child's process number belongs to no process. The parent's number
    // serves as that of a live writer.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), live = std::to_string(getppid());
    // Temporary names of this version and, beside their target, of earlier ones.
    const struct
    {
        // A leftover goes only when its number is that of a dead process. A live writer's file
        // stays, as does a name without a number, and an older-style name belonging to another
        // target.
        std::string name;
        bool kept;
    } cases[] = {
        {".~replacing." + dead + ".3", false}, {"state.sta.~" + dead + ".3", false},
        {".~replacing." + live + ".1", true},  {"state.sta.~" + live + ".1", true},
        {".~replacing.x.1", true},             {"state.sta.~x.1", true},
        {"other.sta.~" + dead + ".0", true},
    };
    std::vector<std::string> want = {"state.sta"};
    for (const auto& c : cases)
    {
        WriteAll(PathOf(c.name), {1, 2, 3});
        if (c.kept)
            want.push_back(c.name);
    }

    Save("state.sta", [](CCrcFile& f) { f.WriteInt(1); });
    std::sort(want.begin(), want.end());
    EXPECT_EQ(FolderEntries(), want);
}

TEST_F(CrcFileTest, NamesUpToTheFileSystemsLongestAreWritten)
{
    // The temporary file's name does not grow with the target's.
    for (const std::size_t length : {std::size_t(246), std::size_t(254), std::size_t(255)})
    {
        // The suffix counts towards the length, so the longest name has exactly 255 characters. A
        // temporary name made by adding to it would be too long.
        const std::string name = std::string(length - 4, 'n') + ".sta";
        Save(name, [](CCrcFile& f) { f.WriteInt(7); });
        CCrcFile reader(false, PathOf(name));
        ASSERT_TRUE(reader.Open()) << length;
        EXPECT_EQ(FolderEntries().size(), 1u) << length;
        ::unlink(PathOf(name).c_str());
    }
}

} // namespace
