#include "menus/analysis/dlgtimedomain.h"

#include <algorithm>
#include <cmath>

#include "core/numbertext.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "errcorr.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "model/graphdlgcontainer.h"
#include "model/timeaxis.h"
#include "ops/timedomain.h"
#include "ui/softkeyhost.h"

namespace
{
enum Row
{
    kSwitch = 0,
    kUnit = 1,
    kStart = 3,
    kStop = 4,
    kCenter = 5,
    kSpan = 6,
    kType = 8,
    kWindow = 9,
    kVelocity = 11,
};

constexpr double kTimeLimit = 3.33367e-5;

CDlgAnalysis_TimeDomain_Window* g_window = nullptr;
CDlgAnalysis_TimeDomain_Type* g_type = nullptr;

double Center(const CTraceInfo& t)
{
    double start, stop, center, span;
    t.GetTimeDomainRange(start, stop, center, span);
    return center;
}

double Span(const CTraceInfo& t)
{
    double start, stop, center, span;
    t.GetTimeDomainRange(start, stop, center, span);
    return span;
}

double ToMetres(const CTraceInfo& t, double seconds)
{
    return CErrCorr().TDTFTime2Distance(seconds * 1e9, t.GetVelocityFactor());
}

std::string TimeText(const CTraceInfo& t, double seconds)
{
    return TimeAxisText(t, seconds);
}

bool Linear(const CGraphDlgContainer* c)
{
    return c && c->SweepTypeSetting() == SweepType::LinearFrequency;
}

// An entered range value on the active trace; the page shows the new range.
void ApplyActive(bool (*apply)(CGraphDlgContainer&, int, double), double v)
{
    CDlgAnalysis_TimeDomain* timeDomain = Pages::Find<CDlgAnalysis_TimeDomain>();
    CGraphDlgContainer* c = MenuChannel(-1);
    if (c && apply(*c, c->GetActiveTrace(), v) && timeDomain)
        RefreshKeysOf(timeDomain);
}
} // namespace

std::string TimeDomainTypeName(int type)
{
    switch (type)
    {
    case 0:
        return LoadResString(284);
    case 1:
        return LoadResString(556);
    case 2:
        return LoadResString(557);
    default:
        return std::string();
    }
}

std::string WindowName(double beta)
{
    if (beta == 13)
        return LoadResString(445);
    if (beta == 6)
        return LoadResString(558);
    if (beta == 0)
        return LoadResString(446);
    return LoadResString(560);
}

CDlgAnalysis_TimeDomain::CDlgAnalysis_TimeDomain(QWidget* parent) : CKeyTablePage(parent)
{
    auto time = [](double (*get)(const CTraceInfo&))
    { return TraceValue([get](const CTraceInfo& t) { return TimeText(t, get(t)); }); };
    auto open = [this](int row, int kind, int caption, double (*get)(const CTraceInfo&))
    {
        return [this, row, kind, caption, get]
        {
            if (const CTraceInfo* t = MenuTrace(-1, -1))
                OpenTimeEntry(row, kind, caption, get(*t));
        };
    };
    auto start = [](const CTraceInfo& t) { return t.GetTimeDomainStart(); };
    auto stop = [](const CTraceInfo& t) { return t.GetTimeDomainStop(); };
    SetKeyTable({
        BackRow(542, 1107, {Back::To<CDlgAnalysis>, Back::Parent}),
        KeyRow::Toggle(1107, 542, [this] { OnTimeDomain(); })
            .State(
                []
                {
                    const CTraceInfo* t = MenuTrace(-1, -1);
                    return Linear(MenuChannel(-1)) && t ? t->IsTimeDomainOn() : 0;
                }),
        KeyRow::Toggle(1857, 692, [this] { OnUnit(); })
            .State(
                []
                {
                    const CTraceInfo* t = MenuTrace(-1, -1);
                    return t && t->GetTimeDomainUnit() == 1 ? 1 : 0;
                }),
        KeyRow::Separator(1283),
        KeyRow::Entry(1101, 561, 17, open(kStart, 17, 561, start),
                      [](double v) { ApplyActive(ops::ApplyTimeStart, v); })
            .Value(time(start)),
        KeyRow::Entry(1103, 562, 18, open(kStop, 18, 562, stop),
                      [](double v) { ApplyActive(ops::ApplyTimeStop, v); })
            .Value(time(stop)),
        KeyRow::Entry(1102, 563, 19, open(kCenter, 19, 563, Center),
                      [](double v) { ApplyActive(ops::ApplyTimeCenter, v); })
            .Value(time(Center)),
        KeyRow::Entry(1082, 564, 20, open(kSpan, 20, 564, Span),
                      [](double v) { ApplyActive(ops::ApplyTimeSpan, v); })
            .Value(time(Span)),
        KeyRow::Separator(1284),
        KeyRow::SubPage(1362, 283, [] { return static_cast<CBaseDlg*>(g_type); })
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue([](const CTraceInfo& t) { return TimeDomainTypeName(t.GetTimeDomainType()); })),
        KeyRow::SubPage(1051, 553, [] { return static_cast<CBaseDlg*>(g_window); })
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue([](const CTraceInfo& t) { return WindowName(t.GetWindowBeta()); })),
        KeyRow::Separator(1285),
        KeyRow::Entry(
            1083, 555, 16,
            [this]
            {
                if (const CTraceInfo* t = MenuTrace(-1, -1))
                    OpenValueEntry(Key(kVelocity), LoadResString(555), 16, 0.01, 1, 0.01, 0.1,
                                   t->GetVelocityFactor());
            },
            SetVelocityFactor)
            .Value(TraceValue([](const CTraceInfo& t) { return FixedNumberText(t.GetVelocityFactor()); })),
    });
    Key(kUnit).SetStateTexts("s", "m");
}

void CDlgAnalysis_TimeDomain::SetVelocityFactor(double v)
{
    CDlgAnalysis_TimeDomain* timeDomain = Pages::Find<CDlgAnalysis_TimeDomain>();
    CTraceInfo* t = MenuTrace(-1, -1);
    if (!t || !std::isfinite(v))
        return;
    t->SetVelocityFactor(ClampValue(v, 0.01, 1));
    if (timeDomain)
        SetKeyValue(timeDomain->Key(kVelocity), FixedNumberText(t->GetVelocityFactor()));
}

void CDlgAnalysis_TimeDomain::OnTimeDomain()
{
    const int state = Key(kSwitch).GetState();
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c || !ops::SetTransform(*c, c->GetActiveTrace(), state != 0))
    {
        // Only a linear sweep transforms: the key falls back.
        RefreshRow(kSwitch);
        return;
    }
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
}

void CDlgAnalysis_TimeDomain::OnUnit()
{
    if (CTraceInfo* t = MenuTrace(-1, -1))
        t->SetTimeDomainUnit(Key(kUnit).GetState() != 0 ? 1 : 0);
    RefreshKeys();
}

void CDlgAnalysis_TimeDomain::OpenTimeEntry(int row, int kind, int caption, double seconds)
{
    const CTraceInfo* t = MenuTrace(-1, -1);
    if (!t)
        return;
    double values[] = {-kTimeLimit, kTimeLimit, 2e-9, 1e-8, seconds};
    if (t->GetTimeDomainUnit() == 1)
        for (double& v : values)
            v = ToMetres(*t, v);
    OpenValueEntry(Key(row), LoadResString(caption), kind, values[0], values[1], values[2], values[3],
                   values[4]);
}

CDlgAnalysis_TimeDomain_Type::CDlgAnalysis_TimeDomain_Type(QWidget* parent) : CKeyTablePage(parent)
{
    g_type = this;
    auto type = [](int code)
    {
        return [code]
        {
            const CTraceInfo* t = MenuTrace(-1, -1);
            return t && t->GetTimeDomainType() == code;
        };
    };
    SetKeyTable({
        BackRow(283, 1362, {Back::To<CDlgAnalysis_TimeDomain>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(TraceValue([](const CTraceInfo& t) { return TimeDomainTypeName(t.GetTimeDomainType()); })),
        KeyRow::Radio(1380, 284, [this] { Select(0); }).Check(type(0)),
        KeyRow::Radio(1381, 556, [this] { Select(1); }).Check(type(1)),
        KeyRow::Radio(1382, 557, [this] { Select(2); }).Check(type(2)),
    });
}

void CDlgAnalysis_TimeDomain_Type::Select(int type)
{
    if (CTraceInfo* t = MenuTrace(-1, -1))
        t->SetTimeDomainType(type);
    RefreshKeys();
}

CDlgAnalysis_TimeDomain_Window::CDlgAnalysis_TimeDomain_Window(QWidget* parent) : CKeyTablePage(parent)
{
    g_window = this;
    auto beta = [](double b)
    {
        return [b]
        {
            const CTraceInfo* t = MenuTrace(-1, -1);
            return t && t->GetWindowBeta() == b;
        };
    };
    SetKeyTable({
        BackRow(553, 1051, {Back::To<CDlgAnalysis_TimeDomain>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(TraceValue([](const CTraceInfo& t) { return WindowName(t.GetWindowBeta()); })),
        KeyRow::Radio(1336, 445, [this] { Select(0, 13); }).Check(beta(13)),
        KeyRow::Radio(1383, 558, [this] { Select(1, 6); }).Check(beta(6)),
        KeyRow::Radio(1337, 446, [this] { Select(2, 0); }).Check(beta(0)),
        KeyRow::Entry(
            1385, 560, 22, [this] { OnKaiserBeta(); }, SetBeta)
            .Value(TraceValue(
                [](const CTraceInfo& t)
                {
                    std::string prefix, text;
                    FormatSIValue(t.GetWindowBeta(), prefix, text);
                    return text;
                })),
        // The impulse width follows the beta; this column never sets it.
        KeyRow::Hidden(1384, 559),
    });
}

CDlgAnalysis_TimeDomain_Window::~CDlgAnalysis_TimeDomain_Window()
{
    if (g_window == this)
        g_window = nullptr;
}

void CDlgAnalysis_TimeDomain_Window::SetBeta(double beta)
{
    CTraceInfo* t = MenuTrace(-1, -1);
    if (!t || !std::isfinite(beta))
        return;
    t->SetWindowBeta(ClampValue(beta, 0, 13));
    RefreshKeysOf(g_window);
}

void CDlgAnalysis_TimeDomain_Window::Select(int code, double beta)
{
    if (CTraceInfo* t = MenuTrace(-1, -1))
        t->SetWindowType(code);
    SetBeta(beta);
}

void CDlgAnalysis_TimeDomain_Window::OnKaiserBeta()
{
    if (const CTraceInfo* t = MenuTrace(-1, -1))
        OpenValueEntry(Key(3), LoadResString(560), 22, 0, 13, 1, 2, t->GetWindowBeta());
}
