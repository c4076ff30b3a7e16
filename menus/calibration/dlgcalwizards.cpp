/*
 * Defines the pages for the one-port, two-port, one-path and response calibrations: their key
 * tables, the rules that release Done and the resetting of measured flags. The pages read their
 * port, pair or path from the active channel when a rule or caption runs, and FinishCal hands the
 * channel and its kit to the method's finishing function. Flags of kinds 1 to 3 are indexed by
 * port from 0, those of kinds 4 and 5 by path, where pair s owns paths 2s and 2s+1. The two-port
 * page also serves the gain-compression test, which works on the first channel and pair 0.
 */
#include "menus/calibration/dlgcalwizards.h"

#include <cstdio>
#include <mutex>

#include "calibration/calfinish.h"
#include "calibration/calset.h"
#include "calibration/gaincompressioncal.h"
#include "core/strings.h"
#include "core/utils.h"
#include "engine/measurethread.h"
#include "engine/powertest.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgpowertest.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ui/dlgsourceport.h"

namespace
{
// These are also the flag counts handed to ClearFlags: one flag per port for reflections, one per
// path for thru and isolation.
constexpr int kPorts = CChannel::kPorts;
constexpr int kPaths = CChannel::kPaths;

// Takes up to six ints; conversions the pattern lacks are ignored by snprintf, and text beyond 63
// characters is cut.
std::string Format(const char* pattern, int a, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b, c, d, e, f);
    return text;
}

// For resource patterns with one or two numbers; a pattern asking for more would print zeros,
// since Format fills the rest with 0.
std::string FormatId(StringId id, int a, int b = 0)
{
    return Format(LoadResString(id).c_str(), a, b);
}

// The index is port - 1 for open, short and load (1, 2, 3) and the path itself for thru and
// isolation (4, 5). The caller makes the conversion.
bool Measured(const CChannel& c, int kind, int index)
{
    return c.GetStandardMeasured(kind, index) != 0;
}

// The port counts from 1, so port 2 tests the flags at index 1. Open, short and load must all be
// there.
bool ReflectionsMeasured(const CChannel& c, int port)
{
    return Measured(c, 1, port - 1) && Measured(c, 2, port - 1) && Measured(c, 3, port - 1);
}

// Whether any standard of the ports or paths was measured since the last Done.
bool AnyMeasured(const CChannel& c, std::initializer_list<int> ports,
                 std::initializer_list<int> paths)
{
    // Ports count from 1 and flags from 0, hence port - 1; paths already count from 0 and are used
    // as they are.
    for (int port : ports)
        for (int kind = 1; kind <= 3; ++kind)
            if (Measured(c, kind, port - 1))
                return true;
    // An isolation alone is enough here, although Done does not ask for it on any page.
    for (int path : paths)
        for (int kind : {4, 5})
            if (Measured(c, kind, path))
                return true;
    return false;
}

// The count must suit the kinds, kPorts for 1 to 3 and kPaths for 4 and 5, so reflection and path
// kinds are cleared in separate calls.
void ClearFlags(CChannel& c, std::initializer_list<int> kinds, int count)
{
    for (int kind : kinds)
        for (int i = 0; i < count; ++i)
            c.SetStandardMeasured(kind, i, 0);
}

// Done of one method on a channel with its kit.
int Finish(int channel, int (*finish)(CChannel&, const CCalKit&))
{
    // The kit is the one the given channel refers to, which need not be the active channel. A
    // missing channel or kit gives 0 without calling the finishing function.
    CChannel* c = MenuHost().GetChannel(channel);
    const CCalKit* kit = c ? MenuHost().GetCalKit(c->GetCalKitIndex()) : nullptr;
    return kit ? finish(*c, *kit) : 0;
}

// A rule reading the active channel; false without one.
template <class F> std::function<bool()> OnChannel(F f)
{
    // Only the test is captured; the channel is fetched at each call, so a key's rule follows the
    // active channel after the table is built.
    return [f]
    {
        const CChannel* c = MenuChannel(-1);
        return c && f(*c);
    };
}

int OnePortCalPort()
{
    // Port 1 stands in when there is no channel, which keeps the result usable as a port number:
    // the port key then shows S11.
    const CChannel* c = MenuChannel(-1);
    return c ? c->GetOnePortCalPort() : 1;
}

// The two-port page's pair selection: the active channel's, or ports 1
// and 2 for the gain-compression test.
int TwoPortPair()
{
    // The test's pair is fixed, so the active channel's own choice is neither used nor changed.
    if (CDlgCalibration_Calibrate_Full2PortCal::IsGainCompressionMode())
        return 0;
    const CChannel* c = MenuChannel(-1);
    return c ? c->GetTwoPortCalPair() : 0;
}

// The page's pair (lower, higher port) and its path 2s+1.
std::pair<int, int> TwoPortPorts()
{
    // The odd path of a pair yields the lower port first, which the captions and the A and B rows
    // depend on. Pair 0 gives path 1 and ports 1 and 2.
    return GetPortPair(2 * TwoPortPair() + 1);
}

// Names the pair to the thru and isolation rows by its odd path. Done still looks at both
// directions, 2s and 2s+1.
int TwoPortPath()
{
    return 2 * TwoPortPair() + 1;
}

// Despite its name the value is a path, not a pair: it goes unchanged to GetPortPair and serves as
// the index of the thru flag.
int OnePathIndex()
{
    const CChannel* c = MenuChannel(-1);
    return c ? c->GetOnePathPairIndex() : 0;
}

// GetPortPair puts the receiving port first and the source second. One-path reflections are
// measured at the source, so path 1, ports 1 and 2, takes its open, short and load on port 2.
int OnePathSource()
{
    return GetPortPair(OnePathIndex()).second;
}

// A path index as well, with path 0 when there is no channel.
int ResponseThruPath()
{
    const CChannel* c = MenuChannel(-1);
    return c ? c->GetResponseThruPair() : 0;
}

std::string ReflectionText(int port)
{
    return Format("S%d%d", port, port);
}
} // namespace

// Writes a path with the lower port on the left and the arrow pointing from source to receiver.
// Receiver 2 and source 1 give 1->2(S21); receiver 1 and source 2 give 1<-2(S12).
std::string CalPathText(int path, bool withReflection)
{
    const auto [r, s] = GetPortPair(path);
    // Port 0 marks a path that has no ports; it gets an empty text.
    if (r == 0)
        return std::string();
    // The bracket is left open here so that the source's reflection can still be added, as in
    // 1->2(S21, S11); the return closes it.
    std::string text = s < r ? Format("%d->%d(S%d%d", s, r, r, s) : Format("%d<-%d(S%d%d", r, s, r, s);
    if (withReflection)
        text += Format(", S%d%d", s, s);
    return text + ")";
}

// ---------------------------------------------------------------------------

CDlgCalibration_Calibrate_Full1PortCal::CDlgCalibration_Calibrate_Full1PortCal(QWidget* parent)
    : CCalWizardPage(parent, StringId::OnePortCal, ControlId::OnePortCal)
{
    // OnePortCalPort is handed to the standard rows as a function, so they follow a port chosen
    // after the page was built. The broadband text goes with the load row, the other rows repeat
    // their own name.
    SetKeyTable({
        TitleRow(StringId::OnePortCal),
        KeyRow::Action(ControlId::SelectPort, StringId::SelectPort, KeyStyle::RadioValue,
                       [this] { AskPort(FindPanel<CDlgSourceOnePort>(), OnePortCalPort()); })
            .Value([] { return ReflectionText(OnePortCalPort()); }),
        KeyRow::Hidden(ControlId::PortNDUT, StringId::PortNDUT),
        KeyRow::Separator(ControlId::Separator5),
        StandardRow(ControlId::StandardOpen, StringId::StandardOpen, StringId::StandardOpen, kCalKindOpen,
                    OnePortCalPort),
        StandardRow(ControlId::StandardShort, StringId::StandardShort, StringId::StandardShort, kCalKindShort,
                    OnePortCalPort),
        StandardRow(ControlId::StandardLoad, StringId::StandardLoad, StringId::BroadBand, kCalKindLoad,
                    OnePortCalPort),
        KeyRow::Separator(ControlId::Separator6),
        DoneRow(OnChannel([](const CChannel& c) { return ReflectionsMeasured(c, c.GetOnePortCalPort()); })),
        KeyRow::Action(ControlId::OverWrite, StringId::OverWrite, KeyStyle::Command,
                       [this] { OnOverWrite(OverWriteOnePortCal); })
            .Enabled(OnChannel(
                [](const CChannel& c)
                {
                    // One newly measured standard is enough to overwrite, whereas Done needs all
                    // three. OnePortOverWriteFits must also agree for the channel.
                    const int p = c.GetOnePortCalPort();
                    return OnePortOverWriteFits(c) && AnyMeasured(c, {p}, {});
                })),
        CancelRow(),
    });
}

int CDlgCalibration_Calibrate_Full1PortCal::FinishCal(int channel)
{
    return Finish(channel, FinishOnePortCal);
}

void CDlgCalibration_Calibrate_Full1PortCal::OnPortChosen(int entry)
{
    // The entry is the port number itself, counted from 1.
    if (CChannel* c = Channel())
        c->SetOnePortCalPort(entry);
}

void CDlgCalibration_Calibrate_Full1PortCal::ClearMeasuredFlags(CChannel& channel)
{
    // Covers every port, so no flags remain from a port selected earlier. Thru and isolation flags
    // are left alone, since this page does not measure them.
    ClearFlags(channel, {1, 2, 3}, kPorts);
}

// ---------------------------------------------------------------------------

namespace
{
// Rows of the two-port page whose captions carry its ports.
enum TwoPortRow
{
    // Positions for Key(), which skips the title but counts hidden rows and separators. The port
    // key is 0 and a hidden row 1, so port A starts at 2; separator 5 and hidden row 6 put port B
    // at 7; separator 10 puts the thru at 11. Changing the table means changing these too.
    kOpenA = 2,
    kShortA,
    kLoadA,
    kOpenB = 7,
    kShortB,
    kLoadB,
    kThru = 11,
    kIsolation,
};
} // namespace

CDlgCalibration_Calibrate_Full2PortCal::CDlgCalibration_Calibrate_Full2PortCal(QWidget* parent)
    : CCalWizardPage(parent, StringId::TwoPortCal, ControlId::TwoPortCal)
{
    // Functions rather than numbers, because the pair can change and the test mode can come and go
    // while the page exists.
    auto portA = [] { return TwoPortPorts().first; };
    auto portB = [] { return TwoPortPorts().second; };
    SetKeyTable({
        TitleRow(StringId::TwoPortCal),
        KeyRow::Action(ControlId::CalibrateFull2PortCalSelectPort, StringId::SelectPort, KeyStyle::RadioValue,
                       [this]
                       {
                           const CChannel* c = Channel();
                           AskPort(FindPanel<CDlgSourceTwoPort>(), c ? c->GetTwoPortCalPair() : 0);
                       })
            .Value(
                []
                {
                    const auto [a, b] = TwoPortPorts();
                    return Format("%d-%d", a, b);
                })
            .Enabled([] { return !IsGainCompressionMode(); })
            .HideWhen([] { return Instrument().portCount <= 2; }),
        KeyRow::Hidden(ControlId::PortNDUT, StringId::PortNDUT),
        StandardRow(ControlId::TwoPortFirstPortNOpen, StringId::PortNOpen, StringId::StandardOpen,
                    kCalKindOpen, portA),
        StandardRow(ControlId::TwoPortFirstPortNShort, StringId::PortNShort, StringId::StandardShort,
                    kCalKindShort, portA),
        StandardRow(ControlId::TwoPortFirstPortNLoad, StringId::PortNLoad, StringId::BroadBand, kCalKindLoad,
                    portA),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Hidden(ControlId::CalibrateFull2PortCalPortNDUT, StringId::PortNDUT),
        StandardRow(ControlId::TwoPortSecondPortNOpen, StringId::PortNOpen, StringId::StandardOpen,
                    kCalKindOpen, portB),
        StandardRow(ControlId::TwoPortSecondPortNShort, StringId::PortNShort, StringId::StandardShort,
                    kCalKindShort, portB),
        StandardRow(ControlId::TwoPortSecondPortNLoad, StringId::PortNLoad, StringId::BroadBand, kCalKindLoad,
                    portB),
        KeyRow::Separator(ControlId::Separator6),
        StandardRow(ControlId::TwoPortPortNNThru, StringId::PortNNThru, StringId::Thru, kCalKindThru,
                    TwoPortPath),
        StandardRow(ControlId::TwoPortPortNNISOL, StringId::PortNNISOL, StringId::Optional, kCalKindIsolation,
                    TwoPortPath),
        KeyRow::Separator(ControlId::Separator7),
        DoneRow(
            [this]
            {
                // WorkChannel and not Channel: in the gain-compression test the standards are
                // recorded on the first channel, whichever one is active.
                const CChannel* c = WorkChannel();
                if (!c)
                    return false;
                const int s = TwoPortPair();
                const auto [a, b] = GetPortPair(2 * s + 1);
                // Eight flags in all: three reflections on both ports and the thru in both
                // directions. Pair 2, for example, needs the thru on paths 4 and 5. Isolation is
                // optional and not asked for.
                return ReflectionsMeasured(*c, a) && ReflectionsMeasured(*c, b) && Measured(*c, 4, 2 * s) &&
                       Measured(*c, 4, 2 * s + 1);
            }),
        KeyRow::Action(ControlId::OverWrite, StringId::OverWrite, KeyStyle::Command,
                       [this] { OnOverWrite(OverWriteTwoPortCal); })
            .Enabled(OnChannel(
                [](const CChannel& c)
                {
                    // Reads the active channel directly, which is enough because the rule is false
                    // in test mode anyway. Any one standard of the pair, isolation included, makes
                    // an overwrite possible if PairOverWriteFits agrees.
                    const int s = c.GetTwoPortCalPair();
                    const auto [a, b] = GetPortPair(2 * s + 1);
                    // The test's calibration installs no set to overwrite.
                    return !IsGainCompressionMode() && PairOverWriteFits(c, {s}) &&
                           AnyMeasured(c, {a, b}, {2 * s, 2 * s + 1});
                })),
        CancelRow(),
    });
}

void CDlgCalibration_Calibrate_Full2PortCal::RefreshKeys()
{
    // The base refresh runs first, then the port numbers are filled into the captions, so a newly
    // chosen pair shows without rebuilding the table.
    CCalWizardPage::RefreshKeys();
    const auto [a, b] = TwoPortPorts();
    Key(kOpenA).SetCaption(FormatId(StringId::PortNOpen, a));
    Key(kShortA).SetCaption(FormatId(StringId::PortNShort, a));
    Key(kLoadA).SetCaption(FormatId(StringId::PortNLoad, a));
    Key(kOpenB).SetCaption(FormatId(StringId::PortNOpen, b));
    Key(kShortB).SetCaption(FormatId(StringId::PortNShort, b));
    Key(kLoadB).SetCaption(FormatId(StringId::PortNLoad, b));
    Key(kThru).SetCaption(FormatId(StringId::PortNNThru, a, b));
    Key(kIsolation).SetCaption(FormatId(StringId::PortNNISOL, a, b));
}

int CDlgCalibration_Calibrate_Full2PortCal::FinishCal(int channel)
{
    // Outside the test the given channel is finished in the ordinary way.
    if (!IsGainCompressionMode())
        return Finish(channel, FinishTwoPortCal);
    // In the test the channel argument is ignored and index 0 is finished. The key marks are
    // dropped only for a result of 1; after another result they stay as they are.
    const int done = Finish(0, FinishGainCompressionCal);
    if (done == 1)
        ClearKeyMarks();
    return done;
}

// Asks the host each time instead of keeping the answer, so one page object changes between its
// two uses without being told.
bool CDlgCalibration_Calibrate_Full2PortCal::IsGainCompressionMode()
{
    return MenuHost().IsPowerTestMode() != 0;
}

bool CDlgCalibration_Calibrate_Full2PortCal::KnownThruOnly() const
{
    // The test's thru is a delay/thru of the kit.
    return IsGainCompressionMode();
}

// During the test the page goes back to the power test page if there is one, else to the usual
// page of the base class.
CBaseDlg* CDlgCalibration_Calibrate_Full2PortCal::ReturnPage() const
{
    if (IsGainCompressionMode())
        if (CDlgSweepSetup_PowerTest* test = Pages::Find<CDlgSweepSetup_PowerTest>())
            return test;
    return CCalWizardPage::ReturnPage();
}

int CDlgCalibration_Calibrate_Full2PortCal::ReturnKeyId() const
{
    // Must decide by the same two conditions as ReturnPage: the id belongs to a key of the page
    // returned there, and a mismatch would name a key that page does not have.
    return IsGainCompressionMode() && Pages::Find<CDlgSweepSetup_PowerTest>()
               ? int(ControlId::SweepSetupPowerTestCalibrate)
               : CCalWizardPage::ReturnKeyId();
}

CChannel* CDlgCalibration_Calibrate_Full2PortCal::WorkChannel() const
{
    // The Done rule takes its flags from here, so it has to agree with the channel that FinishCal
    // works on, index 0 in the test.
    return IsGainCompressionMode() ? MenuHost().GetChannel(0) : CCalWizardPage::WorkChannel();
}

void CDlgCalibration_Calibrate_Full2PortCal::OnPortChosen(int entry)
{
    // The entry is a pair index. It is stored on the active channel; in the test the port key is
    // disabled and TwoPortPair does not read this value.
    if (CChannel* c = Channel())
        c->SetTwoPortCalPair(entry);
}

void CDlgCalibration_Calibrate_Full2PortCal::ClearMeasuredFlags(CChannel& channel)
{
    // The channel passed in is cleared in both modes; what follows is extra work for the test.
    ClearFlags(channel, {1, 2, 3}, kPorts);
    ClearFlags(channel, {4, 5}, kPaths);
    if (!IsGainCompressionMode())
        return;
    // The test's standards are those of channel 1, recorded level by level.
    if (CChannel* first = MenuHost().GetChannel(0); first && first != &channel)
    {
        // Taken for the first channel only and released at the end of this block, before the store
        // below is touched. When the first channel is the one passed in, its flags are already
        // cleared and the block is skipped.
        std::lock_guard lock(first->GetCritSect());
        ClearFlags(*first, {1, 2, 3}, kPorts);
        ClearFlags(*first, {4, 5}, kPaths);
    }
    // The recorded standards must go along with the flags, or the two would disagree. There may be
    // no store, hence the test of the pointer.
    if (CGainCompressionCal* store = GetPowerTestControl().gainCal)
        store->ClearStandards();
}

// ---------------------------------------------------------------------------

CDlgCalibration_Calibrate_OnePath2Port::CDlgCalibration_Calibrate_OnePath2Port(QWidget* parent)
    : CCalWizardPage(parent, StringId::EnhancedResponse, ControlId::EnhancedResponse)
{
    SetCancelTitle(StringId::OnePath);
    // The rows use two kinds of index: open, short and load take the source port, thru and
    // isolation take the path itself.
    SetKeyTable({
        TitleRow(StringId::EnhancedResponse),
        KeyRow::Action(ControlId::SelectPort, StringId::SelectPort, KeyStyle::RadioValue,
                       [this] { AskPort(FindPanel<CDlgSource_Enhanced>(), OnePathIndex()); })
            .Value([] { return CalPathText(OnePathIndex(), true); }),
        KeyRow::Hidden(ControlId::PortNDUT, StringId::PortNDUT),
        KeyRow::Separator(ControlId::Separator5),
        StandardRow(ControlId::StandardOpen, StringId::StandardOpen, StringId::StandardOpen, kCalKindOpen,
                    OnePathSource),
        StandardRow(ControlId::StandardShort, StringId::StandardShort, StringId::StandardShort, kCalKindShort,
                    OnePathSource),
        StandardRow(ControlId::StandardLoad, StringId::StandardLoad, StringId::BroadBand, kCalKindLoad,
                    OnePathSource),
        StandardRow(ControlId::StandardThru, StringId::Thru, StringId::Thru, kCalKindThru, OnePathIndex),
        StandardRow(ControlId::StandardIsolation, StringId::Isolation, StringId::Optional, kCalKindIsolation,
                    OnePathIndex),
        KeyRow::Separator(ControlId::Separator6),
        DoneRow(OnChannel(
            [](const CChannel& c)
            {
                // Needs the source port's three reflections and the thru in the one chosen
                // direction. For path 1, ports 1 and 2, these are the reflections of port 2 and
                // the thru flag 1; path 0 is not looked at.
                const int p = c.GetOnePathPairIndex();
                return ReflectionsMeasured(c, GetPortPair(p).second) && Measured(c, 4, p);
            })),
        CancelRow(),
    });
}

int CDlgCalibration_Calibrate_OnePath2Port::FinishCal(int channel)
{
    return Finish(channel, FinishOnePathCal);
}

void CDlgCalibration_Calibrate_OnePath2Port::OnPortChosen(int entry)
{
    // The entry is a path index, so it fixes the direction as well as the two ports.
    if (CChannel* c = Channel())
        c->SetOnePathPair(entry);
}

void CDlgCalibration_Calibrate_OnePath2Port::ClearMeasuredFlags(CChannel& channel)
{
    // All ports and paths are cleared, because another path may have been selected while standards
    // were measured.
    ClearFlags(channel, {1, 2, 3}, kPorts);
    ClearFlags(channel, {4, 5}, kPaths);
}

bool CDlgCalibration_Calibrate_OnePath2Port::OneDirection(int kind) const
{
    // Thru and isolation run along the chosen path only, in keeping with Done, which tests a
    // single path flag. The two-port page needs both directions and does not override this.
    return kind == kCalKindThru || kind == kCalKindIsolation;
}

// ---------------------------------------------------------------------------

CDlgCalibration_Calibrate_ResponseReflect::CDlgCalibration_Calibrate_ResponseReflect(QWidget* parent,
                                                                                     int kind)
    : CCalWizardPage(parent, kind == 1 ? StringId::ResponseOpen : StringId::ResponseShort,
                     kind == 1 ? ControlId::ResponseOpen : ControlId::ResponseShort),
      m_kind(kind)
{
    // Wrapped in a lambda because Port is a member that picks the open or the short setting by
    // m_kind.
    auto port = [this] { return Port(); };
    // Kind 1 makes this the open page, any other value the short page. The base class arguments
    // above have to use the parameter, since m_kind is not yet set while the base is constructed.
    const bool open = kind == 1;
    SetKeyTable({
        TitleRow(open ? StringId::ResponseOpen : StringId::ResponseShort),
        KeyRow::Action(ControlId::SelectPort, StringId::SelectPort, KeyStyle::RadioValue,
                       [this] { AskPort(FindPanel<CDlgSourceOnePort>(), Port()); })
            .Value([this] { return ReflectionText(Port()); }),
        KeyRow::Hidden(ControlId::PortNDUT, StringId::PortNDUT),
        KeyRow::Separator(ControlId::Separator5),
        open ? StandardRow(ControlId::StandardOpen, StringId::Open, StringId::Open, kCalKindOpen, port)
             : StandardRow(ControlId::StandardShort, StringId::Short, StringId::Short, kCalKindShort, port),
        StandardRow(ControlId::ResponseLoad, StringId::Load, StringId::BroadBand, kCalKindLoad, port),
        KeyRow::Separator(ControlId::Separator6),
        DoneRow(
            [this]
            {
                // The open or short alone is enough; the load is offered but not required. m_kind
                // serves directly as the flag's kind, so it must be 1 or 2.
                const CChannel* c = Channel();
                return c && Measured(*c, m_kind, Port() - 1);
            }),
        CancelRow(),
    });
}

int CDlgCalibration_Calibrate_ResponseReflect::Port() const
{
    // The channel keeps separate ports for the open and the short response, so choosing one on
    // this page leaves the other page's port as it was.
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return 1;
    return m_kind == 1 ? c->GetResponseOpenPort() : c->GetResponseShortPort();
}

int CDlgCalibration_Calibrate_ResponseReflect::FinishCal(int channel)
{
    return Finish(channel, m_kind == 1 ? FinishResponseOpenCal : FinishResponseShortCal);
}

void CDlgCalibration_Calibrate_ResponseReflect::OnPortChosen(int entry)
{
    CChannel* c = Channel();
    if (!c)
        return;
    // Writes the same setting that Port reads for this kind; the two choices must stay matched.
    if (m_kind == 1)
        c->SetResponseOpenPort(entry);
    else
        c->SetResponseShortPort(entry);
}

void CDlgCalibration_Calibrate_ResponseReflect::ClearMeasuredFlags(CChannel& channel)
{
    // The open page clears kinds 1 and 3, the short page 2 and 3. The other page's reflection
    // flags survive, but the load flags are shared and go in both cases.
    ClearFlags(channel, {m_kind, 3}, kPorts);
}

// ---------------------------------------------------------------------------

CDlgCalibration_Calibrate_ResponseThru::CDlgCalibration_Calibrate_ResponseThru(QWidget* parent)
    : CCalWizardPage(parent, StringId::ResponseThru, ControlId::ResponseThru)
{
    // The isolation row carries the caption of a load here. There are no reflection rows, and Done
    // asks for the thru of the selected path alone.
    SetKeyTable({
        TitleRow(StringId::ResponseThru),
        // Not offered on the model 6002.
        KeyRow::Action(ControlId::SelectPort, StringId::SelectPort, KeyStyle::RadioValue,
                       [this] { AskPort(FindPanel<CDlgSource_ThruSel>(), ResponseThruPath()); })
            .Value([] { return CalPathText(ResponseThruPath(), false); })
            .Enabled([] { return Instrument().identity.modelId != 6002; }),
        KeyRow::Separator(ControlId::Separator5),
        StandardRow(ControlId::StandardThru, StringId::Thru, StringId::Thru, kCalKindThru, ResponseThruPath),
        StandardRow(ControlId::StandardIsolation, StringId::Load, StringId::Optional, kCalKindIsolation,
                    ResponseThruPath),
        KeyRow::Separator(ControlId::Separator6),
        DoneRow(OnChannel([](const CChannel& c) { return Measured(c, 4, c.GetResponseThruPair()); })),
        CancelRow(),
    });
}

int CDlgCalibration_Calibrate_ResponseThru::FinishCal(int channel)
{
    return Finish(channel, FinishResponseThruCal);
}

void CDlgCalibration_Calibrate_ResponseThru::OnPortChosen(int entry)
{
    // The entry is a path, direction included, and is used unchanged as the index of the thru
    // flag.
    if (CChannel* c = Channel())
        c->SetResponseThruPair(entry);
}

void CDlgCalibration_Calibrate_ResponseThru::ClearMeasuredFlags(CChannel& channel)
{
    // Only path flags are reset; reflections measured on other pages remain.
    ClearFlags(channel, {4, 5}, kPaths);
}

bool CDlgCalibration_Calibrate_ResponseThru::OneDirection(int) const
{
    // The kind does not matter, since this page offers just thru and isolation and both follow the
    // one selected path.
    return true;
}
