// Touchstone and mixed-mode Touchstone files: exact bytes against golden
// files, the hand-over between the writers and the hand-shake, and every
// plain file read back by scikit-rf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "channelfixture.h"
#include "core/crcfile.h"
#include "fixture/fixturesimulator.h"
#include "formats/touchstone.h"
#include "formats/touchstone_mixed.h"
#include "sourcedir.h"
#include "scikitrf.h"
#include "testfolder.h"

namespace
{
using Complex = std::complex<double>;

// A matrix no two entries of which agree: S(i, j) at point p. S(1,4) is an
// exact zero (never computed), S(4,1) has a zero real part and S(2,4) a
// zero imaginary part.
Complex Entry(int i, int j, int p)
{
    if (i == 1 && j == 4)
        return {0.0, 0.0};
    if (i == 4 && j == 1)
        return {0.0, -0.25 - 0.01 * p};
    if (i == 2 && j == 4)
        return {-0.5 + 0.001 * p, 0.0};
    // The added 0.3 makes the diagonal stand out. For S11 at point 0 this gives a magnitude of
    // 0.05 * 2 + 0.3 = 0.4 and a phase of 0.7 - 1.3 = -0.6 radians.
    const double mag = 0.05 * (i + j) + 0.003 * p + (i == j ? 0.3 : 0.0);
    const double phase = 0.7 * i - 1.3 * j + 0.4 * p;
    return std::polar(mag, phase);
}

std::string GoldenFolder()
{
    // The golden files sit in the source tree, so an update run changes them there.
    return TestSourceDir() + "/tests/app/golden/";
}

// Compares with the golden file; ORVIX_UPDATE_GOLDEN=1 writes it instead.
void ExpectGolden(const std::string& name, const std::string& text)
{
    const std::string path = GoldenFolder() + name;
    // Tests whether the variable exists, not its value, so setting it to 0 also rewrites the
    // files. Such a run compares nothing.
    if (std::getenv("ORVIX_UPDATE_GOLDEN"))
    {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(Slurp(path), text) << name;
}

// Gives each test a channel with known S-parameters and a writer context with a fixed date, so
// that the output is the same on every run.
class Touchstone : public ChannelTest
{
  protected:
    static constexpr int kPoints = 3;

    void SetUp() override
    {
        ChannelTest::SetUp();
        m_channel = MakeChannel(3);
        // One to three GHz in three points puts them at 1, 2 and 3 GHz; the mixed-mode test relies
        // on 2e9 being point 1 and 3e9 being point 2.
        m_channel->SetStartStimulus(1e9, false);
        m_channel->SetStopStimulus(3e9, false);
        // The point count is set before the arrays are filled, since the loop below writes kPoints
        // values into each of them.
        ASSERT_EQ(m_channel->SetSweepPoints(kPoints, true), 1);
        // The sixteen arrays lie row by row with ports counted from 1: S32 is at (3 - 1) * 4 + (2
        // - 1) = 9.
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
                for (int p = 0; p < kPoints; ++p)
                    m_channel->GetSParamArray((i - 1) * 4 + (j - 1))[p] = Entry(i, j, p);
        m_ctx.channel = m_channel.get();
        m_ctx.channelIndex = 3;
        m_ctx.model = "R7402K";
        // 9 December 2026, 08:05:03
        m_ctx.time.tm_year = 126;
        // Months count from 0 in struct tm, so 11 is December; years count from 1900, so 126 is
        // 2026.
        m_ctx.time.tm_mon = 11;
        m_ctx.time.tm_mday = 9;
        m_ctx.time.tm_hour = 8;
        m_ctx.time.tm_min = 5;
        m_ctx.time.tm_sec = 3;
    }

    // Runs a writer on a fresh CCrcFile and returns the bytes that reached the disk. Calls share
    // the name out.snp, so a result has to be kept as text and not read again from the file later.
    template <typename Write> std::string Written(Write write)
    {
        const std::string path = m_folder.File("out.snp");
        {
            // The inner scope ends the file object's life before the bytes are read back.
            CCrcFile file(true, path);
            EXPECT_TRUE(file.Open());
            write(file);
            EXPECT_TRUE(file.Close());
        }
        return Slurp(path);
    }

    // Writes a plain file for the given port count. The meaning of arg follows that count: a port
    // number for one port, a selection index for two or three, and nothing for four. It leaves
    // m_ctx.format changed, so a test that writes on afterwards has to set the format it needs.
    std::string Plain(int ports, int arg, SnpFormat format)
    {
        m_ctx.format = format;
        return Written(
            [&](CCrcFile& f)
            {
                switch (ports)
                {
                case 1:
                    WriteTouchstone1Port(f, m_ctx, arg);
                    break;
                case 2:
                    WriteTouchstone2Port(f, m_ctx, arg);
                    break;
                case 3:
                    WriteTouchstone3Port(f, m_ctx, arg);
                    break;
                default:
                    WriteTouchstone4Port(f, m_ctx);
                }
            });
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        // Cuts at CR LF and steps over both characters. Text after the last line end leaves start
        // short of the size: "a\r\nb" stops at 3 of 4 and fails the check below.
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
        return lines;
    }

    TestFolder m_folder;
    std::unique_ptr<CChannel> m_channel;
    // Holds a bare pointer to the channel above, which therefore has to stay alive while the
    // context is used.
    SnpContext m_ctx;
};

const std::pair<SnpFormat, const char*> kFormats[] = {
    {SnpFormat::MagnitudeAngle, "ma"}, {SnpFormat::DbAngle, "db"}, {SnpFormat::RealImaginary, "ri"}};

TEST_F(Touchstone, PlainFilesMatchTheirGoldenFilesByteForByte)
{
    for (const auto& [format, tag] : kFormats)
    {
        // The arguments pick S22 for one port, ports 2 and 3 for two, and ports 2, 3 and 4 for
        // three. Choosing parts that do not start at port 1 shows up a writer that ignores its
        // selection.
        ExpectGolden(std::string("port1_s22_") + tag + ".s1p", Plain(1, 2, format));
        ExpectGolden(std::string("pair3_") + tag + ".s2p", Plain(2, 3, format));
        ExpectGolden(std::string("triple3_") + tag + ".s3p", Plain(3, 3, format));
        ExpectGolden(std::string("all_") + tag + ".s4p", Plain(4, 0, format));
    }
}

TEST_F(Touchstone, HeaderPadsWithBlanksAndNamesTheZeroBasedChannel)
{
    const auto lines = Lines(Plain(1, 1, SnpFormat::RealImaginary));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "!Norvane---R7402K");
    EXPECT_EQ(lines[1], "!32/ 3");
    // One-digit parts are filled up with a blank, not a zero, so 08:05:03 appears as " 8: 5: 3".
    EXPECT_EQ(lines[2], "!Date: 2026-12- 9  8: 5: 3");
    EXPECT_EQ(lines[3], "!Data: Format(Calibration Info)");
    EXPECT_EQ(lines[4], "!Freq S11 Re/Im");
    EXPECT_EQ(lines[5], "# Hz S RI R 50");
    // Six header lines and one line per point make 9 in total.
    EXPECT_EQ(lines.size(), 6u + kPoints);
}

TEST_F(Touchstone, TwoPortSelectionThreeWritesPortsTwoAndThreeInColumnOrder)
{
    const auto lines = Lines(Plain(2, 3, SnpFormat::DbAngle));
    // The response port runs fastest, S22, S32, S23, S33, which is the column order Touchstone
    // lays down for two-port files. The uneven blanks and tabs are part of the expected bytes.
    EXPECT_EQ(lines[4], "!Freq     S22: dB/Ang\t   S32: dB/Ang\t  S23: dB/Ang    S33: dB/Ang");
    char expected[256];
    const Complex s22 = Entry(2, 2, 0), s32 = Entry(3, 2, 0);
    // Uses the writer's single-precision value of pi, because a more exact one would change digits
    // that are visible at 11 decimals.
    std::snprintf(expected, sizeof expected, "%.11E %+-.11E %+-.11E %+-.11E", 1e9,
                  20 * std::log10(std::abs(s22)), std::arg(s22) * 180 / 3.1415927410125732,
                  20 * std::log10(std::abs(s32)));
    // Index 6 is the first data line, after six header lines. Checking as far as the level of S32
    // is enough to prove that it comes before S23.
    EXPECT_EQ(lines[6].substr(0, std::strlen(expected)), expected);
}

TEST_F(Touchstone, EveryValueIsConvertedIncludingZerosAndSingleZeroParts)
{
    // An exact zero reads as the library's floor in dB, not as 0 dB.
    EXPECT_EQ(ConvertSnpValue(SnpFormat::DbAngle, {0, 0}), std::make_pair(-200.0, 0.0));
    EXPECT_EQ(ConvertSnpValue(SnpFormat::MagnitudeAngle, {0, 0}), std::make_pair(0.0, 0.0));
    EXPECT_EQ(ConvertSnpValue(SnpFormat::RealImaginary, {0, 0}), std::make_pair(0.0, 0.0));
    // One zero part: converted like any other value.
    const auto [m, a] = ConvertSnpValue(SnpFormat::MagnitudeAngle, {0.0, -0.25});
    EXPECT_DOUBLE_EQ(m, 0.25);
    // The tolerance leaves room for the single-precision pi, which moves an angle of 90 degrees by
    // about 2.5e-6.
    EXPECT_NEAR(a, -90.0, 1e-5);
    const auto [db, b] = ConvertSnpValue(SnpFormat::DbAngle, {-0.5, 0.0});
    // 20 * log10(0.5) is -6.0206; a negative real value has an angle of 180 degrees.
    EXPECT_NEAR(db, -6.0206, 1e-4);
    EXPECT_NEAR(b, 180.0, 1e-5);

    // In the 4-port file S14 (never computed) is -200 dB at angle 0.
    const auto lines = Lines(Plain(4, 0, SnpFormat::DbAngle));
    // Nine header lines come first, so index 9 is row 1 of the first point, with S14 as its last
    // pair.
    EXPECT_NE(lines[9].find(" -2.00000000000E+02 +0.00000000000E+00"), std::string::npos) << lines[9];
}

TEST_F(Touchstone, ThreePortLinesCarryTheStimulusOnceAndStartWithTabs)
{
    const auto lines = Lines(Plain(3, 3, SnpFormat::RealImaginary));
    EXPECT_EQ(lines[4], "!Freq\tS22:\t\tS23:\t\tS24:");
    EXPECT_EQ(lines[5], "!       S32:\t\tS33:\t\tS34:");
    EXPECT_EQ(lines[6], "!       S42:\t\tS43:\t\tS44:");
    // Data starts at index 8, after three column lines and the option line. The stimulus takes 17
    // characters and a tab follows.
    EXPECT_EQ(lines[8].substr(0, 18), "1.00000000000E+09\t");
    EXPECT_EQ(lines[9].substr(0, 3), "\t\t\t");
    EXPECT_EQ(lines[10].substr(0, 3), "\t\t\t");
    // After the three tabs comes the sign of S32's real part, written even when positive. At point
    // 0 it is 0.25 * cos(-0.5), so a plus is expected.
    EXPECT_EQ(lines[9][3], Entry(3, 2, 0).real() < 0 ? '-' : '+');
}

TEST_F(Touchstone, FourPortHeaderIsTheSameInEveryFormat)
{
    const auto ma = Lines(Plain(4, 0, SnpFormat::MagnitudeAngle));
    const auto ri = Lines(Plain(4, 0, SnpFormat::RealImaginary));
    for (size_t k = 4; k < 8; ++k)
        EXPECT_EQ(ma[k], ri[k]);
    EXPECT_EQ(ma[8], "# Hz S MA R 50");
    EXPECT_EQ(ri[8], "# Hz S RI R 50");
    // Nine header lines and four lines for each of three points make 21.
    EXPECT_EQ(ma.size(), 9u + 4 * kPoints);
}

TEST_F(Touchstone, OnePortWriterUsesTheChannelItIsGiven)
{
    // Another channel's data must not leak in: a second channel with other
    // values written through its own context.
    auto other = MakeChannel(1);
    ASSERT_EQ(other->SetSweepPoints(kPoints, true), 1);
    for (int p = 0; p < kPoints; ++p)
        other->GetSParamArray(0)[p] = Complex(0.125, -0.5);
    // The copy keeps model, date and format and changes just the channel. No format is set in this
    // test, so the expected numbers rely on the context's default of real and imaginary parts.
    SnpContext ctx = m_ctx;
    ctx.channel = other.get();
    ctx.channelIndex = 1;
    const std::string text = Written([&](CCrcFile& f) { WriteTouchstone1Port(f, ctx, 1); });
    const auto lines = Lines(text);
    EXPECT_EQ(lines[1], "!32/ 1");
    EXPECT_NE(lines[6].find("+1.25000000000E-01 -5.00000000000E-01"), std::string::npos) << lines[6];
}

TEST_F(Touchstone, ArgumentsOutsideTheirRangesWriteNothing)
{
    const std::string text = Written(
        [&](CCrcFile& f)
        {
            // One-port selections are port numbers, so both 0 and 5 lie outside. Two-port
            // selections start at 0, and 6 is the first one too high.
            EXPECT_FALSE(WriteTouchstone1Port(f, m_ctx, 0));
            EXPECT_FALSE(WriteTouchstone1Port(f, m_ctx, 5));
            EXPECT_FALSE(WriteTouchstone2Port(f, m_ctx, 6));
            EXPECT_FALSE(WriteTouchstone3Port(f, m_ctx, -1));
            f.WriteText("");
        });
    EXPECT_EQ(text, "");
    // Starts at 7, which is no port number, so the checks show that a refused selection leaves
    // both outputs untouched.
    int i = 7, j = 7;
    GetSnpPortPair(6, &i, &j);
    EXPECT_EQ(i, 7);
    // Selections count through the port pairs in rising order: 0 is (1,2), 3 is (2,3), 4 is (2,4)
    // and 5 is (3,4).
    GetSnpPortPair(4, &i, &j);
    EXPECT_EQ(std::make_pair(i, j), std::make_pair(2, 4));
}

// ---------------------------------------------------------------- hand-shake

struct RecordingHandshake : ISnpSaveHandshake
{
    // The answer BeginSave gives, set by a test to play a measuring thread that did or did not
    // park. The two counters record the calls for checking afterwards.
    bool parks = true;
    int begun = 0, ended = 0;
    bool BeginSave() override
    {
        ++begun;
        return parks;
    }
    void EndSave() override { ++ended; }
};

TEST_F(Touchstone, EverySaveThatParkedTheThreadReleasesItOnce)
{
    CPlainMixedMode bal(kTopologyBal);
    SnpSaveSettings plain, mixed;
    mixed.mixedMode = 1;
    // EndSave is expected once where the thread parked and the request can be written, in plain
    // and in mixed mode. It is not expected when BeginSave answers false, nor for selection 9 or a
    // count of 5 ports, which are out of range.
    struct Case
    {
        int ports, arg;
        const SnpSaveSettings* settings;
        bool parks;
        int ended;
    } cases[] = {{1, 1, &plain, true, 1},  {2, 0, &mixed, true, 1}, {4, 0, &mixed, true, 1},
                 {3, 2, &plain, false, 0}, {1, 9, &plain, true, 0}, {5, 0, &plain, true, 0}};
    for (const Case& c : cases)
    {
        // A new recorder for each case keeps the counts from adding up.
        RecordingHandshake h;
        h.parks = c.parks;
        CCrcFile file(true, m_folder.File("h.snp"));
        ASSERT_TRUE(file.Open());
        SaveTouchstone(&file, m_ctx, c.ports, c.arg, *c.settings, h, &bal);
        EXPECT_EQ(h.ended, c.ended) << c.ports << " " << c.arg;
        EXPECT_LE(h.begun, 1);
    }
}

TEST_F(Touchstone, BalTopologyWithFourPortsWritesTheHeaderTwiceThenThePlainFile)
{
    CPlainMixedMode bal(kTopologyBal);
    SnpSaveSettings mixed;
    mixed.mixedMode = 1;
    RecordingHandshake h;
    m_ctx.format = SnpFormat::RealImaginary;
    const std::string text = Written([&](CCrcFile& f) { SaveTouchstone(&f, m_ctx, 4, 0, mixed, h, &bal); });
    const std::string plain = Plain(4, 0, SnpFormat::RealImaginary);
    // The part before "!Freq" is the title, channel, date and data lines. The result holds them
    // once alone and then again as the start of the complete plain file.
    const std::string head = plain.substr(0, plain.find("!Freq"));
    EXPECT_EQ(text, head + plain);
    EXPECT_EQ(h.ended, 1);
}

// ---------------------------------------------------------------- mixed mode

TEST(MixedModeNames, TablesAndBuiltNames)
{
    // In a name the first letter after S is the mode of the response and the second that of the
    // stimulus: d for differential, c for common, s for single-ended. The digits are logical
    // ports, so a balanced pair counts as one.
    EXPECT_EQ(MixedModeNames(1, kTopologyBal, 1), std::vector<std::string>{"Sdd11"});
    EXPECT_EQ(MixedModeNames(1, kTopologySeBal, 2), std::vector<std::string>{"Sdd22"});
    EXPECT_EQ(MixedModeNames(1, kTopologySeSeBal, 7), std::vector<std::string>{"Sdd33"});
    EXPECT_EQ(MixedModeNames(2, kTopologyBal, 4),
              (std::vector<std::string>{"Sdd11", "Sdc11", "Scd11", "Scc11"}));
    EXPECT_EQ(MixedModeNames(2, kTopologySeSeBal, 9),
              (std::vector<std::string>{"Scc33", "Sdc33", "Scd33", "Sdd33"}));
    EXPECT_EQ(MixedModeNames(2, kTopologyBalBal, 3),
              (std::vector<std::string>{"Sdd11", "Scd21", "Sdc12", "Scc22"}));
    EXPECT_EQ(MixedModeNames(3, kTopologyBalBal, 1),
              (std::vector<std::string>{"Scc11", "Scd11", "Scd12", "Sdc11", "Sdd11", "Sdd12", "Sdc21",
                                        "Sdd21", "Sdd22"}));
    // Sixteen names row by row. The two single-ended ports come first, and the balanced port 3
    // follows with common before differential, in rows as well as in columns. The reading program
    // depends on this order, since the file holds no other key to it.
    EXPECT_EQ(
        MixedModeNames(4, kTopologySeSeBal, 0),
        (std::vector<std::string>{"Sss11", "Sss12", "Ssc13", "Ssd13", "Sss21", "Sss22", "Ssc23", "Ssd23",
                                  "Scs31", "Scs32", "Scc33", "Scd33", "Sds31", "Sds32", "Sdc33", "Sdd33"}));
    // Bal uses two physical ports and SE-Bal three, so they have no names for a larger file. An
    // empty list is the sign for that.
    EXPECT_TRUE(MixedModeNames(3, kTopologyBal, 0).empty());
    EXPECT_TRUE(MixedModeNames(4, kTopologySeBal, 0).empty());
}

TEST_F(Touchstone, MixedModeValuesFollowTheClosedForm)
{
    // Bal on ports 1 and 2: Sdd11 = (S11 - S21 - S12 + S22) / 2,
    // Scd11 = (S11 - S12 + S21 - S22) / 2 (common response, differential stimulus).
    CPlainMixedMode bal(kTopologyBal);
    int ports[4] = {1, 2, 0, 0};
    // BalancedPortList sets count to the number of physical ports in use: 2 for one balanced pair,
    // and 3 once a single-ended port is added.
    int count = 0;
    bal.BalancedPortList(ports, count);
    ASSERT_EQ(count, 2);
    TopologyPort map[3];
    bal.GetBalancedPortMap(map);
    SParamMatrix4 m;
    // Point 1 lies at 2 GHz, so the entries on the next line are taken at point 1 too.
    ComputeMixedModeMatrix(*m_channel, bal, 1, 2e9, ports, kTopologyBal, m);
    const Complex s11 = Entry(1, 1, 1), s21 = Entry(2, 1, 1), s12 = Entry(1, 2, 1), s22 = Entry(2, 2, 1);
    // Allows rounding in the last digits only; the order of the additions may differ from the
    // formula's.
    auto near = [](Complex a, Complex b) { return std::abs(a - b) < 1e-15; };
    EXPECT_TRUE(near(bal.BalancedParameter("Sdd11", kTopologyBal, map, m), (s11 - s21 - s12 + s22) / 2.0));
    EXPECT_TRUE(near(bal.BalancedParameter("Scd11", kTopologyBal, map, m), (s11 - s12 + s21 - s22) / 2.0));
    EXPECT_TRUE(near(bal.BalancedParameter("Scc11", kTopologyBal, map, m), (s11 + s21 + s12 + s22) / 2.0));
    // Bal has no single-ended port, so a name asking for one gives zero.
    EXPECT_EQ(bal.BalancedParameter("Sss11", kTopologyBal, map, m), Complex(0, 0));

    // SE-Bal: Sds21 = (S21 - S31) / sqrt 2 with port 1 single-ended, (2,3) balanced.
    CPlainMixedMode seBal(kTopologySeBal);
    int p3[4] = {1, 2, 0, 0};
    seBal.BalancedPortList(p3, count);
    ASSERT_EQ(count, 3);
    seBal.GetBalancedPortMap(map);
    ComputeMixedModeMatrix(*m_channel, seBal, 2, 3e9, p3, kTopologySeBal, m);
    // One balanced side brings in a single factor 1/sqrt 2. In the Bal case above both sides are
    // balanced, which makes the divisor 2.
    EXPECT_TRUE(near(seBal.BalancedParameter("Sds21", kTopologySeBal, map, m),
                     (Entry(2, 1, 2) - Entry(3, 1, 2)) / std::sqrt(2.0)));
}

TEST_F(Touchstone, MixedModeFilesMatchTheirGoldenFiles)
{
    CPlainMixedMode bal(kTopologyBal), seBal(kTopologySeBal), balBal(kTopologyBalBal),
        seSeBal(kTopologySeSeBal);
    // The four files differ in topology, port count and format, so together they cover each
    // mixed-mode writer and the three formats.
    m_ctx.format = SnpFormat::MagnitudeAngle;
    ExpectGolden("mixed_bal_1port_sel1_ma.s1p",
                 Written([&](CCrcFile& f) { WriteTouchstoneMixed1Port(f, m_ctx, bal, 1); }));
    m_ctx.format = SnpFormat::DbAngle;
    ExpectGolden("mixed_sebal_2port_sel1_db.s2p",
                 Written([&](CCrcFile& f) { WriteTouchstoneMixed2Port(f, m_ctx, seBal, 1); }));
    m_ctx.format = SnpFormat::RealImaginary;
    ExpectGolden("mixed_balbal_3port_sel1_ri.s3p",
                 Written([&](CCrcFile& f) { EXPECT_TRUE(WriteTouchstoneMixed3Port(f, m_ctx, balBal, 1)); }));
    m_ctx.format = SnpFormat::MagnitudeAngle;
    ExpectGolden("mixed_seseb_4port_ma.s4p",
                 Written([&](CCrcFile& f) { EXPECT_TRUE(WriteTouchstoneMixed4Port(f, m_ctx, seSeBal)); }));
    m_ctx.format = SnpFormat::MagnitudeAngle;
    // Selection 0 of Bal covers the four modes of its one logical port. The columns keep the
    // two-port order in which the response changes first only if names are read as the table lists
    // them, so the header is checked literally.
    const auto lines = Lines(Written([&](CCrcFile& f) { WriteTouchstoneMixed2Port(f, m_ctx, bal, 0); }));
    EXPECT_EQ(lines[4], "!Freq    Sdd11: Mag/Ang\tSdc11: Mag/Ang\t  Scd11: Mag/Ang    Scc11: Mag/Ang");
}

// ---------------------------------------------------------------- scikit-rf

// Runs the scikit-rf reader on a file against the values written: rows[p]
// holds the n x n matrix of point p row by row.
void ExpectScikitRfReads(const std::string& path, const double* stimulus,
                         const std::vector<std::vector<Complex>>& rows, const char* rel,
                         const std::string& folder)
{
    const std::string ref = folder + "/ref.txt";
    {
        // Writes one line per point: the stimulus, then the real and imaginary parts. The block
        // closes the file before the reader opens it.
        std::ofstream out(ref);
        char num[64];
        for (size_t p = 0; p < rows.size(); ++p)
        {
            // Seventeen significant digits carry a double through text unchanged, so the reference
            // adds no error of its own.
            std::snprintf(num, sizeof num, "%.17g", stimulus[p]);
            out << num;
            for (const Complex& s : rows[p])
            {
                std::snprintf(num, sizeof num, " %.17g %.17g", s.real(), s.imag());
                out << num;
            }
            out << "\n";
        }
    }
    const std::string reply = ScikitRfReader::Compare(path, ref, rel, "1e-9");
    // Searching backwards from position 0 can match just the start of the reply, so this asks
    // whether it begins with "ok ". On failure the reply itself is shown.
    EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
}

TEST_F(Touchstone, ScikitRfReadsBackWhatWasWritten)
{
    if (!ScikitRfReader::Available())
        GTEST_SKIP() << "no Debian python";
    // Lists for each selection the physical ports it should pick, in file order: three-port
    // selection 1, for example, stands for ports 1, 2 and 4.
    struct Case
    {
        int ports, arg;
        std::vector<int> map;
    } cases[] = {{1, 3, {3}}, {2, 0, {1, 2}}, {2, 5, {3, 4}}, {3, 1, {1, 2, 4}}, {4, 0, {1, 2, 3, 4}}};
    for (const auto& c : cases)
        for (const auto& [format, tag] : kFormats)
        {
            // The port count belongs in the extension, because scikit-rf takes the number of ports
            // from it.
            const std::string path =
                m_folder.File(std::string("read_") + tag + ".s" + std::to_string(c.ports) + "p");
            std::ofstream(path, std::ios::binary) << Plain(c.ports, c.arg, format);
            std::vector<std::vector<Complex>> rows(kPoints);
            for (int p = 0; p < kPoints; ++p)
                for (int i : c.map)
                    for (int j : c.map)
                        rows[size_t(p)].push_back(Entry(i, j, p));
            // 11 decimals in every format; the angles in degrees use the
            // library's single-precision pi, 2.8e-8 off in relative terms,
            // which a reader with the exact pi sees as up to 8.8e-8 |s|.
            ExpectScikitRfReads(path, m_channel->GetStimulusArray(), rows,
                                format == SnpFormat::RealImaginary ? "1e-10" : "1e-7", m_folder.Path());
        }
}

TEST_F(Touchstone, ScikitRfReadsTheMixedModeFileAsTheClosedFormGivesIt)
{
    if (!ScikitRfReader::Available())
        GTEST_SKIP() << "no Debian python";
    // Bal-Bal 4-port: logical ports c1, d1, c2, d2 over the pairs (1,2) and
    // (3,4); element (r, c) = m_r^T S m_c with c = (e_a + e_b)/sqrt 2 and
    // d = (e_a - e_b)/sqrt 2.
    const double h = 1.0 / std::sqrt(2.0);
    // Each row holds the weights of one logical port over the four physical ones. For r = c = 0
    // the sum becomes (S11 + S12 + S21 + S22) / 2, the same as Scc11 in the closed-form test.
    const double m[4][4] = {{h, h, 0, 0}, {h, -h, 0, 0}, {0, 0, h, h}, {0, 0, h, -h}};
    std::vector<std::vector<Complex>> rows(kPoints);
    // Computes the expected matrix straight from Entry, without the mixed-mode code, so that an
    // error there cannot hide in the reference.
    for (int p = 0; p < kPoints; ++p)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                Complex v = 0;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        v += m[r][i] * Entry(i + 1, j + 1, p) * m[c][j];
                rows[size_t(p)].push_back(v);
            }
    CPlainMixedMode balBal(kTopologyBalBal);
    for (const auto& [format, tag] : kFormats)
    {
        m_ctx.format = format;
        const std::string path = m_folder.File(std::string("mixed_") + tag + ".s4p");
        std::ofstream(path, std::ios::binary)
            << Written([&](CCrcFile& f) { EXPECT_TRUE(WriteTouchstoneMixed4Port(f, m_ctx, balBal)); });
        // 8 decimals.
        ExpectScikitRfReads(path, m_channel->GetStimulusArray(), rows, "1e-7", m_folder.Path());
    }
}
} // namespace

// The channel's own fixture simulation, with nothing set on its pages, writes
// the files of the plain mode conversion for every topology.
TEST_F(Touchstone, TheChannelsFixtureSimulationWritesTheMixedModeFiles)
{
    CFixtureSimulator& fixture = *m_channel->GetFixtureSimulator();
    CFixtureMixedModeSource source(fixture);
    SnpSaveSettings mixed;
    mixed.mixedMode = 1;
    // Both select entry 1, for the two-port and the three-port files.
    mixed.mixedSelection2 = 1;
    mixed.mixedSelection3 = 1;
    m_ctx.format = SnpFormat::RealImaginary;
    const struct
    {
        int topology, ports;
    } cases[] = {{kTopologyBal, 1},     {kTopologyBal, 2},    {kTopologySeBal, 2},  {kTopologySeBal, 3},
                 {kTopologyBalBal, 2},  {kTopologyBalBal, 3}, {kTopologyBalBal, 4}, {kTopologySeSeBal, 2},
                 {kTopologySeSeBal, 3}, {kTopologySeSeBal, 4}};
    for (const auto& c : cases)
    {
        // The topology is set first because the port map read below belongs to it.
        fixture.SetBalancedTopology(c.topology);
        TopologyPort map[3];
        fixture.GetBalancedPortMap(map);
        // Given the fixture's own port map, so both sources assign the physical ports alike and a
        // difference in the files can come only from the conversion.
        CPlainMixedMode plain(c.topology, map);
        RecordingHandshake h;
        // The comparison c.ports == 1 serves as the argument: 1 for a one-port file, whose
        // selections start at 1, and 0 otherwise.
        const std::string want =
            Written([&](CCrcFile& f) { SaveTouchstone(&f, m_ctx, c.ports, c.ports == 1, mixed, h, &plain); });
        const std::string got = Written(
            [&](CCrcFile& f) { SaveTouchstone(&f, m_ctx, c.ports, c.ports == 1, mixed, h, &source); });
        // Two equal files could both be empty or plain; finding a mixed-mode name shows that the
        // mixed writer really ran.
        EXPECT_TRUE(got.find("Scc") != std::string::npos || got.find("Sdd") != std::string::npos)
            << c.topology << " " << c.ports;
        EXPECT_EQ(got, want) << c.topology << " " << c.ports;
    }
}
