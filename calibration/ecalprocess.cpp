#include "calibration/ecalprocess.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "calibration/calfinish.h"
#include "calibration/ecaldata.h"
#include "calibration/ecalmodule.h"
#include "calibration/ecalswitchcodes.h"
#include "calibration/ecalterms.h"
#include "core/globals.h"
#include "core/logs.h"
#include "core/utils.h"
#include "libs/errcorr/errcorr.h"
#include "model/channel.h"

namespace
{
using ComplexF = std::complex<float>;

// "EcalProcessEvent": open while no process drives the module; the monitor
// keeps out of the module while it is closed.
class CProcessGate
{
  public:
    void Open()
    {
        {
            std::lock_guard lock(m_lock);
            m_open = true;
        }
        m_cv.notify_all();
    }
    void Close()
    {
        std::lock_guard lock(m_lock);
        m_open = false;
    }
    bool Wait(int ms)
    {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_open; });
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open = true;
};

CProcessGate g_gate;
std::atomic<bool> g_busy{false};
std::mutex g_threadLock; // guards g_process
std::thread g_process;

struct Monitor
{
    std::mutex lock;
    std::condition_variable cv;
    bool stop = false;
    std::thread thread;
};
Monitor g_monitor;

// The process-wide work of the one process that runs.
struct Work
{
    // [state open1, short, load1, load2][slot]; [S11, S21, S12, S22][pair slot].
    std::array<std::array<std::vector<ComplexF>, 4>, 4> states;
    std::array<std::array<std::vector<ComplexF>, 6>, 4> thru;
    std::array<int, 4> assignment{}; // module port of analyzer port 0-3
    EcalTwoPortStdData two;
    EcalFourPortStdData four;
    std::mutex assignmentLock; // read by EcalPortAssignment from other threads
};
Work g_work;

// One run of a process on its channel.
struct Run
{
    IEcalHost& host;
    CChannel& channel;
    bool twoPortModule;
    std::string prefix; // "Ecal 2 ports process," / "Ecal 4 ports process,"
    int n;              // the channel's points
    std::vector<double> stimulus;
    // The sweep the states are measured on: its points and, in a power
    // sweep, its frequency. Readings of another sweep are no states of it.
    uint64_t stimulusDigest = 0;
    double cw = 0.0;

    void Log(const std::string& text) const { WriteEcalLog(prefix + text); }
};

// The channel still sweeps the points and the frequency the process began
// with.
bool SameSweep(const Run& run)
{
    std::lock_guard lock(TraceDataCritSect);
    return run.channel.GetPoints() == run.n && run.channel.GetStimulusDigest() == run.stimulusDigest &&
           run.channel.GetFixedPointFrequency() == run.cw;
}

// One state sweep: the request, then the trigger when the source is not
// internal, then the wait. A trigger raised before its request could be
// taken by a sweep that starts without it, leaving the request to wait for
// a trigger that never comes. A sweep whose stimulus changed meanwhile
// measured no state of this calibration.
bool Sweep(Run& run, std::pair<int, int> pair, int kind, int flag)
{
    run.channel.SetCalMeasureKind(kind);
    const uint32_t id = run.channel.RequestStandardMeasurement({pair}, flag);
    if (run.host.TriggerSourceSetting() != TriggerSource::Internal)
        run.host.SignalTrigSingle();
    return WaitCalReadOk(run.host, run.channel, id, g_CalStandardWaitLimitMs) == 0 && SameSweep(run);
}

bool CopyReflection(const Run& run, int port, int count, std::vector<ComplexF>& out)
{
    const ComplexF* v = run.channel.GetEcalState(port);
    if (!v)
        return false;
    out.assign(v, v + count);
    return true;
}

bool CopyTransmission(const Run& run, int receive, int source, std::vector<ComplexF>& out)
{
    const ComplexF* v = run.channel.GetCollectedThruTransmission(GetPortPairIndex(receive, source));
    if (!v)
        return false;
    out.assign(v, v + run.n);
    return true;
}

double MeanReturnLoss(const std::vector<ComplexF>& v)
{
    static const CErrCorr math;
    double sum = 0;
    for (ComplexF z : v)
        sum += math.TGetMagnRL(std::complex<double>(z));
    return v.empty() ? 0.0 : sum / double(v.size());
}

bool SwitchModule(const Run& run, int code, int state)
{
    return run.twoPortModule ? EcalSetSwitchState2(code, state) != 0 : EcalSetSwitchState4(code, state) != 0;
}

// Module port m between open1 and load2: the analyzer ports whose return
// loss changes by 2 dB or more are cabled to it.
bool CheckSwitchStates(Run& run, int m, const std::vector<int>& ports)
{
    if (m < 1 || m > (run.twoPortModule ? 2 : 4))
        return false;
    const int count = std::min(run.n, 11);
    std::array<double, 4> open{}, load{};
    std::array<bool, 4> swept{};
    const struct
    {
        int state, kind;
        const char* name;
        std::array<double, 4>* out;
    } steps[2] = {{ecalcodes::kOpen1, kCalKindEcalOpen1, "open1", &open},
                  {ecalcodes::kLoad2, kCalKindEcalLoad2, "load2", &load}};
    for (const auto& step : steps)
    {
        const std::string what = std::string("check switch ") + step.name;
        run.Log(what);
        if (!SwitchModule(run, m, step.state))
        {
            run.Log(what + " error");
            return false;
        }
        run.Log(what + " done");
        EcalPause(step.state == ecalcodes::kLoad2 && run.twoPortModule ? 50 : 1);
        for (int p : ports)
        {
            std::vector<ComplexF> v;
            if (!Sweep(run, {p + 1, p + 1}, step.kind, 1) || !CopyReflection(run, p, count, v))
                return false;
            (*step.out)[size_t(p)] = MeanReturnLoss(v);
            swept[size_t(p)] = true;
        }
    }
    std::lock_guard lock(g_work.assignmentLock);
    for (int p : ports)
        if (swept[size_t(p)] && open[size_t(p)] - load[size_t(p)] >= 2.0 && g_work.assignment[size_t(p)] == 0)
        {
            g_work.assignment[size_t(p)] = m;
            break;
        }
    return true;
}

int Assigned(int p)
{
    std::lock_guard lock(g_work.assignmentLock);
    return p >= 0 && p < 4 ? g_work.assignment[size_t(p)] : 0;
}

// The four states of module port m measured on analyzer port p into the slot.
bool MeasureReflectionStates(Run& run, int slot, int p, int m)
{
    if (p > 3 || p < 0 || p >= run.host.GetAnalyzerPortCount() || m == 0)
    {
        run.Log("nPort or swPort error");
        return false;
    }
    static const struct
    {
        int state, kind;
        const char* name;
    } steps[4] = {{ecalcodes::kOpen1, kCalKindEcalOpen1, "open1"},
                  {ecalcodes::kShort, kCalKindEcalShort, "short"},
                  {ecalcodes::kLoad1, kCalKindEcalLoad1, "load1"},
                  {ecalcodes::kLoad2, kCalKindEcalLoad2, "load2"}};
    for (int s = 0; s < 4; ++s)
    {
        const std::string what = std::string("get data switch ") + steps[s].name;
        run.Log(what);
        if (!SwitchModule(run, m, steps[s].state))
        {
            run.Log(what + " error");
            return false;
        }
        run.Log(what + " done");
        EcalPause(1);
        if (!Sweep(run, {p + 1, p + 1}, steps[s].kind, 0) ||
            !CopyReflection(run, p, run.n, g_work.states[size_t(s)][size_t(slot)]))
            return false;
    }
    return true;
}

// The thru of analyzer ports A < B: both reflections and both transmissions.
bool MeasureThru(Run& run, int a, int b, int slot)
{
    const int ma = Assigned(a), mb = Assigned(b);
    const int code = run.twoPortModule ? 2 : ecalcodes::ModulePairIndex(ma, mb) + 5;
    run.Log("get data switch thru");
    if (code < 1 || !SwitchModule(run, code, ecalcodes::kThru))
    {
        run.Log("get data switch thru error");
        return false;
    }
    run.Log("get data switch thru done");
    EcalPause(1);
    auto& t = g_work.thru;
    const size_t h = size_t(slot);
    return Sweep(run, {a + 1, a + 1}, kCalKindEcalOpen1, 0) && CopyReflection(run, a, run.n, t[0][h]) &&
           Sweep(run, {b + 1, b + 1}, kCalKindEcalOpen1, 0) && CopyReflection(run, b, run.n, t[3][h]) &&
           Sweep(run, {b + 1, a + 1}, kCalKindThru, 0) && CopyTransmission(run, b + 1, a + 1, t[1][h]) &&
           Sweep(run, {a + 1, b + 1}, kCalKindThru, 0) && CopyTransmission(run, a + 1, b + 1, t[2][h]);
}

EcalStateReadings Readings(int slot)
{
    EcalStateReadings r{};
    for (size_t s = 0; s < 4; ++s)
        r[s] = g_work.states[s][size_t(slot)].data();
    return r;
}

EcalThruReadings ThruReadings(int slot)
{
    EcalThruReadings r{};
    for (size_t k = 0; k < 4; ++k)
        r[k] = g_work.thru[k][size_t(slot)].data();
    return r;
}

EcalKnownValues Known(const Run& run)
{
    EcalKnownValues k;
    if (run.twoPortModule)
        k.two = &g_work.two;
    else
        k.four = &g_work.four;
    return k;
}

// The traces' correction tags follow the calibration now in force.
void ShowCorrection(Run& run)
{
    std::lock_guard lock(run.channel.GetCritSect());
    run.channel.RefreshCorrectionState();
}

bool InstallOnePort(Run& run, int p, int slot)
{
    const int m = Assigned(p);
    if (!run.twoPortModule && (m < 1 || m > 4))
    {
        run.Log("oneport errdata calc switchType error");
        return false;
    }
    std::array<EcalColumn, 3> columns;
    if (!EcalOnePortColumns(Known(run), m, Readings(slot), run.n, run.stimulus.data(), columns) ||
        !SameSweep(run))
        return false;
    // The two-port module's one-port calibration leaves the port's other
    // calibrations in place; the four-port module's clears them.
    const OtherPortCalibrations others =
        run.twoPortModule ? OtherPortCalibrations::Keep : OtherPortCalibrations::Clear;
    if (InstallOnePortTerms(run.channel, p + 1, {columns[0].data(), columns[1].data(), columns[2].data()},
                            others) != 1)
        return false;
    ShowCorrection(run);
    return true;
}

// Every pair's terms computed first; the calibration installed only when
// all succeeded, so a failing pair leaves the previous one as it was.
bool InstallPairs(Run& run, const std::vector<std::pair<int, int>>& pairs, const std::vector<int>& slots,
                  int method, int threePortSet)
{
    std::vector<std::array<EcalColumn, 12>> terms(pairs.size());
    std::vector<int> selections;
    std::vector<PairTermColumns> columns;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const auto [a, b] = pairs[i];
        const int sa = run.twoPortModule ? 0 : a, sb = run.twoPortModule ? 1 : b;
        if (!EcalTwoPortColumns(Known(run), Assigned(a), Assigned(b), Readings(sa), Readings(sb),
                                ThruReadings(slots[i]), run.n, run.stimulus.data(), terms[i]))
            return false;
        selections.push_back(GetPortPairHalfIndex(a + 1, b + 1));
        PairTermColumns c{};
        for (size_t w = 0; w < 12; ++w)
            c[w] = terms[i][w].data();
        columns.push_back(c);
    }
    if (!SameSweep(run))
        return false;
    {
        std::lock_guard lock(run.channel.GetCritSect());
        if (method == 7)
            run.channel.SetThreePortCalSet(threePortSet);
        if (InstallPairTerms(run.channel, selections, columns, method) != 1)
            return false;
    }
    ShowCorrection(run);
    return true;
}

// The connected analyzer ports, ascending.
std::vector<int> ConnectedPorts()
{
    std::vector<int> list;
    for (int p = 0; p < 4; ++p)
        if (Assigned(p))
            list.push_back(p);
    return list;
}

void ClearAssignment()
{
    std::lock_guard lock(g_work.assignmentLock);
    g_work.assignment = {0, 0, 0, 0};
}

// The outcome of a process: the status text it leaves.
const char* TwoPortModuleProcess(Run& run, int kind, int selection)
{
    if (!EcalLoadTwoPortData(g_work.two))
        return kEcalError;
    ClearAssignment();
    std::vector<int> all;
    for (int p = 0; p < std::min(run.host.GetAnalyzerPortCount(), 4); ++p)
        all.push_back(p);
    if (!CheckSwitchStates(run, 1, all) || !CheckSwitchStates(run, 2, all))
    {
        run.Log("no port connect");
        return kEcalError;
    }
    const std::vector<int> listed = ConnectedPorts();
    std::vector<int> taking;
    if (kind == 1)
    {
        const int p = selection - 1;
        if (std::find(listed.begin(), listed.end(), p) == listed.end())
        {
            run.Log("solt1 connect error");
            return kEcalErrorConnect;
        }
        taking = {p};
    }
    else
    {
        // The two cabled ports take part, whichever pair was asked for.
        if (listed.size() < 2)
        {
            run.Log("solt2 connect error");
            return kEcalErrorConnect;
        }
        taking = {listed[0], listed[1]};
    }
    for (size_t slot = 0; slot < taking.size(); ++slot)
        if (!MeasureReflectionStates(run, int(slot), taking[slot], Assigned(taking[slot])))
            return kEcalError;
    if (kind == 1)
        return InstallOnePort(run, taking[0], 0) ? kEcalDone : kEcalError;
    if (!MeasureThru(run, taking[0], taking[1], 0))
        return kEcalError;
    return InstallPairs(run, {{taking[0], taking[1]}}, {0}, 6, 0) ? kEcalDone : kEcalError;
}

const char* FourPortModuleProcess(Run& run, int kind, int selection)
{
    int count = 0;
    const std::array<int, 4> decoded = EcalDecodeSelection(selection, count);
    std::vector<int> selected;
    for (int i = 0; i < count; ++i)
        selected.push_back(decoded[size_t(i)] - 1);
    if (!EcalLoadFourPortData(g_work.four))
        return kEcalError;
    ClearAssignment();
    bool any = false;
    for (int m = 1; m <= std::min(EcalGetModulePortCount(), 4); ++m)
        any = CheckSwitchStates(run, m, selected) || any;
    if (!any)
    {
        run.Log("no connect port");
        return kEcalError;
    }
    std::vector<int> listed;
    for (int p : ConnectedPorts())
        if (std::find(selected.begin(), selected.end(), p) != selected.end())
            listed.push_back(p);
    const bool connected =
        kind == 4 ? listed.size() == 4 && count == 4 : count == kind && listed.size() == size_t(kind);
    if (!connected)
    {
        run.Log("solt" + std::to_string(kind) + " connect error");
        return kEcalErrorConnect;
    }
    for (int p : listed)
        if (!MeasureReflectionStates(run, p, p, Assigned(p)))
            return kEcalError;
    if (kind == 1)
        return InstallOnePort(run, selected[0], selected[0]) ? kEcalDone : kEcalError;
    // The pairs in the order the selection names them, each lower port first.
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> slots;
    for (size_t i = 0; i < selected.size(); ++i)
        for (size_t j = i + 1; j < selected.size(); ++j)
        {
            const int a = std::min(selected[i], selected[j]), b = std::max(selected[i], selected[j]);
            pairs.push_back({a, b});
            slots.push_back(GetPortPairHalfIndex(a + 1, b + 1));
        }
    for (size_t i = 0; i < pairs.size(); ++i)
        if (!MeasureThru(run, pairs[i].first, pairs[i].second, slots[i]))
            return kEcalError;
    int threePortSet = 0;
    if (kind == 3)
    {
        // The three-port correction takes its ports p < q < r from the
        // calibrated pairs in the order (p, q), (p, r), (q, r), whatever
        // order the selection named them in.
        std::vector<size_t> order(pairs.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return pairs[x] < pairs[y]; });
        std::vector<std::pair<int, int>> sortedPairs;
        std::vector<int> sortedSlots;
        for (size_t i : order)
        {
            sortedPairs.push_back(pairs[i]);
            sortedSlots.push_back(slots[i]);
        }
        pairs = sortedPairs;
        slots = sortedSlots;
        std::vector<int> sorted = selected;
        std::sort(sorted.begin(), sorted.end());
        static const std::array<std::array<int, 3>, 4> sets = {{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}};
        threePortSet =
            int(std::find(sets.begin(), sets.end(), std::array<int, 3>{sorted[0], sorted[1], sorted[2]}) -
                sets.begin());
    }
    return InstallPairs(run, pairs, slots,
                        kind == 2   ? 6
                        : kind == 3 ? 7
                                    : 8,
                        threePortSet)
               ? kEcalDone
               : kEcalError;
}

void ProcessThread(IEcalHost* host, int kind, int selection, int channelIndex, bool remote,
                   bool twoPortModule)
{
    const std::string prefix = twoPortModule ? "Ecal 2 ports process," : "Ecal 4 ports process,";
    host->EnableEcalButtons(0);
    g_gate.Close();
    if (!remote)
        EcalPause(500);
    host->SetEcalStatusState(1);
    // A calibration from the keys is of the channel active at the press,
    // which alone is swept meanwhile, even when another is made active; a
    // remote one may name another channel and leaves every channel swept.
    if (!remote)
        host->SetEcalRunning(channelIndex + 1);
    EcalSetBusyLine(1);
    WriteEcalLog(prefix + "Start ecal process");

    host->SetEcalStatusText(kEcalInProgress);
    const char* outcome = kEcalError;
    CChannel* channel = host->GetChannel(channelIndex);
    // One standard measurement per channel at a time, the ECal's included.
    if (channel && ClaimCalChannel(channelIndex))
    {
        Run run{*host, *channel, twoPortModule, prefix, channel->GetPoints(), {}};
        {
            std::lock_guard lock(TraceDataCritSect);
            const double* x = channel->GetStimulusArray();
            run.stimulus.assign(x, x + run.n);
            run.stimulusDigest = channel->GetStimulusDigest();
            run.cw = channel->GetFixedPointFrequency();
            // A power sweep's points are levels at one frequency: the
            // module's characterisation is taken there.
            if (run.cw > 0.0)
                run.stimulus.assign(size_t(run.n), run.cw);
        }
        if (run.n > 0)
            outcome = twoPortModule ? TwoPortModuleProcess(run, kind, selection)
                                    : FourPortModuleProcess(run, kind, selection);
        ReleaseCalChannel(channelIndex);
    }
    host->SetEcalStatusText(outcome);
    host->SetEcalRemotePending(0);

    WriteEcalLog(prefix + "End ecal process");
    EcalSetBusyLine(0);
    if (!remote)
        host->SetEcalRunning(0);
    g_gate.Open();
    // Free before the keys are refreshed, which read it.
    g_busy = false;
    host->EnableEcalButtons(1);
    // Complete once the process is over: a client's next command after its
    // *OPC? (another calibration, a bus-triggered sweep) finds no process
    // running. A start meanwhile waits for this thread before it begins its
    // own operation.
    host->SignalOpcTaskEnd();
}

void MonitorLoop(IEcalHost* host)
{
    for (;;)
    {
        {
            std::unique_lock lock(g_monitor.lock);
            if (g_monitor.cv.wait_for(lock, std::chrono::milliseconds(100), [] { return g_monitor.stop; }))
                return;
        }
        if (!g_gate.Wait(500))
            continue;
        const int present = EcalFindModule();
        const int before = EcalIsModuleReady();
        if (!present)
            EcalSetModuleReady(0);
        else if (!before)
        {
            if (EcalOpenSensorPort() && EcalOpenFlashPort() && EcalOpenSwitchPort() && EcalOpenGpioPort())
            {
                WriteEcalLog("Check connect,ECal dev found and open success");
                const int ok = EcalReadModuleFlash();
                WriteEcalLog(ok ? "Check connect,ECal dev found and read flash success"
                                : "Check connect,ECal dev found but read flash error");
                EcalSetModuleReady(ok);
            }
            else
            {
                EcalSetModuleReady(0);
                WriteEcalLog("Check connect,ECal dev found but open error");
                continue;
            }
        }
        const int now = EcalIsModuleReady();
        if (now == before)
            continue;
        host->RefreshEcalPages();
        WriteEcalLog(now ? "Check connect,ECal dev ready" : "Check connect,ECal dev lost");
    }
}
} // namespace

std::array<int, 4> EcalDecodeSelection(int selection, int& count)
{
    std::array<int, 4> ports{};
    count = 0;
    int digits = 0;
    if (selection >= 1 && selection <= 9)
        digits = 1;
    else if (selection >= 12 && selection <= 49)
        digits = 2;
    else if (selection >= 101 && selection <= 499)
        digits = 3;
    else if (selection >= 1001 && selection <= 4999)
        digits = 4;
    for (int i = digits - 1, v = selection; i >= 0; --i, v /= 10)
        ports[size_t(i)] = v % 10;
    for (int i = 0; i < digits; ++i)
        if (ports[size_t(i)] < 1 || ports[size_t(i)] > 4)
            return {};
    count = digits;
    return ports;
}

std::array<int, 4> EcalPortAssignment()
{
    std::lock_guard lock(g_work.assignmentLock);
    return g_work.assignment;
}

bool EcalIsBusy()
{
    return g_busy.load();
}

void EcalJoinProcess()
{
    std::lock_guard lock(g_threadLock);
    if (g_process.joinable())
        g_process.join();
}

EcalStart EcalStartProcess(IEcalHost& host, int kind, int selection, int channel, bool remote)
{
    if (kind < 1 || kind > 4)
        return EcalStart::Refused;
    const bool twoPortModule = EcalIsTwoPortModule();
    if (kind >= 3 && (twoPortModule || EcalGetModulePortCount() < 3))
        return EcalStart::Refused;
    // Taken here, before the thread exists: a second press or a remote
    // command meanwhile finds the process running.
    bool idle = false;
    if (!g_busy.compare_exchange_strong(idle, true))
        return EcalStart::Busy;
    std::lock_guard lock(g_threadLock);
    if (g_process.joinable())
        g_process.join();
    host.ResetOpcTaskEnd();
    host.SetEcalRemotePending(remote ? 1 : 0);
    g_process = std::thread(ProcessThread, &host, kind, selection, channel, remote, twoPortModule);
    return EcalStart::Started;
}

void EcalStartConnectMonitor(IEcalHost& host)
{
    std::lock_guard lock(g_monitor.lock);
    if (g_monitor.thread.joinable())
        return;
    g_monitor.stop = false;
    g_monitor.thread = std::thread(MonitorLoop, &host);
}

void EcalStopConnectMonitor()
{
    {
        std::lock_guard lock(g_monitor.lock);
        g_monitor.stop = true;
    }
    g_monitor.cv.notify_all();
    if (g_monitor.thread.joinable())
        g_monitor.thread.join();
    EcalJoinProcess();
}

namespace
{
std::atomic<IEcalHost*> g_host{nullptr};
}

void SetEcalHost(IEcalHost* host)
{
    g_host = host;
}

IEcalHost* EcalHost()
{
    return g_host.load();
}
