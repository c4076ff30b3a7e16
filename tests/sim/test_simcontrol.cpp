// The simulator's bench socket: the commands that connect standards and the
// device, their answers, and the socket's line handling.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "device/devicecommandtable.h"
#include "sim/amplifier.h"
#include "sim/kitstandards.h"
#include "sim/simcontrol.h"
#include "sim/simrequests.h"

using namespace sim;

namespace
{
// At 2 GHz a delay of 1 ns is exactly two turns, which makes the expected S21 of the 3 dB line
// below about 0.708 and real.
constexpr double kF = 2e9;

// Builds an equal device on every call, so a test can compute expected values from its own copy.
// Ports 3 and 4 get no connection here.
CDeviceUnderTest Dut()
{
    CDeviceUnderTest d;
    d.SetTwoPort(1, 2, standards::Filter(1.5e9, 100e6));
    return d;
}

// Runs commands directly through Execute, with no socket. The control changes the device in the
// instrument's model, and the tests read the result back from that same model.
class SimControl : public ::testing::Test
{
  protected:
    Complex S(int r, int s)
    {
        // Takes ports counted from 1, receiver first, and evaluates the device itself, so error
        // boxes and receiver scaling play no part.
        return m_instrument.Model().Device().Evaluate(kF)[size_t(r - 1)][size_t(s - 1)];
    }

    CInstrumentSim m_instrument;
    // Takes the instrument declared above it, so that member must stay first. The second argument
    // is the device that the dut command puts back.
    CSimControl m_control{m_instrument, Dut()};
};

TEST_F(SimControl, CommandsAreAnsweredOkOrWithTheirFault)
{
    // The cases run in order on one control, so accepted commands leave their state behind for the
    // later ones.
    const struct
    {
        const char* line;
        const char* answer;
    } cases[] = {
        {"open 1", "ok"},
        {"short 4", "ok"},
        {"load 2", "ok"},
        {"thru 1 3", "ok"},
        {"line 2 4 1e-9 0.5", "ok"},
        {"kit 0", "ok"},
        {"kit 32", "ok"},
        {"dut", "ok"},
        {"  open   2  ", "ok"},
        {"", "error: empty command"},
        {"open", "error: open takes a port 1..4"},
        {"open 5", "error: open takes a port 1..4"},
        {"open 0", "error: open takes a port 1..4"},
        {"open 1 2", "error: open takes a port 1..4"},
        {"open 1x", "error: open takes a port 1..4"},
        {"thru 2 2", "error: thru takes two different ports"},
        {"thru 1", "error: thru takes two different ports"},
        {"line 1 2 -1e-9 0", "error: the delay is 0 to 1e-3 s"},
        {"line 1 2 inf 0", "error: the delay is 0 to 1e-3 s"},
        {"line 1 2 1e-9 -3", "error: the loss is 0 to 100 dB"},
        {"line 1 2 1e-9", "error: line takes two different ports, a delay and a loss"},
        {"offsetopen 3 123e-12", "ok"},
        {"offsetopen 3", "error: offsetopen takes a port 1..4 and a delay"},
        {"offsetopen 5 1e-12", "error: offsetopen takes a port 1..4 and a delay"},
        {"offsetopen 1 -1e-12", "error: the delay is 0 to 1e-3 s"},
        {"offsetopen 1 nan", "error: the delay is 0 to 1e-3 s"},
        {"kit 33", "error: kit takes a kit number 0..32"},
        {"kit -1", "error: kit takes a kit number 0..32"},
        {"dut now", "error: dut takes no arguments"},
        {"OPEN 1", "error: unknown command"},
        {"\x01\x7f<script>", "error: unknown command"},
        {"link stall", "ok"},
        {"link garbage 3", "ok"},
        {"link short 2", "ok"},
        {"link answer", "ok"},
        {"link", "error: link takes stall [N], garbage [N], short [N] (N 1..1000000) or answer"},
        {"link stall 0", "error: link takes stall [N], garbage [N], short [N] (N 1..1000000) or answer"},
        {"link garbage x", "error: link takes stall [N], garbage [N], short [N] (N 1..1000000) or answer"},
        {"link answer 1", "error: link takes stall [N], garbage [N], short [N] (N 1..1000000) or answer"},
        {"trigger", "ok"},
        {"trigger 1", "error: trigger takes no arguments"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_control.Execute(c.line), c.answer) << c.line;
    // One character over the limit is refused for its length before the text is looked at as a
    // command.
    EXPECT_EQ(m_control.Execute(std::string(CSimControl::kMaxLine + 1, 'a')), "error: line too long");
}

// The link commands count from the next request: "stall 2" answers one more
// request and then none, "garbage" makes the next answer random bytes of its
// length, "short 2" cuts the second answer from now by its last byte once,
// "answer" ends them.
TEST_F(SimControl, LinkCommandsStallOrGarbleTheAnswersFromTheNthRequest)
{
    constexpr uint32_t kLength = sim::kIdentityRecordSize;
    // The undisturbed answer, against which each later one is compared.
    const Bytes identity = Read(m_instrument, devicecmd::kReadIdentity, 0, kLength);
    ASSERT_EQ(identity.size(), kLength);
    ASSERT_EQ(m_control.Execute("link stall 2"), "ok");
    EXPECT_EQ(Read(m_instrument, devicecmd::kReadIdentity, 0, kLength), identity);
    // Read gives up at the first missing transfer, so a stalled answer comes back as empty bytes
    // instead of blocking the test.
    EXPECT_TRUE(Read(m_instrument, devicecmd::kReadIdentity, 0, kLength).empty());
    ASSERT_EQ(m_control.Execute("link answer"), "ok");
    // The request that stalled must not shift later answers: the next one is a full identity
    // again.
    EXPECT_EQ(Read(m_instrument, devicecmd::kReadIdentity, 0, kLength), identity);
    ASSERT_EQ(m_control.Execute("link garbage"), "ok");
    const Bytes garbled = Read(m_instrument, devicecmd::kReadIdentity, 0, kLength);
    // Garbage keeps the requested length, so a reader that checks the size alone would accept it.
    EXPECT_EQ(garbled.size(), kLength);
    EXPECT_NE(garbled, identity);
    ASSERT_EQ(m_control.Execute("link answer"), "ok");
    EXPECT_EQ(Read(m_instrument, devicecmd::kReadIdentity, 0, kLength), identity);
    ASSERT_EQ(m_control.Execute("link short 2"), "ok");
    EXPECT_EQ(Read(m_instrument, devicecmd::kReadIdentity, 0, kLength), identity);
    // Read asks again for the missing byte, gets nothing and returns the rest.
    EXPECT_EQ(Read(m_instrument, devicecmd::kReadIdentity, 0, kLength), Bytes(identity.begin(), identity.end() - 1));
    // The cut applies to one answer and ends by itself, with no answer command in between.
    EXPECT_EQ(Read(m_instrument, devicecmd::kReadIdentity, 0, kLength), identity);
    ASSERT_EQ(m_control.Execute("link short"), "ok");
    // Cancels a cut that is still waiting, so the next request must come back whole.
    ASSERT_EQ(m_control.Execute("link answer"), "ok");
    EXPECT_EQ(Read(m_instrument, devicecmd::kReadIdentity, 0, kLength), identity);
}

TEST_F(SimControl, StandardsReplaceTheDeviceUntilDut)
{
    const Complex dut21 = Dut().Evaluate(kF)[1][0];
    // Puts the device on the bench first, so that the short has something to displace.
    m_instrument.Model().SetDevice(Dut());
    ASSERT_EQ(m_control.Execute("short 1"), "ok");
    // The device left the bench: port 2 sees a load.
    EXPECT_EQ(S(2, 1), Complex(0, 0));
    EXPECT_EQ(S(2, 2), Complex(0, 0));
    // The kit's short, as the kit describes it.
    const CCalKit kit = CCalKitFile::DefaultKit(CSimControl::kDefaultKit);
    const int i = kit.FindStandardOfType(CCalKit::kTypeShort);
    // A negative index means the kit has no such standard, and the getters below would then be
    // called with it.
    ASSERT_GE(i, 0);
    // The kit stores its inductance coefficients in scaled units; these factors bring them to
    // henry and henry per power of hertz, as the formula needs.
    const double l[4] = {kit.GetL0(i) * 1e-12, kit.GetL1(i) * 1e-24, kit.GetL2(i) * 1e-33,
                         kit.GetL3(i) * 1e-42};
    const Complex want =
        standards::KitShort(l, {kit.GetOffsetDelay(i), kit.GetOffsetZ0(i), kit.GetOffsetLoss(i)})(kF);
    EXPECT_LT(std::abs(S(1, 1) - want), 1e-12);
    // A short reflects nearly everything, so this also rules out that both sides agree on a wrong,
    // small value.
    EXPECT_GT(std::abs(S(1, 1)), 0.95);

    // A matched line: S21 in closed form; the short on port 1 gave way.
    ASSERT_EQ(m_control.Execute("line 1 2 1e-9 3"), "ok");
    // The loss is given in dB of power, hence the division by 20 for amplitude: 10^(-3/20) is
    // about 0.708.
    const Complex line = std::polar(std::pow(10.0, -3.0 / 20.0), -2 * std::numbers::pi * kF * 1e-9);
    EXPECT_LT(std::abs(S(2, 1) - line), 1e-9);
    EXPECT_LT(std::abs(S(1, 2) - line), 1e-9);
    // A matched line ending in a load reflects nothing, so any rest of the short on port 1 would
    // show here.
    EXPECT_LT(std::abs(S(1, 1)), 1e-12);

    // A refused command changes nothing; a load on port 3 joins the line.
    EXPECT_NE(m_control.Execute("thru 3 9"), "ok");
    // The refused thru names port 3, which is valid, and port 9, which is not; it must not take
    // effect halfway.
    EXPECT_LT(std::abs(S(2, 1) - line), 1e-9);
    ASSERT_EQ(m_control.Execute("load 3"), "ok");
    EXPECT_LT(std::abs(S(2, 1) - line), 1e-9);
    // The load comes from the kit and need not be ideal, so it is held to a small reflection
    // rather than to zero.
    EXPECT_LT(std::abs(S(3, 3)), 0.05);

    // An ideal open behind 123 ps: all of the reflection, twice the delay.
    ASSERT_EQ(m_control.Execute("offsetopen 1 123e-12"), "ok");
    // The wave passes the 123 ps twice, so the phase is 2e9 * 246e-12 = 0.492 turns, about -177
    // degrees.
    EXPECT_LT(std::abs(S(1, 1) - std::polar(1.0, -2 * std::numbers::pi * kF * 2 * 123e-12)), 1e-9);

    ASSERT_EQ(m_control.Execute("dut"), "ok");
    // Both values come from equal devices at the same frequency, so they must match exactly.
    EXPECT_EQ(S(2, 1), dut21);
    // The next standard starts from a bench with nothing else on it.
    ASSERT_EQ(m_control.Execute("open 4"), "ok");
    EXPECT_EQ(S(2, 1), Complex(0, 0));
    EXPECT_GT(std::abs(S(4, 4)), 0.95);
}

TEST_F(SimControl, TheSelectedKitGivesTheStandards)
{
    // Kit 0 and the default kit differ in their open.
    auto open = [&](int kitIndex)
    {
        // The kit is chosen before the open is placed, so the reflection returned belongs to that
        // kit.
        EXPECT_EQ(m_control.Execute("kit " + std::to_string(kitIndex)), "ok");
        EXPECT_EQ(m_control.Execute("open 1"), "ok");
        return S(1, 1);
    };
    const Complex ofDefault = open(CSimControl::kDefaultKit);
    const Complex ofKit0 = open(0);
    const CCalKit k0 = CCalKitFile::DefaultKit(0);
    const CCalKit k10 = CCalKitFile::DefaultKit(CSimControl::kDefaultKit);
    const int a = k0.FindStandardOfType(CCalKit::kTypeOpen), b = k10.FindStandardOfType(CCalKit::kTypeOpen);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // The two opens must differ only when their kit data do, so the check is tied to the kits'
    // capacitance and offset delay.
    if (k0.GetC0(a) != k10.GetC0(b) || k0.GetOffsetDelay(a) != k10.GetOffsetDelay(b))
    {
        EXPECT_NE(ofDefault, ofKit0);
    }
    EXPECT_EQ(m_control.Execute("kit 99"), "error: kit takes a kit number 0..32");
    // Selecting kit 0 again after the refused command must give the identical reflection.
    EXPECT_EQ(open(0), ofKit0);
}

// Serves the fixture's control on a socket in a temporary folder and connects one client. Tests
// write raw bytes and read answers by line, while the bench state can still be read through S.
class SimControlSocket : public SimControl
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvix-bench-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        // The server has to listen before the client connects, since connect fails on a path that
        // does not exist yet.
        ASSERT_TRUE(m_control.Start(m_folder + "/bench.sock"));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed because copy adds no terminator; the limit of one byte less than the array leaves
        // the last zero in place.
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        (m_folder + "/bench.sock").copy(a.sun_path, sizeof a.sun_path - 1);
        ASSERT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    void TearDown() override
    {
        ::close(m_fd);
        // The server stops after the client has closed and before the folder that holds its socket
        // is removed.
        m_control.Stop();
        std::filesystem::remove_all(m_folder);
    }
    void Write(const std::string& bytes)
    {
        // A partial write counts as a failure, because the rest would be missing from the stream
        // the test describes.
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Reads one byte at a time so that an answer following the newline stays in the socket for the
    // next call. It blocks until a newline, an error or the end of the connection, and then
    // returns what it has.
    std::string ReadLine()
    {
        std::string line;
        char c = 0;
        while (::read(m_fd, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    std::string m_folder;
    int m_fd = -1;
};

TEST_F(SimControlSocket, LinesInPiecesCrLfAndOverlongLines)
{
    Write("op");
    // This write finishes the first command and starts the second. The first is answered while the
    // second is still incomplete, and the carriage return must not count as part of the port.
    Write("en 1\r\nshort");
    EXPECT_EQ(ReadLine(), "ok");
    Write(" 2\n");
    EXPECT_EQ(ReadLine(), "ok");
    // One answer for an overlong line, then the next command as usual.
    Write(std::string(5000, 'x') + "\nload 3\n");
    EXPECT_EQ(ReadLine(), "error: line too long");
    EXPECT_EQ(ReadLine(), "ok");
    // The load after the overlong line was carried out, not merely answered.
    EXPECT_LT(std::abs(S(3, 3)), 0.05);
    // A line is one command: the semicolon does not separate, so the extra text makes the port
    // argument invalid.
    Write("open 1; rm -rf /\n");
    EXPECT_EQ(ReadLine(), "error: open takes a port 1..4");
    // A second client after the first leaves.
    ::close(m_fd);
    // Stored in m_fd again so that TearDown closes the new connection.
    m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    (m_folder + "/bench.sock").copy(a.sun_path, sizeof a.sun_path - 1);
    ASSERT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    Write("dut\n");
    EXPECT_EQ(ReadLine(), "ok");
}
} // namespace

// The amplifier compresses itself, not what the bench puts on the ports in
// its place: a thru measured at a drive level deep in the amplifier's
// compression transmits as it does at small signal.
TEST(SimControlAmplifier, StandardsOnTheBenchDoNotCompressLikeTheAmplifier)
{
    CInstrumentSim instrument;
    CDeviceModel& model = instrument.Model();
    // With ideal boxes the wave ratio b2/a1 is the transmission itself, with no tracking or match
    // errors mixed in.
    model.SetIdealErrorBoxes();
    AmplifierModel amplifier;
    // Must come before the control is built, because the control is handed the model's device at
    // that moment and the dut command later restores it.
    amplifier.ConnectTo(model, 1, 2);
    CSimControl control(instrument, model.Device());
    const double f = 1e9;
    // Converts dBm to wave amplitude, where 0 dBm is 1 and -20 dBm is 0.1.
    const double loud = std::pow(10.0, (amplifier.CompressionInputDbm(f, 3.0)) / 20.0); // 3 dB compressed
    auto s21 = [&](double amplitude)
    {
        const ReceiverWaves w = model.Measure(f, 1, amplitude, 0.0);
        return w.b[1] / w.a[0];
    };
    // The amplifier itself: 3 dB down at that level.
    EXPECT_NEAR(20 * std::log10(std::abs(s21(1e-4))) - 20 * std::log10(std::abs(s21(loud))), 3.0, 1e-6);
    ASSERT_EQ(control.Execute("thru 1 2"), "ok");
    const Complex small = s21(1e-4);
    EXPECT_NEAR(std::abs(small), 1.0, 1e-3);
    // Compared as complex numbers, so a change of phase with level would fail as well as a change
    // of gain.
    EXPECT_NEAR(std::abs(s21(loud) - small), 0.0, 1e-9);
    ASSERT_EQ(control.Execute("open 1"), "ok");
    // With an open on port 1 the value itself does not matter here, just that it is the same at
    // both levels.
    EXPECT_NEAR(std::abs(s21(loud) - s21(1e-4)), 0.0, 1e-9);
    // The device comes back with its compression.
    ASSERT_EQ(control.Execute("dut"), "ok");
    EXPECT_NEAR(20 * std::log10(std::abs(s21(1e-4))) - 20 * std::log10(std::abs(s21(loud))), 3.0, 1e-6);
}
