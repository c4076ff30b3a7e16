/*
 * Builds the Analysis menu as a table of keys, each with a label, an on/off text and a page to
 * open. The texts and pages are functions that look up the current channel, trace or page when
 * called, so the table is set once and still follows later changes. SubPage maps a key's id to its
 * page for the whole table. The limit and ripple keys go through OpenTestPage, which adds a check
 * of the sweep type before opening.
 */
#include "menus/analysis/dlganalysis.h"

#include "menus/analysis/dlgfixture.h"
#include "menus/analysis/dlggating.h"
#include "menus/analysis/dlglimittest.h"
#include "menus/analysis/dlgripplelimit.h"
#include "menus/analysis/dlgstable.h"
#include "menus/analysis/dlgtimedomain.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "model/channel.h"
#include "ui/softkeyhost.h"

namespace
{

// Time domain and gating are only on in a linear frequency sweep.
std::function<KeyText()> LinearSweepValue(int (CTrace::*on)() const)
{
    // Takes a member function pointer so that time domain and gating share one rule. The trace's
    // flag counts only in a linear sweep: a trace with gating on reads as off in a power sweep.
    // Without a channel or trace the text is empty.
    return [on]
    {
        const CChannel* c = MenuChannel(-1);
        const CTrace* t = MenuTrace(-1, -1);
        if (!c || !t)
            return KeyText();
        return KeyText(OnOffText(c->SweepTypeSetting() == SweepType::LinearFrequency && (t->*on)()));
    };
}
} // namespace

CDlgAnalysis::CDlgAnalysis(QWidget* parent) : CKeyTablePage(parent)
{
    // Wraps an id into a function that finds the page later. It captures `this` and the id by
    // value, because the table calls it after the constructor has returned and a reference to the
    // local id would dangle.
    auto page = [this](ControlId id) { return [this, id] { return SubPage(int(id)); }; };
    SetKeyTable({
        BackRow(StringId::Analysis, ControlId::Analysis, {Back::MainMenu, Back::Parent}),
        KeyRow::SubPage(ControlId::FixtureSimulator, StringId::FixtureSimulator,
                        page(ControlId::FixtureSimulator))
            .Style(KeyStyle::SubPageValue)
            .Value(ChannelValue([](const CChannel& c) { return OnOffText(c.IsFixtureSimEnabled()); }))
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::TimeDomain, StringId::TimeDomain, page(ControlId::TimeDomain))
            .Style(KeyStyle::SubPageValue)
            .Value(LinearSweepValue(&CTrace::IsTimeDomainOn))
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::Gating, StringId::Gating, page(ControlId::Gating))
            .Style(KeyStyle::SubPageValue)
            .Value(LinearSweepValue(&CTrace::IsGatingOn))
            .EnabledWithPage(),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Hidden(ControlId::Conversion, StringId::Conversion),
        KeyRow::Hidden(ControlId::Unshown8),
        KeyRow::Action(ControlId::LimitTest, StringId::LimitTest, KeyStyle::SubPageValue,
                       [this] { OpenTestPage(int(ControlId::LimitTest)); })
            .Value(TraceValue([](const CTrace& t) { return OnOffText(t.GetLimitTestState()); }))
            .Enabled([this] { return SubPage(int(ControlId::LimitTest)) != nullptr; }),
        KeyRow::Action(ControlId::RippleLimit, StringId::RippleLimit, KeyStyle::SubPageValue,
                       [this] { OpenTestPage(int(ControlId::RippleLimit)); })
            .Value(TraceValue([](const CTrace& t) { return OnOffText(t.IsRippleTestOn()); }))
            .Enabled([this] { return SubPage(int(ControlId::RippleLimit)) != nullptr; }),
        KeyRow::Hidden(ControlId::Unshown9),
        KeyRow::Hidden(ControlId::Unshown12),
        // The only way to the Stable Test page.
        KeyRow::SubPage(ControlId::StableTest, StringId::StableTest, page(ControlId::StableTest))
            .EnabledWithPage(),
        KeyRow::Hidden(ControlId::Unshown13),
    });
}

// Searches anew on each call and may return null, either for an id not listed here or when the
// search finds no page. The limit and ripple keys are disabled while it does. A new key with a
// page needs its own branch here.
CBaseDlg* CDlgAnalysis::SubPage(int controlId) const
{
    if (controlId == int(ControlId::FixtureSimulator))
        return Pages::Find<CDlgAnalysis_Fixture>();
    if (controlId == int(ControlId::LimitTest))
        return Pages::Find<CDlgAnalysis_LimitTest>();
    if (controlId == int(ControlId::TimeDomain))
        return Pages::Find<CDlgAnalysis_TimeDomain>();
    if (controlId == int(ControlId::Gating))
        return Pages::Find<CDlgAnalysis_Gating>();
    if (controlId == int(ControlId::RippleLimit))
        return Pages::Find<CDlgAnalysis_RippleLimit>();
    if (controlId == int(ControlId::StableTest))
        return Pages::Find<CDlgAnalysis_Stable>();
    return nullptr;
}

void CDlgAnalysis::OpenTestPage(int controlId)
{
    // Looked up again although the key's enabled state already depends on it, since the pointer is
    // used below.
    CBaseDlg* page = SubPage(controlId);
    const CChannel* c = MenuChannel(-1);
    // The key is not disabled in a power sweep, so a press simply ends here without opening
    // anything.
    if (!page || !c || c->SweepTypeSetting() == SweepType::PowerSweep)
        return;
    OpenSubPage(*page);
}
