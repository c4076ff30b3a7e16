// CALCulate limit line and ripple limit: test and line switches, the segment
// and band tables as one list each, the limit offsets, the ripple readout
// and the pass/fail results of one trace (codes 160 to 186).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/globals.h"
#include "model/graphdlgcontainer.h"
#include "ops/limits.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
bool Query(std::size_t node)
{
    return ScpiNodeContains(node, "?");
}

// Code for a query or a setting with a boolean.
int Switch(ScpiCommandRecord& record, std::size_t node, int setCode, int queryCode)
{
    if (Query(node))
    {
        record.code = queryCode;
        return 1;
    }
    record.code = setCode;
    return ScpiParseBool(ScpiHeaderNodes[node], 3, record.intValue);
}

int Real(ScpiCommandRecord& record, std::size_t node, int setCode, int queryCode)
{
    if (Query(node))
    {
        record.code = queryCode;
        return 1;
    }
    record.code = setCode;
    return ScpiParseReal(ScpiHeaderNodes[node], 3, record.realValue);
}

int QueryOnly(ScpiCommandRecord& record, std::size_t node, int code)
{
    if (!Query(node))
        return ScpiUndefinedHeader();
    record.code = code;
    return 1;
}

// The leading decimal number of a list value ("-3", "1.5E9", " 2dB"); a
// value without one reads 0. False for a number no double holds.
bool LeadingNumber(const std::string& text, double& out)
{
    size_t i = text.find_first_not_of(' ');
    out = 0;
    if (i == std::string::npos)
        return true;
    size_t digit = i + (text[i] == '+' || text[i] == '-' ? 1 : 0);
    if (digit >= text.size() ||
        !(std::isdigit(static_cast<unsigned char>(text[digit])) || text[digit] == '.'))
        return true;
    if (text[i] == '+')
        ++i;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data() + i, end, out, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
    {
        out = 0;
        return true;
    }
    return r.ec == std::errc() && std::isfinite(out);
}

// "count,type,start,stop,response start,response stop,..." into segments;
// false with -220 for a list of another shape, a zero count or a number out
// of range.
bool ParseSegments(std::vector<LimitSegment>& rows)
{
    const std::vector<std::string>& items = ScpiParameterList;
    if (items.empty() || (items.size() - 1) % 5 != 0)
    {
        ScpiPushError(-220);
        return false;
    }
    double count = 0;
    if (!LeadingNumber(items[0], count) || int(count) == 0)
    {
        ScpiPushError(-220);
        return false;
    }
    for (size_t i = 1; i + 4 < items.size(); i += 5)
    {
        double v[5] = {};
        for (size_t k = 0; k < 5; ++k)
            if (!LeadingNumber(items[i + k], v[k]) || (k == 0 && std::fabs(v[0]) > 1e9))
            {
                ScpiPushError(-220);
                return false;
            }
        rows.push_back({int32_t(v[0]), v[1], v[2], v[3], v[4]});
    }
    return true;
}

// "count,type,start,stop,limit,..." appended to bands: -220 for a list of
// another shape or with a count other than 0 and no band. A count of 0
// gives no bands and clear set.
bool ParseBands(std::vector<RippleSegment>& bands, bool& clear)
{
    const std::vector<std::string>& items = ScpiParameterList;
    clear = false;
    double count = 0;
    if (items.empty() || (items.size() - 1) % 4 != 0 || !LeadingNumber(items[0], count))
    {
        ScpiPushError(-220);
        return false;
    }
    if (int(count) == 0)
    {
        clear = true;
        return true;
    }
    if (items.size() < 5)
    {
        ScpiPushError(-220);
        return false;
    }
    for (size_t i = 1; i + 3 < items.size(); i += 4)
    {
        double v[4] = {};
        for (size_t k = 0; k < 4; ++k)
            if (!LeadingNumber(items[i + k], v[k]) || (k == 0 && std::fabs(v[0]) > 1e9))
            {
                ScpiPushError(-220);
                return false;
            }
        bands.push_back({int32_t(v[0]), v[1], v[2], v[3]});
    }
    return true;
}

void AppendReal(std::string& reply, const char* format, double v)
{
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    reply += text;
}

void RefreshLimitPages()
{
    CScpiHost& host = ScpiHost();
    host.RefreshPage("LimitTest");
    host.RefreshPage("Analysis");
}
} // namespace

int ScpiDecodeCalcLimit(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 2)
        return Switch(record, 1, 160, 161);
    if (n == 3 && ScpiNodeContains(2, "STAT"))
        return Switch(record, 2, 160, 161);
    if (n == 3 && ScpiNodeContains(2, "DISP"))
        return Switch(record, 2, 164, 165);
    if (n == 4 && ScpiNodeContains(2, "DISP") && ScpiNodeContains(3, "STAT"))
        return Switch(record, 3, 164, 165);
    if (n == 3 && ScpiNodeContains(2, "FAIL"))
        return QueryOnly(record, 2, 166);
    if (n == 3 && ScpiNodeContains(2, "DATA"))
    {
        if (Query(2))
        {
            record.code = 163;
            return 1;
        }
        record.code = 162;
        if (!ScpiParseString(ScpiHeaderNodes[2], 4, record.text))
            return 0;
        ScpiSplitList(record.text);
        return 1;
    }
    if (n == 3 && ScpiNodeContains(2, "REP"))
        return QueryOnly(record, 2, 172);
    if (n == 4 && ScpiNodeContains(2, "REP") && ScpiNodeContains(3, "DATA"))
        return QueryOnly(record, 3, 172);
    if (n == 4 && ScpiNodeContains(2, "OFFS"))
    {
        if (ScpiNodeContains(3, "AMPL"))
            return Real(record, 3, 167, 168);
        if (ScpiNodeContains(3, "STIM"))
            return Real(record, 3, 170, 171);
        if (ScpiNodeContains(3, "MARK"))
        {
            record.code = 169;
            return 1;
        }
    }
    if (n == 4 && ScpiNodeContains(2, "REP") && ScpiNodeContains(3, "POIN"))
        return QueryOnly(record, 3, 173);
    if (n == 4 && ScpiNodeContains(2, "REP") && ScpiNodeContains(3, "ALL"))
        return QueryOnly(record, 3, 174);
    return ScpiUndefinedHeader();
}

CTraceInfo* ScpiAddressedTrace(const ScpiCommandRecord& record)
{
    if (!ScpiCheckChannelTrace(record.channel, record.trace == -1 ? 1 : record.trace))
        return nullptr;
    CTraceInfo* t = ScpiTrace(record.channel, record.trace);
    if (!t)
        ScpiPushError(51);
    return t;
}

bool ScpiCalcLimit(ScpiCommandRecord& record, std::string& reply)
{
    CTraceInfo* t = ScpiAddressedTrace(record);
    CGraphDlgContainer* channel = ScpiChannel(record.channel);
    if (!t || !channel)
        return false;
    CGraphDlgContainer& ch = *channel;
    const int tr = ScpiTraceIndex(record.channel, record.trace);
    char text[48];
    switch (record.code)
    {
    case 160:
        if (record.intValue)
            ops::SetLimitTest(ch, tr, true);
        else
        {
            ops::SetLimitTest(ch, tr, false);
            ops::SetLimitLine(ch, tr, false);
        }
        RefreshLimitPages();
        return false;
    case 161:
        std::snprintf(text, sizeof text, "%d", t->IsLimitTestOn());
        reply = text;
        return true;
    case 164:
        ops::SetLimitLine(ch, tr, record.intValue != 0);
        RefreshLimitPages();
        return false;
    case 165:
        reply = t->IsLimitLineShown() ? "1" : "0";
        return true;
    case 166:
        std::snprintf(text, sizeof text, "%d", t->IsLimitPassed() ? 0 : 1);
        reply = text;
        return true;
    case 162:
    {
        std::vector<LimitSegment> rows;
        if (!ParseSegments(rows))
            return false;
        {
            ScpiSettingsGuard guard;
            t->ReplaceLimitSegments(rows);
            t->SetLimitPassed(1);
        }
        channel->RebuildTraceLimits(*t);
        ScpiHost().RefreshPage("LimitEdit");
        return false;
    }
    case 163:
    {
        const std::vector<LimitSegment> rows = t->GetLimitSegments();
        AppendReal(reply, "%+-.11E", double(rows.size()));
        for (const LimitSegment& s : rows)
            for (double v :
                 {double(s.nType), s.dStimulusStart, s.dStimulusStop, s.dResponseStart, s.dResponseStop})
                AppendReal(reply, ",%+.11E", v);
        return true;
    }
    case 167:
        if (ScpiCheckRange(record.realValue, -1000, 1000) &&
            ops::SetLimitResponseOffset(ch, tr, record.realValue))
            ScpiHost().RefreshPage("LimitOffset");
        return false;
    case 168:
        ScpiAppendReal(reply, t->GetLimitResponseOffset());
        return true;
    case 170:
        if (ScpiCheckRange(record.realValue, -3e9, ScpiHost().MaxFrequency()) &&
            ops::SetLimitStimulusOffset(ch, tr, record.realValue))
            ScpiHost().RefreshPage("LimitOffset");
        return false;
    case 171:
        ScpiAppendReal(reply, t->GetLimitStimulusOffset());
        return true;
    case 169:
    {
        const int m = t->Markers().GetActiveMarker();
        const std::vector<MarkerPoint>& points = t->Markers().Markers();
        if (m < 1 || m > 16 || m > int(points.size()))
        {
            ScpiPushError(-200);
            return false;
        }
        if (ops::SetLimitResponseOffset(ch, tr, points[size_t(m - 1)].value1))
            ScpiHost().RefreshPage("LimitOffset");
        return false;
    }
    case 172:
    {
        if (t->GetLimitFailCount() <= 0)
        {
            reply = "+0";
            return true;
        }
        // The failing points' own stimulus values, in log and segment
        // sweeps as well.
        std::lock_guard lock(TraceDataCritSect);
        const int n = std::min(channel->GetStimulusPointCount(), CTraceInfo::kPoints);
        const int* flags = t->GetFailFlags();
        const double* x = channel->GetStimulusArray();
        for (int i = 0; i < n; ++i)
            if (flags[i])
                AppendReal(reply, "%+.11E,", x[i]);
        if (!reply.empty())
            reply.pop_back();
        else
            reply = "+0";
        return true;
    }
    case 173:
        std::snprintf(text, sizeof text, "%d", t->GetLimitFailCount());
        reply = text;
        return true;
    case 174:
    {
        std::lock_guard lock(TraceDataCritSect);
        const int n = std::min(channel->GetStimulusPointCount(), CTraceInfo::kPoints);
        const double* x = channel->GetStimulusArray();
        for (int i = 0; i < n; ++i)
        {
            if (i > 0)
                reply += ",";
            AppendReal(reply, "%+-.11E", x[i]);
            for (double v : {-1.0, 0.0, 0.0})
                AppendReal(reply, ", %+-.11E", v);
        }
        return true;
    }
    default:
        return false;
    }
}

int ScpiDecodeCalcRipple(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 2)
        return Switch(record, 1, 185, 186);
    if (n == 3 && ScpiNodeContains(2, "STAT"))
        return Switch(record, 2, 185, 186);
    if (n == 4 && ScpiNodeContains(2, "DISP"))
    {
        if (ScpiNodeContains(3, "LINE"))
            return Switch(record, 3, 177, 178);
        if (ScpiNodeContains(3, "SEL"))
        {
            if (Query(3))
            {
                record.code = 180;
                return 1;
            }
            record.code = 179;
            return ScpiParseInt(ScpiHeaderNodes[3], 3, record.intValue);
        }
        if (ScpiNodeContains(3, "VAL"))
        {
            if (Query(3))
            {
                record.code = 182;
                return 1;
            }
            record.code = 181;
            return ScpiParseString(ScpiHeaderNodes[3], 3, record.text);
        }
    }
    if (n == 3 && ScpiNodeContains(2, "FAIL"))
        return QueryOnly(record, 2, 183);
    if (n == 3 && ScpiNodeContains(2, "DATA"))
    {
        if (Query(2))
        {
            record.code = 176;
            return 1;
        }
        record.code = 175;
        if (!ScpiParseString(ScpiHeaderNodes[2], 4, record.text))
            return 0;
        ScpiSplitList(record.text);
        return 1;
    }
    if (n == 3 && ScpiNodeContains(2, "REP"))
        return QueryOnly(record, 2, 184);
    if (n == 4 && ScpiNodeContains(2, "REP") && ScpiNodeContains(3, "DATA"))
        return QueryOnly(record, 3, 184);
    return ScpiUndefinedHeader();
}

bool ScpiCalcRipple(ScpiCommandRecord& record, std::string& reply)
{
    CTraceInfo* t = ScpiAddressedTrace(record);
    if (!t)
        return false;
    CGraphDlgContainer& ch = *ScpiChannel(record.channel);
    const int tr = ScpiTraceIndex(record.channel, record.trace);
    CScpiHost& host = ScpiHost();
    char text[48];
    switch (record.code)
    {
    case 185:
        ops::SetRippleTest(ch, tr, record.intValue != 0);
        if (!record.intValue)
        {
            ops::SetRippleLine(ch, tr, false);
            ops::SetFailSign(ch, tr, false);
        }
        host.RefreshPage("RippleLimit");
        host.RefreshPage("Analysis");
        return false;
    case 186:
        reply = t->IsRippleTestOn() ? "1" : "0";
        return true;
    case 177:
        ops::SetRippleLine(ch, tr, record.intValue != 0);
        host.RefreshPage("RippleLimit");
        return false;
    case 178:
        reply = t->IsRippleLineShown() ? "1" : "0";
        return true;
    case 179:
        if (record.intValue < 1 || record.intValue > 12)
        {
            ScpiPushError(-222);
            return false;
        }
        {
            ScpiSettingsGuard guard;
            t->SetRippleBand(record.intValue);
        }
        host.RefreshPage("RippleLimit");
        return false;
    case 180:
        std::snprintf(text, sizeof text, "%+-d", t->GetRippleBand());
        reply = text;
        return true;
    case 181:
    {
        const std::string& word = record.text;
        const char* mode = word == "OFF"                         ? "OFF"
                           : word == "ABS" || word == "ABSolute" ? "ABS"
                           : word == "MAR" || word == "MARgin"   ? "MAR"
                                                                 : nullptr;
        if (!mode)
        {
            ScpiPushError(-220);
            return false;
        }
        t->SetRippleValueMode(mode);
        host.RefreshPage("RippleLimit");
        return false;
    }
    case 182:
    {
        const int mode = t->GetRippleValueMode();
        reply = mode == 1 ? "ABSolute" : mode == 2 ? "MARgin" : "OFF";
        return true;
    }
    case 183:
        std::snprintf(text, sizeof text, "%d", t->IsRipplePassed() ? 0 : 1);
        reply = text;
        return true;
    case 175:
    {
        std::vector<RippleSegment> bands;
        bool clear = false;
        if (!ParseBands(bands, clear))
            return false;
        {
            ScpiSettingsGuard guard;
            if (clear)
            {
                t->ClearRippleSegments();
                t->SetRipplePassed(1);
            }
            else
                for (const RippleSegment& b : bands)
                    t->AddRippleSegment(b);
        }
        host.RefreshPage("RippleEdit");
        return false;
    }
    case 176:
    {
        const std::vector<RippleSegment> bands = t->GetRippleSegments();
        AppendReal(reply, "%+-.11E", double(bands.size()));
        for (const RippleSegment& b : bands)
            for (double v : {double(b.nType), b.dStimulusStart, b.dStimulusStop, b.dRippleLimit})
                AppendReal(reply, ",%+.11E", v);
        return true;
    }
    case 184:
    {
        // Each band's limit and fail flag, beside the selected band number.
        const std::vector<RippleSegment> bands = t->GetRippleSegments();
        AppendReal(reply, "%+-.11E", double(bands.size()));
        for (int i = 0; i < int(bands.size()) && i < CTraceInfo::kRippleFlagBands; ++i)
            for (double v : {double(t->GetRippleBand()), bands[size_t(i)].dRippleLimit,
                             double(t->GetRippleFailFlag(i))})
                AppendReal(reply, ",%+.11E", v);
        return true;
    }
    default:
        return false;
    }
}
