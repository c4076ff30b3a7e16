/*
 * Pins down how the settings file SysConfig.dat is created, read, completed and replaced, and how
 * its colour texts are decoded. The fixture points the program folder at a temporary folder, so
 * AppConfig::LoadSysConfig works on a file the test has written or left out. Results are then read
 * from three places: members of the AppConfig object, process-wide g_ variables, and the bytes of
 * the file afterwards. Because the g_ variables and the message box handler outlive a test, they
 * have to be reset or restored before other cases run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/mainwindow/orvixapp.h"
#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/settings.h"
#include "core/sysconfig.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "qtapp.h"
#include "testfolder.h"

namespace
{
// Resets the process-wide settings to their values before any file is read.
void ResetSettingsGlobals()
{
    // These variables live as long as the process, so a value loaded by one case would otherwise
    // look like a default in the next. 20001 points is also what FirstStartWritesTheDefaultFile
    // expects to find unchanged.
    g_LinkMode = 1;
    g_LogFunc = 0;
    g_PowerRecoup = 0;
    g_MarkerFontSize = 15;
    g_StartHide = 0;
    g_MaxChannels = 16;
    g_MaxTraces = 16;
    g_MaxPoints = 20001;
    g_InstrumentIp.clear();
}

// Bytes this process has read and written through system calls so far.
struct ProcessIo
{
    // -1 marks a counter that was not found, which the large-file test tells apart from a true
    // count of 0.
    long long read = -1, written = -1;
};
// Reads name and value pairs from /proc/self/io. If the file cannot be opened, the loop body does
// not run and both counters stay -1. The counters cover the whole process, so callers have to
// compare two readings taken close around the work they measure.
ProcessIo ProcessIoSoFar()
{
    ProcessIo io;
    std::ifstream in("/proc/self/io");
    std::string name;
    long long value = 0;
    while (in >> name >> value)
        if (name == "rchar:")
            io.read = value;
        else if (name == "wchar:")
            io.written = value;
    return io;
}

class SysConfigTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Has to come before a test loads settings, because LoadSysConfig takes no path and finds
        // the file through the program folder.
        platform::SetProgramFolder(m_dir.Path());
        ResetSettingsGlobals();
    }
    std::string Path() const { return m_dir.File("SysConfig.dat"); }
    // Loads a file holding only the given [SysInfo] lines.
    // (A complete [MemTraceColor] section, so that loading leaves the file as it is.)
    void LoadWith(AppConfig& app, const std::string& sysInfoLines)
    {
        std::string mem = "[MemTraceColor]\r\n";
        for (int i = 0; i < 16; ++i)
            mem += "MemTrace" + std::to_string(i + 1) + "=" + kDefaultMemTraceColors[i] + "\r\n";
        std::string text = "[SysInfo]\r\n";
        // Test rows are written with plain \n for readability; the file needs CR LF, so
        // "DemoMode=ON\n" is stored as "DemoMode=ON\r\n".
        for (char c : sysInfoLines)
            text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        text += mem;
        std::ofstream(Path(), std::ios::binary) << text;
        app.LoadSysConfig();
        // A load of a file with a complete colour section must not rewrite it, so the bytes are
        // compared with what was put there. This check runs for every case that goes through
        // LoadWith.
        EXPECT_EQ(Slurp(Path()), text);
    }
    TestFolder m_dir;
};
} // namespace

TEST_F(SysConfigTest, FirstStartWritesTheDefaultFile)
{
    AppConfig app;
    app.LoadSysConfig();
    // The whole file is compared, so section order, key order, line ends and the zero-padded
    // colours are all part of the contract. A new default key has to be added here at its exact
    // place.
    std::string want =
        "[SysInfo]\r\n"
        "UseESN=FALSE\r\n"
        "Company=Norvane Technologies\r\n"
        "ModuleType=Orvix\r\n"
        "ESN=60101000401000\r\n"
        "HardwareVersion=1.1\r\n"
        "ConnectMode=USB\r\n"
        "Luminance=50\r\n"
        "SpeakerSource=NULL\r\n"
        "MarkerFontSize=15\r\n"
        "DemoMode=OFF\r\n"
        "Language=English\r\n"
        "OrvixIP=192.168.1.254\r\n"
        "PowerRecoup=1\r\n"
        "FactoryCal=1\r\n"
        "ThruType=Delay/Thru\r\n"
        "ChannelTrace=6\r\n"
        "[StateFile]\r\n"
        "State1=State1\r\nState2=State2\r\nState3=State3\r\nState4=State4\r\nState5=State5\r\n"
        "State6=State6\r\nState7=State7\r\nState8=State8\r\nState9=State9\r\nState10=State10\r\n"
        "[TraceColor]\r\n"
        "Trace1=255255000\r\nTrace2=000255255\r\nTrace3=255000255\r\nTrace4=000255000\r\n"
        "Trace5=255204000\r\nTrace6=255153153\r\nTrace7=153204255\r\nTrace8=255204204\r\n"
        "Trace9=153204153\r\nTrace10=051102255\r\nTrace11=255051051\r\nTrace12=255204051\r\n"
        "Trace13=051153191\r\nTrace14=000255153\r\nTrace15=255153000\r\nTrace16=153051191\r\n"
        "[MemTraceColor]\r\n"
        "MemTrace1=196196000\r\nMemTrace2=000196196\r\nMemTrace3=196000196\r\nMemTrace4=000196000\r\n"
        "MemTrace5=196157000\r\nMemTrace6=196117117\r\nMemTrace7=117157196\r\nMemTrace8=196157157\r\n"
        "MemTrace9=117157117\r\nMemTrace10=039092196\r\nMemTrace11=196039039\r\n"
        "MemTrace12=196157039\r\nMemTrace13=039117146\r\nMemTrace14=000196117\r\n"
        "MemTrace15=196117000\r\nMemTrace16=117039146\r\n";
    EXPECT_EQ(Slurp(Path()), want);
    EXPECT_EQ(app.m_strStateKeyCaption[0], "State1");
    EXPECT_EQ(app.m_strStateKeyCaption[9], "State10");
    // This run keeps the limits from before any settings were read.
    EXPECT_EQ(g_MaxChannels, 16);
    // The file just written says ChannelTrace=6, which on a later load selects 16 channels, 16
    // traces and 1601 points. Here the point limit is still 20001, which shows that the row is not
    // applied in the run that creates the file.
    EXPECT_EQ(g_MaxTraces, 16);
    EXPECT_EQ(g_MaxPoints, 20001);
    EXPECT_EQ(g_PowerRecoup, 1);
    EXPECT_EQ(g_InstrumentIp, "192.168.1.254");
    EXPECT_EQ(g_LogFunc, 0);
    EXPECT_EQ(app.m_nDemoMode, 0);

    AppConfig unknownThru;
    // A thru type of 1 set before a first start is written out as "Unknown Thru", where 0 gives
    // "Delay/Thru". The file is removed next, so that the load creates it again instead of reading
    // the one from above.
    unknownThru.m_nThruType = 1;
    std::remove(Path().c_str());
    unknownThru.LoadSysConfig();
    EXPECT_EQ(platform::ReadProfileString("SysInfo", "ThruType", "", Path()), "Unknown Thru");
}

TEST_F(SysConfigTest, KeyRules)
{
    // The first row, with no keys, gives the defaults that the others differ from. UseESN,
    // DemoMode, LogFunc and ConnectMode match by case, so "on" or "net" changes nothing.
    // PowerRecoup and FactoryCal are on when missing, NULL, 1 or ON, and the other texts tried,
    // even "on", switch them off. ThruType and START_HIDE look for their word inside the value:
    // "xTRUEx" counts. MarkerFontSize takes leading digits, so "22pt" is 22 and "big" is 0.
    struct Case
    {
        const char* lines;
        int useEsn, demo, powerRecoup, factoryCal, thruType, logFunc, linkMode, fontSize, startHide;
    } cases[] = {
        // UseESN DemoMode PowerRecoup FactoryCal ThruType LogFunc ConnectMode MarkerFontSize START_HIDE
        {"", 0, 0, 1, 1, 0, 0, 1, 15, 0},
        {"UseESN=TRUE\n", 1, 0, 1, 1, 0, 0, 1, 15, 0},
        {"UseESN=true\n", 0, 0, 1, 1, 0, 0, 1, 15, 0},
        {"DemoMode=ON\n", 0, 1, 1, 1, 0, 0, 1, 15, 0},
        {"DemoMode=on\n", 0, 0, 1, 1, 0, 0, 1, 15, 0},
        {"PowerRecoup=NULL\nFactoryCal=NULL\n", 0, 0, 1, 1, 0, 0, 1, 15, 0},
        {"PowerRecoup=1\nFactoryCal=ON\n", 0, 0, 1, 1, 0, 0, 1, 15, 0},
        {"PowerRecoup=ON\nFactoryCal=1\n", 0, 0, 1, 1, 0, 0, 1, 15, 0},
        {"PowerRecoup=0\nFactoryCal=0\n", 0, 0, 0, 0, 0, 0, 1, 15, 0},
        {"PowerRecoup=OFF\nFactoryCal=OFF\n", 0, 0, 0, 0, 0, 0, 1, 15, 0},
        {"PowerRecoup=on\nFactoryCal=on\n", 0, 0, 0, 0, 0, 0, 1, 15, 0},
        {"ThruType=My Delay/Thru kit\n", 0, 0, 1, 1, 0, 0, 1, 15, 0},
        {"ThruType=Unknown Thru\n", 0, 0, 1, 1, 1, 0, 1, 15, 0},
        {"ThruType=delay/thru\n", 0, 0, 1, 1, 1, 0, 1, 15, 0},
        {"LogFunc=ON\n", 0, 0, 1, 1, 0, 1, 1, 15, 0},
        {"LogFunc=1\n", 0, 0, 1, 1, 0, 1, 1, 15, 0},
        {"LogFunc=on\n", 0, 0, 1, 1, 0, 0, 1, 15, 0},
        {"ConnectMode=NET\n", 0, 0, 1, 1, 0, 0, 0, 15, 0},
        {"ConnectMode=net\n", 0, 0, 1, 1, 0, 0, 1, 15, 0},
        {"MarkerFontSize=22pt\n", 0, 0, 1, 1, 0, 0, 1, 22, 0},
        {"MarkerFontSize=big\n", 0, 0, 1, 1, 0, 0, 1, 0, 0},
        {"START_HIDE=xTRUEx\n", 0, 0, 1, 1, 0, 0, 1, 15, 1},
        {"START_HIDE=true\n", 0, 0, 1, 1, 0, 0, 1, 15, 0},
    };
    for (const auto& c : cases)
    {
        // Without this, LogFunc=1 from one row would still be set when a later row expects 0.
        ResetSettingsGlobals();
        AppConfig app;
        LoadWith(app, c.lines);
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(app.m_nUseESN, c.useEsn);
        EXPECT_EQ(app.m_nDemoMode, c.demo);
        EXPECT_EQ(g_PowerRecoup, c.powerRecoup);
        EXPECT_EQ(app.m_nFactoryCal, c.factoryCal);
        EXPECT_EQ(app.m_nThruType, c.thruType);
        EXPECT_EQ(g_LogFunc, c.logFunc);
        EXPECT_EQ(g_LinkMode, c.linkMode);
        EXPECT_EQ(g_MarkerFontSize, c.fontSize);
        EXPECT_EQ(g_StartHide, c.startHide);
    }
}

TEST_F(SysConfigTest, DemoModeOtherTextLeavesTheFlag)
{
    AppConfig app;
    // Starts at 1 because 0 is also the default: only a set flag can show that an unknown text
    // leaves it alone while OFF clears it.
    app.m_nDemoMode = 1;
    LoadWith(app, "DemoMode=maybe\n");
    EXPECT_EQ(app.m_nDemoMode, 1);
    LoadWith(app, "DemoMode=OFF\n");
    EXPECT_EQ(app.m_nDemoMode, 0);
}

TEST_F(SysConfigTest, IdentityFromFileOnlyWithUseEsnTrue)
{
    AppConfig app;
    LoadWith(app, "UseESN=TRUE\nCompany=ACME\nModuleType=X1\nESN=123\nHardwareVersion=2.0\n");
    EXPECT_EQ(app.m_strCompany, "ACME");
    EXPECT_EQ(app.m_strModel, "X1");
    EXPECT_EQ(app.m_strSerialNumber, "123");
    EXPECT_EQ(app.m_strHardwareVersion, "2.0");

    AppConfig lower;
    // Lower-case "true" does not count, so the company and module type in the file are ignored and
    // the built-in identity stays. That built-in model differs from the ModuleType text written to
    // a default file.
    LoadWith(lower, "UseESN=true\nCompany=ACME\nModuleType=X1\n");
    EXPECT_EQ(lower.m_strCompany, "Norvane Technologies");
    EXPECT_EQ(lower.m_strModel, "R7402K");
    // A missing address is stored as the four-letter text "NULL", not as an empty string, so code
    // that tests for an address has to compare with that text.
    EXPECT_EQ(g_InstrumentIp, "NULL"); // OrvixIP missing
}

TEST_F(SysConfigTest, ChannelTraceSelectsTheCapacityRow)
{
    // Rows 0 to 6 give channels, traces and points. Numbers outside that range, such as 7, -1 or
    // 99999999999, fall back to row 6 and are stored as 6. Text without leading digits reads as 0
    // and selects row 0, while "3x" reads as 3.
    struct Case
    {
        const char* value;
        int stored, channels, traces, points;
    } cases[] = {
        {"0", 0, 1, 4, 20001},   {"1", 1, 2, 4, 20001},  {"2", 2, 4, 16, 10001},
        {"3", 3, 9, 9, 3201},    {"4", 4, 12, 6, 3201},  {"5", 5, 16, 4, 3201},
        {"6", 6, 16, 16, 1601},  {"7", 6, 16, 16, 1601}, {"-1", 6, 16, 16, 1601},
        {"abc", 0, 1, 4, 20001}, {"3x", 3, 9, 9, 3201},  {"99999999999", 6, 16, 16, 1601},
    };
    for (const auto& c : cases)
    {
        AppConfig app;
        LoadWith(app, std::string("ChannelTrace=") + c.value + "\n");
        SCOPED_TRACE(c.value);
        EXPECT_EQ(app.m_nChannelTrace, c.stored);
        EXPECT_EQ(g_MaxChannels, c.channels);
        EXPECT_EQ(g_MaxTraces, c.traces);
        EXPECT_EQ(g_MaxPoints, c.points);
    }
}

TEST_F(SysConfigTest, MemTraceColorsAreCompletedTraceColorsAreNot)
{
    // Leaves gaps in three sections to show the difference: missing state names and trace colours
    // are not added to the file, while missing memory trace colours are.
    std::ofstream(Path(), std::ios::binary) << "[SysInfo]\r\nChannelTrace=2\r\n[StateFile]\r\nState2=Mine\r\n"
                                               "[TraceColor]\r\nTrace5=001002003\r\n"
                                               "[MemTraceColor]\r\nMemTrace3=010020030\r\n";
    AppConfig app;
    app.LoadSysConfig();
    EXPECT_EQ(app.m_strStateKeyCaption[0], "State1");
    EXPECT_EQ(app.m_strStateKeyCaption[1], "Mine");
    // The present key keeps its place; the missing ones follow in key order.
    std::string mem = "[MemTraceColor]\r\nMemTrace3=010020030\r\n";
    // Key 3 is already in the file and stays first, so the appended keys run 1, 2, 4 and on to 16.
    for (int i = 1; i <= 16; ++i)
        if (i != 3)
            mem += "MemTrace" + std::to_string(i) + "=" + kDefaultMemTraceColors[i - 1] + "\r\n";
    EXPECT_EQ(Slurp(Path()), "[SysInfo]\r\nChannelTrace=2\r\n[StateFile]\r\nState2=Mine\r\n"
                             "[TraceColor]\r\nTrace5=001002003\r\n" +
                                 mem);
}

TEST_F(SysConfigTest, StartUpPassesOverALargeFileAFewTimesWhateverItsSize)
{
    TestQtApp();
    CMainWindow dlg;
    // LoadTraceColors takes no path, so this makes sure the shared configuration points at the
    // test's file and not at some other one, which would make the byte counts meaningless.
    ASSERT_EQ(Config().SysConfigPath(), Path());
    // Two sizes show that the cost grows with the file by a fixed factor. A reader that went
    // through the file once per key would far exceed the limit at 20 MB.
    for (const long long megabytes : {1, 20})
    {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        // Long padding lines in a section nobody reads, and a sparse
        // [MemTraceColor] section, so that start-up writes the file too.
        std::string text = "[SysInfo]\r\nChannelTrace=2\r\n[Padding]\r\n";
        const std::string filler(1000, 'p');
        // The shift turns megabytes into bytes: 20 << 20 is 20971520. The loop ends with the first
        // line that reaches this size, so the text may be up to about one line longer.
        for (int i = 0; text.size() < static_cast<size_t>(megabytes << 20); ++i)
            text += "Pad" + std::to_string(i) + "=" + filler + "\r\n";
        text += "[StateFile]\r\nState2=Mine\r\n[TraceColor]\r\nTrace5=001002003\r\n"
                "[MemTraceColor]\r\nMemTrace3=010020030\r\n";
        std::ofstream(Path(), std::ios::binary) << text;
        const auto size = static_cast<long long>(text.size());

        const ProcessIo before = ProcessIoSoFar();
        ASSERT_GE(before.read, 0) << "no /proc/self/io";
        AppConfig app;
        app.LoadSysConfig();
        dlg.LoadTraceColors();
        const ProcessIo after = ProcessIoSoFar();

        // A reading for the settings, one for the write-back, one for the
        // colours; one replacement of the file.
        const long long slack = 1 << 20;
        EXPECT_LE(after.read - before.read, 3 * size + slack);
        // The 2000 bytes cover the keys added on write-back: fifteen lines of 21 or 22 bytes, 322
        // in total.
        EXPECT_LE(after.written - before.written, size + 2000 + slack);
        EXPECT_EQ(app.m_strStateKeyCaption[1], "Mine");
        EXPECT_EQ(g_MaxChannels, 4);
        // The file held only MemTrace3, so finding the last key proves that the write-back took
        // place within the measured span.
        EXPECT_EQ(platform::ReadProfileString("MemTraceColor", "MemTrace16", "", Path()),
                  kDefaultMemTraceColors[15]);
    }
}

TEST(SettingsColor, DecodesNineDigitsAndKeepsLowBits)
{
    // Three digits make one component, and only its low eight bits are kept: 300 becomes 44, 400
    // becomes 144 and 500 becomes 244. Text without digits decodes to black.
    struct Case
    {
        const char* text;
        int r, g, b;
    } cases[] = {
        {"255255000", 255, 255, 0}, {"051102255", 51, 102, 255},
        {"000000000", 0, 0, 0},     {"300400500", 300 & 255, 400 & 255, 500 & 255},
        {"junk", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        const SettingsColor col = DecodeSettingsColor(c.text);
        EXPECT_EQ(col.red, c.r) << c.text;
        EXPECT_EQ(col.green, c.g) << c.text;
        EXPECT_EQ(col.blue, c.b) << c.text;
    }
    for (int i = 0; i < 16; ++i)
    {
        // Decoding and encoding a default colour must give the same nine digits back, including
        // leading zeros as in "051102255".
        const SettingsColor col = DecodeSettingsColor(kDefaultTraceColors[i]);
        EXPECT_EQ(EncodeSettingsColor(col.red, col.green, col.blue), kDefaultTraceColors[i]);
    }
}

// A settings file without its [SysInfo] section is damaged: it is kept aside
// (never over an earlier copy), the complete default file is written as for a
// first start, and the user is told. A file with its [SysInfo] keys is read as
// it is, missing keys taking their defaults.
TEST_F(SysConfigTest, DamagedFileIsKeptAsideAndTheDefaultFileWritten)
{
    AppConfig first;
    first.LoadSysConfig();
    // Bytes of a genuine first start, used below as the reference for each replaced file.
    const std::string defaults = Slurp(Path());

    std::vector<std::string> told;
    // Collects the messages instead of showing a box, and answers OK so that the load can go on.
    // The lambda refers to a local vector, so the earlier handler has to be put back before this
    // test ends.
    auto previous = platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
        told.push_back(text);
        return platform::kIdOk;
    });
    // In order: an empty file, one cut off after "[Sys", binary data, and a file with another
    // section only. The binary string is given its length of 8 because it contains zero bytes, and
    // its literal is split because E would otherwise be read as part of the hex escape.
    const std::string damages[] = {
        "",
        defaults.substr(0, 4),
        std::string("\x7f" "ELF\x02\x01\x00\x00", 8) + std::string(500, '\xee'),
        "[StateFile]\r\nState1=Mine\r\n",
    };
    int round = 0;
    for (const std::string& bytes : damages)
    {
        ++round;
        std::ofstream(Path(), std::ios::binary) << bytes;
        ResetSettingsGlobals();
        told.clear();
        AppConfig app;
        app.m_nDemoMode = 0;
        app.LoadSysConfig();
        // Earlier copies stay in the folder between rounds, so the names run .bad, .bad2, .bad3
        // and .bad4.
        const std::string kept = "SysConfig.dat.bad" + (round == 1 ? std::string() : std::to_string(round));
        EXPECT_EQ(Slurp(m_dir.File(kept)), bytes) << round;
        EXPECT_EQ(Slurp(Path()), defaults) << round;
        // Has to stop the test on failure, since the next check reads told[0].
        ASSERT_EQ(told.size(), 1u) << round;
        EXPECT_EQ(told[0], "SysConfig.dat is damaged; it is kept as " + kept + " and the default settings are used");
        EXPECT_EQ(app.m_strStateKeyCaption[0], "State1");
        EXPECT_EQ(g_InstrumentIp, "192.168.1.254");
    }

    // Sound, though sparse: read, nothing kept aside, nobody told.
    told.clear();
    AppConfig sparse;
    LoadWith(sparse, "MarkerFontSize=21\n");
    EXPECT_EQ(g_MarkerFontSize, 21);
    EXPECT_TRUE(told.empty());
    // Four copies exist from the rounds above, so a fifth name would show that this file was taken
    // for a damaged one.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("SysConfig.dat.bad5")));

    // Saved by an editor that marks UTF-8 text: read as it stands, kept.
    told.clear();
    const std::string marked = "\xEF\xBB\xBF[SysInfo]\r\nMarkerFontSize=17\r\n";
    std::ofstream(Path(), std::ios::binary) << marked;
    AppConfig editor;
    editor.LoadSysConfig();
    EXPECT_EQ(g_MarkerFontSize, 17);
    EXPECT_TRUE(told.empty());
    // Compares the start alone, since the file has no [MemTraceColor] section and the load may add
    // the missing keys behind it. The three mark bytes must survive in front.
    EXPECT_EQ(Slurp(Path()).substr(0, marked.size()), marked);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("SysConfig.dat.bad5")));
    platform::SetMessageBoxHandler(previous);
}

// A sound file made larger than any settings file is read (sparse here, so
// nothing is written to make it) is not loaded into memory: it is kept aside
// whole, as a damaged one, and the default file written in its place.
TEST_F(SysConfigTest, FileAboveTheSettingsBoundIsKeptAsideWhole)
{
    AppConfig first;
    first.LoadSysConfig();
    const std::string defaults = Slurp(Path());
    const std::string head = "[SysInfo]\r\nChannelTrace=2\r\n";
    std::ofstream(Path(), std::ios::binary) << head;
    const std::uint64_t size = platform::kMaxSettingsFileBytes + 1;
    // Growing a file with truncate fills it with zero bytes and keeps its start, so the [SysInfo]
    // section stays readable and size is the sole reason to refuse the file. One byte over the
    // bound tests the limit exactly.
    ASSERT_EQ(::truncate(Path().c_str(), off_t(size)), 0);

    std::vector<std::string> told;
    auto previous = platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned)
        {
            told.push_back(text);
            return platform::kIdOk;
        });
    ResetSettingsGlobals();
    AppConfig app;
    app.m_nDemoMode = 0;
    app.LoadSysConfig();
    // Restored straight after the load, because the ASSERT checks below can leave the test early
    // and the handler refers to local variables.
    platform::SetMessageBoxHandler(previous);

    const std::string kept = m_dir.File("SysConfig.dat.bad");
    ASSERT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(std::filesystem::file_size(kept), size);
    std::ifstream in(kept, std::ios::binary);
    // Reads back just the first bytes; taking the whole copy into memory would cost as much as the
    // bound allows.
    std::string start(head.size(), '\0');
    in.read(start.data(), std::streamsize(start.size()));
    EXPECT_EQ(start, head);
    EXPECT_EQ(Slurp(Path()), defaults);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0],
              "SysConfig.dat is damaged; it is kept as SysConfig.dat.bad and the default settings are used");
    // The default capacity, not the 4 channels of the file's row 2.
    EXPECT_EQ(g_MaxChannels, 16);
}
