/*
 * Checks how calibration kits travel between CCalKit objects and .ckd files, and how the folder of
 * built-in kits and its backup archive are created, repaired and restored. The tests put files on
 * disk, run CCalKitFile calls on them and compare the returned code, the kit and the bytes left
 * behind. Three rules recur: a file's sections count by position, a refused input leaves the kit
 * and the files as they were, and the user's own files survive. No state is shared between tests,
 * since each builds its own TestFolder.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "calibration/calkitfile.h"
#include "core/inifile.h"
#include "platform/profile.h"
#include "testfolder.h"

namespace
{
// Replaces any older file. Binary mode keeps the \r\n pairs exactly as the tests spell them, and
// the temporary stream closes at the end of the statement, so the bytes are written out before the
// next call reads the file.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
std::string Key(const std::string& path, const std::string& section, const std::string& key)
{
    // The fallback <missing> tells an absent key from one that is present with no value, which the
    // WriteThruType test depends on.
    return platform::ReadProfileString(section, key, "<missing>", path);
}
} // namespace

TEST(CalKitFile, ScalingRoundTrip)
{
    TestFolder folder;
    const std::string path = folder.File("CalKit01.ckd");
    WriteText(path, "[CalKit]\r\nLabel=Kit A\r\nDescription=First kit\r\n[CLSs]\r\nOpen=1\r\n"
                    "[STD01]\r\nStdType=0\r\nLabel=Open\r\nC0=3.5E-14\r\nC1=-3.1E-25\r\nC2=2.3E-35\r\n"
                    "C3=-1.6E-46\r\nOffsetDelay=2.9243E-11\r\nOffsetZ0=50\r\nOffsetLoss=2.2E+09\r\n"
                    "[STD02]\r\nStdType=1\r\nL0=1.5E-10\r\nL1=2E-22\r\nL2=3E-31\r\nL3=4E-40\r\n"
                    "Fmin=1E6\r\nFmax=2.65E10\r\nNo=7\r\nMedia=1\r\nLengthType=2\r\nArbImpedance=25.5\r\n");
    CCalKit kit;
    ASSERT_EQ(CCalKitFile::Read(kit, path, false), 1);
    EXPECT_EQ(kit.GetName(), "Kit A");
    EXPECT_EQ(kit.GetDescription(), "First kit");
    EXPECT_EQ(kit.GetClassCount(), 1);
    EXPECT_EQ(kit.GetStandardCount(), 2);
    // Each coefficient has its own factor between file and kit: C0 to C3 are multiplied by 1e15,
    // 1e27, 1e36 and 1e45, L0 to L3 by 1e12, 1e24, 1e33 and 1e42. So C0=3.5E-14 becomes 35 and
    // C3=-1.6E-46 becomes -0.16. The offsets, the frequency limits and ArbImpedance are taken
    // unscaled.
    EXPECT_DOUBLE_EQ(kit.GetC0(0), 35);
    EXPECT_DOUBLE_EQ(kit.GetC1(0), -310);
    EXPECT_DOUBLE_EQ(kit.GetC2(0), 23);
    EXPECT_DOUBLE_EQ(kit.GetC3(0), -0.16);
    EXPECT_DOUBLE_EQ(kit.GetL0(1), 150);
    EXPECT_DOUBLE_EQ(kit.GetL1(1), 200);
    EXPECT_DOUBLE_EQ(kit.GetL2(1), 300);
    EXPECT_DOUBLE_EQ(kit.GetL3(1), 400);
    EXPECT_DOUBLE_EQ(kit.GetOffsetDelay(0), 2.9243e-11);
    EXPECT_EQ(kit.GetOffsetLoss(0), 2.2e9);
    EXPECT_EQ(kit.GetFmin(1), 1e6);
    EXPECT_EQ(kit.GetStandardNo(1), 7);
    EXPECT_EQ(kit.GetMedia(1), 1);
    EXPECT_EQ(kit.GetLengthType(1), 2);
    EXPECT_EQ(kit.GetArbImpedance(1), 25.5);
    EXPECT_EQ(kit.GetStandardLabel(1), "No Name");

    const std::string out = folder.File("out.ckd");
    ASSERT_TRUE(CCalKitFile::Write(kit, out));
    // Writing divides by the same factors, and the number format depends on the key: four decimals
    // for the coefficients and OffsetDelay, five for Fmax, and a short form without padding zeros
    // for OffsetZ0, OffsetLoss and ArbImpedance.
    EXPECT_EQ(Key(out, "STD01", "C0"), "3.5000E-14");
    EXPECT_EQ(Key(out, "STD01", "C3"), "-1.6000E-46");
    EXPECT_EQ(Key(out, "STD02", "L0"), "1.5000E-10");
    EXPECT_EQ(Key(out, "STD02", "Fmax"), "2.65000E+10");
    EXPECT_EQ(Key(out, "STD01", "OffsetZ0"), "50");
    EXPECT_EQ(Key(out, "STD01", "OffsetLoss"), "2.2E+09");
    EXPECT_EQ(Key(out, "STD02", "ArbImpedance"), "25.5");
    EXPECT_EQ(Key(out, "STD01", "OffsetDelay"), "2.9243E-11");
    // Media and LengthType are read, never written.
    EXPECT_EQ(Key(out, "STD02", "Media"), "<missing>");
    EXPECT_EQ(Key(out, "STD02", "LengthType"), "<missing>");
}

TEST(CalKitFile, WriterOutputIsExact)
{
    TestFolder folder;
    CCalKit kit;
    kit.SetName("N");
    kit.SetDescription("D");
    kit.SetClassCount(1);
    kit.SetClassName(0, "Open");
    kit.SetClassValue(0, "1");
    kit.SetStandardCount(1);
    kit.SetStandardType(0, 0);
    kit.SetStandardLabel(0, "Open");
    kit.SetStandardNo(0, 1);
    kit.SetFmax(0, 18e9);
    kit.SetC0(0, 35);
    kit.SetOffsetZ0(0, 50);
    const std::string path = folder.File("k.ckd");
    ASSERT_TRUE(CCalKitFile::Write(kit, path));
    // C0 was set to 35 and is stored as 3.5000E-14. This open still gets its L0 to L3 lines: a
    // coefficient of 0 is written out, not skipped.
    EXPECT_EQ(Slurp(path),
              "[CalKit]\r\nLabel=N\r\nDescription=D\r\n[CLSs]\r\nOpen=1\r\n[STD01]\r\nStdType=0\r\n"
              "Label=Open\r\nNo=1\r\nFmin=0.00000E+00\r\nFmax=1.80000E+10\r\nC0=3.5000E-14\r\n"
              "C1=0.0000E+00\r\nC2=0.0000E+00\r\nC3=0.0000E+00\r\nL0=0.0000E+00\r\nL1=0.0000E+00\r\n"
              "L2=0.0000E+00\r\nL3=0.0000E+00\r\nOffsetDelay=0.0000E+00\r\nOffsetZ0=50\r\n"
              "OffsetLoss=0\r\nArbImpedance=0\r\n");
    // Over an old file: keys the writer does not produce stay in the kit
    // section and in the standards written, after the written keys; the
    // old file's further sections and class entries are gone.
    WriteText(path, "[CalKit]\r\nLabel=old\r\nExtra=1\r\n[CLSs]\r\nShort=2\r\n[STD01]\r\nC0=1\r\n"
                    "Media=1\r\nlengthtype=2\r\n[STD02]\r\nStdType=2\r\n");
    ASSERT_TRUE(CCalKitFile::Write(kit, path));
    EXPECT_EQ(Slurp(path),
              "[CalKit]\r\nLabel=N\r\nDescription=D\r\nExtra=1\r\n[CLSs]\r\nOpen=1\r\n[STD01]\r\n"
              "StdType=0\r\nLabel=Open\r\nNo=1\r\nFmin=0.00000E+00\r\nFmax=1.80000E+10\r\n"
              "C0=3.5000E-14\r\nC1=0.0000E+00\r\nC2=0.0000E+00\r\nC3=0.0000E+00\r\nL0=0.0000E+00\r\n"
              "L1=0.0000E+00\r\nL2=0.0000E+00\r\nL3=0.0000E+00\r\nOffsetDelay=0.0000E+00\r\n"
              "OffsetZ0=50\r\nOffsetLoss=0\r\nArbImpedance=0\r\nMedia=1\r\nlengthtype=2\r\n");
}

// What the writer stores reads back as the kit it stored, whatever the file
// held before: more standards or class entries, other sections, its
// sections in another order, or none at all.
TEST(CalKitFile, StoredKitReadsBackWhole)
{
    TestFolder folder;
    CCalKit kit;
    kit.SetName("Two");
    kit.SetDescription("two standards");
    kit.SetStandardCount(2);
    kit.SetStandardType(0, 1);
    kit.SetStandardLabel(0, "Short");
    kit.SetL0(0, 2.5);
    kit.SetStandardType(1, 2);
    kit.SetStandardLabel(1, "Load");
    const std::string longer = "[CalKit]\r\nLabel=Old\r\nDescription=old\r\n[CLSs]\r\nA=1\r\nB=2\r\n"
                               "[STD01]\r\nStdType=0\r\n[STD02]\r\nStdType=0\r\n[STD03]\r\nStdType=3\r\n"
                               "[STD04]\r\nStdType=4\r\nLabel=Thru\r\n";
    // An empty text means that no file exists beforehand. The last one lists STD02 before STD01
    // and adds [Notes]: left in that order the standards would read back swapped, and [Notes]
    // would count as a third one.
    const std::string kFiles[] = {
        "",
        longer,
        "[CalKit]\r\nLabel=Old\r\n[STD02]\r\nLabel=second\r\n[STD01]\r\nLabel=first\r\n[Notes]\r\nx=1\r\n",
    };
    // Zero class entries is a case of its own: Read takes the second section as the class list and
    // standards from the third on, so the writer has to leave an empty [CLSs] behind. Without it
    // STD01 would be read as the class list and only one standard would remain.
    for (int classes : {0, 1})
        for (const std::string& before : kFiles)
        {
            SCOPED_TRACE(std::to_string(classes) + " class entries over: " + before);
            kit.SetClassCount(classes);
            kit.SetClassName(0, "Short");
            kit.SetClassValue(0, "1");
            const std::string path = folder.File("k.ckd");
            std::filesystem::remove(path);
            if (!before.empty())
                WriteText(path, before);
            ASSERT_TRUE(CCalKitFile::Write(kit, path));
            // A new kit for every pass, since reading with true adds to the counters already in
            // the kit.
            CCalKit back;
            ASSERT_EQ(CCalKitFile::Read(back, path, true), 1);
            EXPECT_EQ(back.GetName(), "Two");
            EXPECT_EQ(back.GetDescription(), "two standards");
            EXPECT_EQ(back.GetClassCount(), classes);
            ASSERT_EQ(back.GetStandardCount(), 2);
            EXPECT_EQ(back.GetStandardType(0), 1);
            EXPECT_EQ(back.GetStandardLabel(0), "Short");
            EXPECT_DOUBLE_EQ(back.GetL0(0), 2.5);
            EXPECT_EQ(back.GetStandardType(1), 2);
            EXPECT_EQ(back.GetStandardLabel(1), "Load");
            // One short and one load, nothing else counted.
            EXPECT_EQ(back.m_nClassKindCount, (std::array<int, 5>{0, 1, 1, 0, 0}));
        }
}

TEST(CalKitFile, TextWithLineBreakIsNotWritten)
{
    TestFolder folder;
    const std::string path = folder.File("k.ckd");
    const std::string before = "[CalKit]\r\nLabel=Old\r\n[CLSs]\r\n";
    WriteText(path, before);
    CCalKit kit;
    // Stored as it stands, the name would open a section called [lines] after the Label line and
    // push the class list and the standards one position on. Write therefore refuses and leaves
    // the old file alone.
    kit.SetName("two\r\n[lines]");
    EXPECT_FALSE(CCalKitFile::Write(kit, path));
    EXPECT_EQ(Slurp(path), before);
}

TEST(CalKitFile, SectionsAreTakenByPosition)
{
    TestFolder folder;
    const std::string path = folder.File("k.ckd");
    // Section names carry no meaning here: the first is the kit, the second the class list and
    // each later one a standard, so [STD02] fills slot 0, [STD01] slot 1 and [X] slot 2. In the
    // kit section the first entry is the name, whatever its key, while a standard's entries are
    // looked up by key.
    const std::string text = "[Kit]\r\nName=Only name\r\n[Classes]\r\nA=1\r\nB=2\r\n[STD02]\r\nLabel=second\r\n"
                             "StdType=4\r\n[STD01]\r\nLabel=first\r\nStdType=-1\r\nLabel=again\r\n[X]\r\n"
                             "StdType=7\r\nstdtype=0\r\n";
    WriteText(path, text);
    CCalKit kit;
    kit.SetDescription("kept");
    ASSERT_EQ(CCalKitFile::Read(kit, path, true), 1);
    EXPECT_EQ(kit.GetName(), "Only name");
    EXPECT_EQ(kit.GetDescription(), "kept"); // one entry: the description stays
    EXPECT_EQ(kit.GetClassCount(), 2);
    EXPECT_EQ(kit.GetClassName(1), "B");
    EXPECT_EQ(kit.GetClassValue(1), "2");
    EXPECT_EQ(kit.GetStandardCount(), 3);
    EXPECT_EQ(kit.GetStandardLabel(0), "second");
    EXPECT_EQ(kit.GetStandardLabel(1), "again"); // the last duplicate wins
    EXPECT_EQ(kit.GetStandardType(1), -1);
    EXPECT_EQ(kit.GetStandardType(2), 7); // keys compare case-sensitively
    // Only the unknown thru counts: -1 and 7 are stored but counted nowhere.
    EXPECT_EQ(kit.m_nClassKindCount[3], 1);
    // A type is not always the index of its counter: the standard of type 4 went to
    // m_nClassKindCount[3], whereas types 0, 1 and 2 in the other tests go to counters 0, 1 and 2.
    EXPECT_EQ(kit.m_nClassKindCount[0] + kit.m_nClassKindCount[1] + kit.m_nClassKindCount[2] +
                  kit.m_nClassKindCount[4],
              0);
    // The single-kit reader leaves the counters alone; the start-up loader adds.
    ASSERT_EQ(CCalKitFile::Read(kit, path, false), 1);
    EXPECT_EQ(kit.m_nClassKindCount[3], 1);
    ASSERT_EQ(CCalKitFile::Read(kit, path, true), 1);
    EXPECT_EQ(kit.m_nClassKindCount[3], 2);

    // A UTF-8 byte order mark that an editor put before the first section
    // leaves the sections where they were.
    WriteText(path, "\xEF\xBB\xBF" + text);
    CCalKit marked;
    ASSERT_EQ(CCalKitFile::Read(marked, path, false), 1);
    EXPECT_EQ(marked.GetName(), "Only name");
    EXPECT_EQ(marked.GetClassCount(), 2);
    EXPECT_EQ(marked.GetStandardCount(), 3);
    EXPECT_EQ(marked.GetStandardLabel(0), "second");
}

TEST(CalKitFile, OversizedAndDamagedFiles)
{
    TestFolder folder;
    const std::string path = folder.File("k.ckd");
    std::string text = "[CalKit]\r\nLabel=Big\r\n[CLSs]\r\n";
    for (int i = 0; i < 30; ++i)
        text += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    for (int i = 0; i < 30; ++i)
        text += "[STD" + std::to_string(i + 1) + "]\r\nStdType=0\r\nLabel=S" + std::to_string(i) + "\r\n";
    WriteText(path, text);
    CCalKit kit;
    ASSERT_EQ(CCalKitFile::Read(kit, path, true), 1);
    // The first 20 entries and standards are kept and the rest is dropped without refusing the
    // file. The counters follow the kept ones, so 20 opens are tallied, not 30.
    EXPECT_EQ(kit.GetClassCount(), 20);
    EXPECT_EQ(kit.GetStandardCount(), 20);
    EXPECT_EQ(kit.GetStandardLabel(19), "S19");
    EXPECT_EQ(kit.m_nClassKindCount[0], 20);

    // Missing, empty, one section, non-numeric values.
    CCalKit before = kit;
    EXPECT_EQ(CCalKitFile::Read(kit, folder.File("none.ckd"), true), 0);
    WriteText(path, "");
    EXPECT_EQ(CCalKitFile::Read(kit, path, true), 0);
    // Two sections are the least a file must have; with the kit section alone it is refused.
    WriteText(path, "[CalKit]\r\nLabel=x\r\n");
    EXPECT_EQ(CCalKitFile::Read(kit, path, true), 0);
    WriteText(path, "garbage without sections\r\n\x01\x02\xff\r\n");
    EXPECT_EQ(CCalKitFile::Read(kit, path, true), 0);
    EXPECT_EQ(kit.GetName(), before.GetName());
    EXPECT_EQ(kit.GetStandardCount(), 20);
    EXPECT_EQ(kit.m_nClassKindCount[0], 20);
    // An empty [CLSs] is enough to pass. A number that cannot be parsed, or is blank, becomes 0
    // rather than leaving the slot's value alone, so Fmax ends at 0 and not at the default 999e9.
    WriteText(path, "[CalKit]\r\nLabel=y\r\n[CLSs]\r\n[STD01]\r\nC0=abc\r\nFmax=\r\n");
    ASSERT_EQ(CCalKitFile::Read(kit, path, false), 1);
    EXPECT_EQ(kit.GetC0(0), 0);
    EXPECT_EQ(kit.GetFmax(0), 0);
    EXPECT_EQ(kit.GetClassCount(), 0);
}

// A value that is no finite number, as read or once scaled to the units the
// kit holds, would give every calibration made with the kit NaN or infinite
// terms: the file is refused and the kit stays as it was.
TEST(CalKitFile, NonFiniteValuesRefuseTheFile)
{
    TestFolder folder;
    const std::string path = folder.File("k.ckd");
    const std::string good =
        "[CalKit]\r\nLabel=Good\r\n[CLSs]\r\nOpen=1\r\n[STD01]\r\nStdType=0\r\nC0=4.8E-14\r\n"
        "OffsetZ0=50\r\n";
    WriteText(path, good);
    CCalKit kit;
    ASSERT_EQ(CCalKitFile::Read(kit, path, true), 1);
    // Two ways to fail are listed: texts that are NaN or infinite as soon as they are read, and
    // numbers that overflow only when scaled. C0=1e308 is finite by itself, but times 1e15 it
    // passes the double limit of about 1.8e308; L0=1e300 times 1e12 and C3=-1e300 times 1e45 do so
    // too.
    const char* const bad[] = {
        "OffsetZ0=nan",       "OffsetZ0=-NaN", "OffsetDelay=inf", "OffsetLoss=-Infinity",
        "ArbImpedance=1e999", "Fmin=nan",      "Fmax=inf",        "C0=1e308",
        "C3=-1e300",          "L0=1e300",      "L2=nan"};
    for (const char* line : bad)
    {
        // The label, the type and the empty class list come before the bad line and differ from
        // the good kit, so a value taken over too early would show up in the checks below.
        WriteText(path,
                  "[CalKit]\r\nLabel=Bad\r\n[CLSs]\r\n[STD01]\r\nStdType=1\r\n" + std::string(line) + "\r\n");
        EXPECT_EQ(CCalKitFile::Read(kit, path, true), 0) << line;
        EXPECT_EQ(kit.GetName(), "Good") << line;
        EXPECT_EQ(kit.GetStandardType(0), 0) << line;
        EXPECT_EQ(kit.GetOffsetZ0(0), 50) << line;
        EXPECT_EQ(kit.GetC0(0), 48.0) << line;
        EXPECT_EQ(kit.GetClassCount(), 1) << line;
    }
    // Large values that stay finite are read as they are.
    WriteText(path, "[CalKit]\r\nLabel=Big\r\n[CLSs]\r\n[STD01]\r\nC0=1e200\r\nOffsetZ0=1e300\r\n");
    ASSERT_EQ(CCalKitFile::Read(kit, path, false), 1);
    EXPECT_EQ(kit.GetC0(0), 1e200 * 1e15);
    EXPECT_EQ(kit.GetOffsetZ0(0), 1e300);
}

TEST(CalKitFile, FirstStartWritesThe33KitsAndTheyReadBackExactly)
{
    TestFolder folder;
    const std::string kits = folder.File("CalKit");
    const std::string archive = folder.File("Calkit_bak.zip");
    // The result counts the kit files written and leaves out the archive, so it is 33 although
    // Calkit_bak.zip is created as well.
    EXPECT_EQ(CCalKitFile::EnsureDefaultFiles(kits, archive), 33);
    EXPECT_TRUE(std::filesystem::exists(archive));
    EXPECT_TRUE(std::filesystem::exists(kits + "/CalKit01.ckd"));
    EXPECT_TRUE(std::filesystem::exists(kits + "/CalKit33.ckd"));
    // A second start writes nothing and keeps the user's changes.
    WriteText(kits + "/CalKit05.ckd", "[CalKit]\r\nLabel=Mine\r\n[CLSs]\r\n");
    EXPECT_EQ(CCalKitFile::EnsureDefaultFiles(kits, archive), 0);

    std::vector<CCalKit> loaded(33);
    // LoadCalKits gets a bare pointer and fills consecutive elements from CalKit01.ckd on, so the
    // caller must provide room for all 33, and element s belongs to the file numbered s + 1.
    EXPECT_EQ(CCalKitFile::LoadCalKits(loaded.data(), kits), 33);
    EXPECT_EQ(loaded[4].GetName(), "Mine");
    EXPECT_EQ(loaded[10].GetName(), "85054D");
    for (int s = 0; s < 33; ++s)
    {
        if (s == 4)
            continue;
        const CCalKit def = CCalKitFile::DefaultKit(s);
        const CCalKit& k = loaded[size_t(s)];
        ASSERT_EQ(k.GetName(), def.GetName());
        ASSERT_EQ(k.GetStandardCount(), def.GetStandardCount());
        ASSERT_EQ(k.GetClassCount(), def.GetClassCount());
        int counted = 0;
        for (int c : k.m_nClassKindCount)
            counted += c;
        // The loaded kits start with zeroed counters and each counted standard adds one, so the
        // total matches only if every standard of the built-in kits has a type that is counted.
        EXPECT_EQ(counted, k.GetStandardCount());
        for (int i = 0; i < k.GetStandardCount(); ++i)
        {
            EXPECT_EQ(k.GetStandardLabel(i), def.GetStandardLabel(i));
            EXPECT_EQ(k.GetStandardType(i), def.GetStandardType(i));
            const double pairs[][2] = {{k.GetC0(i), def.GetC0(i)},
                                       {k.GetC1(i), def.GetC1(i)},
                                       {k.GetC2(i), def.GetC2(i)},
                                       {k.GetC3(i), def.GetC3(i)},
                                       {k.GetL0(i), def.GetL0(i)},
                                       {k.GetL1(i), def.GetL1(i)},
                                       {k.GetL2(i), def.GetL2(i)},
                                       {k.GetL3(i), def.GetL3(i)},
                                       {k.GetOffsetDelay(i), def.GetOffsetDelay(i)},
                                       {k.GetOffsetZ0(i), def.GetOffsetZ0(i)},
                                       {k.GetOffsetLoss(i), def.GetOffsetLoss(i)},
                                       {k.GetFmin(i), def.GetFmin(i)},
                                       {k.GetFmax(i), def.GetFmax(i)}};
            // The text keeps only a few decimals and the factors bring rounding, hence a
            // tolerance: relative for magnitudes above 1, a flat 1e-12 below.
            for (const auto& p : pairs)
                EXPECT_NEAR(p[0], p[1], 1e-12 * std::max(1.0, std::abs(p[1]))) << s << " " << i;
            // The files name each standard's medium: the waveguide kit's
            // are waveguide, every other built-in kit is coaxial.
            EXPECT_EQ(k.GetMedia(i), s == 12 ? CCalKit::kMediaWaveguide : CCalKit::kMediaCoaxial) << s << " " << i;
        }
        // Written again over itself from what was read, the file is the
        // same text: the media stay.
        const std::string again = folder.File("again.ckd");
        // Write never produces a Media key, it only leaves one that is already there. Copying the
        // original first gives it that key to keep; written to a new path, the text would lack the
        // Media lines.
        std::filesystem::copy_file(kits + "/" + CCalKitFile::FileName(s), again,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(CCalKitFile::Write(k, again));
        EXPECT_EQ(Slurp(again), Slurp(kits + "/" + CCalKitFile::FileName(s))) << s;
    }
}

TEST(CalKitFile, RestoreFromTheBackupArchive)
{
    TestFolder folder;
    const std::string kits = folder.File("CalKit");
    const std::string archive = folder.File("Calkit_bak.zip");
    // 504 means there is no archive, 499 that the file cannot be opened as a zip archive, and 0
    // that the restore worked.
    EXPECT_EQ(CCalKitFile::RestoreFromArchive(archive, kits), 504);
    WriteText(archive, "not a zip archive");
    EXPECT_EQ(CCalKitFile::RestoreFromArchive(archive, kits), 499);
    std::filesystem::remove(archive);

    CCalKitFile::EnsureDefaultFiles(kits, archive);
    WriteText(kits + "/CalKit11.ckd", "[CalKit]\r\nLabel=Edited\r\n[CLSs]\r\n");
    // The user's own files beside the kit files stay.
    WriteText(kits + "/MyKit.ckd", "[CalKit]\r\nLabel=Mine\r\n[CLSs]\r\n");
    std::filesystem::create_directories(kits + "/sub");
    WriteText(kits + "/sub/notes.txt", "x");
    EXPECT_EQ(CCalKitFile::RestoreFromArchive(archive, kits), 0);
    EXPECT_EQ(Slurp(kits + "/MyKit.ckd"), "[CalKit]\r\nLabel=Mine\r\n[CLSs]\r\n");
    EXPECT_EQ(Slurp(kits + "/sub/notes.txt"), "x");
    // A start-up that finds one of these beside the kit folder takes it for an interrupted
    // restore, so a completed one must leave none.
    for (const char* leftover : {".restore", ".ready", ".old"})
        EXPECT_FALSE(std::filesystem::exists(kits + leftover)) << leftover;
    CCalKit kit;
    ASSERT_EQ(CCalKitFile::Read(kit, kits + "/CalKit11.ckd", false), 1);
    EXPECT_EQ(kit.GetName(), "85054D");
    EXPECT_EQ(kit.GetMedia(0), CCalKit::kMediaCoaxial);
    // 33 kit files, MyKit.ckd and the folder sub make 35; the iterator does not descend, so
    // notes.txt is not counted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kits), std::filesystem::directory_iterator()),
              35);
}

TEST(CalKitFile, StartUpFinishesOrUndoesAnInterruptedRestore)
{
    namespace fs = std::filesystem;
    const std::string edited = "[CalKit]\r\nLabel=Edited\r\n[CLSs]\r\n";
    const std::string mine = "[CalKit]\r\nLabel=Mine\r\n[CLSs]\r\n";
    // What a restore stopped at each step leaves on disk, and the label kit
    // 11 has after the next start.
    const struct
    {
        const char* what;
        bool folderThere;
        const char* leftover; // beside the kit folder, holding a restored kit 11
        const char* label;
        const char* notice;
    } cases[] = {
        {"killed while writing its files", true, ".restore", "Edited", "undone"},
        {"killed while moving them in", true, ".ready", "85054D", "finished"},
        {"earlier version, between its two renames", false, ".old", "Edited", "undone"},
        {"earlier version, after its two renames", true, ".old", "85054D", "finished"},
    };
    // The name of the leftover tells how far the restore got. A .restore folder may be incomplete
    // and is discarded, while a .ready folder is complete and its files are moved in. With .old it
    // matters whether the kit folder exists: if not, the old content becomes the kit folder again;
    // if it does, the new kits stay and the user's own file is brought over from .old.
    for (const auto& c : cases)
    {
        TestFolder folder;
        const std::string kits = folder.File("CalKit");
        const std::string archive = folder.File("Calkit_bak.zip");
        CCalKitFile::EnsureDefaultFiles(kits, archive);
        WriteText(kits + "/CalKit11.ckd", edited);
        WriteText(kits + "/MyKit.ckd", mine);
        const std::string aside = kits + c.leftover;
        if (std::string(c.leftover) == ".old")
        {
            // The old folder holds the edited kit; the restored one, if any,
            // the archive's kits without the user's file.
            fs::rename(kits, aside);
            if (c.folderThere)
            {
                fs::create_directories(kits);
                // All 33 files come over, among them the edited kit 11, which the built-in one
                // then replaces. MyKit.ckd is left out, so it exists only in .old and has to be
                // carried across by the start-up call.
                for (int s = 0; s < CCalKitFile::kKitCount; ++s)
                    fs::copy_file(aside + "/" + CCalKitFile::FileName(s), kits + "/" + CCalKitFile::FileName(s));
                ASSERT_TRUE(CCalKitFile::Write(CCalKitFile::DefaultKit(10), kits + "/CalKit11.ckd.new"));
                fs::rename(kits + "/CalKit11.ckd.new", kits + "/CalKit11.ckd");
            }
        }
        else
        {
            fs::create_directories(aside);
            ASSERT_TRUE(CCalKitFile::Write(CCalKitFile::DefaultKit(10), aside + "/CalKit11.ckd"));
        }
        std::vector<std::string> notices;
        CCalKitFile::EnsureDefaultFiles(kits, archive, &notices);
        CCalKit kit;
        ASSERT_EQ(CCalKitFile::Read(kit, kits + "/CalKit11.ckd", false), 1) << c.what;
        EXPECT_EQ(kit.GetName(), c.label) << c.what;
        EXPECT_EQ(Slurp(kits + "/MyKit.ckd"), mine) << c.what;
        EXPECT_FALSE(fs::exists(aside)) << c.what;
        ASSERT_EQ(notices.size(), 1u) << c.what;
        EXPECT_NE(notices[0].find(c.notice), std::string::npos) << c.what << ": " << notices[0];
        // The start after that finds nothing more to do.
        notices.clear();
        CCalKitFile::EnsureDefaultFiles(kits, archive, &notices);
        EXPECT_TRUE(notices.empty()) << c.what;
    }
}

TEST(CalKitFile, WriteThruType)
{
    TestFolder folder;
    const std::string path = folder.File("SysConfig.dat");
    EXPECT_EQ(CCalKitFile::WriteThruType(path, 1), 1);
    EXPECT_EQ(Key(path, "SysInfo", "ThruType"), "Unknown Thru");
    EXPECT_EQ(CCalKitFile::WriteThruType(path, 0), 1);
    EXPECT_EQ(Key(path, "SysInfo", "ThruType"), "Delay/Thru");
    // 2 has no text of its own: the call still returns 1 and leaves the key present but blank,
    // where an absent key would come back as <missing>.
    EXPECT_EQ(CCalKitFile::WriteThruType(path, 2), 1);
    EXPECT_EQ(Key(path, "SysInfo", "ThruType"), "");
}

#include <zip.h>

namespace
{
struct ZipEntry
{
    std::string name;
    std::string data;
    bool link = false; // stored as a Unix symbolic link
};

// Builds an archive entry by entry. Names are stored just as given, so a test can put in
// ../evil.txt or a drive path. A failed ASSERT leaves only this function, not the test that called
// it.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const ZipEntry& e : entries)
    {
        zip_fileinfo info{};
        // The upper 16 bits of the external attributes hold the Unix mode; octal 0120777 is the
        // symbolic link type with full permissions. The data of such an entry is the path the link
        // points to.
        if (e.link)
            info.external_fa = 0120777u << 16;
        // Made by a Unix archiver (host 3) when it carries a link's mode.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                          Z_DEFAULT_STRATEGY, nullptr, 0, e.link ? (3 << 8) | 20 : 20, 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, e.data.data(), unsigned(e.data.size())), ZIP_OK);
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> Tree(const std::string& folder)
{
    std::map<std::string, std::string> files;
    // Folders are listed too, with <folder> as their content, so a stray empty directory also
    // makes two trees differ.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        files[e.path().string()] = e.is_regular_file() ? Slurp(e.path().string()) : "<folder>";
    return files;
}
} // namespace

TEST(CalKitFile, ARefusedOrDamagedArchiveLeavesEveryKitFileAsItWas)
{
    TestFolder folder;
    // prog plays the program folder: CalKit/ entries of an archive belong in prog/CalKit, so
    // ../evil.txt would land one level above prog, still inside the test folder.
    const std::string base = folder.File("prog");
    const std::string kits = base + "/CalKit";
    ASSERT_EQ(CCalKitFile::EnsureDefaultFiles(kits, ""), 33);
    WriteText(kits + "/CalKit05.ckd", "[CalKit]\r\nLabel=Mine\r\n[CLSs]\r\n");
    const auto before = Tree(base);
    const std::string kit = "[CalKit]\r\nLabel=z\r\n[CLSs]\r\n";

    // A good archive, its central directory cut off, and one of its bytes
    // changed (the entry's check sum no longer matches).
    const std::string good = folder.File("good.zip");
    WriteZip(good, {{"CalKit/CalKit01.ckd", std::string(4000, 'k')}});
    const std::string whole = Slurp(good);
    const std::string truncated = folder.File("truncated.zip");
    // The end record of an archive without a comment takes 22 bytes, so cutting 30 removes it and
    // the last 8 bytes of the central directory. The archive then cannot be opened, hence 499 as
    // for a file that is no zip archive.
    WriteText(truncated, whole.substr(0, whole.size() - 30));
    std::string flipped = whole;
    // The entry's data begins at offset 49, after a 30-byte local header and the 19-byte name, so
    // byte 60 is compressed data. The directory stays intact: the archive opens and the damage
    // appears only when the entry is unpacked, giving kRestoreDamaged instead of 499. XOR with a
    // nonzero mask always changes the byte.
    flipped[60] = char(flipped[60] ^ 0x55);
    const std::string damaged = folder.File("damaged.zip");
    WriteText(damaged, flipped);

    // One bad entry refuses the whole archive, wherever it stands: the good kit comes first in one
    // case and last in another, and in neither is it restored.
    const struct
    {
        const char* what;
        std::vector<ZipEntry> entries;
        std::string path;
        int code;
    } cases[] = {
        {"climbs out",
         {{"CalKit/CalKit01.ckd", kit}, {"../evil.txt", "x"}},
         "",
         CCalKitFile::kRestoreUnsafeEntry},
        {"climbs out inside",
         {{"CalKit/../../evil2.txt", "x"}, {"CalKit/CalKit01.ckd", kit}},
         "",
         CCalKitFile::kRestoreUnsafeEntry},
        {"backslash climb", {{"CalKit\\..\\..\\evil3.txt", "x"}}, "", CCalKitFile::kRestoreUnsafeEntry},
        {"absolute", {{"/tmp/orvix-absolute-evil.txt", "x"}}, "", CCalKitFile::kRestoreUnsafeEntry},
        {"drive", {{"C:/evil.txt", "x"}}, "", CCalKitFile::kRestoreUnsafeEntry},
        {"link", {{"CalKit/CalKit02.ckd", "/etc/passwd", true}}, "", CCalKitFile::kRestoreUnsafeEntry},
        {"no kit files", {{"readme.txt", "x"}, {"CalKit/other.ckd", kit}}, "", CCalKitFile::kRestoreNoKits},
        {"truncated", {}, truncated, 499},
        {"damaged", {}, damaged, CCalKitFile::kRestoreDamaged},
    };
    for (const auto& c : cases)
    {
        std::string archive = c.path;
        if (archive.empty())
        {
            archive = base + "/Calkit_bak.zip";
            std::filesystem::remove(archive);
            WriteZip(archive, c.entries);
        }
        EXPECT_EQ(CCalKitFile::RestoreFromArchive(archive, kits), c.code) << c.what;
        // The built archive lies inside prog and has to go before the trees are compared. For the
        // two ready-made archives, which lie outside prog, there is nothing to remove.
        std::filesystem::remove(base + "/Calkit_bak.zip");
        EXPECT_EQ(Tree(base), before) << c.what;
        if (c.code < 0)
        {
            EXPECT_NE(CCalKitFile::RestoreMessage(c.code), "") << c.what;
        }
    }
    // These two would lie beside prog, where the Tree(base) comparison does not look.
    EXPECT_FALSE(std::filesystem::exists(folder.File("evil.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("evil2.txt")));
    EXPECT_FALSE(std::filesystem::exists("/tmp/orvix-absolute-evil.txt"));

    // A good archive replaces only the kit files it holds; other entries are
    // not read.
    WriteZip(base + "/Calkit_bak.zip", {{"CalKit/CalKit01.ckd", kit}, {"notes.txt", "x"}, {"calkit/", ""}});
    EXPECT_EQ(CCalKitFile::RestoreFromArchive(base + "/Calkit_bak.zip", kits), 0);
    EXPECT_EQ(Slurp(kits + "/CalKit01.ckd"), kit);
    EXPECT_EQ(Slurp(kits + "/CalKit05.ckd"), before.at(kits + "/CalKit05.ckd"));
    EXPECT_FALSE(std::filesystem::exists(base + "/notes.txt"));
}

// A damaged kit file or backup archive at start-up is kept aside under a
// name of its own (a second damage does not replace the first copy), the
// built-in one is written in its place and the user is told.
TEST(CalKitFile, StartUpKeepsDamagedFilesAsideAndWritesTheBuiltInOnes)
{
    TestFolder folder;
    const std::string kits = folder.File("CalKit");
    const std::string archive = folder.File("Calkit_bak.zip");
    ASSERT_EQ(CCalKitFile::EnsureDefaultFiles(kits, archive), 33);
    const std::string goodArchive = Slurp(archive);
    const std::string kit07 = kits + "/CalKit07.ckd";
    const std::string goodKit = Slurp(kit07);

    struct Damage
    {
        const char* what;
        std::string kitBytes, archiveBytes;
    };
    // Cut after 20 bytes, the kit ends within its first section, and half an archive has lost its
    // end record. The garbage kit text contains a zero byte, so its length of 5 is passed along;
    // without it the string would stop after two bytes.
    const Damage damages[] = {
        {"empty", "", ""},
        {"cut short", goodKit.substr(0, 20), goodArchive.substr(0, goodArchive.size() / 2)},
        {"garbage", std::string("\x01\xff\x00[\x7f", 5) + std::string(300, '\xa5'), std::string("PK\x03\x04") + std::string(200, '\0')},
    };
    int round = 0;
    for (const Damage& d : damages)
    {
        ++round;
        WriteText(kit07, d.kitBytes);
        WriteText(archive, d.archiveBytes);
        std::vector<std::string> notices;
        // The 1 is the single kit file written again; the archive is rebuilt too but not counted.
        EXPECT_EQ(CCalKitFile::EnsureDefaultFiles(kits, archive, &notices), 1) << d.what;
        // Round 1 expects .bad, round 2 .bad2 and round 3 .bad3: a name already taken is passed
        // over, never overwritten.
        const std::string suffix = round == 1 ? ".bad" : ".bad" + std::to_string(round);
        EXPECT_EQ(Slurp(kit07 + suffix), d.kitBytes) << d.what;
        EXPECT_EQ(Slurp(archive + suffix), d.archiveBytes) << d.what;
        EXPECT_EQ(Slurp(kit07), goodKit) << d.what;
        std::vector<std::pair<int, std::string>> files;
        // Reading the rebuilt archive checks it by content rather than by its bytes: 0 means
        // success, and all 33 kits must be in it.
        EXPECT_EQ(CCalKitFile::ReadArchiveKits(archive, "CalKit", files), 0) << d.what;
        EXPECT_EQ(files.size(), 33u) << d.what;
        ASSERT_EQ(notices.size(), 2u) << d.what;
        EXPECT_EQ(notices[0], "CalKit07.ckd is damaged; it is kept as CalKit07.ckd" + suffix +
                                  " and the built-in one is used");
        EXPECT_EQ(notices[1], "Calkit_bak.zip is damaged; it is kept as Calkit_bak.zip" + suffix +
                                  " and the built-in one is used");
    }
    // The earlier copies are all still there, and sound files are left alone.
    EXPECT_EQ(Slurp(kit07 + ".bad"), "");
    std::vector<std::string> notices;
    EXPECT_EQ(CCalKitFile::EnsureDefaultFiles(kits, archive, &notices), 0);
    EXPECT_TRUE(notices.empty());
}
