// CALCulate fixture simulator commands against real channel objects and
// their simulators, with user files in a temporary FixtureSim folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "core/appconfig.h"
#include "fixture/fixturesimulator.h"
#include "model/channel.h"
#include "scpitesthost.h"
#include "testfolder.h"

namespace
{
// Sends fixture simulator commands through the TCP message path of ScpiFixture and checks them
// from two sides: by the reply and queued error, and by reading the channel's simulator directly.
// Channel 1 has four traces and channel 2 serves to show that a command stays on the channel it
// names. User files are written to a folder belonging to the test, which the configuration points
// at while the test runs.
class ScpiFixtureSim : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        // The base goes first, so the host and menu host are installed and the error queue is
        // empty before the channels are made.
        ScpiFixture::SetUp();
        // The folder setting lives in the configuration shared by the whole test program, so the
        // old value is kept for TearDown. Without it a later test would look for its files in this
        // test's folder.
        m_saved = Config().m_strFixtureSimFolder;
        Config().m_strFixtureSimFolder = m_folder.Path();
        host.MakeChannels(2);
        // Four traces let the balanced parameter commands reach PAR2 and PAR3, while PAR9 still
        // has no trace and can be refused with +51.
        Ch(1).SetTraceCount(4);
    }
    void TearDown() override
    {
        // Must be put back here, as m_folder ends with the fixture object while the configuration
        // lives on.
        Config().m_strFixtureSimFolder = m_saved;
        ScpiFixture::TearDown();
    }
    // Takes the channel number as the commands write it, from 1, so CALC2 is Ch(2) and models[1].
    // A number without a channel makes at() throw instead of reading past the vector, and so does
    // a call before MakeChannels.
    CChannel& Ch(int n) { return *host.models.at(size_t(n - 1)); }
    // Only the channel number counts from 1. The simulator's own port and network arguments count
    // from 0, so PORT2 of CALC1 is index 1 of Sim(1).
    CFixtureSimulator& Sim(int n = 1) { return *Ch(n).GetFixtureSimulator(); }
    // Cuts the oldest queued error at its first comma, so an entry that begins `-222,` gives
    // "-222". An empty queue gives "+0". Tests that also need the message text call NextError
    // themselves and cut the code from it.
    std::string ErrorCode()
    {
        const std::string e = NextError();
        return e.substr(0, e.find(','));
    }
    // An .s2p that fits channel 1's sweep, its start moved by `shift` Hz.
    std::string S2p(const std::string& name, double shift = 0)
    {
        // Takes the point count and limits from channel 1 at the time of the call, so a later
        // change of the sweep would leave the file unfit. `shift` moves the start alone and the
        // stop stays: for 0 to 100 Hz in 5 points, a shift of 1 gives 1, 25.75, 50.5, 75.25 and
        // 100.
        const int n = Ch(1).GetPoints();
        const double a = Ch(1).GetStartStimulus() + shift, b = Ch(1).GetStopStimulus();
        std::ofstream out(m_folder.File(name));
        // The option line of a Touchstone file: frequencies in Hz, S-parameters as real and
        // imaginary pairs, 50 ohm reference.
        out << "# Hz S RI R 50\n";
        char line[200];
        for (int k = 0; k < n; ++k)
        {
            // One row is the frequency and then S11, S21, S12 and S22 as pairs, here 0.1, 0.9, 0.9
            // and 0.1 with no imaginary part. Three decimals keep rounding far below the 1 Hz
            // shift that a test relies on. A single point takes the start itself, as n - 1 would
            // divide by zero.
            std::snprintf(line, sizeof line, "%.3f 0.1 0 0.9 0 0.9 0 0.1 0\n", n > 1 ? a + (b - a) * k / (n - 1) : a);
            out << line;
        }
        // Returns the bare name, not the path, because the commands take names inside the
        // configured folder. The stream closes on return, so the file is complete before a command
        // can load it.
        return name;
    }
    struct Case
    {
        // The fields are plain pointers, so the text must outlive the case. Expressions such as
        // Real(75).c_str() work because the temporary string lives until the RunCases call that
        // contains it has ended; a Case kept in a variable would be left pointing at freed text.
        const char* message;
        const char* reply; // expected reply, line feed included ("" none)
        const char* error; // the first queued error ("+0" none)
    };
    // Runs the cases in order on the same channels without resetting them. Most lists depend on
    // this: a set is followed by its query, and a refused set by a query that must still give the
    // earlier value. Moving or removing a case can change what later ones should answer.
    void RunCases(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases)
        {
            // Without this, an error left by one case would be read as the result of the next,
            // since ErrorCode takes the oldest entry.
            g_ScpiErrorQueue.Clear();
            // EXPECT lets the list go on after a mismatch, so the message is printed to tell which
            // case failed.
            EXPECT_EQ(Run(c.message), c.reply) << c.message;
            EXPECT_EQ(ErrorCode(), c.error) << c.message;
        }
    }

    TestFolder m_folder;
    // The folder setting found by SetUp, to be restored by TearDown.
    std::string m_saved;
};

// Builds the reply expected for a real number: a sign even when positive, eleven decimals, an
// exponent and the line feed. 75 gives `+7.50000000000E+01` and 0 gives `+0.00000000000E+00`.
// Comparing text this way checks the reply format along with the value.
std::string Real(double v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%+-.11E\n", v);
    return text;
}

// Each switch is set and read back in one message, where the colon after the semicolon starts
// again from the root of the command tree. Channel 1's main switch is turned on only through the
// form with TRAC2 in it, so its state at the end shows that this form acts on the channel. CALC9
// has no channel and gives +50, and unknown or surplus nodes give -113.
TEST_F(ScpiFixtureSim, SwitchesReadBackAndActOnTheNamedChannel)
{
    RunCases({
        {"CALC1:FSIM:STAT?", "0\n", "+0"},
        {"CALC2:FSIM:STAT ON", "", "+0"},
        {"CALC2:FSIM:STAT?;:CALC1:FSIM:STAT?", "1;0\n", "+0"},
        {"CALC1:TRAC2:FSIM:STAT 1", "", "+0"},
        {"CALC1:FSIM:STAT MAYBE", "", "-220"},
        {"CALC1:FSIM:SEND:DEEM:STAT ON;:CALC1:FSIM:SEND:DEEM:STAT?", "1\n", "+0"},
        {"CALC1:FSIM:SEND:ZCON:STAT ON;:CALC1:FSIM:SEND:ZCON:STAT?", "1\n", "+0"},
        {"CALC1:FSIM:SEND:PMC:STAT ON;:CALC1:FSIM:SEND:PMC:STAT?", "1\n", "+0"},
        {"CALC1:FSIM:BAL:CZC:STAT ON;:CALC1:FSIM:BAL:CZC:STAT?", "1\n", "+0"},
        {"CALC1:FSIM:BAL:DZC:STAT ON;:CALC1:FSIM:BAL:DZC:STAT?", "1\n", "+0"},
        {"CALC1:FSIM:BAL:DMC:STAT ON;:CALC1:FSIM:BAL:DMC:STAT?", "1\n", "+0"},
        {"CALC1:FSIM:EMB:STAT ON;:CALC1:FSIM:EMB:STAT?", "1\n", "+0"},
        {"CALC1:FSIM:BAL:TOP:PROP:STAT ON;:CALC1:FSIM:BAL:TOP:PROP:STAT?", "1\n", "+0"},
        {"CALC9:FSIM:STAT ON", "", "+50"},
        {"CALC1:FSIM:STAT:X ON", "", "-113"},
        {"CALC1:FSIM:SEND:DEEM:STAT:X ON", "", "-113"},
        {"CALC1:FSIM:SEND ON", "", "-113"},
        {"CALC1:FSIM:OTHER ON", "", "-113"},
    });
    EXPECT_TRUE(Sim(1).IsEnabled());
    EXPECT_TRUE(Sim(2).IsEnabled());
    // Reads the simulator itself, since a command and its query could agree with each other and
    // still use the wrong switch. SEND:DEEM, ZCON and PMC must have reached port de-embedding,
    // port impedance and matching.
    EXPECT_TRUE(Sim(1).IsPortDeembedEnabled() && Sim(1).IsPortImpedanceEnabled() && Sim(1).IsMatchingEnabled());
    EXPECT_TRUE(Sim(1).IsCmnZEnabled() && Sim(1).IsDiffZEnabled() && Sim(1).IsDiffMatchingEnabled());
    EXPECT_TRUE(Sim(1).IsNetworkDeembedEnabled() && Sim(1).IsTopologyPropertyOn());
    // Only the main switch was sent to channel 2, so the others must still be off there.
    EXPECT_FALSE(Sim(2).IsPortDeembedEnabled());
}

// Covers the limits and the port number. A real part of 0 is refused and 0.001 taken, 1.1E7 is too
// large, and an imaginary part is refused at 2E18, each with -222. A port outside 1 to the
// instrument's port count gives +49, for a query as for a set.
TEST_F(ScpiFixtureSim, PortImpedance)
{
    RunCases({
        {"CALC1:FSIM:SEND:ZCON:PORT2:REAL 75", "", "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT2:IMAG -5", "", "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT2:REAL?", Real(75).c_str(), "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT2:IMAG?", Real(-5).c_str(), "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT1:REAL 0", "", "-222"},
        {"CALC1:FSIM:SEND:ZCON:PORT1:REAL 0.001", "", "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT1:REAL?", Real(0.001).c_str(), "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT1:REAL 1.1E7", "", "-222"},
        {"CALC1:FSIM:SEND:ZCON:PORT1:IMAG 2E18", "", "-222"},
        {"CALC1:FSIM:SEND:ZCON:PORT5:REAL 75", "", "+49"},
        {"CALC1:FSIM:SEND:ZCON:PORT0:REAL?", "", "+49"},
        {"CALC1:FSIM:SEND:ZCON:PORT1", "", "-113"},
        {"CALC1:FSIM:SEND:ZCON:PORT1:WHAT 3", "", "-113"},
        // Z0 zeroes the imaginary part first, even when the value is refused.
        {"CALC1:FSIM:SEND:ZCON:PORT2:Z0 60", "", "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT2:IMAG?", Real(0).c_str(), "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT2:Z0?", Real(60).c_str(), "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT3:IMAG 7", "", "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT3:Z0:R 75", "", "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT3:Z0:R?", Real(75).c_str(), "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT3:IMAG?", Real(0).c_str(), "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT4:IMAG 7", "", "+0"},
        {"CALC1:FSIM:SEND:ZCON:PORT4:Z0 0", "", "-222"},
        {"CALC1:FSIM:SEND:ZCON:PORT4:IMAG?", Real(0).c_str(), "+0"},
    });
    std::complex<double> z;
    // Index 1 is PORT2. It was given 75 and -5, then Z0 60, which replaced the real part and
    // zeroed the imaginary one, hence 60 + 0j.
    Sim().GetPortImpedance(1, z);
    EXPECT_EQ(z, std::complex<double>(60, 0));
    // A 2-port instrument has no port 3.
    host.ports = 2;
    // PORT3 was taken earlier in this test with four ports, so this +49 shows that the commands go
    // by the port count the host reports now.
    RunCases({{"CALC1:FSIM:SEND:ZCON:PORT3:REAL 75", "", "+49"}});
    // Index 2 is PORT3, read past the commands because they no longer accept that port. Its 75 +
    // 0j is what Z0:R 75 left after the imaginary part had been 7.
    Sim().GetPortImpedance(2, z);
    EXPECT_EQ(z, std::complex<double>(75, 0));
}

// The type may be sent with or without the TYPE node and in either case, while the reply is in
// capitals; extra letters, as in plpcx, give -220. Element names take 1, 2 or no number, and
// another number gives -114. A refused type or value leaves the one before.
TEST_F(ScpiFixtureSim, PortMatchingCircuits)
{
    RunCases({
        {"CALC1:FSIM:SEND:PMC:PORT1 PLPC", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1?", "PLPC\n", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT2:TYPE PLPC", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT2:TYPE?", "PLPC\n", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT3 PLSL", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT3?", "PLSL\n", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1 slpc", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1?", "SLPC\n", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1 plpc", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1 plpcx", "", "-220"},
        {"CALC1:FSIM:SEND:PMC:PORT1?", "PLPC\n", "+0"},
        // No file stored: USER leaves the type, and the client is told.
        {"CALC1:FSIM:SEND:PMC:PORT1 USER", "", "-256"},
        {"CALC1:FSIM:SEND:PMC:PORT1?", "PLPC\n", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:C 1E-12", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:C2 2E-12", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:C3 1E-12", "", "-114"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:C3?", "", "-114"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:G 0.01", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:L2 3n", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:R1 5", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:R2 2E18", "", "-222"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:C?", Real(1e-12).c_str(), "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:C2?", Real(2e-12).c_str(), "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:L2?", Real(3e-9).c_str(), "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT5:PAR:R 1", "", "+49"},
        {"CALC1:FSIM:SEND:PMC:PORT5?", "", "+49"},
        {"CALC1:FSIM:SEND:PMC:PORT1:PAR:X 1", "", "-113"},
        {"CALC1:FSIM:SEND:PMC:PORT1:FOO", "", "-113"},
    });
    double v[8];
    Sim().GetMatchingValues(0, v);
    // The order is C, G, L, R of the first element pair and then of the second. A name without a
    // number means the first, so C goes to slot 0 and G to slot 1; R1 goes to slot 3, C2 to slot 4
    // and L2, sent as 3n, to slot 6. Slot 7 stays 0 because R2 was refused at 2E18.
    const double expected[8] = {1e-12, 0.01, 0, 5, 2e-12, 0, 3e-9, 0};
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ(v[k], expected[k]) << k;
}

// Follows a user file through de-embedding, port matching and balanced matching. USER without a
// stored name gives -256, a file that does not fit the sweep -200, and a name that leaves the
// folder or is 255 characters long -257. Naming a file also selects the user type, and NONE keeps
// the name, so that a later USER can load the file again.
TEST_F(ScpiFixtureSim, UserFilesAreLoadedConfinedAndChecked)
{
    const std::string fits = S2p("fixture.s2p");
    // Same point count and stop as the fitting file; only the moved start makes it unfit.
    const std::string shifted = S2p("shifted.s2p", 1.0);
    RunCases({
        {"CALC1:FSIM:SEND:DEEM:PORT2 USER", "", "-256"},
        {"CALC1:FSIM:SEND:DEEM:PORT2?", "None\n", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT2:USER:FIL \"fixture.s2p\"", "", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT2:TYPE?", "User\n", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT2:USER:FIL?", "fixture.s2p\n", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT2 NONE", "", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT2?", "None\n", "+0"},
        // The stored file is loaded again.
        {"CALC1:FSIM:SEND:DEEM:PORT2 USER", "", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT2?", "User\n", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT2 user", "", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT2 users", "", "-220"},
        // A start 1 Hz off: type 0, the old name kept, the client told.
        {"CALC1:FSIM:SEND:DEEM:PORT2:USER:FIL shifted.s2p", "", "-200"},
        {"CALC1:FSIM:SEND:DEEM:PORT2?", "None\n", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT2:USER:FIL?", "fixture.s2p\n", "+0"},
        // Names that leave the data folders or are too long.
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"../../etc/passwd\"", "", "-257"},
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL \"/etc/passwd\"", "", "-257"},
        {("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL " + std::string(255, 'a')).c_str(), "", "-257"},
        {"CALC1:FSIM:SEND:DEEM:PORT5:USER:FIL fixture.s2p", "", "+49"},
        {"CALC1:FSIM:SEND:DEEM:PORT1:TYPE:X NONE", "", "-113"},
        {"CALC1:FSIM:SEND:PMC:PORT3:USER:FIL fixture.s2p", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT3?", "USER\n", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT3:USER:FIL?", "fixture.s2p\n", "+0"},
        // A refused matching file changes nothing.
        {"CALC1:FSIM:SEND:PMC:PORT4 SCPC", "", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT4:USER:FIL shifted.s2p", "", "-200"},
        {"CALC1:FSIM:SEND:PMC:PORT4?", "SCPC\n", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT4:USER:FIL \"../x.s2p\"", "", "-257"},
        {"CALC1:FSIM:BAL:DMC:BPOR2:USER:FIL fixture.s2p", "", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR2?", "User\n", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR2:USER:FIL?", "fixture.s2p\n", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR1:USER:FIL \"/tmp/x.s2p\"", "", "-257"},
    });
    // Index 3 is PORT4 and index 0 below is PORT1. Only refused names were sent to these two, and
    // none of them may have been stored.
    EXPECT_EQ(Sim().GetMatchingFileName(3), "");
    EXPECT_EQ(Sim().GetPortDeembedFileName(0), "");
}

// A user network file the simulator does not take is refused in the error
// queue, missing (-256) or not fitting the sweep (-200 with the pages' text),
// and every section keeps the network, type and name it had.
TEST_F(ScpiFixtureSim, RefusedUserFilesAreToldAndChangeNothing)
{
    S2p("fixture.s2p");
    S2p("shifted.s2p", 1.0);
    {
        // The option line is valid but text stands where the data should be, so the file can be
        // opened and still yields no network. The block closes the stream, which puts the text on
        // disk before a command reads it.
        std::ofstream out(m_folder.File("words.s2p"));
        out << "# Hz S RI R 50\nnot a network\n";
    }
    // Each section first gets a network that fits, so that there is a type and a name for a
    // refused file to damage.
    RunCases({
        {"CALC1:FSIM:SEND:PMC:PORT1:USER:FIL fixture.s2p", "", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR1:USER:FIL fixture.s2p", "", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL fixture.s2p", "", "+0"},
    });
    // No file is made for missing.s2p, which sets the error for an absent file apart from that for
    // one that is there but unusable.
    const struct
    {
        const char* file; // a name the simulator refuses
        const char* error;
    } refused[] = {{"missing.s2p", "-256"}, {"shifted.s2p", "-200"}, {"words.s2p", "-200"}};
    for (const auto& r : refused)
    {
        const std::string file = r.file;
        // The matching commands aim at the port that already holds a network. The de-embedding
        // command aims at PORT2, while the checks after the loop read index 0, which is PORT1: a
        // refused de-embedding file sets the type of the port it names to None, as
        // UserFilesAreLoadedConfinedAndChecked shows.
        for (const char* command : {"CALC1:FSIM:SEND:PMC:PORT1:USER:FIL ", "CALC1:FSIM:BAL:DMC:BPOR1:USER:FIL ",
                                    "CALC1:FSIM:SEND:DEEM:PORT2:USER:FIL "})
        {
            g_ScpiErrorQueue.Clear();
            EXPECT_EQ(Run((command + file).c_str()), "") << command << file;
            // Read once and kept, because asking for an error takes it out of the queue and the
            // checks below need both its code and its text.
            const std::string e = NextError();
            EXPECT_EQ(e.substr(0, e.find(',')), r.error) << command << file;
            if (std::string(r.error) == "-200")
            {
                EXPECT_NE(e.find(kUserNetworkMismatchText), std::string::npos) << e;
            }
            EXPECT_EQ(e.find(file), std::string::npos) << "the reply repeats the client's name: " << e;
        }
        // Runs after every refused file, so a failure names the file that did the damage. Index 0
        // is PORT1 or BPOR1.
        EXPECT_EQ(Sim().GetMatchingType(0), CFixtureSimulator::kTypeUser) << file;
        EXPECT_EQ(Sim().GetMatchingFileName(0), "fixture.s2p") << file;
        EXPECT_EQ(Sim().GetDiffMatchingType(0), CFixtureSimulator::kTypeUser) << file;
        EXPECT_EQ(Sim().GetDiffMatchingFileName(0), "fixture.s2p") << file;
        EXPECT_EQ(Sim().GetPortDeembedType(0), CFixtureSimulator::kTypeUser) << file;
        EXPECT_EQ(Sim().GetPortDeembedFileName(0), "fixture.s2p") << file;
    }
    // A stored name that no longer loads, asked for again by its type.
    std::remove(m_folder.File("fixture.s2p").c_str());
    // The file is gone from disk but its name is still stored. NONE drops the network in use and
    // USER then has to load the file again, which fails with -256 and leaves the type at none.
    // Port matching answers NONE in capitals where the other two sections answer None.
    RunCases({
        {"CALC1:FSIM:SEND:PMC:PORT1 NONE;:CALC1:FSIM:SEND:PMC:PORT1 USER", "", "-256"},
        {"CALC1:FSIM:SEND:PMC:PORT1?", "NONE\n", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT1 NONE;:CALC1:FSIM:SEND:DEEM:PORT1 USER", "", "-256"},
        {"CALC1:FSIM:SEND:DEEM:PORT1?", "None\n", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR1 NONE;:CALC1:FSIM:BAL:DMC:BPOR1 USER", "", "-256"},
        {"CALC1:FSIM:BAL:DMC:BPOR1?", "None\n", "+0"},
    });
}

// Balanced ports are numbered 1 and 2, and others give +49. As with the single ports, Z0 zeroes
// the imaginary part. Balanced matching differs from port matching: it refuses SLPC, answers PLPC
// as ShuntL-ShuntC, and keeps one value per element, so what is set as C2 reads back as C.
TEST_F(ScpiFixtureSim, BalancedImpedanceAndMatching)
{
    RunCases({
        {"CALC1:FSIM:BAL:CZC:BPOR2:IMAG 3", "", "+0"},
        {"CALC1:FSIM:BAL:CZC:BPOR2:Z0 25", "", "+0"},
        {"CALC1:FSIM:BAL:CZC:BPOR2:IMAG?", Real(0).c_str(), "+0"},
        {"CALC1:FSIM:BAL:CZC:BPOR2:REAL?", Real(25).c_str(), "+0"},
        {"CALC1:FSIM:BAL:CZC:BPOR1:Z0:R 30", "", "+0"},
        {"CALC1:FSIM:BAL:CZC:BPOR1:Z0:R?", Real(30).c_str(), "+0"},
        {"CALC1:FSIM:BAL:CZC:BPOR1:REAL 0", "", "-222"},
        {"CALC1:FSIM:BAL:CZC:BPOR3:REAL 10", "", "+49"},
        {"CALC1:FSIM:BAL:DZC:BPOR1:REAL 100", "", "+0"},
        {"CALC1:FSIM:BAL:DZC:BPOR1:IMAG -2", "", "+0"},
        {"CALC1:FSIM:BAL:DZC:BPOR1:REAL?", Real(100).c_str(), "+0"},
        {"CALC1:FSIM:BAL:DZC:BPOR1:IMAG?", Real(-2).c_str(), "+0"},
        {"CALC1:FSIM:BAL:DZC:BPOR2:Z0:R 120", "", "+0"},
        {"CALC1:FSIM:BAL:DZC:BPOR2:Z0?", Real(120).c_str(), "+0"},
        {"CALC1:FSIM:BAL:DZC:BPOR3:REAL 100", "", "+49"},
        {"CALC1:FSIM:BAL:DZC:BPOR0:REAL?", "", "+49"},
        {"CALC1:FSIM:BAL:DMC:BPOR1 SLPC", "", "-220"},
        {"CALC1:FSIM:BAL:DMC:BPOR1 PLPC", "", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR1?", "ShuntL-ShuntC\n", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR2:TYPE NONE;:CALC1:FSIM:BAL:DMC:BPOR2:TYPE?", "None\n", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR1:PAR:C2 1E-12", "", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR1:PAR:C?", Real(1e-12).c_str(), "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR1:PAR:L 2E-9", "", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR1:PAR:L?", Real(2e-9).c_str(), "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR1:PAR:R 2E19", "", "-222"},
        {"CALC1:FSIM:BAL:DMC:BPOR3:PAR:R 2", "", "+49"},
        {"CALC1:FSIM:BAL:DMC:BPOR1:PAR:Q 2", "", "-113"},
        {"CALC1:FSIM:BAL:DZC:BPOR1", "", "-113"},
    });
    std::complex<double> z;
    // Index 1 is BPOR2, whose imaginary part of 3 was zeroed by Z0 25.
    Sim().GetCommonPortImpedance(1, z);
    EXPECT_EQ(z, std::complex<double>(25, 0));
    // BPOR1 was never sent a Z0, so its imaginary part of -2 is still there beside the 100.
    Sim().GetDiffPortImpedance(0, z);
    EXPECT_EQ(z, std::complex<double>(100, -2));
}

// Device types are taken in short or full form and answered in one fixed spelling, so SSB reads
// back as SSBalanced. Port lists may be written with commas or as bare digits: 2413 means 2,4,1,3.
// A blank inside the list gives -158. Every topology keeps its own list, whichever one the channel
// is using.
TEST_F(ScpiFixtureSim, TopologyAndPortAssignment)
{
    RunCases({
        {"CALC1:FSIM:BAL:DEV SSB;:CALC1:FSIM:BAL:DEV?", "SSBalanced\n", "+0"},
        {"CALC1:FSIM:BAL:DEV BAL;:CALC1:FSIM:BAL:DEV?", "BALanced\n", "+0"},
        {"CALC1:FSIM:BAL:DEV BBALanced;:CALC1:FSIM:BAL:DEV?", "BBALanced\n", "+0"},
        {"CALC1:FSIM:BAL:DEV SBAL;:CALC1:FSIM:BAL:DEV?", "SBALanced\n", "+0"},
        {"CALC1:FSIM:BAL:DEV sbal", "", "+0"},
        {"CALC1:FSIM:BAL:DEV sbala", "", "-220"},
        {"CALC1:FSIM:BAL:DEV?", "SBALanced\n", "+0"},
        {"CALC1:FSIM:BAL:TOP:BBAL 1,3,2,4", "", "+0"},
        {"CALC1:FSIM:BAL:TOP:BBAL?", "+1,+3,+2,+4\n", "+0"},
        {"CALC1:FSIM:BAL:TOP:BBAL:PPOR 2413", "", "+0"},
        {"CALC1:FSIM:BAL:TOP:BBAL:PPOR?", "+2,+4,+1,+3\n", "+0"},
        {"CALC1:FSIM:BAL:TOP:BAL 34", "", "+0"},
        {"CALC1:FSIM:BAL:TOP:BAL?", "+3,+4\n", "+0"},
        {"CALC1:FSIM:BAL:TOP:SBAL 4,1,2", "", "+0"},
        {"CALC1:FSIM:BAL:TOP:SBAL?", "+4,+1,+2\n", "+0"},
        {"CALC1:FSIM:BAL:TOP:SSB 3,4,1,2", "", "+0"},
        {"CALC1:FSIM:BAL:TOP:SSB?", "+3,+4,+1,+2\n", "+0"},
        // Each a test port of the instrument, each once, as many as the
        // topology has; a refused list leaves the one before: a list one
        // port short starts with port 0.
        {"CALC1:FSIM:BAL:TOP:SBAL 1,2", "", "+49"},
        {"CALC1:FSIM:BAL:TOP:BBAL 1,2,3,5", "", "+49"},
        {"CALC1:FSIM:BAL:TOP:SSB 1,2,3,3", "", "-222"},
        {"CALC1:FSIM:BAL:TOP:BAL 1,2,3", "", "-222"},
        {"CALC1:FSIM:BAL:TOP:BAL 2,2", "", "-222"},
        {"CALC1:FSIM:BAL:TOP:SBAL?", "+4,+1,+2\n", "+0"},
        {"CALC1:FSIM:BAL:TOP:BBAL?", "+2,+4,+1,+3\n", "+0"},
        {"CALC1:FSIM:BAL:TOP:SSB?", "+3,+4,+1,+2\n", "+0"},
        {"CALC1:FSIM:BAL:TOP:BAL?", "+3,+4\n", "+0"},
        {"CALC1:FSIM:BAL:TOP:BBAL 1, 3", "", "-158"},
        {"CALC1:FSIM:BAL:TOP:BBAL:PPOR", "", "-109"},
        {"CALC1:FSIM:BAL:TOP:XX 12", "", "-113"},
    });
    // The Bal record was written though the channel is in SE-Bal.
    EXPECT_EQ(Sim().GetBalancedTopology(), 1);
    // Topology 3 is BAL and record 0 its only port in the list. The digits 34 became a port of
    // kind 2, balanced, on test ports 3 and 4.
    const TopologyPort bal = Sim().GetTopologyPortRecord(3, 0);
    EXPECT_EQ(bal.kind, 2);
    EXPECT_EQ(bal.portA, 3);
    EXPECT_EQ(bal.portB, 4);
    // Topology 2 is SSB, set to 3,4,1,2. Its second entry is a port of kind 1, single-ended, which
    // uses one test port: 4.
    const TopologyPort se = Sim().GetTopologyPortRecord(2, 1);
    EXPECT_EQ(se.kind, 1);
    EXPECT_EQ(se.portA, 4);
}

// A trace holds one balanced parameter name, so a query through any topology's node gives the same
// answer: PAR2:SSB:DEF? returns the Sdc11 set through BAL. A set counts only through the node of
// the channel's own topology; a valid name sent through another is dropped without an error. Names
// are compared with their case, so sds21 is refused, and PAR without a number means trace 1.
TEST_F(ScpiFixtureSim, BalancedTraceParameters)
{
    // Index 1 is PAR2. The last topology change reset its parameter, which is why Scs21 is sent
    // again near the end of the list before it is checked here.
    CTrace& t2 = *Ch(1).GetTrace(1);
    RunCases({
        {"CALC1:FSIM:BAL:DEV BBAL", "", "+0"},
        {"CALC1:FSIM:BAL:PAR2:BBAL Sdd21", "", "+0"},
        {"CALC1:FSIM:BAL:PAR2:BBAL?", "Sdd21\n", "+0"},
        // Another topology gives every trace its first parameter, as the
        // Device page does; the same topology again changes nothing.
        {"CALC1:FSIM:BAL:DEV BAL", "", "+0"},
        {"CALC1:FSIM:BAL:PAR2:BAL?", "Sdd11\n", "+0"},
        {"CALC1:FSIM:BAL:PAR2:BAL Scd11;:CALC1:FSIM:BAL:DEV BAL;:CALC1:FSIM:BAL:PAR2:BAL?", "Scd11\n", "+0"},
        // Under another topology than the channel's: dropped.
        {"CALC1:FSIM:BAL:PAR2:BBAL Scc11", "", "+0"},
        {"CALC1:FSIM:BAL:PAR2:BBAL?", "Scd11\n", "+0"},
        {"CALC1:FSIM:BAL:PAR2:BAL:DEF Sdc11", "", "+0"},
        {"CALC1:FSIM:BAL:PAR2:SSB:DEF?", "Sdc11\n", "+0"},
        {"CALC1:FSIM:BAL:DEV SBAL", "", "+0"},
        {"CALC1:FSIM:BAL:PAR2:SBAL?", "Sss11\n", "+0"},
        {"CALC1:FSIM:BAL:PAR2:SBAL:DEF Scs21", "", "+0"},
        {"CALC1:FSIM:BAL:PAR2:BAL?", "Scs21\n", "+0"},
        // A name that is no parameter of its topology is refused, the name
        // before kept: one of another topology, another case, none at all.
        {"CALC1:FSIM:BAL:PAR2:SBAL Sdd11", "", "-220"},
        {"CALC1:FSIM:BAL:PAR2:SBAL sds21", "", "-220"},
        {"CALC1:FSIM:BAL:PAR2:SBAL Sxx99", "", "-220"},
        {"CALC1:FSIM:BAL:PAR2:BBAL Imbalance3", "", "-220"},
        {"CALC1:FSIM:BAL:PAR2:SBAL?", "Scs21\n", "+0"},
        {"CALC1:FSIM:BAL:PAR2:SBAL Sds21/Scs21;:CALC1:FSIM:BAL:PAR2:SBAL?", "Sds21/Scs21\n", "+0"},
        {"CALC1:FSIM:BAL:PAR2:SBAL Scs21", "", "+0"},
        {"CALC1:FSIM:BAL:PAR3:STAT ON", "", "+0"},
        {"CALC1:FSIM:BAL:PAR3:STAT?", "1\n", "+0"},
        // A balanced trace with the simulator on measures the new first
        // parameter.
        {"CALC1:FSIM:STAT ON;:CALC1:FSIM:BAL:DEV SSB;:CALC1:PAR3:DEF?", "Sss11\n", "+0"},
        {"CALC1:FSIM:BAL:DEV SBAL;:CALC1:FSIM:STAT OFF", "", "+0"},
        {"CALC1:FSIM:BAL:PAR2:SBAL:DEF Scs21", "", "+0"},
        {"CALC1:FSIM:BAL:PAR:STAT?", "0\n", "+0"},
        {"CALC1:FSIM:BAL:PAR9:STAT?", "", "+51"},
        {"CALC1:FSIM:BAL:PAR9:BBAL Sdd11", "", "+51"},
        {"CALC1:FSIM:BAL:PAR2:STAT:DEF 1", "", "-113"},
    });
    EXPECT_EQ(t2.GetBalancedParameterName(), "Scs21");
    // Index 2 is PAR3. Its balanced state must have survived the topology changes made after it
    // was turned on.
    EXPECT_EQ(Ch(1).GetTrace(2)->IsBalanced(), 1);
}

// A file-name query answers while no file is named, as the simulator names
// a network without one: an empty reply would be taken for a failed query,
// queue -400 and send the client nothing. Failures still answer nothing.
TEST_F(ScpiFixtureSim, FileNameQueriesAnswerWhileNoFileIsNamed)
{
    const std::string fits = S2p("fixture.s2p");
    // Network files behave differently from port files here. No net.s4p is ever written, yet the
    // name is taken without an error, while a port section answers a missing file with -256. The
    // one-letter name is also taken without an error but is not stored. A wrong network number
    // gives -114, not the +49 of a wrong port.
    RunCases({
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?", "NULL\n", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT4:USER:FIL?", "NULL\n", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT1:USER:FIL?", "NULL\n", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT4:USER:FIL?", "NULL\n", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR1:USER:FIL?", "NULL\n", "+0"},
        {"CALC1:FSIM:BAL:DMC:BPOR2:USER:FIL?", "NULL\n", "+0"},
        {"CALC1:FSIM:EMB:NETW1:FIL?", "NULL\n", "+0"},
        {"CALC1:FSIM:EMB:NETW4:FIL?", "NULL\n", "+0"},
        {"CALC2:FSIM:EMB:NETW2:FIL?", "NULL\n", "+0"},
        // The answer counts in a message of several queries.
        {"CALC1:FSIM:EMB:NETW1:FIL?;:CALC1:FSIM:EMB:STAT?", "NULL;0\n", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT2:USER:FIL?;:CALC1:FSIM:SEND:PMC:PORT3:USER:FIL?", "NULL;NULL\n", "+0"},
        // A file named answers its name; a refused one leaves the answer.
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL fixture.s2p", "", "+0"},
        {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?", "fixture.s2p\n", "+0"},
        {"CALC1:FSIM:SEND:PMC:PORT2:USER:FIL \"../x.s2p\"", "", "-257"},
        {"CALC1:FSIM:SEND:PMC:PORT2:USER:FIL?", "NULL\n", "+0"},
        {"CALC1:FSIM:EMB:NETW2:FIL n", "", "+0"},
        {"CALC1:FSIM:EMB:NETW2:FIL?", "NULL\n", "+0"},
        {"CALC1:FSIM:EMB:NETW2:FIL net.s4p", "", "+0"},
        {"CALC1:FSIM:EMB:NETW2:FIL?", "net.s4p\n", "+0"},
        // A query that fails still sends nothing.
        {"CALC1:FSIM:SEND:DEEM:PORT5:USER:FIL?", "", "+49"},
        {"CALC1:FSIM:SEND:PMC:PORT0:USER:FIL?", "", "+49"},
        {"CALC1:FSIM:BAL:DMC:BPOR3:USER:FIL?", "", "+49"},
        {"CALC1:FSIM:EMB:NETW5:FIL?", "", "-114"},
        {"CALC3:FSIM:EMB:NETW1:FIL?", "", "+50"},
    });
}

// Types A, B and C take two, three and four ports, and each keeps its own list. A list one port
// short is read with a leading 0, so 1,2,3 for C fails as port 0 with +49, while the same list is
// too long for A and gives -222. Keywords match in short or full form only: EMBed is taken and
// EMBE refused. NETW without a number is network 1.
TEST_F(ScpiFixtureSim, NetworkDeembedding)
{
    RunCases({
        {"CALC1:FSIM:EMB:TOP:C:PORT 1,2,3,4", "", "+0"},
        {"CALC1:FSIM:EMB:TOP:C:PORT?", "+1,+2,+3,+4\n", "+0"},
        {"CALC1:FSIM:EMB:TOP:A:PORT 2,1", "", "+0"},
        {"CALC1:FSIM:EMB:TOP:A:PORT?", "+2,+1\n", "+0"},
        {"CALC1:FSIM:EMB:TOP:B:PORT 3,1,2", "", "+0"},
        {"CALC1:FSIM:EMB:TOP:B:PORT?", "+3,+1,+2\n", "+0"},
        {"CALC1:FSIM:EMB:TOP:B:PORT 1 2", "", "-158"},
        // Each a test port of the instrument, each once, as many as the
        // topology has; a refused list leaves the one before.
        {"CALC1:FSIM:EMB:TOP:B:PORT 1,2,5", "", "+49"},
        {"CALC1:FSIM:EMB:TOP:C:PORT 0,1,2,3", "", "+49"},
        {"CALC1:FSIM:EMB:TOP:C:PORT 1,2,3", "", "+49"},
        {"CALC1:FSIM:EMB:TOP:A:PORT 3,3", "", "-222"},
        {"CALC1:FSIM:EMB:TOP:A:PORT 1,2,3", "", "-222"},
        {"CALC1:FSIM:EMB:TOP:A:PORT -12", "", "-222"},
        {"CALC1:FSIM:EMB:TOP:B:PORT?", "+3,+1,+2\n", "+0"},
        {"CALC1:FSIM:EMB:TOP:C:PORT?", "+1,+2,+3,+4\n", "+0"},
        {"CALC1:FSIM:EMB:TOP:A:PORT?", "+2,+1\n", "+0"},
        {"CALC1:FSIM:EMB:TOP:B:PORT", "", "-109"},
        {"CALC1:FSIM:EMB:TYPE b;:CALC1:FSIM:EMB:TYPE?", "B\n", "+0"},
        {"CALC1:FSIM:EMB:TYPE BB", "", "-220"},
        {"CALC1:FSIM:EMB:TYPE C;:CALC1:FSIM:EMB:TYPE?", "C\n", "+0"},
        {"CALC1:FSIM:EMB:NETW5:TYPE EMB", "", "-114"},
        {"CALC1:FSIM:EMB:NETW5:TYPE?", "", "-114"},
        {"CALC1:FSIM:EMB:NETW2:TYPE EMBE", "", "-220"},
        {"CALC1:FSIM:EMB:NETW2:TYPE EMBed;:CALC1:FSIM:EMB:NETW2:TYPE?", "Embed\n", "+0"},
        {"CALC1:FSIM:EMB:NETW:TYPE DEEM;:CALC1:FSIM:EMB:NETW1:TYPE?", "De-Embed\n", "+0"},
        {"CALC1:FSIM:EMB:NETW3:FIL \"net3.s6p\"", "", "+0"},
        {"CALC1:FSIM:EMB:NETW3:FIL?", "net3.s6p\n", "+0"},
        {"CALC1:FSIM:EMB:NETW3:FIL x", "", "+0"},
        {"CALC1:FSIM:EMB:NETW3:FIL?", "net3.s6p\n", "+0"},
        {"CALC1:FSIM:EMB:NETW3:FIL \"../net.s6p\"", "", "-257"},
        {"CALC1:FSIM:EMB:NETW3:FIL?", "net3.s6p\n", "+0"},
        {"CALC1:FSIM:EMB:NETW0:FIL?", "", "-114"},
        {"CALC1:FSIM:EMB:TOP:D:PORT 12", "", "-113"},
        {"CALC1:FSIM:EMB:NETW1:XX 1", "", "-113"},
    });
    // C was the last type accepted and is held as 2. Index 1 below is NETW2, whose mode 1 is
    // Embed; the refused EMBE before it must not have counted.
    EXPECT_EQ(Sim().GetNetworkTopology(), 2);
    EXPECT_EQ(Sim().GetNetworkMode(1), 1);
}
} // namespace
