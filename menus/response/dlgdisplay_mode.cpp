// The display mode and data math pages of the active trace.
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgdisplay.h"
#include "menus/response/dlgdisplay_pages.h"
#include "menus/response/dlgformat.h"
#include "model/channel.h"
#include "model/trace.h"

namespace
{

// Indexed by the display mode code, so the order must follow TraceDisplay from Data to Off. The
// text table is one entry shorter because the last mode shows the literal OFF.
constexpr ControlId kModeKeys[4] = {ControlId::DisplayData, ControlId::DisplayMemory,
                                    ControlId::DisplayDataAndMemory, ControlId::OFF};
constexpr StringId kModeText[3] = {StringId::Data, StringId::Memory, StringId::DataAndMemory};
// Indexed by the math operation: 0 divides, 1 multiplies, 2 subtracts, 3 adds and 4 is off. The
// order is tied to the numbers stored in the trace.
constexpr ControlId kMathKeys[5] = {ControlId::MathDataDivMem, ControlId::MathDataTimesMem,
                                    ControlId::MathDataMinusMem, ControlId::MathDataPlusMem, ControlId::OFF};
constexpr StringId kMathText[4] = {StringId::DataDivMem, StringId::DataTimesMem, StringId::DataMinusMem,
                                   StringId::DataPlusMem};

bool MemoryStored()
{
    // Without an active trace there is no memory either, so the keys that depend on this are
    // disabled.
    const CTrace* t = MenuTrace(-1, -1);
    return t && t->IsMemoryStored() != 0;
}

KeyCaption ItemCaption(const StringId* texts, int count, int i)
{
    // The index just past the texts stands for off: with the 3 mode texts, i = 2 gives Data and
    // Memory and i = 3 gives OFF. No lower bound is checked, so i must not be negative.
    return i < count ? KeyCaption(texts[i]) : KeyCaption("OFF");
}

std::string ItemText(const StringId* texts, int count, int i)
{
    return i < count ? LoadResString(texts[i]) : "OFF";
}
} // namespace

CDlgDisplay_Display::CDlgDisplay_Display(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{BackRow(StringId::DisplayTitle, ControlId::Display,
                                     {Back::To<CDlgDisplay>, Back::Parent})
                                 .Style(KeyStyle::TitleValue)
                                 .Value(TraceValue(
                                     [](const CTrace& t) -> std::string
                                     {
                                         // The mode is checked before it is used as an index, and
                                         // one outside the known range leaves the title value
                                         // empty.
                                         const int mode = t.GetDisplayMode();
                                         return mode >= CodeOf(TraceDisplay::Data) &&
                                                        mode <= CodeOf(TraceDisplay::Off)
                                                    ? ItemText(kModeText, 3, mode)
                                                    : "";
                                     }))};
    for (int k = CodeOf(TraceDisplay::Data); k <= CodeOf(TraceDisplay::Off); ++k)
    {
        KeyRow row = KeyRow::Radio(kModeKeys[k], ItemCaption(kModeText, 3, k), [this, k] { SelectMode(k); })
                         .Check(
                             [k]
                             {
                                 const CTrace* t = MenuTrace(-1, -1);
                                 return t && t->GetDisplayMode() == k;
                             });
        // Memory is shown only once there is one.
        if (ShowsMemory(ToTraceDisplay(k)))
            row.Enabled(MemoryStored);
        rows.push_back(std::move(row));
    }
    SetKeyTable(std::move(rows));
}

void CDlgDisplay_Display::RefreshKeys()
{
    // The Memory keys follow the flag as it was; a recalled trace that shows
    // memory holds memory from now on.
    CKeyTablePage::RefreshKeys();
    // The flag is set after the keys were refreshed, so a recalled trace that shows memory without
    // the flag has its Memory keys enabled from the next refresh on, not by this one.
    if (CTrace* t = MenuTrace(-1, -1); t && ShowsMemory(t->DisplaySetting()))
        t->SetMemoryStored(1);
}

void CDlgDisplay_Display::SelectMode(int mode)
{
    CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    // The mode is stored without a range check; the keys pass only codes from Data to Off. Through
    // RefreshKeys below, choosing a mode that shows memory also marks the memory as stored.
    t->SetDisplayMode(mode);
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
    RefreshKeys();
}

CDlgDisplay_DataMath::CDlgDisplay_DataMath(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{BackRow(StringId::DataMath, ControlId::DataMath,
                                     {Back::To<CDlgDisplay>, Back::Parent})
                                 .Style(KeyStyle::TitleValue)
                                 .Value(TraceValue(
                                     [](const CTrace& t) -> KeyText
                                     {
                                         const int op = t.GetMathOperation();
                                         // ItemText would turn any number above 3 into OFF, so an
                                         // unknown operation is sorted out first and gives no
                                         // value at all.
                                         if (op < 0 || op > 4)
                                             return std::nullopt;
                                         return ItemText(kMathText, 4, op);
                                     }))};
    // Unlike the Memory keys of the display mode page, these carry no Enabled condition; without a
    // stored memory it is SelectOperation that turns operations 0 to 3 away.
    for (int k = 0; k < 5; ++k)
        rows.push_back(
            KeyRow::Radio(kMathKeys[k], ItemCaption(kMathText, 4, k), [this, k] { SelectOperation(k); })
                .Check(
                    [k]
                    {
                        const CTrace* t = MenuTrace(-1, -1);
                        return t && t->GetMathOperation() == k;
                    }));
    SetKeyTable(std::move(rows));
}

void CDlgDisplay_DataMath::SelectOperation(int op)
{
    CTrace* t = MenuTrace(-1, -1);
    // Both refusals come before the trace is touched, so a refused key changes nothing and leaves
    // the page open.
    if (!t || op < 0 || op > 4)
        return;
    // Data and memory are combined only once there is a memory.
    if (op < 4 && !t->IsMemoryStored())
        return;
    t->SetMathOperation(op);
    // A held channel does not sweep again: its data are combined anew now.
    AfterFormatChange(-1, -1);
    // The redraw follows AfterFormatChange, so it comes after the trace has been reformatted with
    // the new operation.
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
    RefreshKeys();
    // An accepted operation ends with a press of the title key, the page's back row; choosing a
    // display mode has no such step and stays on its page.
    PressKey(kTitleKeyId);
}
