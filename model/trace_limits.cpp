// Limit and ripple table accessors and the combined pass/fail results.
#include "model/trace.h"

// Keeps the limit and ripple tables and turns the test results into pass or fail answers. Both
// tables are guarded by m_segmentMutex and hand out copies of their rows, so no caller holds a
// pointer into them. Changing a limit row or offset marks the per-point limit arrays stale;
// RunChain checks that mark at the end of a sweep and has BuildLimitArrays renew them before
// RunLimitTest. The verdict methods then combine the stored results with whether each test is on
// and running.
int CTrace::GetLimitSegmentCount() const
{
    std::lock_guard lock(m_segmentMutex);
    return int(m_limitSegments.size());
}

// An index outside the table gives a default-constructed segment, so the caller can't tell it from
// a stored row with the same values.
LimitSegment CTrace::GetLimitSegment(int index) const
{
    std::lock_guard lock(m_segmentMutex);
    if (index < 0 || index >= int(m_limitSegments.size()))
        return LimitSegment();
    return *m_limitSegments[size_t(index)];
}

// An index outside the table changes nothing and does not mark the arrays stale.
void CTrace::SetLimitSegment(int type, double stimulusStart, double stimulusStop, double responseStart,
                                 double responseStop, int index)
{
    std::lock_guard lock(m_segmentMutex);
    if (index < 0 || index >= int(m_limitSegments.size()))
        return;
    *m_limitSegments[size_t(index)] = {type, stimulusStart, stimulusStop, responseStart, responseStop};
    // Set in the same hold as the row. BuildLimitArrays copies the table and clears the mark in
    // one hold too, so an edit is either in its copy or leaves the mark set.
    m_bLimitArraysStale = true;
}

void CTrace::AddLimitSegment(const LimitSegment& segment)
{
    std::lock_guard lock(m_segmentMutex);
    m_limitSegments.push_back(std::make_unique<LimitSegment>(segment));
    m_bLimitArraysStale = true;
}

void CTrace::ClearLimitSegments()
{
    std::lock_guard lock(m_segmentMutex);
    m_limitSegments.clear();
    // With an empty table BuildLimitArrays leaves the per-point arrays as they are, and RunChain
    // skips the limit test.
    m_bLimitArraysStale = true;
}

namespace
{
// An offset moves the whole line: the limit arrays are built again before
// the next test.
void StoreOffset(std::mutex& lock, RelaxedAtomic<double>& offset, double value, bool& stale)
{
    std::lock_guard guard(lock);
    offset = value;
    stale = true;
}
} // namespace

// The rows keep their own values; the offset is added when they are used. A segment from 100 to
// 200 with an offset of 10 covers 110 to 210.
void CTrace::SetLimitStimulusOffset(double v)
{
    StoreOffset(m_segmentMutex, m_dLimitStimulusOffset, v, m_bLimitArraysStale);
}

void CTrace::SetLimitResponseOffset(double v)
{
    StoreOffset(m_segmentMutex, m_dLimitResponseOffset, v, m_bLimitArraysStale);
}

bool CTrace::LimitArraysStale() const
{
    std::lock_guard lock(m_segmentMutex);
    return m_bLimitArraysStale;
}

// The arrays also depend on the stimulus and point count they were built for, which no table edit
// reports.
void CTrace::InvalidateLimitArrays()
{
    std::lock_guard lock(m_segmentMutex);
    m_bLimitArraysStale = true;
}

int CTrace::GetRippleSegmentCount() const
{
    std::lock_guard lock(m_segmentMutex);
    return int(m_rippleSegments.size());
}

RippleSegment CTrace::GetRippleSegment(int index) const
{
    std::lock_guard lock(m_segmentMutex);
    if (index < 0 || index >= int(m_rippleSegments.size()))
        return RippleSegment();
    return *m_rippleSegments[size_t(index)];
}

// No stale mark is needed here: it concerns the limit arrays alone.
void CTrace::AddRippleSegment(const RippleSegment& segment)
{
    std::lock_guard lock(m_segmentMutex);
    m_rippleSegments.push_back(std::make_unique<RippleSegment>(segment));
}

void CTrace::ClearRippleSegments()
{
    std::lock_guard lock(m_segmentMutex);
    m_rippleSegments.clear();
}

void CTrace::SetRippleResult(double value, double margin, int tested)
{
    m_dRippleValue = value;
    m_dRippleMargin = margin;
    // Any nonzero value is stored as 1.
    m_bRippleBandTested = tested ? 1 : 0;
}

void CTrace::GetRippleResult(double& value, double& margin) const
{
    value = m_dRippleValue;
    margin = m_dRippleMargin;
}

void CTrace::SetRippleFailFlags(const std::vector<int>& flags)
{
    // The paint fills all the bands at once while a link may reset or read
    // them: a reader sees one evaluation's set.
    std::lock_guard lock(m_segmentMutex);
    // The loop covers the whole array, so bands missing from a short list are cleared rather than
    // keeping an earlier result. Entries beyond the array are ignored.
    for (size_t i = 0; i < m_rippleFailFlags.size(); ++i)
        m_rippleFailFlags[i] = i < flags.size() ? flags[i] : 0;
}

void CTrace::ResetRippleResult()
{
    {
        std::lock_guard lock(m_segmentMutex);
        m_rippleFailFlags.fill(0);
    }
    // The reset state counts as passed, so a running ripple test reports a pass until a failure is
    // stored. The ripple value and margin are kept.
    m_bRipplePassed = 1;
}

// A band out of range reads 0, the same as one that has not failed.
int CTrace::GetRippleFailFlag(int band) const
{
    std::lock_guard lock(m_segmentMutex);
    return band >= 0 && band < kRippleFlagBands ? m_rippleFailFlags[size_t(band)] : 0;
}

// The first match in the order OFF, ABS, MAR decides, and case matters. Text with none of them
// leaves the mode unchanged.
void CTrace::SetRippleValueMode(const std::string& text)
{
    if (text.find("OFF") != std::string::npos)
        m_nRippleValueMode = 0;
    else if (text.find("ABS") != std::string::npos)
        m_nRippleValueMode = 1;
    else if (text.find("MAR") != std::string::npos)
        m_nRippleValueMode = 2;
}

// A limit or ripple result left from before the time domain was switched on
// is no verdict on the data shown: neither a failure nor a pass.
int CTrace::HasTestFailure() const
{
    // The limit verdict has two parts: the per-point comparison and the check of single-stimulus
    // segments. Either one failing is enough.
    return (IsLimitTestRunning() && (!m_bLimitPassed || !m_bDrawnLimitPassed)) ||
           (IsRippleTestRunning() && !m_bRipplePassed);
}

int CTrace::HasTestPass() const
{
    // This is not the opposite of HasTestFailure: with one limit part passed and the other failed,
    // both return 1.
    return (IsLimitTestRunning() && (m_bLimitPassed || m_bDrawnLimitPassed)) ||
           (IsRippleTestRunning() && m_bRipplePassed);
}

int CTrace::HasTestNotRunning() const
{
    return (m_bLimitTestOn && !IsLimitTestRunning()) || (m_bRippleTestOn && !IsRippleTestRunning());
}

int CTrace::IsAnyTestFailed() const
{
    return IsFailSignOn() && HasTestFailure();
}

// A 0 does not by itself mean a failure: it is also returned with the fail sign off or with no
// test running.
int CTrace::IsAllTestsPassed() const
{
    // A test that is on but cannot run leaves the trace without a pass.
    if (HasTestNotRunning())
        return 0;
    return IsFailSignOn() && ((IsLimitTestRunning() && m_bLimitPassed && m_bDrawnLimitPassed) ||
                             (IsRippleTestRunning() && m_bRipplePassed));
}

void CTrace::ReplaceLimitSegments(const std::vector<LimitSegment>& segments)
{
    std::vector<std::unique_ptr<LimitSegment>> rows;
    rows.reserve(segments.size());
    for (const LimitSegment& s : segments)
        rows.push_back(std::make_unique<LimitSegment>(s));
    // The new rows are built before the lock is taken, so readers wait only for the swap and see
    // the old table or the new one whole. The old rows, now in the local vector, are freed after
    // the guard is released, since it is destroyed first.
    std::lock_guard lock(m_segmentMutex);
    m_limitSegments.swap(rows);
    m_bLimitArraysStale = true;
}

void CTrace::ReplaceRippleSegments(const std::vector<RippleSegment>& segments)
{
    std::vector<std::unique_ptr<RippleSegment>> rows;
    rows.reserve(segments.size());
    for (const RippleSegment& s : segments)
        rows.push_back(std::make_unique<RippleSegment>(s));
    std::lock_guard lock(m_segmentMutex);
    m_rippleSegments.swap(rows);
}

// All rows come from one hold of the lock. Fetching them one by one with GetLimitSegment could mix
// rows from before and after an edit.
std::vector<LimitSegment> CTrace::GetLimitSegments() const
{
    std::lock_guard lock(m_segmentMutex);
    std::vector<LimitSegment> rows;
    rows.reserve(m_limitSegments.size());
    for (const auto& s : m_limitSegments)
        rows.push_back(*s);
    return rows;
}

std::vector<RippleSegment> CTrace::GetRippleSegments() const
{
    std::lock_guard lock(m_segmentMutex);
    std::vector<RippleSegment> rows;
    rows.reserve(m_rippleSegments.size());
    for (const auto& s : m_rippleSegments)
        rows.push_back(*s);
    return rows;
}
