/*
 * Builds two soft-key pages for the marker annotation settings, a main page and one that picks the
 * alignment. Key handlers write to the active channel or trace, ask for a redraw of the channel
 * and refresh the keys, whose texts and check marks are read back from the model. The two
 * positions take a longer path: the key opens a value entry on the present percent, and the setter
 * registered for that value kind stores the result. The font size is one global value, shared by
 * all channels.
 */
#include "menus/response/dlgannotation.h"

#include <cmath>
#include <string>

#include "core/settings.h"
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgmarkerfunctions.h"
#include "model/channel.h"
#include "platform/profile.h"
#include "plot/graphview.h"

namespace
{
// Key positions counted from zero at the row after the back row: ActiveOnly is 0, Align 1, the X
// position 2 and the Y position 3. Inserting a row above them means changing these numbers, or the
// value entry is tied to the wrong key.
constexpr int kXRow = 2, kYRow = 3;
constexpr int kSmallestFont = 14, kLargestFont = 18;

std::string PercentText(int percent)
{
    return std::to_string(percent) + " %";
}

// The handlers call this after storing a setting, since the graphs pick it up only when they draw
// again.
void RedrawActiveChannel()
{
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
}

// Percent entries outside 0 to 100 (or not numbers) are held at the limits.
int Percent(double value)
{
    if (!std::isfinite(value))
        return 100;
    // Clamping comes before truncation: 42.9 gives 42, -5 gives 0 and 250 gives 100.
    return int(std::trunc(std::fmin(100.0, std::fmax(0.0, value))));
}
} // namespace

const char* AnnotationAlignText(int align)
{
    return align == 1 ? "Vertical" : align == 2 ? "Horizontal" : "OFF";
}

CDlgMarkerFunctions_Annotation::CDlgMarkerFunctions_Annotation(QWidget* parent) : CKeyTablePage(parent)
{
    // The setters are static, so they hold no page pointer; each finds the active trace and the
    // page when a value arrives.
    SetValueKindSetter(ValueKind::AnnotationX, SetDataXPosition);
    SetValueKindSetter(ValueKind::AnnotationY, SetDataYPosition);
    SetKeyTable({
        BackRow(StringId::Annotation, ControlId::Annotation, {Back::Parent, Back::To<CDlgMarkerFunctions>})
            .Style(KeyStyle::TitleValue)
            .Value([] { return LoadResString(StringId::Options); }),
        KeyRow::Radio(ControlId::ActiveOnly, StringId::ActiveOnly,
                      [this]
                      {
                          // Index -1 asks for the active channel. Without one nothing is stored,
                          // but the keys are still refreshed.
                          if (CChannel* c = MenuChannel(-1))
                              c->SetAnnotActiveOnly(c->IsAnnotActiveOnly() ? 0 : 1);
                          RedrawActiveChannel();
                          RefreshKeys();
                      })
            .Check(
                []
                {
                    const CChannel* c = MenuChannel(-1);
                    return c && c->IsAnnotActiveOnly();
                }),
        KeyRow::SubPage(
            ControlId::Align, StringId::Align,
            [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkerFunctions_Annotation_Align>()); })
            .Style(KeyStyle::SubPageValue)
            .Value(ChannelValue([](const CChannel& c)
                                { return std::string(AnnotationAlignText(c.GetMarkerAnnotationAlign())); }))
            .EnabledWithPage(),
        KeyRow::Entry(ControlId::DataXPosition, StringId::DataXPosition, ValueKind::AnnotationX,
                      [this]
                      {
                          // Without an active trace no entry opens. The limits 0 and 100 given
                          // here are applied again by Percent when the value is stored.
                          if (const CTrace* t = MenuTrace(-1, -1))
                              OpenValueEntry(Key(kXRow), LoadResString(StringId::DataXPosition),
                                             ValueKind::AnnotationX, 0, 100, 1, 1,
                                             t->Markers().GetAnnotationXPos());
                      })
            .Value(
                TraceValue([](const CTrace& t) { return PercentText(t.Markers().GetAnnotationXPos()); })),
        KeyRow::Entry(ControlId::DataYPosition, StringId::DataYPosition, ValueKind::AnnotationY,
                      [this]
                      {
                          if (const CTrace* t = MenuTrace(-1, -1))
                              OpenValueEntry(Key(kYRow), LoadResString(StringId::DataYPosition),
                                             ValueKind::AnnotationY, 0, 100, 1, 1,
                                             t->Markers().GetAnnotationYPos());
                      })
            .Value(
                TraceValue([](const CTrace& t) { return PercentText(t.Markers().GetAnnotationYPos()); })),
        // The memory value is switched on the Marker Functions page.
        KeyRow::Hidden(ControlId::MemoryValue, StringId::MemoryValue),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Action(ControlId::FontSize, StringId::FontSize, KeyStyle::Value, [this] { OnFontSize(); })
            .Value([] { return KeyText(std::to_string(g_MarkerFontSize)); }),
        KeyRow::Action(ControlId::Frequency, "Frequency", KeyStyle::Value,
                       [this]
                       {
                           if (CChannel* c = MenuChannel(-1))
                               c->SetAnnotStimulusShown(c->IsAnnotStimulusShown() ? 0 : 1);
                           RedrawActiveChannel();
                           RefreshKeys();
                           CDlgMarkerFunctions::UpdateKeys();
                       })
            .Value(ChannelValue([](const CChannel& c)
                                { return OnOffText(c.IsAnnotStimulusShown()); })),
    });
}

void CDlgMarkerFunctions_Annotation::SetDataXPosition(double percent)
{
    if (CTrace* t = MenuTrace(-1, -1))
        t->Markers().SetAnnotationXPos(Percent(percent));
    RedrawActiveChannel();
    // Find gives null while the page does not exist, and the position is stored all the same.
    RefreshIfVisible(Pages::Find<CDlgMarkerFunctions_Annotation>());
}

void CDlgMarkerFunctions_Annotation::SetDataYPosition(double percent)
{
    if (CTrace* t = MenuTrace(-1, -1))
        t->Markers().SetAnnotationYPos(Percent(percent));
    RedrawActiveChannel();
    RefreshIfVisible(Pages::Find<CDlgMarkerFunctions_Annotation>());
}

void CDlgMarkerFunctions_Annotation::OnFontSize()
{
    // Repeated presses step 14, 15, 16, 17, 18; the next sum, 19, is over the largest size and
    // wraps to 14. A size far below the range, such as 10, also lands on 14, because 11 is still
    // too small.
    int size = g_MarkerFontSize + 1;
    if (size > kLargestFont || size < kSmallestFont)
        size = kSmallestFont;
    // The global is what the key text reads, so it must be set before RefreshKeys. The graph view
    // is given the size separately, and the profile entry keeps it in the settings file.
    g_MarkerFontSize = size;
    CGraphView::SetMarkerFontSize(size);
    platform::WriteProfileString("SysInfo", "MarkerFontSize", std::to_string(size), MenuHost().SysConfigPath());
    // The size holds for every channel, so all of them are redrawn, where the other settings
    // redraw the active one alone.
    for (int c = 0; c < MenuHost().GetChannelCount(); ++c)
        MenuHost().InvalidateChannel(c);
    RefreshKeys();
}

void CDlgMarkerFunctions_Annotation::ApplySettings()
{
    // The recalled positions stand: set back to the lower right corner the
    // block would hide all its rows below the graph.
    RefreshKeys();
}

CDlgMarkerFunctions_Annotation_Align::CDlgMarkerFunctions_Annotation_Align(QWidget* parent) : CKeyTablePage(parent)
{
    // One lambda feeds the title value and all three check marks, so they cannot disagree. It
    // captures nothing and is copied into the rows, which keep it after the constructor ends.
    // Without an active channel it gives 0, so OFF is marked.
    auto align = []
    {
        const CChannel* c = MenuChannel(-1);
        return c ? c->GetMarkerAnnotationAlign() : 0;
    };
    SetKeyTable({
        BackRow(StringId::Align, ControlId::Align, {Back::Parent, Back::To<CDlgMarkerFunctions_Annotation>})
            .Style(KeyStyle::TitleValue)
            .Value([align] { return KeyText(AnnotationAlignText(align())); }),
        KeyRow::Radio(ControlId::AnnotationAlignOFF, "OFF", [this] { Select(0); })
            .Check([align] { return align() == 0; }),
        KeyRow::Radio(ControlId::Vertical, "Vertical", [this] { Select(1); })
            .Check([align] { return align() == 1; }),
        KeyRow::Radio(ControlId::Horizontal, "Horizontal", [this] { Select(2); })
            .Check([align] { return align() == 2; }),
    });
}

// Pressing the row already chosen stores the same number again, so one of the three stays
// selected; the only way to switch the annotation arrangement off is the OFF row.
void CDlgMarkerFunctions_Annotation_Align::Select(int align)
{
    if (CChannel* c = MenuChannel(-1))
        c->SetMarkerAnnotationAlign(align);
    RedrawActiveChannel();
    RefreshKeys();
}
