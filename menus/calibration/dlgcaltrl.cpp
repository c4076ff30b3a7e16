#include "menus/calibration/dlgcaltrl.h"

#include <cstdio>

#include "app/services/strings.h"
#include "app/services/utils.h"
#include "calibration/calfinish.h"
#include "calibration/trlstandardthread.h"
#include "engine/instrumentvalues.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "ui/dlgsourceport.h"

namespace
{
constexpr int kTrlKey = 1925; // on the Calibrate page

std::string Format(unsigned id, int a, int b = 0, int c = 0, int d = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, LoadResString(id).c_str(), a, b, c, d);
    return text;
}

int TrlPair()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    return c ? c->GetTrlPairIndex() : 0;
}

// The pair's ports, lower first.
std::pair<int, int> TrlPorts()
{
    return GetPortPair(2 * TrlPair() + 1);
}

template <class F> std::function<bool()> OnChannel(F f)
{
    return [f]
    {
        const CGraphDlgContainer* c = MenuChannel(-1);
        return c && f(*c, c->GetTrlPairIndex());
    };
}

enum Row
{
    kThruLine = 4,
    kReflect1,
    kReflect2,
    kLineMatch,
    kForward,
    kReverse,
};
} // namespace

CDlgCalibration_Calibtate_TRL_2Port::CDlgCalibration_Calibtate_TRL_2Port(QWidget* parent)
    : CCalWizardPage(parent, 819, kTrlKey)
{
    const bool twoPorts = g_PortCount <= 2;
    auto step = [this](int id, int kind, std::function<int()> port, std::function<bool()> marked)
    {
        return KeyRow::Action(id, 0, 9, [this, kind, port] { StartTrlStep(kind, port()); })
            .Check(std::move(marked))
            .Enabled([this] { return !IsMeasuring(); });
    };
    auto none = [] { return 0; };
    SetKeyTable({
        TitleRow(819),
        KeyRow::Action(1864, 196, 11, [this] { AskPort(FindPanel<CDlgSourceTwoPort>(), TrlPair()); })
            .Value(
                []
                {
                    const auto [a, b] = TrlPorts();
                    char text[16];
                    std::snprintf(text, sizeof text, "%d-%d", a, b);
                    return std::string(text);
                })
            .HideIf(twoPorts),
        KeyRow::Hidden(1866, 634),
        KeyRow::Hidden(1872, 634),
        KeyRow::Separator(1283).HideIf(twoPorts),
        step(1865, kCalKindTrlThru, none,
             OnChannel([](const CGraphDlgContainer& c, int b) { return c.GetTrlThruMeasured(b) != 0; })),
        step(1867, kCalKindTrlReflect, [] { return TrlPorts().first; },
             OnChannel([](const CGraphDlgContainer& c, int b) { return c.GetTrlReflectMeasured(b, 0) != 0; })),
        step(1868, kCalKindTrlReflect, [] { return TrlPorts().second; },
             OnChannel([](const CGraphDlgContainer& c, int b) { return c.GetTrlReflectMeasured(b, 1) != 0; })),
        step(1869, kCalKindTrlLineMatch, none,
             OnChannel([](const CGraphDlgContainer& c, int b)
                       { return c.GetTrlLineMeasured(b, 0) && c.GetTrlLineMeasured(b, 1); })),
        step(1870, kCalKindTrlLineForward, none,
             OnChannel([](const CGraphDlgContainer& c, int b) { return c.GetTrlLineMeasured(b, 0) != 0; })),
        step(1871, kCalKindTrlLineReverse, none,
             OnChannel([](const CGraphDlgContainer& c, int b) { return c.GetTrlLineMeasured(b, 1) != 0; })),
        KeyRow::Separator(1284),
        DoneRow(OnChannel(
            [](const CGraphDlgContainer& c, int b)
            {
                return c.GetTrlThruMeasured(b) && c.GetTrlReflectMeasured(b, 0) && c.GetTrlReflectMeasured(b, 1) &&
                       c.GetTrlLineMeasured(b, 0) && c.GetTrlLineMeasured(b, 1);
            })),
        CancelRow(),
    });
}

bool CDlgCalibration_Calibtate_TRL_2Port::StartTrlStep(int kind, int port)
{
    if (kind < kCalKindTrlThru || kind > kCalKindTrlLineReverse)
        return false;
    const auto [a, b] = TrlPorts();
    CalStandardThreadParam block;
    block.kind = kind;
    block.portPair = {a, b};
    // The reflect names its port, every other step the pair.
    block.port = kind == kCalKindTrlReflect ? port : TrlPair();
    if (kind == kCalKindTrlReflect && port != a && port != b)
        return false;
    return StartStep(block, TrlStandardMeasureThread);
}

void CDlgCalibration_Calibtate_TRL_2Port::RefreshKeys()
{
    CCalWizardPage::RefreshKeys();
    TitleKey().SetCaption(TitleText());
    const auto [a, b] = TrlPorts();
    Key(kThruLine).SetCaption(Format(820, a, b));
    Key(kReflect1).SetCaption(Format(824, a));
    Key(kReflect2).SetCaption(Format(824, b));
    Key(kLineMatch).SetCaption(Format(821, a, b));
    Key(kForward).SetCaption(Format(822, a, b, b, a));
    Key(kReverse).SetCaption(Format(823, a, b, a, b));
}

int CDlgCalibration_Calibtate_TRL_2Port::FinishCal(int channel)
{
    CGraphDlgContainer* c = MenuHost().GetChannel(channel);
    const CCalKit* kit = c ? MenuHost().GetCalKit(c->GetCalKitIndex()) : nullptr;
    return kit ? FinishTrlCal(*c, *kit) : 0;
}

void CDlgCalibration_Calibtate_TRL_2Port::OnPortChosen(int entry)
{
    if (CGraphDlgContainer* c = Channel())
        c->SetTrlPairIndex(entry);
}

void CDlgCalibration_Calibtate_TRL_2Port::ClearMeasuredFlags(CGraphDlgContainer& channel)
{
    for (int b = 0; b < CGraphDlgContainer::kPairs; ++b)
        channel.ClearTrlMeasured(b);
}

CBaseDlg* CDlgCalibration_Calibtate_TRL_2Port::ReturnPage() const
{
    return FindPanel<CDlgCalibration_Calibrate>();
}

std::string CDlgCalibration_Calibtate_TRL_2Port::TitleText() const
{
    return Format(819, 2);
}
