#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "platform/profile.h"
#include "platform/replacingfile.h"

#include "testfolder.h"
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace
{
void Put(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

TEST(Profile, ReadsWithDefaultsAndWin32Rules)
{
    TestFolder dir;
    const std::string path = dir.File("a.ini");
    Put(path,
        "; comment\n[Main]\nKey = value  \nQuoted=\"x y\"\nNoEquals\n[Other]\r\nkey=other\r\nNum= 42x\n");
    struct Case
    {
        const char* section;
        const char* key;
        const char* def;
        const char* want;
    } cases[] = {
        {"Main", "Key", "d", "value"},     // blanks around the value go
        {"MAIN", "kEY", "d", "value"},     // names match without regard to case
        {"Main", "Quoted", "d", "x y"},    // one pair of quotes is removed
        {"Main", "NoEquals", "d  ", "d"},  // a line without "=" is no key; trailing blanks of def go
        {"Main", "Missing", "def", "def"}, // missing key
        {"Nowhere", "Key", "def", "def"},  // missing section
        {"Other", "key", "", "other"},     // CR LF lines read the same
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadProfileString(c.section, c.key, c.def, path), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(ReadProfileString("Main", "Key", "def", dir.File("absent.ini")), "def");
    EXPECT_EQ(ReadProfileInt("Other", "Num", 7, path), 42);
    EXPECT_EQ(ReadProfileInt("Other", "Missing", 7, path), 7);
    EXPECT_EQ(ReadProfileInt("Main", "Key", 7, path), 0);
}

TEST(Profile, LongValueIsCutToTheBuffer)
{
    TestFolder dir;
    const std::string path = dir.File("a.ini");
    const std::string longValue(300, 'v');
    ASSERT_TRUE(WriteProfileString("S", "K", longValue, path));
    EXPECT_EQ(ReadProfileString("S", "K", "", path), std::string(259, 'v'));
    EXPECT_EQ(ReadProfileString("S", "K", "", path, 1000), longValue);
    EXPECT_EQ(ReadProfileString("S", "Missing", std::string(300, 'd'), path), std::string(259, 'd'));
}

TEST(Profile, ListsAreDoubleNulEnded)
{
    TestFolder dir;
    const std::string path = dir.File("a.ini");
    Put(path, "top=1\n[A]\nx=1\ny = 2\nplain\n[B]\n[c]\nz=3\n");
    using namespace std::string_literals;
    EXPECT_EQ(ReadProfileSectionNames(path), "A\0B\0c\0\0"s);
    EXPECT_EQ(ReadProfileSection("a", path), "x=1\0y=2\0plain\0\0"s);
    EXPECT_EQ(ReadProfileSection("B", path), "\0\0"s);
    EXPECT_EQ(ReadProfileSection("none", path), "\0\0"s);
    // Too small: the last name is cut and the list still ends in two NULs.
    EXPECT_EQ(ReadProfileSectionNames(path, 5), "A\0B\0\0"s.substr(0, 3) + "\0\0"s);

    Put(path, "no sections here\nk=v\n");
    EXPECT_EQ(ReadProfileSectionNames(path), "\0\0"s);
}

TEST(Profile, WriteCreatesThenKeepsLinesCommentsAndOrder)
{
    TestFolder dir;
    const std::string path = dir.File("new.ini");
    ASSERT_TRUE(WriteProfileString("One", "a", "1", path));
    ASSERT_TRUE(WriteProfileString("Two", "b", "2", path));
    ASSERT_TRUE(WriteProfileString("One", "c", "3", path));
    EXPECT_EQ(Slurp(path), "[One]\r\na=1\r\nc=3\r\n[Two]\r\nb=2\r\n");

    Put(path, "; keep me\n[One]\na=1\n; inner\nB = old\n\n[Two]\nb=2\n");
    ASSERT_TRUE(WriteProfileString("one", "b", "new", path));
    ASSERT_TRUE(WriteProfileString("One", "d", "4", path));
    EXPECT_EQ(Slurp(path), "; keep me\r\n[One]\r\na=1\r\n; inner\r\nb=new\r\nd=4\r\n\r\n[Two]\r\nb=2\r\n");
    EXPECT_EQ(ReadProfileString("One", "B", "", path), "new");

    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1);
}

// A file saved by an editor that starts UTF-8 text with a byte order mark:
// its first section is still the first section, and a write changes the key
// in place, keeps the mark and adds no second section of the same name.
TEST(Profile, AByteOrderMarkIsNoPartOfTheFirstLine)
{
    TestFolder dir;
    const std::string path = dir.File("marked.ini");
    const std::string mark = "\xEF\xBB\xBF";
    Put(path, mark + "[CalKit]\r\nLabel=Mine\r\nDescription=d\r\n[CLSs]\r\nSA=1\r\n");
    EXPECT_EQ(ReadProfileString("CalKit", "Label", "none", path), "Mine");
    EXPECT_EQ(ReadProfileSectionNames(path), std::string("CalKit\0CLSs\0\0", 13));
    EXPECT_EQ(ReadProfileSection("CalKit", path), std::string("Label=Mine\0Description=d\0\0", 26));

    ASSERT_TRUE(WriteProfileString("CalKit", "Label", "Mine", path));
    EXPECT_EQ(Slurp(path), mark + "[CalKit]\r\nLabel=Mine\r\nDescription=d\r\n[CLSs]\r\nSA=1\r\n");
    ASSERT_TRUE(WriteProfileString("CalKit", "Label", "New", path));
    EXPECT_EQ(Slurp(path), mark + "[CalKit]\r\nLabel=New\r\nDescription=d\r\n[CLSs]\r\nSA=1\r\n");
}

TEST(Profile, WriteRefusesLineBreaksAndMissingFolders)
{
    TestFolder dir;
    const std::string path = dir.File("a.ini");
    ASSERT_TRUE(WriteProfileString("S", "K", "v", path));
    EXPECT_FALSE(WriteProfileString("S", "K", "v\r\n[Injected]", path));
    EXPECT_FALSE(WriteProfileString("S", "K\nX", "v", path));
    EXPECT_FALSE(WriteProfileString("S]\n[T", "K", "v", path));
    EXPECT_EQ(Slurp(path), "[S]\r\nK=v\r\n");
    EXPECT_FALSE(WriteProfileString("S", "K", "v", dir.File("no/such/folder/a.ini")));
}

TEST(Profile, ReadsSeeEveryChangeOfTheFile)
{
    TestFolder dir;
    const std::string path = dir.File("c.ini");
    Put(path, "[S]\nk=1\n");
    EXPECT_EQ(ReadProfileInt("S", "k", 0, path), 1);
    Put(path, "[S]\nk=2\n"); // in place, same size, at once
    EXPECT_EQ(ReadProfileInt("S", "k", 0, path), 2);
    ASSERT_TRUE(WriteProfileString("S", "k", "33", path));
    EXPECT_EQ(ReadProfileInt("S", "k", 0, path), 33);
    std::filesystem::remove(path);
    EXPECT_EQ(ReadProfileInt("S", "k", 7, path), 7);
    EXPECT_EQ(ReadProfileString("S", "k", "gone", path), "gone");
}

TEST(Profile, ManyKeysOfABigFileReadTheFirstOfEachName)
{
    TestFolder dir;
    const std::string path = dir.File("big.ini");
    std::ostringstream text;
    for (int s = 0; s < 200; ++s)
    {
        text << "[Section" << s << "]\r\n";
        for (int k = 0; k < 100; ++k)
            text << "Key" << k << " = " << s * 1000 + k << "\r\n";
    }
    text << "[section5]\r\nKey1=duplicate\r\n[Section6]\r\nKEY1=first\r\nKey1=second\r\n";
    Put(path, text.str());
    for (int s = 0; s < 200; s += 7)
        for (int k = 0; k < 100; k += 11)
            ASSERT_EQ(ReadProfileInt("SECTION" + std::to_string(s), "key" + std::to_string(k), -1, path),
                      s * 1000 + k);
    EXPECT_EQ(ReadProfileString("Section5", "Key1", "", path), "5001");
    EXPECT_EQ(ReadProfileString("Section6", "Key1", "", path), "6001");
    EXPECT_EQ(ReadProfileString("Section6", "Key100", "none", path), "none");
}

TEST(Profile, IntegersAreClampedToInt)
{
    TestFolder dir;
    const std::string path = dir.File("n.ini");
    Put(path, "[N]\nbig=99999999999\nsmall=-99999999999\nmax=2147483647\nplain= -12abc\n");
    EXPECT_EQ(ReadProfileInt("N", "big", 0, path), 2147483647);
    EXPECT_EQ(ReadProfileInt("N", "small", 0, path), -2147483647 - 1);
    EXPECT_EQ(ReadProfileInt("N", "max", 0, path), 2147483647);
    EXPECT_EQ(ReadProfileInt("N", "plain", 0, path), -12);
}

TEST(Profile, AFifoIsNoSettingsFile)
{
    TestFolder dir;
    const std::string path = dir.File("fifo.ini");
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    EXPECT_EQ(ReadProfileString("S", "k", "def", path), "def");
    EXPECT_FALSE(WriteProfileString("S", "k", "v", path));
}

// The whole-file reader takes a regular file up to its bound and nothing
// else: beyond the bound (by the file's size, or by what a read gives where
// the size says 0) and for kinds of file that would never end or block, it
// answers at once with nothing.
TEST(RegularFile, ReadsUpToItsBoundAndRefusesTheRestAtOnce)
{
    TestFolder dir;
    constexpr std::uint64_t kBound = 64;
    const std::string exact = dir.File("exact");
    Put(exact, std::string(kBound, 'x'));
    // Sparse: the size without the writing.
    const std::string sparse = dir.File("sparse");
    Put(sparse, std::string(kBound, 'x'));
    ASSERT_EQ(::truncate(sparse.c_str(), off_t(kBound + 1)), 0);
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string zeros = dir.File("zeros");
    ASSERT_EQ(::symlink("/dev/zero", zeros.c_str()), 0);
    // A regular file whose size reads 0 while it yields more than the bound.
    std::string maps;
    {
        std::ifstream in("/proc/self/maps", std::ios::binary);
        maps.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(maps.size(), kBound);

    struct Case
    {
        std::string path;
        std::uint64_t bound;
        bool read;
        int error; // errno when refused
    } cases[] = {
        {exact, kBound, true, 0},
        {exact, kBound - 1, false, EFBIG},
        {sparse, kBound, false, EFBIG},
        {"/proc/self/maps", kBound, false, EFBIG},
        {"/proc/self/maps", std::uint64_t(1) << 30, true, 0},
        {fifo, kBound, false, EINVAL},
        {zeros, kBound, false, EINVAL},
        {dir.File("missing"), kBound, false, ENOENT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path + " bound " + std::to_string(c.bound));
        errno = 0;
        const std::optional<std::string> data = ReadRegularFile(c.path, c.bound);
        ASSERT_EQ(data.has_value(), c.read);
        if (!c.read)
        {
            EXPECT_EQ(errno, c.error);
            continue;
        }
        if (c.path == exact)
            EXPECT_EQ(*data, std::string(kBound, 'x'));
        else
            // The same mappings up to the reading's own buffers: the first
            // line (the program's text) is the same.
            EXPECT_EQ(data->substr(0, data->find('\n')), maps.substr(0, maps.find('\n')));
    }
}

// A settings file above the bound reads as missing and is not written over:
// its size and first bytes stay, and a write that would drop the rest is
// refused. At the bound it is read.
TEST(Profile, ASettingsFileAboveTheBoundIsNeitherReadNorReplaced)
{
    TestFolder dir;
    const std::string head = "[S]\r\nk=v\r\n";
    for (const std::uint64_t size : {kMaxSettingsFileBytes, kMaxSettingsFileBytes + 1})
    {
        SCOPED_TRACE(size);
        const std::string path = dir.File("big" + std::to_string(size) + ".ini");
        Put(path, head);
        ASSERT_EQ(::truncate(path.c_str(), off_t(size)), 0);
        const bool within = size <= kMaxSettingsFileBytes;
        EXPECT_EQ(ReadProfileString("S", "k", "def", path), within ? "v" : "def");
        if (within)
            continue;
        EXPECT_FALSE(WriteProfileString("S", "k", "w", path));
        EXPECT_EQ(std::filesystem::file_size(path), size);
        std::ifstream in(path, std::ios::binary);
        std::string start(head.size(), '\0');
        in.read(start.data(), std::streamsize(start.size()));
        EXPECT_EQ(start, head);
    }
}
