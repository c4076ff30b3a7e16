#include "menus/response/dlgscale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include <QThread>

#include "app/services/globals.h"
#include "app/services/strings.h"
#include "menus/common/pages.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "plot/graphdlg.h"
#include "ui/dlginput.h"
#include "ui/siformat.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
enum Key
{
    kAutoScale,
    kAutoScaleAll,
    kSeparator1,
    kDivisions,
    kScale,
    kRefPosition,
    kRefValue,
    kSeparator2,
    kDelay,
    kPhaseOffset,
};

// The smallest per-division value an entry accepts.
constexpr double kSmallestStep = 1e-11;

std::string SiText(double x)
{
    std::string prefix, text;
    FormatSIValue(x, prefix, text);
    return text;
}

std::string ScaleText(const CTraceInfo& t, double value)
{
    std::string unit;
    GetScaleDivUnit(t.GetFormatName(), unit);
    return SiText(value) + unit;
}

std::string RefValueText(const CTraceInfo& t, double value)
{
    std::string unit;
    FormatFormatValue(unit, t.GetFormatName(), t.GetParameterName());
    return SiText(value) + unit;
}

CTraceInfo* TraceOf(CGraphDlgContainer* c, int trace)
{
    return c ? c->GetTrace(trace < 0 ? c->GetActiveTrace() : trace) : nullptr;
}

// The graph window of the active trace when c is the active channel (it
// keeps its own copy of the grid).
CGraphDlg* ActiveGraph(CGraphDlgContainer* c)
{
    if (!c || c->GetChannelIndex() != MenuHost().GetActiveChannel())
        return nullptr;
    const ChannelGraph* g = c->GetActiveTraceGraph();
    return g ? g->widget : nullptr;
}

CSkinBtn* ScaleKey(int k)
{
    CDlgScale* scale = Pages::Find<CDlgScale>();
    return scale ? &scale->Key(k) : nullptr;
}

// A Smith or polar grid has no divisions and no reference line.
bool GridOfCircles()
{
    const CTraceInfo* t = MenuTrace(-1, -1);
    const std::string format = t ? t->GetFormatName() : std::string();
    return format.find("Smith") != std::string::npos || format.find("Polar") != std::string::npos;
}

// The trace's delay switch follows its delay.
void FollowDelay()
{
    if (CTraceInfo* t = MenuTrace(-1, -1))
        t->SetDelayOn(t->GetElectricalDelay() != 0);
}

// 1, 2, 5 or 10 times b, the first not below x.
double StepFromBase(double x, double b)
{
    for (double m : {1.0, 2.0, 5.0})
        if (x <= m * b)
            return m * b;
    return 10 * b;
}
} // namespace

CDlgScale::CDlgScale(QWidget* parent) : CKeyTablePage(parent)
{
    auto entry = [this](int k, ControlId id, StringId caption, ValueKind kind, ValueSetter apply,
                        std::string (*text)(const CTraceInfo&))
    {
        return KeyRow::Entry(
                   id, caption, kind, [this, k] { OpenEntry(k); }, std::move(apply))
            .Value(TraceValue(text));
    };
    auto grid = [] { return !GridOfCircles(); };
    SetKeyTable({
        BackRow(StringId::Scale, 1019, {Back::MainMenu, Back::Parent}),
        KeyRow::Action(ControlId::AutoScale, StringId::AutoScale, KeyStyle::Command,
                       [] { AutoScale(-1, -1, 1); }),
        KeyRow::Action(ControlId::AutoScaleAll, StringId::AutoScaleAll, KeyStyle::Command,
                       [this] { OnAutoScaleAll(); }),
        KeyRow::Separator(ControlId::Separator5),
        entry(
            kDivisions, ControlId::Divisions, StringId::Divisions, ValueKind::Divisions,
            [](double v) { SetDivisions(int(v), -1); },
            [](const CTraceInfo& t) { return std::to_string(t.GetDivisions()); })
            .Enabled(grid),
        entry(
            kScale, ControlId::Scale, StringId::Scale, ValueKind::ScalePerDivision,
            [](double v) { SetScalePerDivision(v, -1, -1); },
            [](const CTraceInfo& t) { return ScaleText(t, t.GetScalePerDiv()); }),
        entry(
            kRefPosition, ControlId::RefPosition, StringId::RefPosition, ValueKind::RefPosition,
            [](double v) { SetRefPosition(int(v), -1, -1); },
            [](const CTraceInfo& t) { return std::to_string(t.GetRefPosition()); })
            .Enabled(grid),
        entry(
            kRefValue, ControlId::RefValue, StringId::RefValue, ValueKind::RefValue,
            [](double v) { SetRefValue(v, -1, -1); },
            [](const CTraceInfo& t) { return RefValueText(t, t.GetRefValue()); })
            .Enabled(grid),
        KeyRow::Separator(ControlId::Separator6),
        entry(kDelay, ControlId::ElectricalDelay, StringId::ElectricalDelay, ValueKind::ElectricalDelay,
              SetElectricalDelay, [](const CTraceInfo& t) { return FormatSeconds(t.GetElectricalDelay()); }),
        entry(kPhaseOffset, ControlId::PhaseOffset, StringId::PhaseOffset, ValueKind::PhaseOffset,
              SetPhaseOffset, [](const CTraceInfo& t) { return SiText(t.GetPhaseOffset()) + DegreeSign(); }),
    });
}

void CDlgScale::OpenEntry(int k)
{
    const CTraceInfo* t = MenuTrace(-1, -1);
    if (!t)
        return;
    CSkinBtn& key = Key(k);
    switch (k)
    {
    case kDivisions:
        OpenValueEntry(key, LoadResString(StringId::Divisions), ValueKind::Divisions, 4, 30, 2, 4,
                       t->GetDivisions());
        break;
    case kScale:
        OpenValueEntry(key, LoadResString(StringId::ScalePerDivision), ValueKind::ScalePerDivision,
                       kSmallestStep, 1e6, 1, 5, t->GetScalePerDiv());
        break;
    case kRefPosition:
        OpenValueEntry(key, LoadResString(StringId::RefPosition), ValueKind::RefPosition, 0,
                       t->GetDivisions(), 1, 1, t->GetRefPosition());
        break;
    case kRefValue:
        OpenValueEntry(key, LoadResString(StringId::RefValue), ValueKind::RefValue, -1000, 1000,
                       t->GetScalePerDiv(), 2 * t->GetScalePerDiv(), t->GetRefValue());
        break;
    case kDelay:
        OpenValueEntry(key, LoadResString(StringId::ElectricalDelay), ValueKind::ElectricalDelay, -10, 10, 1,
                       10, t->GetElectricalDelay());
        break;
    case kPhaseOffset:
        OpenValueEntry(key, LoadResString(StringId::PhaseOffset), ValueKind::PhaseOffset, -360, 360, 1, 10,
                       t->GetPhaseOffset());
        break;
    default:
        break;
    }
}

void CDlgScale::SetScalePerDivision(double value, int channel, int trace)
{
    CGraphDlgContainer* c = MenuChannel(channel);
    CTraceInfo* t = TraceOf(c, trace);
    if (!t || t->GetScalePerDiv() == value)
        return;
    t->SetScalePerDiv(value);
    if (CGraphDlg* graph = ActiveGraph(c))
        graph->SetScalePerDivision(value);
    if (CSkinBtn* key = ScaleKey(kScale))
        SetKeyValue(*key, ScaleText(*t, value));
}

void CDlgScale::SetDivisions(int n, int channel)
{
    if (n % 2 != 0)
        n -= 1;
    n = std::clamp(n, 4, 30);
    CGraphDlgContainer* c = MenuChannel(channel);
    CTraceInfo* t = TraceOf(c, -1);
    if (!t || t->GetDivisions() == n)
        return;
    t->SetDivisions(n);
    if (CGraphDlg* graph = ActiveGraph(c))
        graph->SetDivisions(n);
    if (CSkinBtn* key = ScaleKey(kDivisions))
        SetKeyValue(*key, std::to_string(n));
}

void CDlgScale::SetRefPosition(int position, int channel, int trace)
{
    CGraphDlgContainer* c = MenuChannel(channel);
    CTraceInfo* t = TraceOf(c, trace);
    if (!t || t->GetRefPosition() == position)
        return;
    t->SetRefPosition(position);
    if (CGraphDlg* graph = ActiveGraph(c))
        graph->SetReferencePosition(position);
    if (CSkinBtn* key = ScaleKey(kRefPosition))
        SetKeyValue(*key, std::to_string(position));
}

void CDlgScale::SetRefValue(double value, int channel, int trace)
{
    CGraphDlgContainer* c = MenuChannel(channel);
    CTraceInfo* t = TraceOf(c, trace);
    if (!t || t->GetRefValue() == value)
        return;
    t->SetRefValue(value);
    if (CGraphDlg* graph = ActiveGraph(c))
        graph->SetReferenceValue(value);
    if (CSkinBtn* key = ScaleKey(kRefValue))
        SetKeyValue(*key, RefValueText(*t, value));
}

void CDlgScale::SetElectricalDelay(double seconds)
{
    CTraceInfo* t = MenuTrace(-1, -1);
    if (!t)
        return;
    t->SetElectricalDelay(seconds);
    t->SetDelayOn(seconds != 0);
    if (CSkinBtn* key = ScaleKey(kDelay))
        SetKeyValue(*key, FormatSeconds(seconds));
}

void CDlgScale::SetPhaseOffset(double degrees)
{
    CTraceInfo* t = MenuTrace(-1, -1);
    if (!t)
        return;
    t->SetPhaseOffset(degrees);
    if (CSkinBtn* key = ScaleKey(kPhaseOffset))
        SetKeyValue(*key, SiText(degrees) + DegreeSign());
}

int CDlgScale::GetDivisions(int channel)
{
    const CTraceInfo* t = TraceOf(MenuChannel(channel), -1);
    return t ? t->GetDivisions() : 0;
}

double CDlgScale::NiceScaleStep(double x)
{
    // Below the smallest entry (a flat group delay asks for 0) the step is
    // the smallest one an entry takes, and the power of ten comes from the
    // logarithm, where the six-decimal text has no digits left.
    if (!(x >= 1e-6))
    {
        if (!(x > kSmallestStep))
            return kSmallestStep;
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

double CDlgScale::AlignRefValue(double step, double mid)
{
    if (!(step > 0) || !std::isfinite(mid))
        return std::isfinite(mid) ? mid : 0;
    // Cut toward zero in double: the same as a 32-bit cut wherever that one
    // fits, without its overflow for large ratios.
    return std::trunc(mid / step) * step;
}

bool CDlgScale::GetTraceMinMax(CGraphDlgContainer& channel, int trace, double& max, double& min)
{
    CTraceInfo* t = channel.GetTrace(trace);
    const int n = std::clamp(channel.GetPoints(), 0, CGraphDlgContainer::kPoints);
    if (!t || n < 1)
        return false;
    std::lock_guard lock(TraceDataCritSect);
    const double* y = t->GetDisplayMode() == 1 ? t->GetFormattedMemory() : t->GetFormattedData();
    max = min = y[0];
    for (int i = 1; i < n; ++i)
    {
        max = std::max(max, y[i]);
        min = std::min(min, y[i]);
    }
    return true;
}

double CDlgScale::GetPolarFullScale(int channel, int trace)
{
    CGraphDlgContainer* c = MenuChannel(channel);
    CTraceInfo* t = TraceOf(c, trace);
    if (!c || !t)
        return 0;
    const int n = std::clamp(c->GetPoints(), 1, CGraphDlgContainer::kPoints);
    std::lock_guard lock(TraceDataCritSect);
    const double* a = t->GetFormattedData();
    const double* b = t->GetFormattedData2();
    double m = std::fabs(a[0]);
    for (int i = 0; i < n; ++i)
        m = std::max({m, std::fabs(a[i]), std::fabs(b[i])});
    return m;
}

void CDlgScale::AutoScale(int channel, int trace, int)
{
    // A pending entry is applied first; only the user-interface thread has one.
    if (CDlgInput* bar = SoftKeyHost().InputBar();
        bar && QThread::currentThread() == bar->thread() && !bar->isHidden())
        bar->OnOkKey();
    CGraphDlgContainer* c = MenuChannel(channel);
    const int index = c ? (trace < 0 ? c->GetActiveTrace() : trace) : -1;
    CTraceInfo* t = c ? c->GetTrace(index) : nullptr;
    double max = 0, min = 0;
    if (!t || !GetTraceMinMax(*c, index, max, min))
        return;
    const int n = std::max(t->GetDivisions(), 1);
    const double mid = (max + min) / 2;
    const std::string format = t->GetFormatName();
    double s;
    if (max - min < 0.02)
        s = format == "Group Delay" ? (max - min) / 0.8 / n : 0.002;
    else if (format.find("Smith") != std::string::npos || format.find("Polar") != std::string::npos)
        s = GetPolarFullScale(c->GetChannelIndex(), index);
    else
        s = (max - min) / 0.8 / n;
    s = NiceScaleStep(s);
    t->SetScale(s, AlignRefValue(s, mid), n / 2, n);
    OnWidgetThread(Pages::Find<CDlgScale>(),
                   []
                   {
                       if (CDlgScale* scale = Pages::Find<CDlgScale>())
                           scale->UpdateKeys();
                   });
    MenuHost().InvalidateChannel(c->GetChannelIndex());
}

void CDlgScale::OnFormatChanged(int channel)
{
    OnWidgetThread(Pages::Find<CDlgScale>(),
                   []
                   {
                       if (CDlgScale* scale = Pages::Find<CDlgScale>())
                           scale->UpdateKeys();
                   });
    MenuHost().InvalidateChannel(channel);
}

void CDlgScale::OnAutoScaleAll()
{
    CMenuHost& host = MenuHost();
    for (int i = 0; i < host.GetChannelCount(); ++i)
        if (const CGraphDlgContainer* c = host.GetChannel(i))
            for (int j = 0; j < c->GetTraceCount(); ++j)
                AutoScale(i, j, 1);
}

void CDlgScale::UpdateKeys()
{
    RefreshValues();
    FollowDelay();
}

void CDlgScale::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    FollowDelay();
}
