/*
 * Fills the two soft-key pages that switch the active trace's parameter conversion on or off and
 * choose which conversion it applies. A key press on either page goes through ChangeActive, which
 * hands an ops setter the active channel and its active trace, runs the follow-up of a format
 * change and refreshes both pages where they are visible. The kFunctions table supplies the radio
 * keys, the value lines and ConversionFunctionText, so all of them share one numbering.
 */
#include "menus/analysis/dlgconversion.h"

#include "core/globals.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgformat.h"
#include "model/channel.h"

namespace
{

constexpr ControlId kConversionKey = ControlId::Conversion;
constexpr ControlId kFunctionKey = ControlId::Function;

struct FunctionRow
{
    ControlId controlId;
    const char* caption;
    const char* valueText; // with the full-width colon
};

// The row index is the conversion code: the Inverse row stands at index 4, so its key sends 4 to
// the setter and is checked when the trace reports 4. Moving a row changes what its key selects.
constexpr FunctionRow kFunctions[CDlgAnalysis_Conversion_Function::kFunctionCount] = {
    {ControlId::ZReflection, "Z:Reflection", "Z\uFF1AReflection"},
    {ControlId::ZTransmission, "Z:Transmission", "Z\uFF1ATransmission"},
    {ControlId::YReflection, "Y:Reflection", "Y\uFF1AReflection"},
    {ControlId::YTransmission, "Y:Transmission", "Y\uFF1ATransmission"},
    {ControlId::Inverse, "1/S:Inverse", "1/S\uFF1AInverse"},
    {ControlId::ZTransShunt, "Z:Trans-Shunt", "Z\uFF1ATrans-Shunt"},
    {ControlId::YTransShunt, "Y:Trans-Shunt", "Y\uFF1ATrans-Shunt"},
    {ControlId::Conjugation, "Conjugation", "Conjugation"},
};

// With no active trace, or with a code outside the table, the key gets no value text instead of a
// stale or made-up one.
KeyText ActiveFunctionText()
{
    const CTrace* t = MenuTrace(-1, -1);
    const char* text = t ? ConversionFunctionText(t->GetConversionFunction()) : nullptr;
    return text ? KeyText(text) : std::nullopt;
}

// The active trace's conversion after a key: the converted data follow on
// the next sweep; a held channel is formatted and drawn anew now.
void ChangeActive(bool (*set)(CChannel&, int, int), int value)
{
    // A missing channel and a setter that returns false both end here, so nothing is redrawn for a
    // change that did not take place.
    CChannel* c = MenuChannel(-1);
    if (!c || !set(*c, c->GetActiveTrace(), value))
        return;
    AfterFormatChange(c->GetChannelIndex(), -1);
    // The casts give both pointers one element type, which the braced list needs. Either page may
    // be null.
    for (CBaseDlg* page : {static_cast<CBaseDlg*>(Pages::Find<CDlgAnalysis_Conversion>()),
                           static_cast<CBaseDlg*>(Pages::Find<CDlgAnalysis_Conversion_Function>())})
        if (page)
            RefreshIfVisible(page);
}
} // namespace

const char* ConversionFunctionText(int code)
{
    return code >= 0 && code < CDlgAnalysis_Conversion_Function::kFunctionCount ? kFunctions[code].valueText
                                                                                 : nullptr;
}

// --- Conversion ------------------------------------------------------------------

CDlgAnalysis_Conversion::CDlgAnalysis_Conversion(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::Conversion, kConversionKey, {Back::To<CDlgAnalysis>, Back::Parent}),
        KeyRow::Toggle(kConversionKey, StringId::Conversion, [this] { OnConversion(); })
            .State(
                []
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    return t ? t->IsConversionOn() : 0;
                }),
        KeyRow::SubPage(kFunctionKey, "Function",
                        [] { return Pages::Find<CDlgAnalysis_Conversion_Function>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(ActiveFunctionText)
            .EnabledWithPage(),
    });
    Key(1).SetValueText(kFunctions[0].valueText);
}

void CDlgAnalysis_Conversion::OnConversion()
{
    // The wanted state is read from the toggle key itself, not worked out by inverting the trace.
    ChangeActive(ops::SetTraceConversionOn, Key(0).GetState());
}

// --- Function --------------------------------------------------------------------

CDlgAnalysis_Conversion_Function::CDlgAnalysis_Conversion_Function(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> table{
        BackRow("Function", kFunctionKey, {Back::To<CDlgAnalysis_Conversion>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(ActiveFunctionText)};
    // The lambdas capture k by value because they are called long after the loop has ended.
    for (int k = 0; k < kFunctionCount; ++k)
        table.push_back(KeyRow::Radio(kFunctions[k].controlId, kFunctions[k].caption, [this, k] { SelectFunction(k); })
                            .Check(
                                [k]
                                {
                                    const CTrace* t = MenuTrace(-1, -1);
                                    return t && t->GetConversionFunction() == k;
                                }));
    SetKeyTable(std::move(table));
    TitleKey().SetValueText(kFunctions[0].valueText);
    Key(0).SetCheck(1);
}

void CDlgAnalysis_Conversion_Function::SelectFunction(int code)
{
    ChangeActive(ops::SetTraceConversionFunction, code);
    // ChangeActive returns before its own refresh when the setter fails. This call still runs
    // then, so the radio checks follow the trace and not the key just pressed.
    RefreshKeys();
}
