// MMEMory: decoding, the Touchstone selection and format, the save type,
// the channel-state letters and the fixed answers, over the test host.
#include <gtest/gtest.h>

#include <string>

#include "menus/system/dlgsave.h"
#include "menus/system/dlgsavesnp.h"
#include "menus/system/saverecallhost.h"
#include "scpitesthost.h"
#include "testfolder.h"

namespace
{
// Records what the commands ask of the main window's save and recall part.
class RecordingSaveHost : public CSaveRecallHost
{
  public:
    std::string ChannelFolder() const override { return dir.File("Channel"); }
    bool SaveChannel(const std::string& path) override
    {
        saved.push_back(path);
        return true;
    }
    std::vector<std::string> saved;
    TestFolder dir;
};

class ScpiMemory : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        ScpiFixture::SetUp();
        SetSaveRecallHost(&save);
        CDlgSave_Snp::Settings() = SnpPageSettings{};
    }
    void TearDown() override
    {
        SetSaveRecallHost(nullptr);
        ScpiFixture::TearDown();
    }
    RecordingSaveHost save;
};

struct Case
{
    const char* message;
    const char* reply;
    const char* error; // first five characters of SYST:ERR?
};

TEST_F(ScpiMemory, TouchstoneSelectionFormatAndFixedAnswers)
{
    host.ports = 4;
    const Case cases[] = {
        {"MMEM:STOR:SNP:TYPE?", "S2P\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE:S2P 2,1;:MMEM:STOR:SNP:TYPE:S2P?", "+1,+2\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE:S2P 4,2;:MMEM:STOR:SNP:TYPE:S2P?", "+2,+4\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE:S2P 1,1;:MMEM:STOR:SNP:TYPE:S2P?", "+2,+4\n", "-222,"},
        {"MMEM:STOR:SNP:TYPE:S2P 1,5", "", "-222,"},
        {"MMEM:STOR:SNP:TYPE:S3P 4,2,1;:MMEM:STOR:SNP:TYPE:S3P?", "+1,+2,+4\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE?", "S3P\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE:S3P 1,2", "", "-222,"},
        {"MMEM:STOR:SNP:TYPE:S1P 3;:MMEM:STOR:SNP:TYPE:S1P?", "+3\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE:S1P 5", "", "-222,"},
        {"MMEM:STOR:SNP:TYPE:S4P 4,3,2,1;:MMEM:STOR:SNP:TYPE:S4P?", "+1,+2,+3,+4\n", "+0,\"N"},
        {"MMEM:STOR:SNP:TYPE?", "S4P\n", "+0,\"N"},
        {"MMEM:STOR:SNP:FORM?", "RI\n", "+0,\"N"},
        {"MMEM:STOR:SNP:FORM MA;:MMEM:STOR:SNP:FORM?", "MA\n", "+0,\"N"},
        {"MMEM:STOR:SNP:FORM AUTO;:MMEM:STOR:SNP:FORM?", "MA\n", "+0,\"N"},
        {"MMEM:STOR:SNP:FORM ma", "", "-220,"},
        {"MMEM:STOR:SNP:FORM DB;:MMEM:STOR:SNP:FORM?", "DB\n", "+0,\"N"},
        {"MMEM:STOR:FDAT:SEP COMMA;:MMEM:STOR:FDAT:SEP?", "POIN\n", "+0,\"N"},
        {"MMEM:STOR:FDAT:STIM?;:MMEM:STOR:FDAT:COMM?", "+1;+1\n", "+0,\"N"},
        {"MMEM:STOR:FDAT:FORM?;:MMEM:STOR:FDAT:SCOP?", "DISP;ACT\n", "+0,\"N"},
        {"MMEM:STOR:SNP:SEP?;:MMEM:STOR:SNP:TRAC:TRAN?", "TAB;+0\n", "+0,\"N"},
        {"MMEM:STOR:SALL ON;:MMEM:STOR:SALL?", "0\n", "+0,\"N"},
        {"MMEM:STOR:STYP DST;:MMEM:STOR:STYP?", "DSTate\n", "+0,\"N"},
        {"MMEM:STOR:STYP STATe;:MMEM:STOR:STYP?", "STATe\n", "+0,\"N"},
        {"MMEM:STOR:STYP ALL", "", "-220,"},
        {"MMEM:LOAD:CHAN b", "", "-220,"},
        {"MMEM:LOAD:CHAN A", "", "-256,"},
        {"MMEM:STOR:CHAN E", "", "-220,"},
        {"MMEM:LOAD \"x\"", "", "-257,"},
        {"MMEM:STOR \"TEST.STA\"", "", "-257,"},
        {"MMEM:STOR:SNP \"nodot\"", "", "-257,"},
        {"MMEM:COPY \"nocomma\"", "", "-220,"},
        {"MMEM:STOR:LIM \"x.lim\"", "", "-113,"},
        {"MMEM:LOAD:CKIT3 \"x.ckt\"", "", "-113,"},
        {"MMEM", "", "-113,"},
    };
    for (const Case& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Run(c.message), c.reply) << c.message;
        EXPECT_EQ(NextError().substr(0, 5), c.error) << c.message;
    }
    EXPECT_EQ(CDlgSave_Snp::Settings().formatText, "dB-Angle");
    EXPECT_EQ(CDlgSave_Snp::Settings().typeText, "4-Port(s4p)");
    EXPECT_EQ(CDlgSave_Type::GetSaveType(), 0);
}

TEST_F(ScpiMemory, ChannelStoresTakeEitherCaseAndAnExtensionMustFitTheType)
{
    Run("MMEM:STOR:CHAN b;:MMEM:STOR:CHAN:COEF C");
    EXPECT_EQ(save.saved, (std::vector<std::string>{save.dir.File("Channel/B"), save.dir.File("Channel/C")}));
    host.confinedFolder = save.dir.Path();
    Run("MMEM:STOR:SNP:TYPE:S1P 2");
    g_ScpiErrorQueue.Clear();
    Run("MMEM:STOR:SNP \"x.s2p\"");
    EXPECT_EQ(NextError().substr(0, 5), "-220,");
    Run("MMEM:STOR:SNP \"../x.s1p\"");
    EXPECT_EQ(NextError().substr(0, 5), "-257,");
}
} // namespace
