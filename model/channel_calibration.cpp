// The channel's calibration state: set slots, the calibration-type matrix
// and what a new calibration retires, the calibrated-pair list, the
// stimulus snapshots and the correction codes of the traces.

#include <algorithm>

#include "core/utils.h"
#include "model/calsetview.h"
#include "model/channel.h"

namespace
{

// Short tag for a code of the calibration-type matrix. A code without a tag gives an empty string,
// which RefreshCorrectionState counts as an uncorrected trace.
const char* CodeTag(int code)
{
    switch (code)
    {
    case 8:
        return "F4";
    case 7:
        return "F3";
    case 6:
        return "F2";
    case 5:
        return "OP";
    case 4:
        return "F1";
    case 3:
        return "RT";
    case 2:
        return "RS";
    case 1:
        return "RO";
    default:
        return "";
    }
}

} // namespace

// An index out of range gives null, just like an empty slot. The channel keeps ownership of the
// set, and a later InstallCalSet on the slot may release it.
CCalSet* CChannel::GetCalSet(CalSlot slot, int index) const
{
    auto pick = [&](const auto& slots) -> CCalSet*
    { return index >= 0 && index < int(slots.size()) ? slots[size_t(index)] : nullptr; };
    switch (slot)
    {
    case CalSlot::Response:
        return pick(m_pRespSet);
    case CalSlot::OnePort:
        return pick(m_pOnePortSet);
    case CalSlot::Path:
        return pick(m_pPathSet);
    case CalSlot::FullTwoPort:
        return pick(m_pPairSet);
    case CalSlot::Trl:
        return pick(m_pTrlSet);
    }
    return nullptr;
}

// The channel takes over the set: it either goes into the slot or, when the index is out of range,
// is released at once. The caller must not use its pointer after a rejected index.
void CChannel::InstallCalSet(CalSlot slot, int index, CCalSet* set)
{
    std::lock_guard lock(m_csCal);
    auto put = [&](auto& slots)
    {
        if (index < 0 || index >= int(slots.size()))
        {
            ReleaseCalSet(set);
            return;
        }
        CCalSet*& s = slots[size_t(index)];
        // Installing the set already in the slot must not release it, or the slot would be left
        // holding a released set.
        if (s != set)
            ReleaseCalSet(s);
        s = set;
    };
    switch (slot)
    {
    case CalSlot::Response:
        put(m_pRespSet);
        break;
    case CalSlot::OnePort:
        put(m_pOnePortSet);
        break;
    case CalSlot::Path:
        put(m_pPathSet);
        break;
    case CalSlot::FullTwoPort:
        put(m_pPairSet);
        break;
    case CalSlot::Trl:
        put(m_pTrlSet);
        break;
    }
}

// The cells come first, because RetireSupersededSets decides from the updated matrix which sets
// may go on correcting.
void CChannel::UpdateCalTypeMatrix(int method)
{
    UpdateCalTypeCells(method);
    RetireSupersededSets();
}

void CChannel::RetireSupersededSets()
{
    // The per-point correction takes a port's complete one-port set before
    // its response set, and a path's complete set whatever the matrix says:
    // a response calibration made after a full one-port of the same port, or
    // a set left complete under a cell a later calibration cleared, would go
    // on correcting (with standards a later Done replaced).
    for (int p = 0; p < kPorts; ++p)
    {
        // The diagonal cell tells how the port itself was calibrated. A full one-port there keeps
        // the one-port set and retires the response set; a two-port code retires both. A one-path
        // calibration also relies on the one-port set of its source, hence the second exception
        // below.
        const int type = m_nCalType[size_t(p)][size_t(p)];
        if (type != kCalMethodResponseOpen && type != kCalMethodResponseShort && m_pRespSet[size_t(p)])
            CalSetView::Retire(m_pRespSet[size_t(p)]);
        if (type != kCalMethodFullOnePort && type != kCalMethodOnePath && m_pOnePortSet[size_t(p)])
            CalSetView::Retire(m_pOnePortSet[size_t(p)]);
    }
    for (int path = 0; path < kPaths; ++path)
    {
        // GetPortPair returns port numbers counted from 1, receiver first; the matrix counts from
        // 0.
        const auto [r, s] = GetPortPair(path);
        const int type = m_nCalType[size_t(r - 1)][size_t(s - 1)];
        if (type != kCalMethodResponseThru && type != kCalMethodOnePath && m_pPathSet[size_t(path)])
            CalSetView::Retire(m_pPathSet[size_t(path)]);
    }
}

// Rows are receivers and columns sources. The branch for a method first clears the cells that
// conflict with the new calibration and retires sets they relied on, then writes its own code. A
// method outside 1 to 8 changes nothing.
void CChannel::UpdateCalTypeCells(int method)
{
    auto& M = m_nCalType;
    auto retirePath = [&](int r, int s)
    {
        if (CCalSet* set = m_pPathSet[size_t(GetPortPairIndex(r + 1, s + 1))])
            CalSetView::Retire(set);
    };
    auto retire = [&](std::array<CCalSet*, kPorts>& slots, int p)
    {
        if (p >= 0 && p < kPorts && slots[size_t(p)])
            CalSetView::Retire(slots[size_t(p)]);
    };
    // Clears a two-port calibration as a whole, since its four cells mean something only together:
    // r = 0 and s = 2 clear [0][0], [0][2], [2][0] and [2][2].
    auto clearBlock = [&](int r, int s)
    {
        M[size_t(r)][size_t(r)] = M[size_t(r)][size_t(s)] = M[size_t(s)][size_t(r)] =
            M[size_t(s)][size_t(s)] = 0;
    };
    auto complete = [](CCalSet* set)
    {
        if (set)
            CalSetView::Complete(set);
    };

    if (method == 1 || method == 2 || method == 4)
    {
        // The selected port counts from 1; it is clamped, then turned into a matrix index.
        const int sel = method == 1 ? m_nRespOpenPort : method == 2 ? m_nRespShortPort : m_nOnePortCalPort;
        const int p = std::clamp(sel, 1, kPorts) - 1;
        for (int r = 0; r < 4; ++r)
            for (int s = 0; s < 4; ++s)
            {
                // c is a reference into the matrix, so the tests further down see what earlier
                // steps of this pass have cleared.
                int& c = M[size_t(r)][size_t(s)];
                // Code 8 spans all four ports, so a new calibration of one port ends it in every
                // cell.
                if (c == 8)
                    c = 0;
                if (c == 7 && (r == p || s == p))
                    c = 0;
                // The diagonal cell doesn't say which port is the partner, so it is found through
                // the off-diagonal cells: with p = 0 and both [0][2] and [2][0] at 6, the block of
                // 0 and 2 is cleared.
                if (r == p && s == p && c == 6)
                    for (int a = 0; a < 4; ++a)
                        if (a != p && M[size_t(p)][size_t(a)] == 6 && M[size_t(a)][size_t(p)] == 6)
                        {
                            clearBlock(p, a);
                            break;
                        }
                // A 5 in column p belongs to a one-path calibration with p as its source. It uses
                // a path set and the port's one-port set, so both are retired with its cells.
                if (s == p && M[size_t(r)][size_t(s)] == 5)
                {
                    for (int k = 0; k < 4; ++k)
                        if (k != p && M[size_t(k)][size_t(p)] == 5)
                        {
                            M[size_t(k)][size_t(p)] = 0;
                            retirePath(k, p);
                        }
                    M[size_t(p)][size_t(p)] = 0;
                    retire(m_pOnePortSet, p);
                }
            }
        M[size_t(p)][size_t(p)] = method;
        // Completing comes last: for method 4 the loop may just have retired this very one-port
        // set.
        complete(method == 4 ? m_pOnePortSet[size_t(p)] : m_pRespSet[size_t(p)]);
        return;
    }
    if (method == 3 || method == 5)
    {
        // The selection is loaded once and clamped, so the cells and the set below refer to the
        // same path.
        const int path = std::clamp(method == 3 ? m_nRespThruPair.load() : m_nOnePathPair.load(), 0, kPaths - 1);
        const auto [pr, ps] = GetPortPair(path);
        const int r0 = pr - 1;
        const int s0 = ps - 1;
        for (int r = 0; r < 4; ++r)
            for (int s = 0; s < 4; ++s)
            {
                int& c = M[size_t(r)][size_t(s)];
                if (method == 3)
                {
                    if (c == 8)
                        c = 0;
                    // Unlike in the one-port branch, the path counts in both directions, and a 7
                    // found on it clears the 7s of the whole matrix.
                    const bool onPath = (r == r0 && s == s0) || (r == s0 && s == r0);
                    if (onPath && c == 7)
                        for (auto& row : M)
                            for (int& x : row)
                                if (x == 7)
                                    x = 0;
                    if (onPath && M[size_t(r)][size_t(s)] == 6)
                        clearBlock(r, s);
                    if (s == s0 && M[size_t(r)][size_t(s)] == 5)
                    {
                        for (int k = 0; k < 4; ++k)
                            if (M[size_t(r)][size_t(k)] == 5)
                            {
                                M[size_t(r)][size_t(k)] = 0;
                                retirePath(r, k);
                            }
                        M[size_t(s0)][size_t(s0)] = 0;
                        retire(m_pOnePortSet, s0);
                    }
                }
                else
                {
                    // A one-path calibration ends codes 7 and 8 everywhere, and below it also ends
                    // any two-port block that includes one of its two ports.
                    if (c == 8 || c == 7)
                        c = 0;
                    if (r != s && (s == r0 || s == s0) && c == 6)
                        clearBlock(r, s);
                    if (r == r0 && s == s0 && M[size_t(r)][size_t(s)] == 5)
                    {
                        M[size_t(r)][size_t(s)] = 0;
                        M[size_t(s0)][size_t(s0)] = 0;
                        retirePath(r0, s0);
                        retire(m_pOnePortSet, s0);
                    }
                }
            }
        if (method == 3)
        {
            // A thru response covers one direction: the cell for the reverse path is not set.
            M[size_t(r0)][size_t(s0)] = 3;
            complete(m_pPathSet[size_t(path)]);
        }
        else
        {
            // A one-path calibration needs the source port's one-port set and the path set, so it
            // marks two cells and completes both. Receiver 2 with source 1 marks [0][0] and
            // [1][0].
            M[size_t(s0)][size_t(s0)] = 5;
            M[size_t(r0)][size_t(s0)] = 5;
            complete(m_pOnePortSet[size_t(s0)]);
            complete(m_pPathSet[size_t(path)]);
        }
        return;
    }
    if (method == 6)
    {
        int a = 1;
        int b = 2;
        GetTwoPortPair(a, b);
        // GetPortPairHalfIndex is given the higher port first, as in IsCorrectionPathAvailable.
        // The TRL set is passed on just when the pair has no set in its own slot.
        const int pair = GetPortPairHalfIndex(b, a);
        UpdateTwoPortCalType(a - 1, b - 1,
                             m_pPairSet[size_t(pair)] ? m_pPairSet[size_t(pair)] : m_pTrlSet[size_t(pair)]);
        return;
    }
    if (method == 7)
    {
        int x = 1, y = 2, z = 3;
        GetThreePortSet(x, y, z);
        // Port numbers from 1 become matrix indexes, which the in test compares with rows and
        // columns.
        const int ports[3] = {x - 1, y - 1, z - 1};
        auto in = [&](int p) { return p == ports[0] || p == ports[1] || p == ports[2]; };
        for (int r = 0; r < 4; ++r)
            for (int s = 0; s < 4; ++s)
            {
                int& c = M[size_t(r)][size_t(s)];
                if (c == 8 || c == 7 || c == 6)
                    c = 0;
                // The column decides: a calibration whose source is one of the three ports goes
                // even when its receiver is the fourth. With ports 1, 2 and 3 chosen, a thru from
                // 1 to 4 is cleared as well.
                if (c == 5 && in(s) && r != s)
                {
                    c = 0;
                    retirePath(r, s);
                    retire(m_pOnePortSet, s);
                }
                if (c == 3 && in(s))
                {
                    c = 0;
                    retirePath(r, s);
                }
                if ((c == 4 || c == 1 || c == 2) && in(s))
                {
                    c = 0;
                    retire(m_pRespSet, s);
                    retire(m_pOnePortSet, s);
                }
                // Runs after the conflict tests, which need the old code. In the end nine cells
                // hold 7. This branch completes no set, and IsCorrectionPathAvailable still asks
                // for a complete one per pair.
                if (in(r) && in(s))
                    c = 7;
            }
        return;
    }
    if (method == 8)
    {
        // All sixteen cells take the code, so the port and path sets are superseded and retired.
        // The two-port sets are left alone, since code 8 is corrected through them.
        for (auto& row : M)
            row.fill(8);
        for (int p = 0; p < kPorts; ++p)
        {
            retire(m_pRespSet, p);
            retire(m_pOnePortSet, p);
        }
        for (CCalSet* set : m_pPathSet)
            if (set)
                CalSetView::Retire(set);
    }
}

// Marks ports a and b, two different indexes from 0, as a two-port calibration; method 6 and TRL
// both end here. A null set still gets its cells marked, but nothing is completed.
void CChannel::UpdateTwoPortCalType(int a, int b, CCalSet* set)
{
    auto& M = m_nCalType;
    auto retirePath = [&](int r, int s)
    {
        if (CCalSet* path = m_pPathSet[size_t(GetPortPairIndex(r + 1, s + 1))])
            CalSetView::Retire(path);
    };
    auto clearBlock = [&](int r, int s)
    {
        M[size_t(r)][size_t(r)] = M[size_t(r)][size_t(s)] = M[size_t(s)][size_t(r)] =
            M[size_t(s)][size_t(s)] = 0;
    };
    for (int r = 0; r < 4; ++r)
        for (int s = 0; s < 4; ++s)
        {
            int& c = M[size_t(r)][size_t(s)];
            if (c == 8 || c == 7)
                c = 0;
            // Testing the column is enough, because a block appears in the columns of both its
            // ports. With a = 0 and b = 1, a block of 1 and 2 is cleared while one of 2 and 3
            // survives.
            if (r != s && (s == a || s == b) && c == 6)
                clearBlock(r, s);
            // A one-path calibration goes when its source is a or b; one that merely receives
            // there stays.
            if (r != s && (s == a || s == b) && M[size_t(r)][size_t(s)] == 5)
            {
                M[size_t(r)][size_t(s)] = 0;
                retirePath(r, s);
                if (m_pOnePortSet[size_t(s)])
                    CalSetView::Retire(m_pOnePortSet[size_t(s)]);
            }
        }
    // Written after the loop, which would otherwise clear the new block as an old one.
    M[size_t(a)][size_t(a)] = M[size_t(b)][size_t(a)] = M[size_t(a)][size_t(b)] = M[size_t(b)][size_t(b)] = 6;
    if (set)
        CalSetView::Complete(set);
}

void CChannel::UpdateTrlCalTypeMatrix(int pair)
{
    if (pair < 0 || pair >= kPairs)
        return;
    // Path 2 * pair + 1 is the direction that names the lower port first, as GetTwoPortPair also
    // relies on.
    const auto [a, b] = GetPortPair(2 * pair + 1);
    UpdateTwoPortCalType(a - 1, b - 1, m_pTrlSet[size_t(pair)]);
    RetireSupersededSets();
}

// Derives the code from the number of calibrated pairs: four ports form 4 * 3 / 2 = 6 pairs and
// three ports form 3. One or two pairs are separate two-port calibrations. Other counts give 0.
int CChannel::GetCalMethodCode() const
{
    std::lock_guard lock(m_csCal);
    switch (m_calPorts.size())
    {
    case 6:
        return 8;
    case 3:
        return 7;
    case 1:
    case 2:
        return 6;
    default:
        return 0;
    }
}

// Removes pairs from m_calPorts and leaves the matrix and the sets alone. The result is 1 even if
// no pair matched. GetCalMethodCode takes m_csCal again while it is held here, so that mutex must
// stay recursive.
int CChannel::ClearPortCal(int a, int b)
{
    std::lock_guard lock(m_csCal);
    const int code = GetCalMethodCode();
    auto holds = [&](const std::pair<int, int>& p, int port) { return p.first == port || p.second == port; };
    if (a == b)
    {
        if (code == 8)
            m_calPorts.clear();
        else if (code == 7)
        {
            if (std::any_of(m_calPorts.begin(), m_calPorts.end(), [&](const auto& p) { return holds(p, a); }))
                m_calPorts.clear();
        }
        else if (code == 6)
        {
            // Two-port pairs stand alone, so just the first one holding the port goes: from (1,2)
            // and (3,4), port 3 removes (3,4). Codes 7 and 8 lose the whole list instead, as their
            // pairs form one calibration.
            const auto it = std::find_if(m_calPorts.begin(), m_calPorts.end(),
                                         [&](const auto& p) { return holds(p, a); });
            if (it != m_calPorts.end())
                m_calPorts.erase(it);
        }
    }
    else if (code == 8)
        m_calPorts.clear();
    else if (code == 7 || code == 6)
    {
        if (std::any_of(m_calPorts.begin(), m_calPorts.end(),
                        [&](const auto& p) { return holds(p, a) || holds(p, b); }))
            m_calPorts.clear();
    }
    m_nPortSetSel.fill(0);
    m_nPortSetMode = 0;
    return 1;
}

void CChannel::SaveCalStimulus()
{
    const int points = m_pSweepParam->GetPoints();
    const SweepType type = m_pSweepParam->SweepTypeSetting();
    // A sweep type outside these four is recorded as linear frequency.
    const bool known = type == SweepType::LinearFrequency || type == SweepType::LogFrequency ||
                       type == SweepType::Segment || type == SweepType::PowerSweep;
    double start = GetStartStimulus();
    double stop = GetStopStimulus();
    {
        // The lock keeps the snapshot whole for readers such as GetCalSweepType; the stimulus is
        // read before it is taken.
        std::lock_guard cal(m_csCal);
        m_calSnapshot = {known ? type : SweepType::LinearFrequency, start, stop, points};
    }
    m_dCalStart = start;
    m_dCalStop = stop;
    m_nCalPoints = points;
}

int CChannel::GetCalSweepType() const
{
    std::lock_guard cal(m_csCal);
    return CodeOf(m_calSnapshot.sweepType);
}

// The clamp keeps a bad selection from indexing outside the path table; the source is the second
// port of the pair.
void CChannel::GetOnePathPair(int& sourcePort, int& path) const
{
    path = std::clamp(m_nOnePathPair.load(), 0, kPaths - 1);
    sourcePort = GetPortPair(path).second;
}

void CChannel::GetTwoPortPair(int& lowPort, int& highPort) const
{
    // Every pair has two paths, one for each direction, and the odd index is used: pair 2 becomes
    // path 5.
    const auto p = GetPortPair(2 * std::clamp(m_nTwoPortPair.load(), 0, kPairs - 1) + 1);
    lowPort = p.first;
    highPort = p.second;
}

void CChannel::GetThreePortSet(int& p1, int& p2, int& p3) const
{
    static constexpr int kSets[4][3] = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
    // Copied once, so the range test and the lookup use the same value. A selection outside 0 to 3
    // falls back to ports 1, 2 and 3.
    const int set = m_nThreePortSet;
    const int k = set >= 0 && set < 4 ? set : 0;
    p1 = kSets[k][0];
    p2 = kSets[k][1];
    p3 = kSets[k][2];
}

void CChannel::SetThruTime(int pair, double s)
{
    if (pair >= 0 && pair < kPairs)
        m_dThruTime[size_t(pair)] = s;
}

void CChannel::RestartAveraging()
{
    // The store is read, and its points past the sweep released, under the
    // data lock; the engine restarts the average from its own thread.
    std::lock_guard lock(m_csData);
    std::fill(m_sParam.data(), m_sParam.data() + m_sParam.size(), ComplexD(0, 0));
    // Cleared under the same lock as the data, so a reader holding it can't find zeros still
    // marked valid.
    m_bSweepDataValid = 0;
}

// Restarts the averages kept by the traces, not the channel's own store, which RestartAveraging
// clears. Traces with averaging off are skipped.
void CChannel::RestartTraceAverages()
{
    const int factor = GetAveragingFactor();
    for (int t = 0; t < GetTraceCount(); ++t)
        if (CTrace* trace = GetTrace(t); trace && trace->IsAveragingOn())
            trace->RestartAveraging(factor, true);
}

// The factor is stored first, then each averaging trace starts over with it, so sweeps gathered
// under the old factor don't mix with the new ones.
void CChannel::SetAverageFactor(int factor)
{
    m_pSweepParam->SetAveragingFactor(factor);
    for (int t = 0; t < GetTraceCount(); ++t)
    {
        CTrace* trace = GetTrace(t);
        if (trace && trace->IsAveragingOn())
        {
            trace->RestartAveraging(factor, true);
            trace->SetAveraging(true);
        }
    }
}

// Tells whether the sets behind a cell can really correct the path. Codes below 6, 0 included,
// return true without a look at the sets; for 0, CodeTag then yields an empty tag.
bool CChannel::IsCorrectionPathAvailable(int receiver, int source) const
{
    if (receiver < 1 || receiver > 4 || source < 1 || source > 4)
        return false;
    const int code = m_nCalType[size_t(receiver - 1)][size_t(source - 1)];
    // A pair is corrected by its 12-term table, or by TRL from a complete TRL set.
    auto pairUsable = [&](int k, bool trl)
    {
        const CCalSet* set = m_pPairSet[size_t(k)];
        if (set && CalSetView(set).IsComplete() && m_pPairTerms[size_t(k)])
            return true;
        return trl && m_pTrlSet[size_t(k)] && CalSetView(m_pTrlSet[size_t(k)]).IsComplete();
    };
    if (code == 6 || code == 7 || code == 8)
    {
        // A TRL set can stand in for the 12-term table in a two-port calibration, but not under
        // codes 7 and 8.
        const bool trl = code == 6;
        if (receiver == source)
        {
            // A reflection belongs to no single pair, so one usable pair holding the port under
            // the same code is enough. For port 2 within ports 1, 2 and 3, the pairs 2-1 and 3-2
            // are tried.
            for (int other = 1; other <= 4; ++other)
                if (other != source && m_nCalType[size_t(other - 1)][size_t(source - 1)] == code)
                {
                    const int k = GetPortPairHalfIndex(std::max(other, source), std::min(other, source));
                    if (pairUsable(k, trl))
                        return true;
                }
            return false;
        }
        return pairUsable(GetPortPairHalfIndex(std::max(receiver, source), std::min(receiver, source)), trl);
    }
    return true;
}

void CChannel::RefreshCorrectionState()
{
    if (!m_bCorrectionOn)
    {
        UpdateCorrectionStatus(0);
        return;
    }
    // Balanced codes follow with the fixture simulator; without it every
    // trace shows its single-ended parameter.
    int total = 0;
    int tagged = 0;
    for (auto& [index, trace] : m_traces)
    {
        (void)index;
        if (!trace)
            continue;
        ++total;
        // Both start at 0, so a parameter name that yields no port numbers fails the range test
        // below and the trace gets an empty tag.
        int r = 0;
        int s = 0;
        CUtils::GetReceiverName(CUtils::MeasuredWaveName(trace->GetParameterName()), &r, &s);
        std::string tag;
        if (r >= 1 && r <= 4 && s >= 1 && s <= 4 && IsCorrectionPathAvailable(r, s))
            tag = CodeTag(m_nCalType[size_t(r - 1)][size_t(s - 1)]);
        trace->SetCorrectionTag(tag);
        if (!trace->GetCorrectionTag().empty())
            ++tagged;
    }
    // 2 means all traces are tagged, 3 some and 1 none. A channel without traces compares 0 with 0
    // and gets 2.
    if (tagged == total)
        UpdateCorrectionStatus(2);
    else if (tagged > 0)
        UpdateCorrectionStatus(3);
    else
        UpdateCorrectionStatus(1);
}

void CChannel::UpdateCorrectionStatus(unsigned code)
{
    if (!m_bCorrectionOn)
        return;
    // Codes from 5 up ask for the state to be worked out again. RefreshCorrectionState calls back
    // with a code below 5, so the two don't call each other endlessly.
    if (code >= 5)
    {
        RefreshCorrectionState();
        return;
    }
    PaintCorrectionPane(int(code));
}

void CChannel::PaintCorrectionPane(int code)
{
    m_nCorrectionPane = code;
    m_view.correctionPane = code;
    // Goes up on every paint, even when the code is unchanged.
    ++m_view.correctionState;
    // The view pointer is loaded once, so the null test and the call use the same value; without a
    // view the stored code is still updated.
    if (CChannelView* view = m_pView.load())
        view->ShowCorrectionPane(code);
}
