#include "formats/csvexport.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/appconfig.h"
#include "core/chartreadout.h"
#include "core/crcfile.h"
#include "core/globals.h"
#include "core/traceformat.h"
#include "core/utils.h"
#include "errcorr.h"
#include "formats/exporttext.h"
#include "model/channel.h"

namespace
{
const CErrCorr& Calculator()
{
    // The Smith readouts depend on the system impedance the main window set.
    static const CErrCorr fallback;
    return g_pErrCorr ? *g_pErrCorr : fallback;
}

// The pair written for a point by format code: Smith and polar formats
// whose display values are not already what the file shows are converted
// from the point's complex value; the others are written as displayed.
std::pair<double, double> CsvPair(int code, double first, double second)
{
    return ChartReadout(Calculator(), TraceFormat(code), first, second);
}
} // namespace

CsvContext MakeCsvContext(CChannel* channel, int channelIndex, int trace)
{
    CsvContext ctx;
    ctx.channel = channel;
    ctx.channelIndex = channelIndex;
    ctx.trace = trace;
    ctx.serialNumber = Config().m_strSerialNumber;
    ctx.hardwareVersion = Config().m_strHardwareVersion;
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &ctx.time);
    return ctx;
}

bool WriteCsv(CCrcFile& file, const CsvContext& ctx)
{
    if (!ctx.channel)
        return false;
    // The rows as one moment of the trace holds them: copied under the locks
    // the sweep writes them under (a block, a format change, a new stimulus)
    // and a preset or a recall replaces the trace set under, then written
    // out without holding up the sweep.
    std::vector<double> x, a, b;
    int code = 0;
    {
        std::lock_guard data(ctx.channel->GetDataCritSect());
        std::lock_guard lock(TraceDataCritSect);
        CTrace* trace = ctx.channel->GetTrace(ctx.trace);
        if (!trace)
            return false;
        const size_t points = size_t(std::clamp(ctx.channel->GetPoints(), 0, CChannel::kPoints));
        const double* axis = trace->IsTimeDomainOn() ? trace->GetTimeDomainAxis() : ctx.channel->GetStimulusArray();
        const double* first = trace->GetFormattedData();
        const double* second = trace->GetFormattedData2();
        x.assign(axis, axis + points);
        a.assign(first, first + points);
        b.assign(second, second + points);
        code = CUtils::GetFormatIndex(trace->GetFormatName());
    }

    const std::tm& t = ctx.time;
    std::string header = "!CSV\n";
    header += ExportText("!Norvane Technologies, QMA, %s, %s\n", ctx.serialNumber.c_str(),
                         ctx.hardwareVersion.c_str());
    header += ExportText("!Date: %04d-%02d-%02d %02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                         t.tm_hour, t.tm_min, t.tm_sec);
    header += "!Source: Standard\n\n";
    header += ExportText("BEGIN CH%d_DATA\n", ctx.channelIndex + 1);
    file.WriteText(header);
    std::string block;
    for (size_t p = 0; p < x.size(); ++p)
    {
        const auto [va, vb] = CsvPair(code, a[p], b[p]);
        block += ExportText("%.11E, %+-.11E, %+-.11E\r\n", x[p], va, vb);
        if (block.size() > 65536)
        {
            file.WriteText(block);
            block.clear();
        }
    }
    block += "End\n";
    file.WriteText(block);
    return true;
}
