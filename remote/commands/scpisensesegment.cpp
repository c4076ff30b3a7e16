// SENSe segment table (SEGM) and the queries of the sweep, pulse and
// frequency-offset settings the analyzer does not have, which answer the
// state the measurement is in without them.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/channel.h"
#include "ops/stimulus.h"
#include "ops/sweep.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpisensecodes.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
// The header form of the last table sent (5 or 6), the first value of every
// table reply.
int g_segmentDataFormat = 6;

// A list item as C's conversions read it: text that is no number gives 0.
long long ItemInt(const std::string& text)
{
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : v;
}
double ItemReal(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

void AppendValue(std::string& out, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%+.11E,", v);
    out += text;
}

int MaxPoints()
{
    return std::clamp(ScpiHost().MaxPoints(), 2, CChannel::kPoints);
}

// False at the first row that breaks the instrument's limits or the order
// of the rows, or holds no usable point count.
bool RowsWithinLimits(const SegmentTable& t)
{
    long long total = 0;
    double previousStop = 0;
    for (size_t i = 0; i < t.segments.size(); ++i)
    {
        const SweepSegment& s = t.segments[i];
        const auto [start, stop] = RowRange(s, t.nOption[0]);
        const double values[] = {start, stop, s.dPoints, s.dIfbw, s.dPower, s.dDelay, s.dSpare};
        for (double v : values)
            if (!std::isfinite(v))
                return false;
        // Fewer than two points give no step between a row's ends.
        if (start > stop || start < ScpiHost().MinFrequency() || stop > ScpiHost().MaxFrequency() ||
            s.dPoints < 2 || s.dPoints > MaxPoints())
            return false;
        // A row's own IF bandwidth, power and delay go to the instrument as
        // they stand: each within the range the table's keys take.
        if (t.nOption[kIfBandwidthColumn] &&
            !(s.dIfbw >= ScpiHost().MinIfBandwidth() && s.dIfbw <= ScpiHost().MaxIfBandwidth()))
            return false;
        if (t.nOption[kPowerColumn] &&
            !(s.dPower >= ScpiHost().MinSourcePower() && s.dPower <= ScpiHost().MaxSourcePower()))
            return false;
        if (t.nOption[kDelayColumn] && !(s.dDelay >= 0 && s.dDelay <= ops::kMaxSegmentDelay))
            return false;
        if (i > 0 && previousStop > start)
            return false;
        total += static_cast<long long>(s.dPoints);
        if (total > MaxPoints())
            return false;
        previousStop = stop;
    }
    return true;
}

// SEGM:DATA: the header, the column flags and the rows of one list. A list
// that does not add up is -220, rows beyond the limits -222; either way the
// channel keeps its table.
void LoadTable(CChannel& channel, const std::string& text)
{
    const std::vector<std::string> list = ScpiSplitList(text);
    const size_t n = list.size();
    if (n < 7)
    {
        ScpiPushError(-220);
        return;
    }
    size_t header = 0;
    int flagCount = 0;
    if (list[0] == "5")
    {
        header = 7;
        flagCount = 4;
        g_segmentDataFormat = 5;
    }
    else if (list[0] == "6")
    {
        g_segmentDataFormat = 6;
        if (n < 8)
        {
            ScpiPushError(-220);
            return;
        }
        header = 8;
        flagCount = 5;
    }
    else
    {
        ScpiPushError(-220);
        return;
    }
    const long long rows = ItemInt(list[header - 1]);
    int flags[5] = {};
    int values = 3;
    for (int i = 0; i < flagCount; ++i)
    {
        flags[i] = ItemInt(list[size_t(2 + i)]) != 0 ? 1 : 0;
        values += flags[i];
    }
    // The length check comes before the count is used for anything.
    const long long items = static_cast<long long>(n), head = static_cast<long long>(header);
    if (rows < 0 || rows > items || items != head + rows * values)
    {
        ScpiPushError(-220);
        return;
    }
    SegmentTable table = SegmentTable::Default();
    if (rows > 0)
    {
        if (rows > ops::kMaxSegmentRows)
        {
            ScpiPushError(-222);
            return;
        }
        table.nOption = {int(ItemInt(list[1])), flags[0], flags[1], flags[2], 0};
        const bool form5 = header == 7;
        table.nOption[4] = form5 ? flags[3] : flags[4];
        table.segments.clear();
        size_t k = header;
        for (long long r = 0; r < rows; ++r)
        {
            SweepSegment s = SweepSegment::Default();
            s.dStart = ItemReal(list[k]);
            s.dStop = ItemReal(list[k + 1]);
            s.dPoints = ItemReal(list[k + 2]);
            k += 3;
            if (flags[0])
                s.dIfbw = ItemReal(list[k++]);
            if (flags[1])
                s.dPower = ItemReal(list[k++]);
            if (flags[2])
                s.dDelay = ItemReal(list[k++]);
            s.nState = 1;
            if (form5)
            {
                if (flags[3])
                    s.dSpare = ItemReal(list[k++]);
            }
            else
            {
                if (flags[3])
                    s.nState = ItemInt(list[k++]) != 0 ? 1 : 0;
                if (flags[4])
                    s.dSpare = ItemReal(list[k++]);
            }
            table.segments.push_back(s);
        }
        table.nCount = int(table.segments.size());
        if (table.nOption[0] != kSegmentStartStop && table.nOption[0] != kSegmentCenterSpan)
        {
            ScpiPushError(-222);
            return;
        }
        if (!RowsWithinLimits(table))
        {
            ScpiPushError(-222);
            return;
        }
        // A row is measured with the instrument's bandwidth at or below its own.
        for (SweepSegment& s : table.segments)
            s.dIfbw = ops::SnapIfBandwidthToList(s.dIfbw);
    }
    {
        ScpiSettingsGuard guard;
        channel.GetSegmentTable() = table;
        for (int i = 0; i < 4; ++i)
            channel.SetSegmentOptionCopy(i, table.nOption[size_t(i)]);
        channel.GetSweepParameters()->SetChanged(1);
    }
    ops::ApplySegmentSweep(channel);
    if (channel.GetChannelIndex() == ScpiHost().GetActiveChannel())
        ScpiHost().RefreshPage("SegmentTable");
}

void SendTable(const CChannel& channel, std::string& reply)
{
    const SegmentTable& t = channel.GetSegmentTable();
    reply.clear();
    for (double v :
         {double(g_segmentDataFormat), double(t.nOption[0]), double(t.nOption[1]), double(t.nOption[2]),
          double(t.nOption[3]), 0.0, double(t.nOption[4]), double(t.segments.size())})
        AppendValue(reply, v);
    for (const SweepSegment& s : t.segments)
    {
        AppendValue(reply, s.dStart);
        AppendValue(reply, s.dStop);
        AppendValue(reply, s.dPoints);
        if (t.nOption[1])
            AppendValue(reply, s.dIfbw);
        if (t.nOption[2])
            AppendValue(reply, s.dPower);
        if (t.nOption[3])
            AppendValue(reply, s.dDelay);
        if (t.nOption[4])
            AppendValue(reply, s.dSpare);
    }
    reply.pop_back();
    ScpiSendReply(reply);
}

void SetRowStates(CChannel& channel, const std::string& text)
{
    const std::vector<std::string> states = ScpiSplitList(text);
    SegmentTable& t = channel.GetSegmentTable();
    if (t.segments.empty())
    {
        ScpiPushError(-200);
        return;
    }
    {
        ScpiSettingsGuard guard;
        const size_t n = std::min(t.segments.size(), states.size());
        for (size_t i = 0; i < n; ++i)
            t.segments[i].nState = ItemInt(states[i]) != 0 ? 1 : 0;
        channel.GetSweepParameters()->SetChanged(1);
    }
    ops::ApplySegmentSweep(channel);
    if (channel.GetChannelIndex() == ScpiHost().GetActiveChannel())
        ScpiHost().RefreshPage("SegmentTable");
}

void SendText(std::string& reply, const char* text)
{
    reply = text;
    ScpiSendReply(reply);
}

void SendReal(std::string& reply, double v)
{
    reply.clear();
    ScpiAppendReal(reply, v);
    ScpiSendReply(reply);
}

// The queries of the sweep, pulse and frequency-offset settings the
// analyzer does not have: each answers the state the measurement is in
// without them (their set forms are undefined headers).
struct FixedAnswer
{
    std::uint32_t code;
    const char* text;
};
constexpr FixedAnswer kFixed[] = {
    {kSweepAspuriousQuery, "0"},        // no spur avoidance
    {kSweepGenerationQuery, "STEPped"}, // point by point
    {kSweepSweepLockStateQuery, "0"},   // no sweep lock
    {kSweepReverseQuery, "+0"},         // from start to stop
    {kSweepPulseQuery, "+0"},           // no pulsed measurement
    {kPulse1OutputQuery, "OFF"},        // no pulse generator
    {kPulse2OutputQuery, "OFF"},        // nor a second one
    {kOffsetAdjustQuery, "+0"},         // no offset adjustment
};
} // namespace

bool ScpiSenseSegment(ScpiCommandRecord& record, std::string& reply)
{
    if (record.code < kSegmentArbitraryQuery || record.code > kSegmentSweepLockStateQuery)
        return false;
    CChannel* channel = ScpiChannel(record.channel);
    switch (record.code)
    {
    // The states the table has without a setting for them.
    case kSegmentArbitraryQuery:
    case kSegmentListBandwidthPortStateQuery:
    case kSegmentListPowerPortStateQuery:
    case kSegmentSweepLockStateQuery:
        SendText(reply, "0");
        return true;
    case kSegmentListControlStateQuery:
        SendText(reply, "1");
        return true;
    default:
        break;
    }
    if (!channel)
    {
        SendText(reply, "0");
        return true;
    }
    const SegmentTable& t = channel->GetSegmentTable();
    switch (record.code)
    {
    case kSegmentDataQuery:
        SendTable(*channel, reply);
        return true;
    case kSegmentDataSet:
        LoadTable(*channel, record.text);
        return true;
    case kSegmentSweepPointsQuery:
    {
        long long total = 0;
        for (const SweepSegment& s : t.segments)
            total += std::isfinite(s.dPoints) ? static_cast<long long>(std::clamp(s.dPoints, -1e9, 1e9)) : 0;
        char text[32];
        std::snprintf(text, sizeof text, "%+-lld", total);
        SendText(reply, t.segments.empty() ? "0" : text);
        return true;
    }
    case kSegmentSweepTimeQuery:
    {
        if (t.segments.empty() || !t.nOption[4])
        {
            SendText(reply, "0");
            return true;
        }
        double sum = 0;
        for (const SweepSegment& s : t.segments)
            sum += s.dSpare;
        SendReal(reply, sum);
        return true;
    }
    case kSegmentListControlDataSet:
        SetRowStates(*channel, record.text);
        return true;
    case kSegmentListControlDataQuery:
    {
        reply.clear();
        for (const SweepSegment& s : t.segments)
            reply += (s.nState ? "1," : "0,");
        if (reply.empty())
            reply = "0";
        else
            reply.pop_back();
        ScpiSendReply(reply);
        return true;
    }
    default:
        return false;
    }
}

bool ScpiSenseFixed(ScpiCommandRecord& record, std::string& reply)
{
    for (const FixedAnswer& a : kFixed)
        if (a.code == record.code)
        {
            SendText(reply, a.text);
            return true;
        }
    return false;
}
