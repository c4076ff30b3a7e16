/*
 * Runs the bench's command socket on one thread and turns command lines into changes of what is
 * connected to the instrument's ports or of how its links behave. Start opens the socket and
 * launches Run, which accepts a client, and Serve cuts the client's bytes into lines for Execute.
 * Execute holds m_lock while it acts, so the helpers it calls must not take it again. Standards
 * gather in m_bench, which counts only while m_onBench is set; dut and ecal clear that flag. Stop
 * wakes the thread through a pipe, joins it and only then closes the descriptors.
 */
#include "sim/simcontrol.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "sim/kitstandards.h"
#include "sim/simnumbers.h"

namespace sim
{

namespace
{
enum Kind
{
    kOpen,
    kShort,
    kLoad
};

// Reads a whole decimal number within low..high and leaves out untouched on failure. The end
// pointer has to reach the terminator, so "2x" is refused although strtol would read 2 from it.
bool ToInt(const std::string& text, int low, int high, int& out)
{
    if (text.empty() || text.size() > 6)
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    out = int(v);
    return true;
}

OffsetLine LineOf(const CCalKit& kit, int i)
{
    return {kit.GetOffsetDelay(i), kit.GetOffsetZ0(i), kit.GetOffsetLoss(i)};
}

// The kit's standard i as a one-port, in SI units.
OnePortFunction Reflection(const CCalKit& kit, int i)
{
    switch (kit.GetStandardType(i))
    {
    case CCalKit::kTypeOpen:
    {
        // The kit holds the coefficients in scaled units: a C0 of 50 becomes 5e-14 F. The array
        // may end with this call because KitOpen copies it.
        const double c[4] = {kit.GetC0(i) * 1e-15, kit.GetC1(i) * 1e-27, kit.GetC2(i) * 1e-36,
                             kit.GetC3(i) * 1e-45};
        return standards::KitOpen(c, LineOf(kit, i));
    }
    case CCalKit::kTypeShort:
    {
        const double l[4] = {kit.GetL0(i) * 1e-12, kit.GetL1(i) * 1e-24, kit.GetL2(i) * 1e-33,
                             kit.GetL3(i) * 1e-42};
        return standards::KitShort(l, LineOf(kit, i));
    }
    default:
        return standards::KitLoad(LineOf(kit, i));
    }
}
} // namespace

CSimControl::CSimControl(CInstrumentSim& instrument, CDeviceUnderTest device)
    : m_instrument(instrument), m_dut(std::move(device))
{
}

// A std::thread destroyed while joinable ends the program, so the destructor joins it through
// Stop, which may already have run.
CSimControl::~CSimControl()
{
    Stop();
}

const char* CSimControl::Usage()
{
    return "bench commands on the --control socket, one a line, answered \"ok\" or \"error: <why>\":\n"
           "  open P | short P | load P   the selected kit's standard on port P\n"
           "  thru P Q                    the kit's thru between ports P and Q\n"
           "  line P Q D L                a matched line of delay D s and loss L dB between P and Q\n"
           "  offsetopen P D              an ideal open behind a matched lossless line of delay D s on port "
           "P\n"
           "  kit N                       select calibration kit N (0..32; default 10)\n"
           "  dut                         every port back to the device under test\n"
           "  ecal                        the electronic-calibration module's cables on the ports\n"
           "  ecal plug | ecal unplug     its USB cable in or out\n"
           "  ecal temperature C          its temperature\n"
           "  link stall [N]              no answer from the Nth request on (default 1: the next)\n"
           "  link garbage [N]            random bytes in every answer from the Nth request on\n"
           "  link short [N]              the first read from the Nth request on answered one byte short\n"
           "  link answer                 answer every request again\n"
           "  trigger                     a pulse on the external trigger input: an armed sweep starts\n"
           "  sensor plug | sensor unplug the power sensor on port 1 in or out (its link ends)\n"
           "  sensor loss DB              the loss of the sensor's cable (0..100 dB; default 0)\n"
           "  sensor reading W|nan|inf    it reads W watts whatever the source (nan, inf: a broken reply)\n"
           "  sensor silent               its measurements never become ready\n"
           "  sensor model                it reads the source power less the cable's loss again\n"
           "  Standards replace the device under test on every port until \"dut\".\n";
}

// Works on the bench it is handed, not on m_bench, so a kit without the standard changes nothing.
// It reads m_kit, hence the caller holds m_lock.
std::string CSimControl::Connect(CDeviceUnderTest& bench, int kind, int port) const
{
    const CCalKit kit = CCalKitFile::DefaultKit(m_kit);
    const int type = kind == kOpen    ? CCalKit::kTypeOpen
                     : kind == kShort ? CCalKit::kTypeShort
                                      : CCalKit::kTypeLoad;
    const int i = kit.FindStandardOfType(type);
    if (i < 0)
        return "error: the kit has no such standard";
    bench.SetOnePort(port, Reflection(kit, i));
    return "ok";
}

void CSimControl::SetEcalModule(CEcalModule* module)
{
    std::lock_guard lock(m_lock);
    m_ecal = module;
}

void CSimControl::SetPowerSensor(CPowerSensorServer* sensor)
{
    std::lock_guard lock(m_lock);
    m_sensor = sensor;
}

// Called with m_lock held. The bare word cables the module to the ports; the plug, unplug and
// temperature forms leave the cabling alone.
std::string CSimControl::EcalCommand(const std::vector<std::string>& words)
{
    if (!m_ecal)
        return "error: no electronic-calibration module";
    if (words.size() == 1)
    {
        // With the flag cleared, the next standard starts from an empty bench instead of joining
        // those connected before the module.
        m_onBench = false;
        m_ecal->SetOnPorts(true);
        return "ok";
    }
    if (words.size() == 2 && (words[1] == "plug" || words[1] == "unplug"))
    {
        m_ecal->SetPlugged(words[1] == "plug");
        return "ok";
    }
    double t = 0;
    if (words.size() == 3 && words[1] == "temperature" && ParseFiniteNumber(words[2], t) && t >= -55 && t <= 125)
    {
        m_ecal->SetTemperature(t);
        return "ok";
    }
    return "error: ecal takes nothing, plug, unplug or temperature C (-55..125)";
}

std::string CSimControl::Execute(const std::string& line)
{
    if (line.size() > kMaxLine)
        return "error: line too long";
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty())
        return "error: empty command";
    const std::string& command = words[0];
    const int ports = m_instrument.Model().PortCount();
    std::lock_guard lock(m_lock);
    // port reads word n as a port number and also fails when that word is absent; args compares
    // the word count with the command itself left out. For "thru 1 2", args(2) holds and port(2,
    // q) sets q to 2.
    auto port = [&](size_t n, int& out) { return n < words.size() && ToInt(words[n], 1, ports, out); };
    auto args = [&](size_t n) { return words.size() == n + 1; };

    if (command == "ecal")
        return EcalCommand(words);
    if (command == "dut")
    {
        if (!args(0))
            return "error: dut takes no arguments";
        if (m_ecal)
            m_ecal->SetOnPorts(false);
        m_onBench = false;
        m_instrument.Model().SetDevice(m_dut);
        return "ok";
    }
    if (command == "link")
        return LinkCommand(words);
    if (command == "sensor")
        return m_sensor ? m_sensor->Command({words.begin() + 1, words.end()}) : "error: no power sensor";
    if (command == "trigger")
    {
        if (!args(0))
            return "error: trigger takes no arguments";
        m_instrument.Trigger();
        return "ok";
    }
    if (command == "kit")
    {
        int n = 0;
        if (!args(1) || !ToInt(words[1], 0, CCalKitFile::kKitCount - 1, n))
            return "error: kit takes a kit number 0..32";
        // Only later connections use the new kit: standards already on the bench keep the
        // coefficients they were built with.
        m_kit = n;
        return "ok";
    }

    // Every other command connects a standard: the device leaves the bench.
    CDeviceUnderTest bench = m_onBench ? m_bench : CDeviceUnderTest{};
    // The commands below edit bench, a copy of the standards so far or an empty one. After "open
    // 1", "short 2" leaves both connected; after "dut", "short 2" leaves the short alone.
    std::string answer;
    int p = 0, q = 0;
    if (command == "open" || command == "short" || command == "load")
    {
        if (!args(1) || !port(1, p))
            answer = "error: " + command + " takes a port 1.." + std::to_string(ports);
        else
            answer = Connect(bench, command == "open" ? kOpen : command == "short" ? kShort : kLoad, p);
    }
    else if (command == "thru")
    {
        const CCalKit kit = CCalKitFile::DefaultKit(m_kit);
        int i = kit.FindStandardOfType(CCalKit::kTypeThru);
        if (i < 0)
            i = kit.FindStandardOfType(CCalKit::kTypeUnknownThru);
        if (!args(2) || !port(1, p) || !port(2, q) || p == q)
            answer = "error: thru takes two different ports";
        else if (i < 0)
            answer = "error: the kit has no thru";
        else
        {
            bench.SetTwoPort(p, q, standards::KitThru(LineOf(kit, i)));
            answer = "ok";
        }
    }
    else if (command == "offsetopen")
    {
        double delay = 0;
        if (!args(2) || !port(1, p))
            answer = "error: offsetopen takes a port 1.." + std::to_string(ports) + " and a delay";
        else if (!ParseFiniteNumber(words[2], delay) || delay < 0 || delay > 1e-3)
            answer = "error: the delay is 0 to 1e-3 s";
        else
        {
            // Zero coefficients make the capacitance vanish, so KitOpen takes its ideal-open
            // branch. Behind 0.25 ns the reflection at 1 GHz is -1, since the way there and back
            // is half a turn.
            const double none[4] = {0, 0, 0, 0};
            bench.SetOnePort(p, standards::KitOpen(none, OffsetLine{delay, 50.0, 0.0}));
            answer = "ok";
        }
    }
    else if (command == "line")
    {
        double delay = 0, loss = 0;
        if (!args(4) || !port(1, p) || !port(2, q) || p == q)
            answer = "error: line takes two different ports, a delay and a loss";
        else if (!ParseFiniteNumber(words[3], delay) || delay < 0 || delay > 1e-3)
            answer = "error: the delay is 0 to 1e-3 s";
        else if (!ParseFiniteNumber(words[4], loss) || loss < 0 || loss > 100)
            answer = "error: the loss is 0 to 100 dB";
        else
        {
            bench.SetTwoPort(p, q, standards::Line(delay, loss));
            answer = "ok";
        }
    }
    else
        answer = "error: unknown command";

    // A refused command leaves the bench as it was.
    if (answer != "ok")
        return answer;
    // Only an accepted standard takes the module's cables off the ports and marks the bench as in
    // use, so that the next standard adds to it.
    if (m_ecal)
        m_ecal->SetOnPorts(false);
    m_bench = bench;
    m_onBench = true;
    m_instrument.Model().SetDevice(m_bench);
    return answer;
}

std::string CSimControl::LinkCommand(const std::vector<std::string>& words)
{
    // The instrument counts the requests from the next one on: 1 is the next.
    constexpr int kMaxRequests = 1000000;
    // n stays 1 when no number is given, so "link stall" acts on the next request, while "link
    // stall 3" lets two more be answered. Setting one of the three faults here does not clear the
    // others; "link answer" resets them together.
    int n = 1;
    if (words.size() == 2 && words[1] == "answer")
    {
        m_instrument.SetStallAfter(0);
        m_instrument.SetGarbageAfter(0);
        m_instrument.SetShortAnswerAt(0);
        return "ok";
    }
    if ((words.size() == 2 || words.size() == 3) &&
        (words[1] == "stall" || words[1] == "garbage" || words[1] == "short") &&
        (words.size() == 2 || ToInt(words[2], 1, kMaxRequests, n)))
    {
        if (words[1] == "stall")
            m_instrument.SetStallAfter(uint64_t(n));
        else if (words[1] == "garbage")
            m_instrument.SetGarbageAfter(uint64_t(n));
        else
            m_instrument.SetShortAnswerAt(uint64_t(n));
        return "ok";
    }
    return "error: link takes stall [N], garbage [N], short [N] (N 1.." + std::to_string(kMaxRequests) +
           ") or answer";
}

bool CSimControl::Start(const std::string& socketPath, std::string* error)
{
    // Undoes partial work through Stop, which closes only what was opened, so a failed Start can
    // be tried again.
    auto fail = [&](const std::string& why)
    {
        if (error)
            *error = why;
        Stop();
        return false;
    };
    sockaddr_un address{};
    // sun_path needs room for a terminating zero, hence >=: with the 108 bytes Linux gives it, the
    // longest path is 107 characters. The copy below adds no terminator and relies on the zeroed
    // structure.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path)
        return fail("the control socket path is empty or too long");
    if (pipe(m_wake) != 0)
        return fail("cannot create the wake pipe");
    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return fail("cannot create the control socket");
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, socketPath.size());
    // bind fails on a path that already exists, such as a socket left by an earlier run.
    unlink(socketPath.c_str());
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listen, 4) != 0)
        return fail("cannot listen on " + socketPath);
    m_socketPath = socketPath;
    // Cleared before the thread exists: after an earlier Stop, WaitReadable would otherwise return
    // false at once.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// May be called again or without a Start: closed descriptors are -1, the thread is joined only if
// joinable, and the path is cleared after use. The thread polls m_listen and m_wake, so it has to
// be joined before they are closed.
void CSimControl::Stop()
{
    m_stop = true;
    if (m_wake[1] >= 0)
    {
        // poll waits without a timeout, so the flag alone would go unnoticed; the byte makes it
        // return.
        const char c = 0;
        (void)!write(m_wake[1], &c, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    for (int* fd : {&m_listen, &m_wake[0], &m_wake[1]})
        if (*fd >= 0)
        {
            close(*fd);
            *fd = -1;
        }
    if (!m_socketPath.empty())
    {
        unlink(m_socketPath.c_str());
        m_socketPath.clear();
    }
}

bool CSimControl::WaitReadable(int fd)
{
    while (!m_stop)
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The byte in the wake pipe is not read, so the pipe stays readable and the waits in both
        // Serve and Run end.
        if (fds[1].revents)
            return false;
        if (fds[0].revents)
            return true;
    }
    return false;
}

// Clients are served one at a time; another waits in the listen queue until the current one is
// done.
void CSimControl::Run()
{
    while (WaitReadable(m_listen))
    {
        const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
        {
            Serve(client);
            close(client);
        }
    }
}

// line and overlong live outside the read loop, so a command split over two reads is put together.
// Text without a line feed is dropped when the client leaves.
void CSimControl::Serve(int client)
{
    std::string line;
    bool overlong = false;
    char buffer[512];
    while (WaitReadable(client))
    {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
        {
            const char c = buffer[i];
            // line may grow to 257 characters, one past kMaxLine, a length Execute refuses itself;
            // one more character sets overlong.
            if (c != '\n')
            {
                // An overlong line is answered once, at its end, and not kept.
                if (line.size() > kMaxLine)
                    overlong = true;
                else if (c != '\r')
                    line += c;
                continue;
            }
            const std::string answer =
                (overlong ? std::string("error: line too long") : Execute(line)) + "\n";
            line.clear();
            overlong = false;
            // MSG_NOSIGNAL keeps a client that has gone from raising SIGPIPE, which would end the
            // program; a short send ends the session instead.
            if (send(client, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size()))
                return;
        }
    }
}

} // namespace sim
