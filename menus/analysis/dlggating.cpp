/*
 * Runs the gating pages for the active trace: the switch, the gate's start, stop, center and span,
 * its type and its shape. A value entry opens through OpenGateEntry, and the number entered goes
 * through ApplyActive to the ops function for that field; type and shape are set on the trace
 * directly. Each accepted change ends in AfterFormatChange. The shape page is reached through
 * g_shape, which its constructor sets.
 */
#include "menus/analysis/dlggating.h"

#include <array>
#include <cmath>

#include "core/siformat.h"
#include "core/strings.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgformat.h"
#include "model/channel.h"
#include "ops/timedomain.h"
#include "ui/softkeyhost.h"

namespace
{
// Positions in the key table after the title. Rows 1 and 6 are separators; if rows are added or
// moved there, these numbers have to follow, or the handlers read and refresh the wrong key.
enum Row
{
    kSwitch = 0,
    kStart = 2,
    kStop = 3,
    kCenter = 4,
    kSpan = 5,
    kType = 7,
};

// Null until the shape page is constructed. The Shape row reads it inside its callback instead of
// storing the pointer when the table is built.
CDlgAnalysis_Gating_Shape* g_shape = nullptr;

// Start, stop, center, span.
using Gate = std::array<double, 4>;

// The four places are the field numbers 0 to 3 that the key table and OpenGateEntry use.
Gate GateOf(const CTrace& t)
{
    Gate g{};
    t.GetGateRange(g[0], g[1], g[2], g[3]);
    return g;
}

std::string Seconds(double v)
{
    std::string prefix, text;
    FormatSIValue(v, prefix, text);
    return text + "s";
}

// An entered gate value on the active trace; the page shows a changed gate.
void ApplyActive(ops::GateChange (*apply)(CChannel&, int, double), double v)
{
    // A missing channel or a result other than Changed ends here without a refresh. After a change
    // the whole page is refreshed, since all four value rows show the same gate.
    CDlgAnalysis_Gating* gating = Pages::Find<CDlgAnalysis_Gating>();
    CChannel* c = MenuChannel(-1);
    if (!c || apply(*c, c->GetActiveTrace(), v) != ops::GateChange::Changed)
        return;
    if (gating)
        RefreshKeysOf(gating);
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}
} // namespace

std::string GateShapeName(int shape)
{
    // The shape code is the index, so the order of the ids is fixed by it: code 2 loads string
    // 558. A code outside 0 to 3 gives an empty text.
    static const int ids[] = {445, 566, 558, 446};
    return shape >= 0 && shape <= 3 ? LoadResString(unsigned(ids[shape])) : std::string();
}

CDlgAnalysis_Gating::CDlgAnalysis_Gating(QWidget* parent) : CKeyTablePage(parent)
{
    auto value = [](int field)
    { return TraceValue([field](const CTrace& t) { return Seconds(GateOf(t)[size_t(field)]); }); };
    // Start, stop and center may be negative and run from -L to L; span is a width, so it starts
    // at 0 and has a maximum of its own.
    const double L = ops::kGateLimit;
    SetKeyTable({
        BackRow(StringId::Gating, ControlId::Gating, {Back::To<CDlgAnalysis>, Back::Parent}),
        KeyRow::Toggle(ControlId::Gating, StringId::Gating, [this] { OnGating(); })
            .State(
                []
                {
                    // The key shows off when the sweep is not linear in frequency, even if the
                    // trace itself has gating on.
                    const CChannel* c = MenuChannel(-1);
                    const CTrace* t = MenuTrace(-1, -1);
                    return c && t && c->SweepTypeSetting() == SweepType::LinearFrequency ? t->IsGatingOn()
                                                                                         : 0;
                }),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Entry(
            ControlId::Start, StringId::Start, ValueKind::GateStart,
            [this, L] { OpenGateEntry(kStart, ValueKind::GateStart, 214, -L, L, 0); },
            [](double v) { ApplyActive(ops::ApplyGateStart, v); })
            .Value(value(0)),
        KeyRow::Entry(
            ControlId::Stop, StringId::Stop, ValueKind::GateStop,
            [this, L] { OpenGateEntry(kStop, ValueKind::GateStop, 215, -L, L, 1); },
            [](double v) { ApplyActive(ops::ApplyGateStop, v); })
            .Value(value(1)),
        KeyRow::Entry(
            ControlId::Center, StringId::Center, ValueKind::GateCenter,
            [this, L] { OpenGateEntry(kCenter, ValueKind::GateCenter, 216, -L, L, 2); },
            [](double v) { ApplyActive(ops::ApplyGateCenter, v); })
            .Value(value(2)),
        KeyRow::Entry(
            ControlId::Span, StringId::Span, ValueKind::GateSpan,
            [this] { OpenGateEntry(kSpan, ValueKind::GateSpan, 217, 0, 1.3335e-7, 3); },
            [](double v) { ApplyActive(ops::ApplyGateSpan, v); })
            .Value(value(3)),
        KeyRow::Separator(ControlId::Separator6),
        KeyRow::Toggle(ControlId::Type, StringId::Type, [this] { OnType(); })
            .State(
                []
                {
                    NamedMutexScope lock;
                    const CTrace* t = MenuTrace(-1, -1);
                    return t && t->GetGateType() == 1 ? 1 : 0;
                }),
        KeyRow::SubPage(ControlId::Shape, StringId::Shape, [] { return static_cast<CBaseDlg*>(g_shape); })
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue([](const CTrace& t) { return GateShapeName(t.GetGateShape()); })),
    });
    Key(kType).SetStateTexts(LoadResString(StringId::Notch), LoadResString(StringId::Bandpass));
}

void CDlgAnalysis_Gating::OnGating()
{
    CChannel* c = MenuChannel(-1);
    // The key's own state is the requested setting.
    if (!c || !ops::SetGating(*c, c->GetActiveTrace(), Key(kSwitch).GetState() != 0))
    {
        // Only a linear sweep gates: the key falls back.
        RefreshRow(kSwitch);
        return;
    }
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}

void CDlgAnalysis_Gating::OnType()
{
    {
        // The inner block ends the lock's scope before AfterFormatChange runs.
        NamedMutexScope lock;
        CTrace* t = MenuTrace(-1, -1);
        if (!t)
            return;
        t->SetGateType(Key(kType).GetState() == 1 ? 1 : 0);
    }
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}

// The title is a string id, and field picks the gate value the entry starts with. Without a trace
// nothing opens.
void CDlgAnalysis_Gating::OpenGateEntry(int row, ValueKind kind, int title, double minimum, double maximum,
                                        int field)
{
    if (const CTrace* t = MenuTrace(-1, -1))
        OpenValueEntry(Key(row), LoadResString(unsigned(title)), kind, minimum, maximum, 2e-9, 1e-8,
                       GateOf(*t)[size_t(field)]);
}

CDlgAnalysis_Gating_Shape::CDlgAnalysis_Gating_Shape(QWidget* parent) : CKeyTablePage(parent)
{
    g_shape = this;
    // The code is bound when the row is built, while the trace is looked up at each check; with no
    // trace no shape is marked.
    auto shape = [](int code)
    {
        return [code]
        {
            const CTrace* t = MenuTrace(-1, -1);
            return t && t->GetGateShape() == code;
        };
    };
    SetKeyTable({
        BackRow(StringId::Shape, ControlId::Shape, {Back::To<CDlgAnalysis_Gating>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(TraceValue([](const CTrace& t) { return GateShapeName(t.GetGateShape()); })),
        KeyRow::Radio(ControlId::WindowMaximum, StringId::WindowMaximum, [this] { Select(0); })
            .Check(shape(0)),
        KeyRow::Radio(ControlId::Wide, StringId::Wide, [this] { Select(1); }).Check(shape(1)),
        KeyRow::Radio(ControlId::Normal, StringId::Normal, [this] { Select(2); }).Check(shape(2)),
        KeyRow::Radio(ControlId::WindowMinimum, StringId::WindowMinimum, [this] { Select(3); })
            .Check(shape(3)),
    });
}

void CDlgAnalysis_Gating_Shape::Select(int shape)
{
    CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    t->SetGateShape(shape);
    // The title key is not pressed after a choice, so the check marks have to be brought up to
    // date here.
    RefreshKeys();
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}
