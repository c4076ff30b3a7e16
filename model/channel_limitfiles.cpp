// Limit-line ("*.lim") and ripple-limit ("*.rlm") table files of a trace, and
// the limit arrays of the traces over the channel's stimulus.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/crcfile.h"
#include "core/globals.h"
#include "model/channel.h"
#include "model/recordio.h"

namespace
{
constexpr uint64_t kLimitRowBytes = 4 + 4 * 8;
constexpr uint64_t kRippleRowBytes = 4 + 3 * 8;
constexpr int kMaxRows = 100000;

// The next double of a table row; false when it is no number (NaN or
// infinite): no edit of a table gives one, so the file is none this program
// wrote, and the table it would replace stays as it is.
bool ReadRowValue(CCrcFile& file, double& v)
{
    v = file.ReadDouble();
    return std::isfinite(v);
}
} // namespace

void CChannel::SaveLimitTable(CCrcFile& file, int trace)
{
    const CTrace* t = GetTrace(trace);
    if (!t)
        return;
    const int n = t->GetLimitSegmentCount();
    file.WriteInt(n);
    for (int i = 0; i < n; ++i)
    {
        const LimitSegment s = t->GetLimitSegment(i);
        file.WriteInt(s.nType);
        for (double v : {s.dStimulusStart, s.dStimulusStop, s.dResponseStart, s.dResponseStop})
            file.WriteDouble(v);
    }
    file.Flush();
}

int CChannel::LoadLimitTable(CCrcFile& file, int trace)
{
    CTrace* t = GetTrace(trace);
    int n = 0;
    if (!t || file.Load(4 + kMaxRows * kLimitRowBytes) != 0 ||
        !recordio::ReadCount(file, kMaxRows, kLimitRowBytes, n))
        return 0;
    std::vector<LimitSegment> rows(static_cast<size_t>(n));
    for (LimitSegment& s : rows)
    {
        s.nType = file.ReadInt();
        for (double* v : {&s.dStimulusStart, &s.dStimulusStop, &s.dResponseStart, &s.dResponseStop})
            if (!ReadRowValue(file, *v))
                return 0;
    }
    // Bytes after the records: a file of another layout (a ripple file).
    if (file.GetBytesLeft() != 0)
        return 0;
    t->ReplaceLimitSegments(rows);
    RebuildTraceLimits(*t);
    return 1;
}

void CChannel::SaveRippleTable(CCrcFile& file, int trace)
{
    const CTrace* t = GetTrace(trace);
    if (!t)
        return;
    const std::vector<RippleSegment> rows = t->GetRippleSegments();
    file.WriteInt(int32_t(rows.size()));
    for (const RippleSegment& s : rows)
    {
        file.WriteInt(s.nType);
        for (double v : {s.dStimulusStart, s.dStimulusStop, s.dRippleLimit})
            file.WriteDouble(v);
    }
    file.Flush();
}

int CChannel::LoadRippleTable(CCrcFile& file, int trace)
{
    CTrace* t = GetTrace(trace);
    int n = 0;
    if (!t || file.Load(4 + kMaxRows * kRippleRowBytes) != 0 ||
        !recordio::ReadCount(file, kMaxRows, kRippleRowBytes, n))
        return 0;
    std::vector<RippleSegment> rows(static_cast<size_t>(n));
    for (RippleSegment& s : rows)
    {
        s.nType = file.ReadInt();
        for (double* v : {&s.dStimulusStart, &s.dStimulusStop, &s.dRippleLimit})
            if (!ReadRowValue(file, *v))
                return 0;
    }
    // Bytes after the records: a file of another layout (a limit file).
    if (file.GetBytesLeft() != 0)
        return 0;
    t->ReplaceRippleSegments(rows);
    return 1;
}

void CChannel::RebuildTraceLimits()
{
    for (auto& [index, trace] : m_traces)
        RebuildTraceLimits(*trace);
}

void CChannel::RebuildTraceLimits(CTrace& trace)
{
    if (!trace.IsLimitTestOn())
    {
        trace.InvalidateLimitArrays();
        return;
    }
    std::lock_guard data(TraceDataCritSect);
    trace.BuildLimitArrays(m_dStimulus.data(), std::clamp(m_nStimulusPoints, 0, kPoints));
}
