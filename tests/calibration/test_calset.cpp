/*
 * Checks how a calibration set sizes itself, keeps error terms and frequencies per point, takes
 * its twelve standard records from a kit through an index table, and is saved and read back
 * through CCrcFile. NumberedKit gives values that name their standard, so a wrong table entry
 * shows up as a wrong number. The Append helpers build the expected file bytes by hand, apart from
 * the set's own writer. A set is sized with Init before it is filled or read, because term count,
 * point count and the term flag decide what it stores and how long its file record is.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "calibration/calkit.h"
#include "calibration/calset.h"
#include "core/crcfile.h"
#include "testfolder.h"

namespace
{
// A kit of ten standards, each distinguishable by its values: standard i has
// Fmin i, Fmax 1000 + i, C0..C3 = 10i + 1..4, L0..L3 = 10i + 5..8, offset
// delay i ps, Z0 50 + i, loss i MOhm/s.
CCalKit NumberedKit(const std::string& label = "K")
{
    CCalKit kit;
    kit.SetName(label);
    kit.SetStandardCount(10);
    for (int i = 0; i < 10; ++i)
    {
        // Types run 0 to 4, then 3, then start again at 0, so standards 1 and 7 both have type 1.
        // The load tests put them into records of other kinds on purpose.
        kit.SetStandardType(i, i % 6 == 5 ? 3 : i % 6);
        kit.SetFmin(i, i);
        kit.SetFmax(i, 1000 + i);
        kit.SetC0(i, 10 * i + 1), kit.SetC1(i, 10 * i + 2), kit.SetC2(i, 10 * i + 3),
            kit.SetC3(i, 10 * i + 4);
        kit.SetL0(i, 10 * i + 5), kit.SetL1(i, 10 * i + 6), kit.SetL2(i, 10 * i + 7),
            kit.SetL3(i, 10 * i + 8);
        kit.SetOffsetDelay(i, i * 1e-12);
        kit.SetOffsetZ0(i, 50 + i);
        kit.SetOffsetLoss(i, i * 1e6);
    }
    return kit;
}

// Marks a record so that an untouched one is recognisable.
void Mark(CCalSet& set)
{
    // NumberedKit's Fmin values are 0 to 9, so -1 cannot come from a loaded standard.
    for (int q = 0; q < 12; ++q)
        set.GetStandards()[q].fmin = -1;
}

void Append(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}
void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 1 becomes 01 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void AppendF64(std::vector<uint8_t>& out, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(bits >> (8 * i)));
}
void AppendF32(std::vector<uint8_t>& out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    AppendU32(out, bits);
}
} // namespace

TEST(CalSet, InitSizesAndClears)
{
    CCalSet set;
    ASSERT_EQ(set.Init(3, 201, 1), 1);
    EXPECT_EQ(set.GetTermCount(), 3);
    EXPECT_EQ(set.GetPointCount(), 201);
    EXPECT_EQ(set.HasTerms(), 1);
    EXPECT_EQ(set.IsComplete(), 0);
    EXPECT_EQ(set.IsUnknownThru(), 0);
    ASSERT_NE(set.GetPointTerms(200), nullptr);
    EXPECT_EQ(set.GetPointTerms(201), nullptr);
    // Terms lie row by row, so neighbouring points are one term count apart.
    EXPECT_EQ(set.GetPointTerms(1) - set.GetPointTerms(0), 3);
    EXPECT_EQ(set.GetFrequency(200), 0.0);
    CalParaStd r;
    // A value Init would not leave behind, so the 0 below proves that record 11 was really cleared
    // and copied out.
    r.type = 9;
    set.GetStandard(11, r);
    EXPECT_EQ(r.type, 0);

    // Sizes the row table cannot hold are refused and change nothing.
    EXPECT_EQ(set.Init(3, 20002, 1), 0);
    // Together with the accepted call at the end, this pins the limits: 12 terms and 20001 points
    // fit, 13 terms or 20002 points do not.
    EXPECT_EQ(set.Init(13, 10, 0), 0);
    EXPECT_EQ(set.Init(0, 10, 0), 0);
    EXPECT_EQ(set.Init(3, -1, 0), 0);
    EXPECT_EQ(set.GetPointCount(), 201);
    ASSERT_EQ(set.Init(12, 20001, 0), 1);
    // Without the term flag there is no term storage, so even point 0 has no row.
    EXPECT_EQ(set.GetPointTerms(0), nullptr);
}

TEST(CalSet, TermsByPointAndByColumn)
{
    CCalSet set;
    set.Init(3, 5, 1);
    set.SetPointTerm(2, 4, {1.5f, -0.5f});
    EXPECT_EQ(set.GetPointTerms(4)[2], std::complex<float>(1.5f, -0.5f));
    const std::complex<float> column[5] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}};
    set.SetTermColumn(1, 5, column);
    set.SetTermColumn(0, 5, nullptr); // changes nothing
    std::complex<double> out[5];
    set.GetTermColumn(1, 5, out);
    EXPECT_EQ(out[4], std::complex<double>(5, 1));
    EXPECT_EQ(set.GetPointTerms(3)[1], std::complex<float>(4, 0));
    EXPECT_EQ(set.GetPointTerms(3)[0], std::complex<float>());
    // Indexes outside the set are ignored.
    set.SetPointTerm(3, 0, {9, 9});
    set.SetPointTerm(0, 5, {9, 9});
    // A count of 99 exceeds the set's 5 points and also the 5 values in column, so it has to be
    // refused before anything is copied.
    set.SetTermColumn(1, 99, column);
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NE(set.GetPointTerms(i)[k], std::complex<float>(9, 9));
}

TEST(CalSet, LoadStandardsOnePortTakesThePortsEntries)
{
    CCalSet set;
    set.Init(3, 1, 0);
    Mark(set);
    StandardIndexTable table{};
    // Entries that should not be used name standard 9, so reading one of them would show as fmin
    // 9.
    for (int e = 0; e < 24; ++e)
        table[size_t(e)] = 9;
    // Each port owns three entries for open, short and load, starting at (port - 1) * 3; port 2
    // therefore uses 3 to 5.
    table[3] = 1, table[4] = 4, table[5] = 7;
    // Equal ports ask for a one-port load, which fills records 0 to 2 only.
    set.LoadStandards(NumberedKit(), table, 2, 2, 0);
    CalParaStd r;
    set.GetStandard(0, r);
    EXPECT_EQ(r.fmin, 1);
    // The record's place decides which coefficients are taken, not the standard's own type:
    // standard 1 has type 1, yet record 0 gets its C values.
    EXPECT_EQ(r.coef[0], 11); // C0 of standard 1
    EXPECT_EQ(r.coef[3], 14);
    set.GetStandard(1, r);
    EXPECT_EQ(r.fmin, 4);
    EXPECT_EQ(r.coef[0], 45); // L0 of standard 4
    EXPECT_EQ(r.coef[3], 48);
    set.GetStandard(2, r);
    EXPECT_EQ(r.fmin, 7);
    // The load record takes the general values but no coefficients, although standard 7 has C0 71
    // and L0 75.
    EXPECT_EQ(r.coef[0], 0);
    EXPECT_EQ(r.offsetZ0, 57);
    EXPECT_DOUBLE_EQ(r.offsetDelay, 7e-12);
    EXPECT_EQ(r.offsetLoss, 7e6);
    EXPECT_EQ(r.fmax, 1007);
    for (int q = 3; q < 12; ++q)
    {
        set.GetStandard(q, r);
        EXPECT_EQ(r.fmin, -1) << q;
    }
}

TEST(CalSet, LoadStandardsPairTakesThePathsThrus)
{
    CCalSet set;
    set.Init(12, 1, 0);
    StandardIndexTable table{};
    table[0] = 0, table[1] = 1, table[2] = 2; // port 1
    table[6] = 6, table[7] = 7, table[8] = 8; // port 3
    // The thru entries start at 12, two for each path pair: pair 1 has 12 + 2 * 1 = 14 for one
    // direction and 15 for the other.
    table[14] = 3, table[15] = 9;             // path 1
    table[12] = 4, table[13] = 4;             // path 0, not used
    set.LoadStandards(NumberedKit(), table, 1, 3, 1);
    // Six records per direction: open, short, load, isolation and two thru records. Isolation
    // repeats the load (2, then 8), and both thru records of a direction share one entry (3, then
    // 9).
    const double fmin[12] = {0, 1, 2, 2, 3, 3, 6, 7, 8, 8, 9, 9};
    for (int q = 0; q < 12; ++q)
    {
        CalParaStd r;
        set.GetStandard(q, r);
        EXPECT_EQ(r.fmin, fmin[q]) << q;
        EXPECT_EQ(r.waveguide, 0);
    }
    // Isolation takes the load's values and no coefficients.
    EXPECT_EQ(set.GetStandards()[9].coef[0], 0);
    EXPECT_EQ(set.GetStandards()[6].coef[0], 61);
    EXPECT_EQ(set.GetStandards()[7].coef[0], 75);
    EXPECT_EQ(set.GetStandards()[4].coef[0], 0);
}

TEST(CalSet, UnknownThruAndWaveguideFlag)
{
    // The waveguide flag follows the kit's label. The model text is found in the middle of this
    // one, while the plain "K" of the test above leaves the flag at 0.
    CCalKit kit = NumberedKit("Model X11644A band");
    kit.SetStandardType(3, 4);
    StandardIndexTable table{};
    table[12] = 3, table[13] = 3;
    CCalSet set;
    set.Init(12, 1, 0);
    set.LoadStandards(kit, table, 1, 2, 0);
    EXPECT_EQ(set.IsUnknownThru(), 1);
    for (int q = 0; q < 12; ++q)
    {
        CalParaStd r;
        set.GetStandard(q, r);
        EXPECT_EQ(r.waveguide, 1) << q;
    }
    // The records hold type 3 although the kit's standard has type 4; that the thru is unknown is
    // kept only in the set's own flag.
    EXPECT_EQ(set.GetStandards()[4].type, 3);
    EXPECT_EQ(set.GetStandards()[10].type, 3);

    set.SetThruDelay(42e-12);
    EXPECT_EQ(set.GetThruDelay(), 42e-12);
    for (int q : {4, 5, 10, 11})
        EXPECT_EQ(set.GetStandards()[q].offsetDelay, 42e-12);
    // Record 3 is isolation, loaded from standard 0 with its delay of 0, so it shows that the new
    // delay reaches the thru records alone.
    EXPECT_EQ(set.GetStandards()[3].offsetDelay, 0);
}

TEST(CalSet, FileBytesOfASmallSet)
{
    TestFolder folder;
    CCalSet set;
    set.Init(1, 2, 1);
    set.SetComplete(1);
    const double f[2] = {1e6, 2e6};
    set.SetFrequencies(2, f);
    set.SetPointTerm(0, 0, {0.5f, -0.25f});
    set.SetPointTerm(0, 1, {1.0f, 2.0f});
    set.GetStandards()[0].fmax = 3e9;
    set.GetStandards()[0].coef[3] = 7;
    set.GetStandards()[0].type = 2;
    // Set here although the expected bytes have no place for it: the flag is not part of the file.
    set.GetStandards()[0].waveguide = 1;
    set.GetStandards()[11].offsetLoss = 1.5;
    {
        CCrcFile file(true, folder.File("set.bin"));
        ASSERT_TRUE(file.Open());
        set.WriteToFile(file, true);
        ASSERT_TRUE(file.Flush());
        file.Close();
    }
    std::vector<uint8_t> data;
    AppendU32(data, 0); // complete: true is stored as 0
    AppendF64(data, 1e6);
    AppendF64(data, 2e6);
    AppendU32(data, 1); // term count
    AppendF32(data, 0.5f), AppendF32(data, -0.25f), AppendF32(data, 1.0f), AppendF32(data, 2.0f);
    for (int q = 0; q < 12; ++q)
    {
        // Nine doubles and a 32-bit type make 76 bytes per record. Fmax is second, the offset loss
        // fifth, and coef[3] comes last.
        const double v[9] = {0, q == 0 ? 3e9 : 0, 0, 0, q == 11 ? 1.5 : 0, 0, 0, 0, q == 0 ? 7.0 : 0};
        for (double x : v)
            AppendF64(data, x);
        AppendU32(data, q == 0 ? 2 : 0);
    }
    EXPECT_EQ(data.size(), set.FileRecordSize(true));
    std::vector<uint8_t> whole;
    // The file opens with 12 bytes: the CRC of the data alone, the data length, and a zero word.
    // The data here is 4 + 16 + 4 + 16 + 12 * 76 = 952 bytes.
    AppendU32(whole, CCrcFile::Crc32(data.data(), data.size()));
    AppendU32(whole, uint32_t(data.size()));
    AppendU32(whole, 0);
    Append(whole, data.data(), data.size());
    const std::string bytes = Slurp(folder.File("set.bin"));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), whole);
}

TEST(CalSet, TermBytesFollowTheHasTermsFlag)
{
    CCalSet withTerms, without;
    withTerms.Init(3, 201, 1);
    without.Init(3, 201, 0);
    // The terms take 201 * 3 * 8 = 4824 bytes. A set without terms drops the term count field as
    // well, which leaves 4 + 912 = 916.
    EXPECT_EQ(withTerms.FileRecordSize(false), 4 + 4 + 4824 + 12 * 76u);
    EXPECT_EQ(without.FileRecordSize(false), 4 + 12 * 76u);
}

TEST(CalSet, RoundTripKeepsEverythingButTheWaveguideFlag)
{
    TestFolder folder;
    CCalSet set;
    set.Init(12, 101, 1);
    set.SetComplete(1);
    for (int i = 0; i < 101; ++i)
    {
        set.SetFrequency(i, 1e6 + i * 1e7);
        for (int k = 0; k < 12; ++k)
            set.SetPointTerm(k, i, {float(i) / 7, float(k) - 0.3f});
    }
    StandardIndexTable table{};
    for (int e = 0; e < 24; ++e)
        table[size_t(e)] = e % 10;
    set.LoadStandards(NumberedKit("X11644A"), table, 1, 4, 2);
    for (bool withFreq : {true, false})
    {
        const std::string path = folder.File(withFreq ? "a" : "b");
        {
            CCrcFile file(true, path);
            ASSERT_TRUE(file.Open());
            set.WriteToFile(file, withFreq);
            ASSERT_TRUE(file.Flush());
            file.Close();
        }
        CCrcFile file(false, path);
        ASSERT_TRUE(file.Open());
        ASSERT_EQ(file.Load(), 0);
        CCalSet back;
        // The reader checks the file against the target's own size, so the target needs the same
        // Init as the set that was written.
        back.Init(12, 101, 1);
        ASSERT_EQ(back.ReadFromFile(file, withFreq), 1);
        // Shows that the reader consumes exactly what the writer produced, with and without
        // frequencies.
        EXPECT_TRUE(file.IsAtEnd());
        EXPECT_EQ(back.IsComplete(), 1);
        for (int i = 0; i < 101; ++i)
        {
            EXPECT_EQ(back.GetFrequency(i), withFreq ? set.GetFrequency(i) : 0.0);
            for (int k = 0; k < 12; ++k)
                EXPECT_EQ(back.GetPointTerms(i)[k], set.GetPointTerms(i)[k]);
        }
        for (int q = 0; q < 12; ++q)
        {
            CalParaStd a, b;
            set.GetStandard(q, a);
            back.GetStandard(q, b);
            EXPECT_EQ(a.waveguide, 1);
            EXPECT_EQ(b.waveguide, 0);
            // The flag is not stored, so it is evened out before the raw compare. A field that is
            // later added to the record and loaded from the kit, but not saved, would fail here.
            b.waveguide = 1;
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << q;
        }
    }
}

TEST(CalSet, ForeignOrShortFileChangesNothing)
{
    TestFolder folder;
    CCalSet written;
    written.Init(3, 50, 1);
    written.SetComplete(1);
    written.SetPointTerm(0, 0, {1, 1});
    const std::string path = folder.File("s");
    {
        CCrcFile file(true, path);
        ASSERT_TRUE(file.Open());
        written.WriteToFile(file, true);
        ASSERT_TRUE(file.Flush());
        file.Close();
    }
    struct Case
    {
        // The file holds 3 terms by 50 points, 2520 bytes of data. Three targets need more than
        // that; the one with 2 terms needs only 2120, so there the term count has to give the
        // mismatch away.
        int terms, points, hasTerms;
    } cases[] = {{12, 50, 1}, {3, 60, 1}, {2, 50, 1}, {3, 5000, 1}};
    for (const Case& c : cases)
    {
        CCrcFile file(false, path);
        ASSERT_TRUE(file.Open());
        ASSERT_EQ(file.Load(), 0);
        CCalSet target;
        target.Init(c.terms, c.points, c.hasTerms);
        target.SetPointTerm(0, 0, {5, 5});
        target.SetFrequency(0, 77);
        target.GetStandards()[0].fmin = -3;
        EXPECT_EQ(target.ReadFromFile(file, true), 0) << c.terms << " " << c.points;
        // The file says complete, so a 0 here shows that even its first field is not taken over
        // before the whole record has been accepted.
        EXPECT_EQ(target.IsComplete(), 0);
        EXPECT_EQ(target.GetPointTerms(0)[0], std::complex<float>(5, 5));
        EXPECT_EQ(target.GetFrequency(0), 77);
        EXPECT_EQ(target.GetStandards()[0].fmin, -3);
    }
}
