// CSV export, the factory data file, the channel state file, the data-folder
// confinement of outside names and screen pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "calibration/calset.h"
#include "channelfixture.h"
#include "core/crcfile.h"
#include "crcfiledata.h"
#include "core/datapath.h"
#include "core/globals.h"
#include "formats/channelstatefile.h"
#include "formats/csvexport.h"
#include "formats/factoryfile.h"
#include "model/instrumentvalues.h"
#include "sourcedir.h"
#include "testfolder.h"
#include "ui/screenimage.h"

namespace
{
namespace fs = std::filesystem;

// Widgets need a QApplication before anything creates a plain GUI one.
class QtAppEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv, so both must outlive this call; hence
        // static.
        static int argc = 1;
        static char name[] = "test_app";
        static char* argv[] = {name, nullptr};
        // The application is not deleted and lasts until the process ends. Qt allows one instance
        // at a time, hence the check.
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
};
// Initialising this constant registers the environment before main starts the tests. gtest takes
// over the object and deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// Equal bytes, or the first offset where they differ.
::testing::AssertionResult SameBytes(const std::string& a, const std::string& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    // Past the CRC, so that a difference in the data shows where it is.
    size_t i = a.size() > 12 && b.size() > 12 && a.compare(4, 8, b, 4, 8) == 0 ? 12 : 0;
    // If one string is the start of the other, the loop stops at the shorter one's size, and that
    // is the offset reported.
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return ::testing::AssertionFailure()
           << "sizes " << a.size() << " and " << b.size() << ", first difference at " << i;
}

std::string Golden(const std::string& name)
{
    return TestSourceDir() + "/tests/app/golden/" + name;
}

// With ORVIX_UPDATE_GOLDEN set, whatever its value, the golden file is rewritten from the text and
// nothing is compared, so the test passes. Compare only with the variable unset.
void ExpectGolden(const std::string& name, const std::string& text)
{
    if (std::getenv("ORVIX_UPDATE_GOLDEN"))
    {
        // Binary, so that the mixed LF and CRLF line ends are stored unchanged.
        std::ofstream(Golden(name), std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(Slurp(Golden(name)), text) << name;
}

// ---------------------------------------------------------------- CSV

class CsvExport : public ChannelTest
{
  protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        // Index 1 appears in the file as CH2. The sweep of 1 to 2 GHz in 3 points gives rows at
        // 1.0, 1.5 and 2.0 GHz.
        m_channel = MakeChannel(1);
        m_channel->SetStartStimulus(1e9, false);
        m_channel->SetStopStimulus(2e9, false);
        ASSERT_EQ(m_channel->SetSweepPoints(3, true), 1);
        // A plain pointer: m_channel owns the channel and is declared before m_ctx, so it is
        // destroyed after it.
        m_ctx.channel = m_channel.get();
        m_ctx.channelIndex = 1;
        m_ctx.trace = 0;
        m_ctx.serialNumber = "12345678901234";
        m_ctx.hardwareVersion = "HW2.0";
        // tm counts years from 1900 and months from 0, so 126 and 11 stand for December 2026. A
        // fixed time keeps the golden files the same from day to day.
        m_ctx.time.tm_year = 126;
        m_ctx.time.tm_mon = 11;
        m_ctx.time.tm_mday = 9;
        m_ctx.time.tm_hour = 8;
        m_ctx.time.tm_min = 5;
        m_ctx.time.tm_sec = 3;
    }

    // Writes the three-point trace in the given format and returns the file's text. The display
    // arrays are filled by hand after the format is set, so no measured data gets in.
    std::string Csv(const std::string& format)
    {
        CTrace* trace = m_channel->GetTrace(0);
        trace->SetFormat(format);
        // Display values as a Smith or polar trace holds them (re, im), or
        // the one value and its second array for the others.
        double* a = trace->GetFormattedData();
        double* b = trace->GetFormattedData2();
        const double re[3] = {0.5, 0.0, -0.25}, im[3] = {-0.5, 0.0, 0.125};
        for (int p = 0; p < 3; ++p)
        {
            a[p] = re[p];
            b[p] = im[p];
        }
        const std::string path = m_folder.File("t.csv");
        {
            CCrcFile file(true, path);
            EXPECT_TRUE(file.Open());
            EXPECT_TRUE(WriteCsv(file, m_ctx));
            // The file is closed before it is read, since the target does not appear until then.
            EXPECT_TRUE(file.Close());
        }
        return Slurp(path);
    }

    TestFolder m_folder;
    std::unique_ptr<CChannel> m_channel;
    CsvContext m_ctx;
};

TEST_F(CsvExport, OneGoldenFilePerFormatClass)
{
    const std::pair<const char*, const char*> classes[] = {
        {"Log Mag", "csv_logmag.csv"},          {"Smith(Re/Im)", "csv_smith_reim.csv"},
        {"Smith(Log)", "csv_smith_log.csv"},    {"Smith(Lin)", "csv_smith_lin.csv"},
        {"Smith(R+jX)", "csv_smith_rjx.csv"},   {"Smith(G+jB)", "csv_smith_gjb.csv"},
        {"Polar(Log)", "csv_polar_log.csv"},    {"Polar(Lin)", "csv_polar_lin.csv"},
        {"Polar(Re/Im)", "csv_polar_reim.csv"}, {"Phase", "csv_phase.csv"}};
    // One channel serves all the formats, and Csv sets the format and the arrays afresh for each.
    for (const auto& [format, file] : classes)
        ExpectGolden(file, Csv(format));
}

TEST_F(CsvExport, HeaderLinesEndInLineFeedsAndDataLinesInCrLf)
{
    const std::string text = Csv("Log Mag");
    // The first stimulus value marks where the header ends, so this compares everything before the
    // first row.
    EXPECT_EQ(text.substr(0, text.find("1.00000000000E+09")),
              "!CSV\n!Norvane Technologies, QMA, 12345678901234, HW2.0\n!Date: 2026-12-09 08:05:03\n"
              "!Source: Standard\n\nBEGIN CH2_DATA\n");
    EXPECT_NE(text.find("1.00000000000E+09, +5.00000000000E-01, -5.00000000000E-01\r\n"), std::string::npos);
    // The last six characters are the CRLF of the final row and then "End" with a bare line feed.
    EXPECT_EQ(text.substr(text.size() - 6), "\r\nEnd\n");
}

TEST_F(CsvExport, SmithImpedanceIsInOhmsAndTimeDomainUsesTheTimeAxis)
{
    // Gamma 0 is 50 ohm, 0 ohm reactance.
    const std::string rjx = Csv("Smith(R+jX)");
    // The second point has reflection 0. With Z = 50 x (1 + G) / (1 - G) that is 50 ohm, and the
    // row's frequency is 1.5 GHz.
    EXPECT_NE(rjx.find("1.50000000000E+09, +5.00000000000E+01, +0.00000000000E+00\r\n"), std::string::npos)
        << rjx;

    CTrace* trace = m_channel->GetTrace(0);
    trace->SetTimeDomainOn(true);
    double* t = trace->GetTimeDomainAxis();
    // Values far from the sweep's frequencies, so the first column shows which axis was used. The
    // line feed in the searched text ties the match to the start of a row.
    t[0] = -1e-9;
    t[1] = 0;
    t[2] = 1e-9;
    const std::string text = Csv("Real");
    EXPECT_NE(text.find("\n-1.00000000000E-09, +5.00000000000E-01"), std::string::npos) << text;
}

// A file written while the sweep goes on holds the trace as one moment of
// it holds it: the measurement thread rewrites the whole trace under its
// locks, one sweep value at a time, and every row of a file carries the
// same one.
TEST_F(CsvExport, AFileWrittenDuringTheSweepHoldsTheDataOfOneMoment)
{
    // Many points make each write long enough for a sweep to fall into the middle of it if the
    // locks did not prevent that.
    constexpr int kN = 1601;
    ASSERT_EQ(m_channel->SetSweepPoints(kN, true), 1);
    CTrace* trace = m_channel->GetTrace(0);
    trace->SetFormat("Log Mag");
    std::atomic<bool> stop{false};
    std::atomic<int> sweeps{0};
    std::thread measure(
        [&]
        {
            // k starts at 1, so a value and its negative always differ.
            for (int k = 1; !stop; ++k)
            {
                {
                    // The channel's data lock is taken before the trace lock. Code that takes both
                    // must keep this order, or two threads could each wait for the other.
                    std::lock_guard data(m_channel->GetDataCritSect());
                    std::lock_guard lock(TraceDataCritSect);
                    double* a = trace->GetFormattedData();
                    double* b = trace->GetFormattedData2();
                    for (int p = 0; p < kN; ++p)
                    {
                        a[p] = k;
                        b[p] = -k;
                    }
                }
                ++sweeps;
                // Gives the file writer a chance to take the locks between two sweeps.
                std::this_thread::yield();
            }
        });
    const std::string path = m_folder.File("t.csv");
    int mixed = 0, files = 0;
    // Runs until both counts reach 40, so that a slow start of one thread does not leave the other
    // working alone.
    while (files < 40 || sweeps < 40)
    {
        {
            CCrcFile file(true, path);
            ASSERT_TRUE(file.Open());
            ASSERT_TRUE(WriteCsv(file, m_ctx));
            ASSERT_TRUE(file.Close());
        }
        ++files;
        // The rows' second and third columns: one sweep's value and its
        // negative throughout.
        const std::string text = Slurp(path);
        std::set<std::pair<double, double>> values;
        int rows = 0;
        // The marker "_DATA" and its line feed have six characters, so begin is the first row. The
        // search for "End" runs from the back.
        const size_t begin = text.find("_DATA\n") + 6, end = text.rfind("End\n");
        ASSERT_LT(begin, end);
        for (size_t at = begin; at < end; at = text.find("\r\n", at) + 2)
        {
            char* next = nullptr;
            // The first number, the frequency, is parsed only to be skipped. next then stands on
            // the comma, and strtod itself passes over the space behind it.
            std::strtod(text.c_str() + at, &next);
            const double a = std::strtod(next + 1, &next);
            const double b = std::strtod(next + 1, &next);
            // A set keeps equal pairs once. Rows of sweeps 7 and 8 in one file would leave (7, -7)
            // and (8, -8), two entries instead of one.
            values.emplace(a, b);
            ++rows;
        }
        ASSERT_EQ(rows, kN);
        // The second condition catches columns of different sweeps, such as 7 beside -8 in all
        // rows, where the set still has one entry.
        if (values.size() != 1 || values.begin()->first != -values.begin()->second)
            ++mixed;
    }
    // The measuring thread has to stop and be joined before its std::thread object is destroyed.
    stop = true;
    measure.join();
    EXPECT_EQ(mixed, 0) << "of " << files << " files over " << sweeps << " sweeps";
}

// ---------------------------------------------------------------- factory

class FactoryFile : public ::testing::Test
{
  protected:
    // Describes a small instrument of two ports, one pair and five grid points. The callbacks hold
    // this, so an Environment must not outlive the test. Tests change single fields of the copy
    // they get.
    CFactoryData::Environment Env()
    {
        CFactoryData::Environment env;
        env.programFolder = m_folder.Path() + "/";
        env.serialText = "SN0001";
        env.stamp = 0x1234;
        env.portCount = 2;
        env.pairCount = 1;
        env.gridTotal = 5;
        env.readDevice = [this](std::vector<CFactoryData::ComplexF>& buffer)
        {
            // The count is how the tests tell a start that read the files from one that went to
            // the device.
            ++m_deviceReads;
            if (m_erased)
            {
                // A float with all bits set is not a number; it stands for memory that has been
                // erased.
                std::fill(buffer.begin(), buffer.end(), CFactoryData::ComplexF(std::bit_cast<float>(~0u), 0));
                return true;
            }
            // The values rise with k, so two places swapped in the layout would show.
            for (size_t k = 0; k < buffer.size(); ++k)
                buffer[k] = {0.1f + 0.01f * float(k), -0.2f + 0.003f * float(k)};
            return true;
        };
        // Converts in place from real and imaginary part to magnitude and phase in degrees.
        env.toMagPhase = [](CFactoryData::ComplexF* v, int n)
        {
            for (int i = 0; i < n; ++i)
                v[i] = {std::abs(v[i]), std::arg(v[i]) * 180.0f / 3.14159265f};
        };
        // Messages are collected instead of shown, so that a test can check their text or their
        // absence.
        env.messageBox = [this](const std::string& text) { m_messages.push_back(text); };
        return env;
    }

    TestFolder m_folder;
    int m_deviceReads = 0;
    bool m_erased = false;
    std::vector<std::string> m_messages;
};

TEST_F(FactoryFile, WrittenOnceAndReadWithoutTheDeviceOnTheNextStart)
{
    CFactoryData first;
    // No files exist yet, so the device is read, and Factory.dat and Check.dat are written.
    EXPECT_EQ(first.Load(Env()), 1);
    EXPECT_EQ(m_deviceReads, 1);
    ASSERT_TRUE(fs::exists(m_folder.File("Factory.dat")));
    ASSERT_TRUE(fs::exists(m_folder.File("Check.dat")));
    const std::string written = Slurp(m_folder.File("Factory.dat"));
    // Header 12, serial "6\0\0\0SN0001" 10, stamp 4, (2 x 3 + 1 x 2) x 5 pairs of floats.
    EXPECT_EQ(written.size(), 12u + 10u + 4u + 8u * 5u * 8u);

    CFactoryData next;
    EXPECT_EQ(next.Load(Env()), 1);
    EXPECT_EQ(m_deviceReads, 1) << "the second start reads the files only";
    for (int p = 0; p < 2; ++p)
        EXPECT_EQ(*next.GetTermB(p), *first.GetTermB(p));
    EXPECT_EQ(*next.GetPathTerm(1), *first.GetPathTerm(1));
    // One pair has two paths, 0 and 1, so there is no entry 2.
    EXPECT_EQ(next.GetPathTerm(2), nullptr);
    EXPECT_EQ(Slurp(m_folder.File("Factory.dat")), written);
}

TEST_F(FactoryFile, AChangedValueWithAValidCrcIsReadFromTheDeviceAgain)
{
    CFactoryData data;
    data.Load(Env());
    {
        // Rewrite the file with one float changed and a fresh CRC.
        CCrcFile in(false, m_folder.File("Factory.dat"));
        ASSERT_TRUE(in.Open());
        ASSERT_EQ(in.Load(), 0);
        std::vector<uint8_t> bytes(size_t(in.GetBytesLeft()));
        in.ReadBytes(bytes.data(), int(bytes.size()));
        // The last byte holds the sign and the upper exponent bits of the last float. Flipping its
        // lowest bit changes an exponent bit, a factor of 4, which clearly shifts the sum kept in
        // Check.dat.
        bytes[bytes.size() - 1] ^= 0x01;
        CCrcFile out(true, m_folder.File("Factory.dat"));
        ASSERT_TRUE(out.Open());
        out.WriteBytes(bytes.data(), int(bytes.size()));
        // Flush gives the altered data a matching CRC, so the change can be found only through
        // Check.dat, whose sum no longer fits.
        ASSERT_TRUE(out.Flush());
        ASSERT_TRUE(out.Close());
    }
    CFactoryData again;
    EXPECT_EQ(again.Load(Env()), 1);
    EXPECT_EQ(m_deviceReads, 2);
}

TEST_F(FactoryFile, OwnershipSettingsDamageAndErasedAreas)
{
    CFactoryData data;
    data.Load(Env());

    // Another serial text: read again, unless the identity is taken from the file.
    auto other = Env();
    other.serialText = "SN0002";
    // With this set, a file with another serial text is accepted, so the device count stays at 1.
    other.useIdentityFromFile = true;
    EXPECT_EQ(CFactoryData().Load(other), 1);
    EXPECT_EQ(m_deviceReads, 1);
    other.useIdentityFromFile = false;
    EXPECT_EQ(CFactoryData().Load(other), 1);
    EXPECT_EQ(m_deviceReads, 2);

    // FactoryCal 0: nothing read, nothing touched.
    const std::string before = Slurp(m_folder.File("Factory.dat"));
    auto off = Env();
    // The result is 0 and the device count does not move.
    off.factoryCal = 0;
    EXPECT_EQ(CFactoryData().Load(off), 0);
    EXPECT_EQ(m_deviceReads, 2);

    // A damaged file: the message, factory correction off, the file kept.
    {
        // Opened for reading and writing together, the file is not truncated. Byte 20 lies in the
        // serial text: 12 of header and 4 of length field put its first character at 16.
        std::fstream f(m_folder.File("Factory.dat"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(20);
        f.put('\x7f');
    }
    const std::string damaged = Slurp(m_folder.File("Factory.dat"));
    // Damage is handled differently from a foreign file: no read from the device, no rewrite, and
    // the bad bytes stay as they were.
    EXPECT_EQ(CFactoryData().Load(Env()), 0);
    EXPECT_EQ(m_messages, std::vector<std::string>{"Factory File Error!"});
    EXPECT_EQ(Slurp(m_folder.File("Factory.dat")), damaged);
    EXPECT_EQ(m_deviceReads, 2);
    EXPECT_NE(before, damaged);

    // An erased instrument area: Check.dat holds (0, 0), Factory.dat is not written.
    fs::remove(m_folder.File("Factory.dat"));
    // From here readDevice still reports success but fills the buffer with the erased pattern, so
    // it is the content that gets refused.
    m_erased = true;
    EXPECT_EQ(CFactoryData().Load(Env()), 0);
    EXPECT_FALSE(fs::exists(m_folder.File("Factory.dat")));
    CCrcFile check(false, m_folder.File("Check.dat"));
    ASSERT_TRUE(check.Open());
    ASSERT_EQ(check.Load(), 0);
    EXPECT_EQ(check.ReadFloat(), 0.0f);
    EXPECT_EQ(check.ReadFloat(), 0.0f);
}

TEST_F(FactoryFile, AFileOfAnotherGridIsNotRead)
{
    CFactoryData data;
    data.Load(Env());
    auto larger = Env();
    // Six points need 26 + 8 x 6 x 8 = 410 bytes and the file has 346. A valid CRC alone does not
    // make it usable.
    larger.gridTotal = 6;
    EXPECT_EQ(CFactoryData().Load(larger), 1);
    EXPECT_EQ(m_deviceReads, 2) << "a layout that does not fit is read from the instrument";
}

// The program folder of a four-port instrument, or of one with a longer
// grid, with a smaller instrument attached: the valid file of the other one
// is larger than this instrument's layout. It is taken as another
// instrument's file (read from the instrument, the files rewritten), not as a
// damaged one that keeps factory correction off on every start.
TEST_F(FactoryFile, AFileOfALargerLayoutIsReplacedByTheInstrumentsOwn)
{
    struct Case
    {
        const char* what;
        int ports, pairs, grid;
    };
    // The file already there is for 4 ports, 6 pairs and 2000 points: 24 arrays, 384026 bytes.
    // Each case needs fewer bytes than that, for fewer arrays, fewer points or both.
    const Case cases[] = {{"fewer ports", 2, 1, 2000}, {"a shorter grid", 4, 6, 1500}, {"both", 1, 0, 1000}};
    for (const Case& c : cases)
    {
        // The four-port instrument's file, as its own start wrote it.
        auto four = Env();
        four.serialText = "SN4444";
        four.portCount = 4;
        four.pairCount = 6;
        four.gridTotal = 2000;
        // Removes the previous case's file, so that each case starts from one freshly written for
        // four ports.
        fs::remove(m_folder.File("Factory.dat"));
        ASSERT_EQ(CFactoryData().Load(four), 1) << c.what;

        auto small = Env();
        small.portCount = c.ports;
        small.pairCount = c.pairs;
        small.gridTotal = c.grid;
        // The counter runs on over the cases, so each is measured against its value here.
        const int reads = m_deviceReads;
        m_messages.clear();
        EXPECT_EQ(CFactoryData().Load(small), 1) << c.what;
        // A message would mean that the file was taken for a damaged one.
        EXPECT_TRUE(m_messages.empty()) << c.what << ": " << (m_messages.empty() ? "" : m_messages[0]);
        EXPECT_EQ(m_deviceReads, reads + 1) << c.what;
        // Rewritten in this instrument's layout: the next start reads no device.
        EXPECT_EQ(Slurp(m_folder.File("Factory.dat")).size(),
                  12u + 10u + 4u + 8u * size_t(c.ports * 3 + c.pairs * 2) * size_t(c.grid))
            << c.what;
        EXPECT_EQ(CFactoryData().Load(small), 1) << c.what;
        EXPECT_EQ(m_deviceReads, reads + 1) << c.what;
    }
}

TEST_F(FactoryFile, AFileInTheInstrumentsLayoutIsCheckedThenDealtOut)
{
    // The file as the layout orders it: per port its a, b and c point after
    // point, then per pair its two paths point after point; each value
    // names its group, array and point.
    const CFactoryData::Environment env = Env(); // 2 ports, 1 pair, 5 points
    // Port 1, array 2, point 3 gives (123, -3.5). Group 2 is the pair. No two places share a
    // value, so a wrong index is visible in the failure text.
    auto value = [](int group, int array, int j)
    { return CFactoryData::ComplexF(float(100 * group + 10 * array + j), -0.5f - float(j)); };
    // The parts are whole and half numbers small enough for a float to add exactly, so the sum
    // does not depend on the order of adding.
    CFactoryData::ComplexF sum{0.0f, 0.0f};
    {
        CCrcFile out(true, m_folder.File("Factory.dat"));
        ASSERT_TRUE(out.Open());
        out.WriteString(env.serialText);
        out.WriteInt(env.stamp);
        auto put = [&](CFactoryData::ComplexF v)
        {
            out.WriteFloat(v.real());
            out.WriteFloat(v.imag());
            sum += v;
        };
        // The point loop is outside the array loop: a, b and c of one point lie side by side,
        // followed by the next point.
        for (int p = 0; p < 2; ++p)
            for (int j = 0; j < 5; ++j)
                for (int w = 0; w < 3; ++w)
                    put(value(p, w, j));
        for (int j = 0; j < 5; ++j)
            for (int w = 0; w < 2; ++w)
                put(value(2, w, j));
        ASSERT_TRUE(out.Flush());
        ASSERT_TRUE(out.Close());
        // Check.dat holds one complex number, the sum of all the values. Check needs both files to
        // agree before it returns 1.
        CCrcFile check(true, m_folder.File("Check.dat"));
        ASSERT_TRUE(check.Open());
        check.WriteFloat(sum.real());
        check.WriteFloat(sum.imag());
        ASSERT_TRUE(check.Flush());
        ASSERT_TRUE(check.Close());
    }
    CFactoryData data;
    // Check validates and reads but hands out nothing; the terms exist after Unpack. The order of
    // the two calls is therefore fixed.
    ASSERT_EQ(data.Check(env), 1);
    EXPECT_EQ(m_deviceReads, 0);
    EXPECT_EQ(data.GetTermA(0), nullptr) << "nothing dealt out before Unpack";
    data.Unpack();
    for (int p = 0; p < 2; ++p)
        for (int j = 0; j < 5; ++j)
        {
            EXPECT_EQ((*data.GetTermA(p))[size_t(j)], value(p, 0, j));
            EXPECT_EQ((*data.GetTermB(p))[size_t(j)], value(p, 1, j));
            EXPECT_EQ((*data.GetTermC(p))[size_t(j)], value(p, 2, j));
        }
    for (int j = 0; j < 5; ++j)
    {
        EXPECT_EQ((*data.GetPathTerm(0))[size_t(j)], value(2, 0, j));
        EXPECT_EQ((*data.GetPathTerm(1))[size_t(j)], value(2, 1, j));
    }
    EXPECT_EQ(data.GetTermA(2), nullptr);
    EXPECT_EQ(data.GetPathTerm(2), nullptr);
    // Load is the two steps in one.
    CFactoryData whole;
    ASSERT_EQ(whole.Load(env), 1);
    EXPECT_EQ(*whole.GetTermC(1), *data.GetTermC(1));
    EXPECT_EQ(*whole.GetPathTerm(1), *data.GetPathTerm(1));
}

TEST(FactoryStandards, PortPowerLevelAndCopiedRecords)
{
    double levels[12];
    // Entries come in twos, 0 with 1, 2 with 3 and so on, one for each direction. -100 lies below
    // the limit of -90 and counts as no level.
    std::fill(std::begin(levels), std::end(levels), -100.0);
    levels[3] = -3.0; // the reverse direction of entry 2
    // Entry 2 has no level of its own, so its partner, entry 3, is used: -10 + -3 = -13.
    EXPECT_DOUBLE_EQ(PortPowerLevel(-10.0, levels, 2), -13.0);
    levels[4] = 2.0;
    // 9 + 2 would be 11, which the cap brings down to 10.
    EXPECT_DOUBLE_EQ(PortPowerLevel(9.0, levels, 4), 10.0) << "capped at 10 dBm";
    EXPECT_DOUBLE_EQ(PortPowerLevel(-5.0, levels, 0), -5.0) << "no level: the source power";
    levels[10] = -95.0;
    levels[11] = 0.0;
    EXPECT_DOUBLE_EQ(PortPowerLevel(-5.0, levels, 11), -5.0) << "own level 0 dB is above -90";
    // Entry 10 holds -95, below the limit, so the 0 dB of entry 11 is used instead.
    EXPECT_DOUBLE_EQ(PortPowerLevel(-5.0, levels, 10), -5.0);

    // A reference into a table shared by the whole process, which is why the entry is reset at the
    // end of the test.
    CalParaStd& s = GetFactoryStandards()[7];
    s.fmax = 9e9;
    s.coef[3] = 1.5;
    s.type = 1;
    s.waveguide = 1;
    CalParaStd out;
    CopyFactoryStandard(7, out);
    EXPECT_EQ(out.fmax, 9e9);
    EXPECT_EQ(out.coef[3], 1.5);
    EXPECT_EQ(out.type, 1);
    EXPECT_EQ(out.waveguide, 0) << "the byte after the type is not copied";
    // After the call with index 12, out still shows the fmax copied from entry 7.
    CopyFactoryStandard(12, out);
    EXPECT_EQ(out.fmax, 9e9);
    s = CalParaStd{};
}

// ---------------------------------------------------------------- data folders

TEST(DataFolders, OutsideNamesStayInsideTheDataFolders)
{
    // Names are resolved from State, and the result may lie in State or CSV. Other is a real
    // folder that is not on the list, so a path that leads there, directly or through a link, must
    // be refused.
    TestFolder root;
    fs::create_directories(root.File("State/sub"));
    fs::create_directories(root.File("CSV"));
    fs::create_directories(root.File("Other"));
    fs::create_symlink(root.File("Other"), root.File("State/link"));
    // Links that lead nowhere: to a file and to a folder that do not exist.
    fs::create_symlink(root.File("Other/new.sta"), root.File("State/dangling"));
    fs::create_symlink(root.File("Missing"), root.File("State/nowhere"));
    fs::create_symlink(root.File("State/loop"), root.File("State/loop"));
    // A link is no reason for refusal in itself: this one stays inside State, so inner/d.sta is
    // accepted.
    fs::create_symlink(root.File("State/sub"), root.File("State/inner"));
    const std::vector<std::string> permitted = {root.File("State"), root.File("CSV")};
    const std::string state = root.File("State");
    // A backslash counts as a separator, and ".." is accepted as long as the result stays in a
    // listed folder. Names that end at a folder, are empty or contain a NUL are refused.
    struct Case
    {
        std::string name;
        bool ok;
    } cases[] = {{"State1.sta", true},
                 {"sub/a.sta", true},
                 {"sub\\b.sta", true},
                 {"../CSV/t.csv", true},
                 {root.File("CSV/u.csv"), true},
                 {"./sub/../c.sta", true},
                 {"../Other/x", false},
                 {"../../x", false},
                 {"/etc/passwd", false},
                 {"link/y", false},
                 {"dangling", false},
                 {"nowhere/z.sta", false},
                 {"loop", false},
                 {"inner/d.sta", true},
                 {"", false},
                 {"sub/", false},
                 {"sub", false},
                 {"..", false},
                 {std::string("a\0b", 3), false}};
    for (const Case& c : cases)
    {
        std::string out;
        EXPECT_EQ(ConfineToFolders(c.name, state, permitted, out), c.ok) << c.name;
        if (c.ok)
        {
            // Taken relative to the root, an accepted path must begin with one of the two folder
            // names; a ".." left in front would show here.
            const auto rel = fs::relative(out, root.Path()).string();
            EXPECT_TRUE(rel.rfind("State/", 0) == 0 || rel.rfind("CSV/", 0) == 0) << out;
        }
    }
}

// ---------------------------------------------------------------- channel state file

struct FakeFixture
{
    // Two ints, so the fixture block of these tests is 8 bytes long.
    int a = 0, b = 0;
};

class ChannelStateFile : public ChannelTest
{
  protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        // The hooks are one set for the whole process. They are kept here and put back in
        // TearDown, because the lambdas below hold this and must not be called once the test
        // object is gone.
        m_saved = GetStateFileHooks();
        auto& h = GetStateFileHooks();
        h.saveFixture = [this](CChannel& ch, CCrcFile& f)
        {
            f.WriteInt(m_fixture[ch.GetChannelIndex()].a);
            f.WriteInt(m_fixture[ch.GetChannelIndex()].b);
        };
        // Reading only parses and returns an object, and applying is a separate hook. That lets a
        // file be refused after its fixture block was read without the channel having changed.
        h.readFixture = [](CCrcFile& f) -> std::shared_ptr<void>
        {
            // Too few bytes give a null result, which marks the block as unreadable.
            if (f.GetBytesLeft() < 8)
                return nullptr;
            auto s = std::make_shared<FakeFixture>();
            s->a = f.ReadInt();
            s->b = f.ReadInt();
            return s;
        };
        // The pointer has lost its type, so the cast must name the very type that readFixture
        // created.
        h.applyFixture = [this](CChannel& ch, const std::shared_ptr<void>& s)
        { m_fixture[ch.GetChannelIndex()] = *static_cast<FakeFixture*>(s.get()); };
        // As the tests use it: 0 for no set, 1 for a complete set with a known thru, 2 for one
        // made with an unknown thru.
        h.pathState = [this](CChannel&, int k) { return m_pathState[size_t(k)]; };
        h.markUnknownThru = [this](CChannel&, int k) { m_marked.push_back(k); };
    }
    void TearDown() override
    {
        GetStateFileHooks() = m_saved;
        ChannelTest::TearDown();
    }

    // A channel with four traces, markers, a limit table and a fixture block.
    std::unique_ptr<CChannel> Busy(int index)
    {
        auto ch = MakeChannel(index);
        ch->SetTraceCount(4);
        ch->SetSweepPoints(51, true);
        // Uncoupled, so that each trace keeps its own markers.
        ch->SetMarkerCouple(0);
        for (int t = 0; t < 4; ++t)
        {
            CTrace* tr = ch->GetTrace(t);
            tr->SetFormat(t % 2 ? "Phase" : "Smith(R+jX)");
            auto& m = tr->Markers();
            // Trace t gets t + 1 markers, so the marker part of the file has a different length
            // for each trace.
            m.Markers().resize(size_t(t + 1));
            // Each marker gets its own value: marker 3 of trace 3 holds 10 x 3 + 3 + 1 = 34.
            for (int j = 0; j <= t; ++j)
                m.SetMarkerState(j, 10 * t + j + 1);
            m.SetActiveMarker(t + 1);
            // On for traces 1 and 3. Balanced is set for trace 2 alone, so a flag read back for
            // the wrong trace shows.
            m.SetMultipleRangesOn(t % 2);
            tr->SetBalanced(t == 2);
            tr->AddLimitSegment(LimitSegment{});
        }
        // The first number carries the channel's index: channel 2 has 9.
        m_fixture[index] = {7 + index, -3};
        return ch;
    }

    std::string Save(CChannel& ch, const std::string& name)
    {
        CCrcFile f(true, m_folder.File(name));
        EXPECT_TRUE(f.Open());
        EXPECT_TRUE(SaveChannelStateFile(f, ch));
        EXPECT_TRUE(f.Close());
        return Slurp(m_folder.File(name));
    }

    // False comes from either stage: the file cannot be opened or fails its CRC, or its sections
    // are refused. index is the place the channel takes after the recall.
    bool Load(CChannel& ch, const std::string& name, int index)
    {
        CCrcFile f(false, m_folder.File(name));
        if (!f.Open() || f.Load() != 0)
            return false;
        return LoadChannelStateFile(f, ch, index);
    }

    TestFolder m_folder;
    StateFileHooks m_saved;
    std::map<int, FakeFixture> m_fixture;
    std::array<int, 6> m_pathState{};
    std::vector<int> m_marked;
};

TEST_F(ChannelStateFile, SaveRecallSaveIsByteIdenticalAndRestampsTheChannel)
{
    auto source = Busy(2);
    const std::string first = Save(*source, "A");
    auto target = MakeChannel(0);
    // Uncoupled: a coupled channel copies its active trace's markers over
    // the recalled ones.
    target->SetMarkerCouple(0);
    // Cleared, so the 9 checked below can only come from the file.
    m_fixture[0] = {};
    ASSERT_TRUE(Load(*target, "A", 0));
    EXPECT_EQ(m_fixture[0].a, 9);
    EXPECT_EQ(target->GetChannelIndex(), 0);
    // Channel numbers count from 1. The file was saved from index 2, so this shows that the number
    // follows the new place and not the file.
    EXPECT_EQ(target->GetSweepParameters()->GetChannelNumber(), 1);
    EXPECT_EQ(target->GetTraceCount(), 4);
    EXPECT_EQ(target->GetTrace(3)->Markers().GetMarkerState(3), 34);
    EXPECT_EQ(target->GetTrace(1)->Markers().GetMultipleRangesOn(), 1);
    EXPECT_EQ(target->GetTrace(2)->IsBalanced(), 1);
    // Saved again from its new place: the same bytes, but for the channel's index.
    target->SetChannelIndex(2);
    target->GetSweepParameters()->SetChannelNumber(source->GetSweepParameters()->GetChannelNumber());
    // saveFixture looks its values up by channel index, so they have to move along with the
    // channel.
    m_fixture[2] = m_fixture[0];
    EXPECT_TRUE(SameBytes(Save(*target, "A2"), first));
}

TEST_F(ChannelStateFile, FourTracesGiveFourEntriesAndNoThruSetEndsAfterTheFixtureBlock)
{
    auto ch = Busy(0);
    const std::string text = Save(*ch, "B");
    // The tail: fixture mark, length 8, the fake block, four balanced flags.
    const std::string tail = text.substr(text.size() - 32);
    // The bytes are made unsigned before they are shifted; a negative char would otherwise set all
    // the higher bits.
    auto i32 = [&](size_t at)
    {
        return int32_t(uint8_t(tail[at]) | uint8_t(tail[at + 1]) << 8 | uint8_t(tail[at + 2]) << 16 |
                       uint32_t(uint8_t(tail[at + 3])) << 24);
    };
    // 4 bytes of mark, 4 of length, 8 of fixture and 4 x 4 of flags make the 32 of the tail.
    // m_pathState is all 0 here, so no thru arrays follow.
    EXPECT_EQ(i32(0), statefile::kFixtureMark);
    EXPECT_EQ(i32(4), 8);
    EXPECT_EQ(i32(8), 7);
    EXPECT_EQ(i32(12), -3);
    // Bools are stored with the sense turned round, 1 for false. The flag of trace t lies at 16 +
    // 4t, so trace 2 is at 24.
    EXPECT_EQ(i32(16), 1); // false
    EXPECT_EQ(i32(24), 0); // trace 2 balanced: true
    // Saving to "B" again replaces the file.
    ch->GetTrace(0)->SetBalanced(1);
    EXPECT_NE(Save(*ch, "B"), text);
}

TEST_F(ChannelStateFile, ThruArraysOfUnknownThruSetsAreMarkedAndPlaced)
{
    auto ch = Busy(0);
    m_pathState = {1, 2, 0, 0, 2, 1}; // paths 1 and 4 made with an unknown thru
    for (int p = 0; p < 20001; ++p)
    {
        // The two arrays follow different rules, so an exchange of paths 1 and 4 shows: index
        // 20000 of the first is 20001, index 3 of the second is -6.
        ch->SetTrlDataPoint(1, p, 1.0 + p);
        ch->SetTrlDataPoint(4, p, -2.0 * p);
    }
    const std::string text = Save(*ch, "C");
    auto target = MakeChannel(0);
    ASSERT_TRUE(Load(*target, "C", 0));
    // Each array in the file marks its path, in rising order of the path.
    EXPECT_EQ(m_marked, (std::vector<int>{1, 4}));
    ASSERT_NE(target->GetTrlData(1), nullptr);
    EXPECT_EQ(target->GetTrlData(1)[20000], 20001.0);
    EXPECT_EQ(target->GetTrlData(4)[3], -6.0);
    EXPECT_EQ(target->GetTrlData(0), nullptr) << "the complete set without an unknown thru gets no array";
}

TEST_F(ChannelStateFile, ATruncatedFileRecallsItsWholeSectionsOnly)
{
    auto source = Busy(1);
    const std::string whole = Save(*source, "D");
    // Without the 12 bytes of header, since the cuts are counted in data bytes.
    const size_t data = whole.size() - 12;
    // The record alone, with the marker additions, whole; cut inside the
    // marker additions, inside the fixture block and inside the record.
    const size_t fixture = 16 + 16;
    // A leading 4 bytes, then for each trace 4 and another 4 per marker: 4 + 8 + 12 + 16 + 20 =
    // 60.
    size_t markers = 4;
    for (int t = 0; t < 4; ++t)
        markers += 4 + 4 * size_t(t + 1);
    // What is left after the two later parts, whose sizes are known, is the record itself.
    const size_t record = data - fixture - markers;

    // A file may end after any whole section, and the settings of the absent ones then read 0. An
    // end inside a section refuses the file, even if the earlier sections were complete.
    struct Case
    {
        size_t bytes;
        bool ok;
        int multipleRange1, balanced2;
    } cases[] = {{record, true, 0, 0},      {record + markers, true, 1, 0},       {data, true, 1, 1},
                 {record + 6, false, 0, 0}, {record + markers + 12, false, 0, 0}, {record - 4, false, 0, 0}};
    for (const Case& c : cases)
    {
        // The cut copy must have a valid header of its own, or Load would turn away even the cuts
        // that are expected to work.
        StoreCutData(m_folder.File("D"), m_folder.File("D.cut"), c.bytes);
        auto target = MakeChannel(0);
        // The channel's own saved form serves as a picture of its state, to be compared with one
        // taken after the refused load.
        const std::string before = Save(*target, "before");
        EXPECT_EQ(Load(*target, "D.cut", 0), c.ok) << c.bytes;
        if (!c.ok)
        {
            EXPECT_TRUE(SameBytes(Save(*target, "after"), before)) << "a refused file changes nothing";
            continue;
        }
        EXPECT_EQ(target->GetTrace(1)->Markers().GetMultipleRangesOn(), c.multipleRange1) << c.bytes;
        EXPECT_EQ(target->GetTrace(2)->IsBalanced(), c.balanced2);
        EXPECT_EQ(target->GetTraceCount(), 4);
    }
}

TEST_F(ChannelStateFile, ForeignAndOverlongFilesChangeNothing)
{
    auto source = Busy(0);
    Save(*source, "E");
    // Bytes after the sections that no reader can place.
    {
        const std::string whole = Slurp(m_folder.File("E"));
        CCrcFile f(true, m_folder.File("E.long"));
        ASSERT_TRUE(f.Open());
        // The old header is left out and a new one is written around the data plus four bytes. The
        // CRC is right, so the refusal has to come from the reading of the sections.
        f.WriteBytes(whole.data() + 12, int(whole.size() - 12));
        f.WriteInt(1234567);
        ASSERT_TRUE(f.Flush());
        ASSERT_TRUE(f.Close());
    }
    {
        CCrcFile f(true, m_folder.File("E.foreign"));
        ASSERT_TRUE(f.Open());
        // A well-formed file whose content is no channel: 400 bytes of very large numbers.
        for (int i = 0; i < 100; ++i)
            f.WriteInt(0x7fffffff - i);
        ASSERT_TRUE(f.Flush());
        ASSERT_TRUE(f.Close());
    }
    for (const char* name : {"E.long", "E.foreign"})
    {
        auto target = MakeChannel(0);
        const std::string before = Save(*target, "before");
        EXPECT_FALSE(Load(*target, name, 0)) << name;
        EXPECT_TRUE(SameBytes(Save(*target, "after"), before)) << name;
    }
}

// A channel saved on a four-port instrument and recalled on one of fewer
// ports: a trace of a port the instrument lacks refuses the whole file.
TEST_F(ChannelStateFile, AChannelOfPortsTheInstrumentLacksChangesNothing)
{
    struct Case
    {
        const char* parameter;
        int ports;
        bool recalled;
    };
    // The highest port in the name decides, whether it comes first or second: S31 and S13 both
    // need three ports. S44 is refused with 3 and recalled with 4.
    const Case cases[] = {
        {"S31", 2, false}, {"S13", 2, false}, {"S22", 2, true},     {"b3,1", 2, false},
        {"a1,3", 2, false}, {"b2/a1,1", 2, true}, {"S44", 3, false}, {"S44", 4, true},
    };
    const int ports = Instrument().portCount;
    for (const Case& c : cases)
    {
        // The source channel is built as on a four-port instrument. The smaller count comes after
        // the save and before the target is made.
        Instrument().portCount = 4;
        auto source = Busy(0);
        // The other traces use ports 1 and 2, so trace 1 alone decides whether the file is
        // refused.
        for (int t = 0; t < source->GetTraceCount(); ++t)
            source->GetTrace(t)->SetParameterName("S21");
        source->GetTrace(1)->SetParameterName(c.parameter);
        Save(*source, "P");
        Instrument().portCount = c.ports;
        auto target = MakeChannel(0);
        const std::string before = Save(*target, "before");
        EXPECT_EQ(Load(*target, "P", 0), c.recalled) << c.parameter << " on " << c.ports;
        if (!c.recalled)
            EXPECT_TRUE(SameBytes(Save(*target, "after"), before)) << c.parameter;
        else
            EXPECT_EQ(target->GetTrace(1)->GetParameterName(), c.parameter);
    }
    // The instrument values are shared by the whole process. The loop uses EXPECT, which does not
    // leave the test early, so this line is reached after a failed check too.
    Instrument().portCount = ports;
}

TEST_F(ChannelStateFile, UnknownThruSetsOfTheCalibrationCodeCarryTheirArrays)
{
    // The installed hooks: the calibration code's full two-port sets.
    GetStateFileHooks() = m_saved;
    // The fake fixture belongs to the other tests; here nothing is to be saved for it.
    GetStateFileHooks().saveFixture = nullptr;
    using Slot = CChannel::CalSlot;
    // Makes a complete two-port set. The channel takes it over in InstallCalSet and frees it when
    // another replaces it.
    auto makeSet = [](bool unknownThru)
    {
        auto* set = new CCalSet;
        EXPECT_EQ(set->Init(12, 3, 0), 1);
        set->SetComplete(1);
        set->SetUnknownThru(unknownThru ? 1 : 0);
        return set;
    };
    auto source = MakeChannel(0);
    source->InstallCalSet(Slot::FullTwoPort, 2, makeSet(true));
    source->InstallCalSet(Slot::FullTwoPort, 3, makeSet(false));
    // The array belongs to the first pair, the one with the unknown thru. Its last value is 0.5 x
    // 20000 = 10000.
    for (int p = 0; p < 20001; ++p)
        source->SetTrlDataPoint(2, p, 0.5 * p);
    const std::string text = Save(*source, "T");

    // A channel with complete sets on both pairs, neither marked.
    auto target = MakeChannel(0);
    target->InstallCalSet(Slot::FullTwoPort, 2, makeSet(false));
    target->InstallCalSet(Slot::FullTwoPort, 3, makeSet(false));
    ASSERT_TRUE(Load(*target, "T", 0));
    // The recall sets the mark on the target's own set because the file carries an array for it;
    // the set itself was installed without the mark.
    EXPECT_EQ(target->GetCalSet(Slot::FullTwoPort, 2)->IsUnknownThru(), 1);
    EXPECT_EQ(target->GetCalSet(Slot::FullTwoPort, 3)->IsUnknownThru(), 0)
        << "the set whose array the file does not carry keeps its mark";
    ASSERT_NE(target->GetTrlData(2), nullptr);
    EXPECT_EQ(target->GetTrlData(2)[20000], 10000.0);
    EXPECT_EQ(target->GetTrlData(3), nullptr);
}

// A save reads which sets were made with an unknown thru while a
// calibration's end on another thread replaces (and frees) those sets: every
// read is of a set in place. A sanitizer build (address or thread) reports a
// read of a replaced set.
TEST_F(ChannelStateFile, ASaveBesideACalibrationsEndReadsOnlySetsInPlace)
{
    GetStateFileHooks() = m_saved;
    using Slot = CChannel::CalSlot;
    auto channel = MakeChannel(0);
    // Each set is complete before it is installed, so the reading thread cannot meet one that is
    // half filled in.
    auto install = [&](bool unknownThru)
    {
        auto* set = new CCalSet;
        ASSERT_EQ(set->Init(12, 3, 0), 1);
        set->SetComplete(1);
        set->SetUnknownThru(unknownThru ? 1 : 0);
        channel->InstallCalSet(Slot::FullTwoPort, 2, set);
    };
    // The first set goes in before the thread starts, so there is one to read from the beginning.
    install(true);
    constexpr int kEnds = 2000;
    std::atomic<int> ends{0};
    // The calibration ends begin once the saves are reading: on a loaded
    // machine a finisher let run at once could end them all before the
    // first read.
    std::atomic<bool> reading{false};
    std::thread finisher(
        [&]
        {
            while (!reading.load())
                std::this_thread::yield();
            // Even steps install an unknown thru, odd ones a known thru. The last step is 1999, so
            // the final state is 1. ends rises after the install, so at 2000 no replacement is
            // still to come.
            for (int i = 0; i < kEnds; ++i, ++ends)
                install(i % 2 == 0);
        });
    int reads = 0;
    bool onlyKnownStates = true;
    // One read comes before the condition is tested. It sets reading, which the other thread waits
    // for; with the test at the top of the loop the order would be the same but a read not
    // certain.
    do
    {
        const int state = GetStateFileHooks().pathState(*channel, 2);
        // 0 would mean that no set was found. A replacement must show either the old set or the
        // new one.
        onlyKnownStates = onlyKnownStates && (state == 1 || state == 2);
        ++reads;
        reading = true;
    } while (ends.load() < kEnds);
    finisher.join();
    EXPECT_TRUE(onlyKnownStates);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(GetStateFileHooks().pathState(*channel, 2), 1) << "the last set, made with a known thru";
}

// ---------------------------------------------------------------- screen pictures

TEST(ScreenImage, PictureLeavesOutTheSoftKeyColumnAndCanBeInverted)
{
    QWidget client;
    client.resize(1024, 600);
    // Without this the widget would not paint its background, and the white set below would not
    // reach the picture.
    client.setAutoFillBackground(true);
    QPalette pal = client.palette();
    pal.setColor(QPalette::Window, Qt::white);
    client.setPalette(pal);
    const QImage plain = GrabScreenPicture(&client, false);
    // The picture is 1024 - 872 = 152 pixels narrower than the widget, the width of the soft-key
    // column. The height is unchanged.
    EXPECT_EQ(plain.size(), QSize(872, 600));
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(plain.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
    const QImage inverted = GrabScreenPicture(&client, true);
    EXPECT_EQ(inverted.pixel(10, 10) & 0xFFFFFF, 0x000000u);

    TestFolder folder;
    const std::string jpg = folder.File("20261209080503.JPG");
    ASSERT_TRUE(SaveScreenImage(&client, jpg, true));
    QImage read(QString::fromStdString(jpg));
    EXPECT_EQ(read.size(), QSize(872, 600));
    // JPEG is lossy, so black is tested with a margin and not as exactly 0.
    EXPECT_LT(qGray(read.pixel(400, 300)), 16) << "inverted white reads black in the JPEG";

    ASSERT_TRUE(SaveScreenBitmap(&client, folder.Path() + "/", false));
    // Both calls write VnaImg.bmp. The first is plain and the second inverted, so the black pixel
    // read below shows which one remained.
    ASSERT_TRUE(SaveScreenBitmap(&client, folder.Path() + "/", true));
    QImage bmp(QString::fromStdString(folder.File("VnaImg.bmp")));
    EXPECT_EQ(bmp.size(), QSize(872, 600));
    EXPECT_EQ(bmp.pixel(5, 5) & 0xFFFFFF, 0x000000u) << "the second print overwrote the first";

    // A folder that does not exist gives false; it is not created.
    EXPECT_FALSE(SaveScreenImage(&client, folder.File("no/such/folder/x.JPG"), false));
}
} // namespace
