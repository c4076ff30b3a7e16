#include "ops/scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/globals.h"
#include "model/channel.h"

namespace ops
{
namespace
{
// 1, 2, 5 or 10 times b, the first not below x.
double StepFromBase(double x, double b)
{
    for (double m : {1.0, 2.0, 5.0})
        if (x <= m * b)
            return m * b;
    return 10 * b;
}
} // namespace

bool SetScalePerDivision(CChannel& channel, int trace, double value)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t || t->GetScalePerDiv() == value)
        return false;
    t->SetScalePerDiv(value);
    return true;
}

bool SetDivisions(CChannel& channel, int n)
{
    if (n % 2 != 0)
        n -= 1;
    n = std::clamp(n, CTrace::kMinDivisions, CTrace::kMaxDivisions);
    CTrace* t = channel.GetTrace(channel.GetActiveTrace());
    if (!t || t->GetDivisions() == n)
        return false;
    t->SetDivisions(n);
    return true;
}

bool SetRefPosition(CChannel& channel, int trace, int position)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t || t->GetRefPosition() == position)
        return false;
    t->SetRefPosition(position);
    return true;
}

bool SetRefValue(CChannel& channel, int trace, double value)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t || t->GetRefValue() == value)
        return false;
    t->SetRefValue(value);
    return true;
}

int Divisions(const CChannel& channel)
{
    const CTrace* t = channel.GetTrace(channel.GetActiveTrace());
    return t ? t->GetDivisions() : 0;
}

double NiceScaleStep(double x)
{
    // Below the smallest entry (a flat group delay asks for 0) the step is
    // the smallest one an entry takes, and the power of ten comes from the
    // logarithm, where the six-decimal text has no digits left.
    // An unbounded span (a point divided by an empty memory) has no step
    // above it: the largest one an entry takes.
    if (std::isinf(x) && x > 0)
        return kMaxScalePerDivision;
    if (!(x >= 1e-6))
    {
        if (!(x > kMinScalePerDivision))
            return kMinScalePerDivision;
        return StepFromBase(x, std::pow(10.0, std::floor(std::log10(x))));
    }
    char text[400];
    std::snprintf(text, sizeof text, "%f", x);
    double result;
    if (x < 1)
    {
        int z = 0;
        for (const char* p = std::strchr(text, '.') + 1; *p == '0'; ++p)
            ++z;
        double b = 0.1;
        for (int i = 0; i < z; ++i)
            b *= 0.1;
        result = StepFromBase(x, b);
        // Just below 1 the text rounds to "1.000000", whose six zeros would
        // give a step a million times too small.
        if (result < x)
            result = StepFromBase(x, std::pow(10.0, std::floor(std::log10(x))));
    }
    else if (x < 10)
        result = StepFromBase(x, 1);
    else
    {
        const char* point = std::strchr(text, '.');
        const int p = int(point - text);
        const double b = std::pow(10.0, p - 1);
        const double v = std::trunc(x);
        result = StepFromBase(v, b);
    }
    return result;
}

double AlignRefValue(double step, double mid)
{
    if (!(step > 0) || !std::isfinite(mid))
        return std::isfinite(mid) ? mid : 0;
    // Cut toward zero in double: the same as a 32-bit cut wherever that one
    // fits, without its overflow for large ratios.
    return std::trunc(mid / step) * step;
}

bool TraceMinMax(CChannel& channel, int trace, double& max, double& min)
{
    CTrace* t = channel.GetTrace(trace);
    const int n = std::clamp(channel.GetPoints(), 0, CChannel::kPoints);
    if (!t || n < 1)
        return false;
    std::lock_guard lock(TraceDataCritSect);
    const double* y =
        t->DisplaySetting() == TraceDisplay::Memory ? t->GetFormattedMemory() : t->GetFormattedData();
    // Points without a finite value (data divided by a memory that holds
    // zeros) are drawn nowhere and span no range.
    bool found = false;
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite(y[i]))
            continue;
        max = found ? std::max(max, y[i]) : y[i];
        min = found ? std::min(min, y[i]) : y[i];
        found = true;
    }
    return found;
}

double PolarFullScale(CChannel& channel, int trace)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t)
        return 0;
    const int n = std::clamp(channel.GetPoints(), 1, CChannel::kPoints);
    std::lock_guard lock(TraceDataCritSect);
    // The chart in sight: its memory when it shows the memory alone.
    const bool memory = t->DisplaySetting() == TraceDisplay::Memory;
    const double* a = memory ? t->GetFormattedMemory() : t->GetFormattedData();
    const double* b = memory ? t->GetFormattedMemory2() : t->GetFormattedData2();
    double m = std::isfinite(a[0]) ? std::fabs(a[0]) : 0.0;
    for (int i = 0; i < n; ++i)
        for (double v : {a[i], b[i]})
            if (std::isfinite(v))
                m = std::max(m, std::fabs(v));
    return m;
}

bool AutoScale(CChannel& channel, int trace)
{
    CTrace* t = channel.GetTrace(trace);
    double max = 0, min = 0;
    if (!t || !TraceMinMax(channel, trace, max, min))
        return false;
    const int n = std::max(t->GetDivisions(), 1);
    const double mid = (max + min) / 2;
    const std::string format = t->GetFormatName();
    double s;
    // A chart's scale is its full scale: the largest component, also for a
    // trace that hardly moves (a narrow or zero span), which a step of 0.002
    // would put off the chart.
    if (format.find("Smith") != std::string::npos || format.find("Polar") != std::string::npos)
        s = PolarFullScale(channel, trace);
    else if (max - min < 0.02)
        s = format == "Group Delay" ? (max - min) / 0.8 / n : 0.002;
    else
        s = (max - min) / 0.8 / n;
    s = NiceScaleStep(s);
    t->SetScale(s, AlignRefValue(s, mid), n / 2, n);
    return true;
}
} // namespace ops
