// DISPlay: the channel layout, the active and maximized channel, a channel
// window's graph split and title, what a trace shows of data and memory,
// its scale, the marker annotation, screen update, the fail sign, trace
// colours and the graphs' fixed ones, the docked tables, the soft-key
// column and the program window.
// The handlers run the operations the keys run: the scale ones of
// ops/scale.h, the layouts and windows through the host, which has the
// pages follow.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>

#include "model/channel.h"
#include "model/trace.h"
#include "model/tracechangenotifier.h"
#include "ops/limits.h"
#include "ops/scale.h"
#include "plot/graphview.h"
#include "plot/windowlayout.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpitext.h"
#include "ui/dlginput.h"
#include "ui/softkeyhost.h"

namespace
{
// Most settings have one code for the set form and another for the query, so the handlers tell the
// two apart by the code alone and never search the header for a question mark. kWindowSplitSet
// takes its value from a shared constant, and a clash with another case of the switch in
// ScpiExecDisplay would not compile. A code below kFailSignQuery or above kShow would also need
// kCodes at the end widened.
enum Code : std::uint32_t
{
    kFailSignQuery = 426,
    kFailSignSet = 427,
    kMaximizeSet = 428,
    kMaximizeQuery = 429,
    kSplitSet = 430,
    kSplitQuery = 431,
    kChannelCountQuery = 432,
    kUpdateEnableSet = 433,
    kUpdateEnableQuery = 434,
    kWindowActivate = 435,
    kMarkerAlignSet = 436,
    kMarkerAlignQuery = 437,
    kMarkerSingleSet = 438,
    kMarkerSingleQuery = 439,
    kWindowLabelQuery = 441,
    kXSpacingQuery = 443,
    kWindowMaximizeSet = 444,
    kWindowMaximizeQuery = 445,
    kWindowSplitSet = kScpiWindowSplitCode,
    kWindowSplitQuery = 447,
    kTitleStateQuery = 448,
    kTitleStateSet = 449,
    kTitleDataQuery = 450,
    kTitleDataSet = 451,
    kMarkerXPositionQuery = 452,
    kMarkerXPositionSet = 453,
    kMarkerYPositionQuery = 454,
    kMarkerYPositionSet = 455,
    kMemoryShownQuery = 456,
    kMemoryShownSet = 457,
    kDataShownQuery = 458,
    kDataShownSet = 459,
    kAutoScale = 460,
    kPerDivisionSet = 461,
    kPerDivisionQuery = 462,
    kReferenceLevelSet = 463,
    kReferenceLevelQuery = 464,
    kReferencePositionSet = 465,
    kReferencePositionQuery = 466,
    kDivisionsSet = 467,
    kDivisionsQuery = 468,
    kClockQuery = 473,
    kBackgroundColorQuery = 475,
    kGraticuleColorQuery = 477,
    kLimitColorQuery = 479,
    kColorReset = 480,
    kTraceDataColorSet = 481,
    kTraceDataColorQuery = 482,
    kTraceMemoryColorSet = 483,
    kTraceMemoryColorQuery = 484,
    kImageQuery = 486,
    kSoftKeySet = 487,
    kSoftKeyQuery = 488,
    kTableSet = 489,
    kTableQuery = 490,
    kTableTypeSet = 491,
    kTableTypeQuery = 492,
    kUpdate = 493,
    kMarkerTableSet = 496,
    kMarkerTableQuery = 497,
    kHide = 498,
    kShow = 499,
};

// The reply being built. ScpiExecDisplay clears it before each command and sends it only when a
// handler reports that it holds an answer, so a handler may append to it as well as assign it.
std::string g_reply;

using W = ScpiWords;
using P = ScpiParam;
// In the query or set column of a row, marks a form that has no code: reset and activate rows have
// it for their query, fixed colours for their set form.
constexpr auto kU = kScpiUndefined;
// Fills the query column of the marker position rows, whose queries are matched as words of their
// own and have their code in the set column.
constexpr auto kS = kScpiSetFormOnly;
constexpr auto kN = kScpiNextRow;
// Stands for a node that a table higher up has already matched. The words start at the second
// node, so in DISP:COL1:TRAC2:DATA two of these pass over COL1 and TRAC2 and DATA is tested
// against the fourth node.
constexpr const char* kAny = nullptr;
// The bounds of a reference level: every finite double.
constexpr double kLargestReal = std::numeric_limits<double>::max();

// DISP:COL<n>:TRAC<t>:DATA and MEM.
constexpr ScpiHeaderRow kTraceColorRows[] = {
    {4, false, W{kAny, kAny, "DATA"}, kTraceDataColorQuery, kTraceDataColorSet, P::String},
    {4, false, W{kAny, kAny, "MEM"}, kTraceMemoryColorQuery, kTraceMemoryColorSet, P::String, 3},
};
constexpr ScpiRowTable kTraceColorTable{kTraceColorRows};
// The step names the node, counted from 0, and the length of its keyword: TRAC is node 2 and has
// four letters, so the number after them goes to record.trace.
constexpr ScpiStep kColorTrace[] = {ScpiSuffixStep(2, 4, ScpiField::Trace)};

// DISP:COL<n>: the colour set in the COL node's suffix.
constexpr ScpiHeaderRow kColorRows[] = {
    // The graphs draw their background, grid and limit lines in fixed
    // colours: only their queries.
    {3, false, W{kAny, "BACK"}, kBackgroundColorQuery, kScpiUndefined},
    {3, false, W{kAny, "RES"}, kU, kColorReset},
    {3, false, W{kAny, "GRAT"}, kGraticuleColorQuery, kScpiUndefined},
    {3, false, W{kAny, "LIM"}, kLimitColorQuery, kScpiUndefined},
    ScpiSubtree(4, W{kAny, "TRAC"}, kTraceColorTable).Steps(kColorTrace),
};
constexpr ScpiRowTable kColorTable{kColorRows};
// COL is node 1 with a three-letter keyword. The number lands in record.index1, which the colour
// set commands compare with 1 before they write.
constexpr ScpiStep kColorSet[] = {ScpiSuffixStep(1, 3, ScpiField::Index1)};

// DISP:WIND<ch>:TRAC<t>:ANN:MARK:POS:X|Y: the parameter sits on the last
// node, so the axis has to be it.
constexpr ScpiHeaderRow kMarkerPositionRows[] = {
    {7, false, W{kAny, kAny, kAny, kAny, kAny, "=X?"}, kS, kMarkerXPositionQuery},
    {7, false, W{kAny, kAny, kAny, kAny, kAny, "=Y?"}, kS, kMarkerYPositionQuery},
    {7, false, W{kAny, kAny, kAny, kAny, kAny, "=X"}, kS, kMarkerXPositionSet, P::Int, 1},
    {7, false, W{kAny, kAny, kAny, kAny, kAny, "=Y"}, kS, kMarkerYPositionSet, P::Int, 1},
};
// The question mark belongs to the axis word here, so X? and X are separate rows. The last number
// of a set row is the length of the keyword before the parameter, 1 for X or Y.
constexpr ScpiRowTable kMarkerPositionTable{kMarkerPositionRows};

// MEM and MEM:STAT are two spellings of one setting and share their codes. The short form gives 3
// as its keyword length, since its parameter follows MEM and not a four-letter word.
constexpr ScpiHeaderRow kMemoryShownRows[] = {
    {4, false, W{}, kMemoryShownQuery, kMemoryShownSet, P::Bool, 3},
    {5, false, W{kAny, kAny, kAny, "STAT"}, kMemoryShownQuery, kMemoryShownSet, P::Bool},
};
constexpr ScpiRowTable kMemoryShownTable{kMemoryShownRows};

// The keyword is looked for in the fifth node, right after Y, so these rows match only once an
// optional SCAL has been taken out of the header.
constexpr ScpiHeaderRow kScaleValueRows[] = {
    {5, false, W{kAny, kAny, kAny, "AUTO"}, kU, kAutoScale},
    {5, false, W{kAny, kAny, kAny, "PDIV"}, kPerDivisionQuery, kPerDivisionSet, P::Real},
    {5, false, W{kAny, kAny, kAny, "RLEV"}, kReferenceLevelQuery, kReferenceLevelSet, P::Real},
    {5, false, W{kAny, kAny, kAny, "RPOS"}, kReferencePositionQuery, kReferencePositionSet, P::Int},
};
constexpr ScpiRowTable kScaleValueTable{kScaleValueRows};
// DISP:WIND<ch>:TRAC<t>:Y[:SCAL]:...: SCAL may be left out.
constexpr ScpiStep kSkipScale[] = {ScpiEraseStep(4)};
// With SCAL present, node 4 counted from 0 is erased first: DISP:WIND1:TRAC1:Y:SCAL:PDIV becomes
// DISP:WIND1:TRAC1:Y:PDIV, the shape kScaleValueRows expects. The row naming SCAL stands first
// because the second one names no word at all.
constexpr ScpiHeaderRow kScaleRows[] = {
    ScpiSubtree(5, W{kAny, kAny, kAny, "SCAL"}, kScaleValueTable).Steps(kSkipScale),
    ScpiSubtree(4, W{}, kScaleValueTable),
};
constexpr ScpiRowTable kScaleTable{kScaleRows};

// DISP:WIND<ch>:TRAC<t>: the trace in the TRAC node's suffix.
constexpr ScpiHeaderRow kTraceRows[] = {
    ScpiSubtree(7, W{kAny, kAny, "ANN", "MARK", "POS"}, kMarkerPositionTable),
    ScpiSubtree(4, W{kAny, kAny, "MEM"}, kMemoryShownTable),
    {4, true, W{kAny, kAny, "STAT"}, kDataShownQuery, kDataShownSet, P::Bool},
    ScpiSubtree(4, W{kAny, kAny, "Y"}, kScaleTable),
};
constexpr ScpiRowTable kTraceTable{kTraceRows};
// The suffix comes before the check, which needs the trace number it stores. TRAC is node 2,
// counted from 0. ExecWindow still looks the trace up again before using it.
constexpr ScpiStep kWindowTrace[] = {ScpiSuffixStep(2, 4, ScpiField::Trace), kScpiCheckChannelTrace};

// TITL on its own means the same as TITL:STAT, showing or hiding the title; the title's text is
// reached only through DATA.
constexpr ScpiHeaderRow kTitleRows[] = {
    {3, false, W{}, kTitleStateQuery, kTitleStateSet, P::Bool},
    {4, false, W{kAny, kAny, "STAT"}, kTitleStateQuery, kTitleStateSet, P::Bool},
    {4, false, W{kAny, kAny, "DATA"}, kTitleDataQuery, kTitleDataSet, P::String},
};
constexpr ScpiRowTable kTitleTable{kTitleRows};

// Each setting can be written with or without a closing STAT. ALIG:STAT still takes an alignment
// as text, not ON or OFF, because it shares its code with ALIG.
constexpr ScpiHeaderRow kMarkerAnnotationRows[] = {
    {5, false, W{kAny, kAny, kAny, "ALIG"}, kMarkerAlignQuery, kMarkerAlignSet, P::String},
    {6, false, W{kAny, kAny, kAny, "ALIG", "STAT"}, kMarkerAlignQuery, kMarkerAlignSet, P::String},
    {5, false, W{kAny, kAny, kAny, "SING"}, kMarkerSingleQuery, kMarkerSingleSet, P::Bool},
    {6, false, W{kAny, kAny, kAny, "SING", "STAT"}, kMarkerSingleQuery, kMarkerSingleSet, P::Bool},
};
constexpr ScpiRowTable kMarkerAnnotationTable{kMarkerAnnotationRows};

// The optional SCAL is written out as a second row here, so no erase step is needed and each row
// tests its own node count.
constexpr ScpiHeaderRow kDivisionRows[] = {
    {4, false, W{kAny, kAny, "DIV"}, kDivisionsQuery, kDivisionsSet, P::Int, 3},
    {5, false, W{kAny, kAny, "SCAL", "DIV"}, kDivisionsQuery, kDivisionsSet, P::Int, 3},
};
constexpr ScpiRowTable kDivisionTable{kDivisionRows};

// DISP:WIND<ch>: the channel in the WIND node's suffix.
constexpr ScpiHeaderRow kWindowRows[] = {
    {3, false, W{kAny, "ACT"}, kU, kWindowActivate},
    // The graphs always show their labels, and a segment sweep's x axis is
    // linear in frequency, as a linear sweep's: only these two queries are
    // defined.
    {3, false, W{kAny, "LAB"}, kWindowLabelQuery, kScpiUndefined},
    {3, false, W{kAny, "MAX"}, kWindowMaximizeQuery, kWindowMaximizeSet, P::Bool, 3},
    {3, false, W{kAny, "SPL"}, kWindowSplitQuery, kWindowSplitSet, P::String, 3},
    ScpiSubtree(3, W{kAny, "TITL"}, kTitleTable),
    {4, false, W{kAny, "=X", "SPAC"}, kXSpacingQuery, kScpiUndefined},
    {4, false, W{kAny, "=X?", "SPAC"}, kXSpacingQuery, kScpiUndefined},
    ScpiSubtree(5, W{kAny, "ANN", "MARK"}, kMarkerAnnotationTable),
    ScpiSubtree(4, W{kAny, "Y"}, kDivisionTable),
    ScpiSubtree(4, W{kAny, "TRAC"}, kTraceTable).Steps(kWindowTrace),
};
constexpr ScpiRowTable kWindowTable{kWindowRows};
// WIND is node 1, counted from 0, and its number becomes record.channel, counted from 1. It has to
// be stored before the check step that follows it.
constexpr ScpiStep kWindowChannel[] = {ScpiSuffixStep(1, 4, ScpiField::Channel), kScpiCheckChannel};

// TABL and TABL:STAT switch whichever table was last named with TABL:TYPE, so the type has to be
// sent first when another table is meant.
constexpr ScpiHeaderRow kTableRows[] = {
    {2, false, W{}, kTableQuery, kTableSet, P::Bool},
    {3, false, W{kAny, "STAT"}, kTableQuery, kTableSet, P::Bool},
    {3, false, W{kAny, "TYPE"}, kTableTypeQuery, kTableTypeSet, P::String},
};
constexpr ScpiRowTable kTableTable{kTableRows};

// Switches the marker table directly, whatever type TABL:TYPE has stored. Both ways share
// g_MarkerTableShown.
constexpr ScpiHeaderRow kMarkerTableRows[] = {
    {3, false, W{kAny, "TABL"}, kMarkerTableQuery, kMarkerTableSet, P::Bool},
};
constexpr ScpiRowTable kMarkerTableTable{kMarkerTableRows};

// Node 2 below DISP, in the order it is tested.
constexpr ScpiHeaderRow kDisplayRows[] = {
    {2, true, W{"MAX"}, kMaximizeQuery, kMaximizeSet, P::Bool, 3},
    {2, true, W{"ENAB"}, kUpdateEnableQuery, kUpdateEnableSet, P::Bool},
    {2, true, W{"FSIG"}, kFailSignQuery, kFailSignSet, P::Bool},
    ScpiSubtree(2, W{"WIND"}, kWindowTable).Steps(kWindowChannel),
    ScpiSubtree(2, W{"TABL"}, kTableTable),
    ScpiHeaderRow{2, true, W{"NUM"}, kChannelCountQuery, kN}.QueryFrom(1),
    {2, true, W{"SPL"}, kSplitQuery, kSplitSet, P::String, 3},
    ScpiSubtree(2, W{"COL"}, kColorTable).Steps(kColorSet),
    {2, false, W{"HIDE"}, kU, kHide},
    {2, false, W{"SHOW"}, kU, kShow},
    ScpiSubtree(2, W{"MARK"}, kMarkerTableTable),
    {2, false, W{"UPD"}, kU, kUpdate},
    {3, false, W{"UPD", "IMM"}, kU, kUpdate},
    // The screen is never shown inverted, and the status bar always shows
    // the clock: only their queries.
    {2, false, W{"IMAG"}, kImageQuery, kScpiUndefined},
    {2, false, W{"SKEY"}, kSoftKeyQuery, kSoftKeySet, P::Bool},
    {3, false, W{"SKEY", "STAT"}, kSoftKeyQuery, kSoftKeySet, P::Bool},
    {2, false, W{"CLOC"}, kClockQuery, kScpiUndefined},
};

// Layout or split text: a name of the table or an index within 0..last.
int LayoutIndex(const std::string& text, int (*byName)(const std::string&), int last)
{
    // A name is tried first, so text the table knows is never read as a number.
    const int named = byName(text);
    if (named >= 0)
        return named;
    // At most three characters, all of them digits, so std::stoi can neither throw nor overflow.
    // "007" is read as 7, while "0016" is refused for its length.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    // The last index is itself allowed: with last 16, "16" gives 16 and "17" gives -1.
    const int k = std::stoi(text);
    return k <= last ? k : -1;
}

void SetChannelLayout(const std::string& text)
{
    const int k = LayoutIndex(text, ChannelLayoutIndexOfName, 16);
    // The index counts from 0 and ChannelCountOfLayout takes it from 1, so index 0 is looked up as
    // 1. The test for -1 has to come first, or an unknown name would be looked up as layout 0. A
    // layout with more channels than the host allows is refused whole and the present one stays.
    if (k < 0 || ChannelCountOfLayout(k + 1) > ScpiHost().MaxChannelCount())
    {
        ScpiPushError(-220);
        return;
    }
    ScpiHost().SelectChannelLayout(k);
}

void SetWindowSplit(int channel, const std::string& text)
{
    // This command does not pass through ExecWindow, so the channel number is checked here before
    // it is used as an index.
    if (!ScpiCheckChannel(channel))
        return;
    const int code = LayoutIndex(text, TraceLayoutCodeOfName, 15);
    if (code < 0)
    {
        ScpiPushError(-220);
        return;
    }
    // The active channel and its trace are noted before the split and set again after it, so
    // splitting another channel's window does not move the selection. Reading them after
    // SetTraceLayout could pick up values the new layout had changed. The channel arrives counted
    // from 1 and the host counts from 0.
    CScpiHost& host = ScpiHost();
    const int active = host.GetActiveChannel();
    const int trace = host.GetActiveTrace(active);
    host.SetTraceLayout(channel - 1, code);
    host.SetActiveChannelTrace(active, trace);
}

// What the trace shows: data ON/OFF and memory ON/OFF from each mode (-1:
// unchanged), and whether a mode shows data or memory.
void SetShown(CTrace& t, bool memory, bool on)
{
    CScpiHost& host = ScpiHost();
    // The mode is read, combined and written under one lock, so no other holder of the lock can
    // change it between the read and the write. There is no return before the unlock.
    host.LockSettings();
    const int mode = t.GetDisplayMode();
    // Only modes from Data to Off can be split into a data part and a memory part. A trace in a
    // mode outside that range keeps it, whatever ON or OFF was sent.
    if (mode >= CodeOf(TraceDisplay::Data) && mode <= CodeOf(TraceDisplay::Off))
    {
        const TraceDisplay now = ToTraceDisplay(mode);
        // The half that was not named is carried over from the present mode. Memory ON for a trace
        // showing only data asks for data and memory; data OFF after that asks for memory alone.
        const TraceDisplay next =
            memory ? DisplayShowing(ShowsData(now), on) : DisplayShowing(on, ShowsMemory(now));
        if (next != now)
            t.SetDisplay(next);
    }
    host.UnlockSettings();
    host.RefreshPage("DisplayKeys");
    host.RefreshPage("DisplayMode");
}

bool IsShown(CTrace& t, bool memory)
{
    // The setting is copied under the lock and examined after it is released, so the lock is held
    // only for the read.
    CScpiHost& host = ScpiHost();
    host.LockSettings();
    const TraceDisplay display = t.DisplaySetting();
    host.UnlockSettings();
    return memory ? ShowsMemory(display) : ShowsData(display);
}

std::string Int(const char* format, int v)
{
    // The format has to take exactly one int. With "%+-d" the sign is always written, so 10
    // becomes "+10"; the widest int needs 11 characters and the ending zero, well within the
    // buffer.
    char text[24];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// "r,g,b" of 0..255 each (a part that is not all digits counts 0) into a
// colour value; false with the error queued.
bool ParseColor(const std::string& text, unsigned& color)
{
    const std::vector<std::string> parts = ScpiSplitList(text);
    // Exactly three parts are needed, otherwise error -220. The caller's color is written only at
    // the very end, so a refused text leaves it as it was.
    if (parts.size() != 3)
    {
        ScpiPushError(-220);
        return false;
    }
    unsigned values[3] = {};
    for (size_t i = 0; i < 3; ++i)
    {
        const std::string& p = parts[i];
        const bool digits = !p.empty() && p.find_first_not_of("0123456789") == std::string::npos;
        // Leading zeros do not count: "0255" is 255.
        const std::string value = digits ? p.substr(std::min(p.find_first_not_of('0'), p.size())) : "";
        // The length is tested before std::stoi runs, so a long row of digits cannot overflow it.
        // "256" and "1000" both give -222.
        if (value.size() > 3 || (!value.empty() && std::stoi(value) > 255))
        {
            ScpiPushError(-222);
            return false;
        }
        // An empty value stands for a part of zeros only, such as "000", and for one that is not
        // all digits, such as "-5"; both count as 0.
        values[i] = value.empty() ? 0 : unsigned(std::stoi(value));
    }
    // Red is the lowest byte, then green, then blue: "1,2,3" becomes 1 + 2 * 256 + 3 * 65536 =
    // 197121.
    color = values[0] | values[1] << 8 | values[2] << 16;
    return true;
}

// The reverse of ParseColor: 197121 gives "1,2,3". Bits above the lowest 24 are dropped.
std::string ColorText(unsigned c)
{
    char text[24];
    std::snprintf(text, sizeof text, "%d,%d,%d", int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
    return text;
}

// The trace of a colour command: trace m of channel 1, or with m = 0 the
// active trace of the active channel.
CTrace* ColorTrace(int trace)
{
    // The host counts the active channel from 0 and ScpiTrace takes it from 1, hence the added 1;
    // -1 asks for that channel's active trace.
    if (trace == 0)
        return ScpiTrace(ScpiHost().GetActiveChannel() + 1, -1);
    CTrace* t = ScpiTrace(1, trace);
    if (!t)
        ScpiPushError(51);
    return t;
}

void ResetColors()
{
    // The shared colour tables go back first, because the loop copies each trace's colours out of
    // them; the other way round the traces would keep the old ones. The loop runs to the largest
    // channel count, so channels not on screen are reset too.
    CChannel::ResetColorTables();
    for (int c = 0; c < ScpiHost().MaxChannelCount(); ++c)
        if (CChannel* channel = ScpiHost().GetChannelModel(c))
            for (int i = 0; i < CChannel::kMaxTraces; ++i)
            {
                channel->SetTraceColor(i, CChannel::GetTraceColor(i));
                channel->SetMemTraceColor(i, CChannel::GetMemTraceColor(i));
            }
}

void SetDisplayUpdate(int on)
{
    // The guard lives until the function returns, so it covers the page refresh as well as the
    // change.
    ScpiTraceSettingsGuard guard;
    ScpiHost().SetDisplayUpdate(on);
    ScpiHost().RefreshPage("DisplayKeys");
}

// The table DISP:TABL acts on; any text is stored (kept to a bounded length).
std::string g_tableType = "MARKer";
// The same bound cuts the text when it is stored and limits the query's reply.
constexpr std::size_t kTableTypeMax = 255;

void RefreshAnnotationPages()
{
    ScpiHost().RefreshPage("Annotation");
}

// "VERT"/"VERTical" 1, "HOR"/"HORizontal" 2, "NONE" 0, or a digit 0 to 2;
// -1 for anything else.
int AlignmentOfText(const std::string& text)
{
    // The results are the numbers the command also accepts as digits, so "HOR" and "2" set the
    // same alignment.
    if (ScpiIsWord(text, "VERTical"))
        return 1;
    if (ScpiIsWord(text, "HORizontal"))
        return 2;
    if (ScpiIsWord(text, "NONE"))
        return 0;
    // Only a single character is read as a number. "3" and "02" both end in -1, which the caller
    // turns into error -220.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '2')
        return text[0] - '0';
    return -1;
}

void SetTableShown(bool on)
{
    CScpiHost& host = ScpiHost();
    const std::string& type = g_tableType;
    if (ScpiIsWord(type, "MARKer"))
    {
        // The flag is set here and not in the posted call, so the queries can answer from it
        // without asking the window.
        g_MarkerTableShown = on ? 1 : 0;
        host.RunOnUiThread([on] { SoftKeyHost().ShowMarkerTable(on); });
        return;
    }
    // A table shown here, without its page, gets its rows from that page:
    // those of the active trace or channel.
    const struct
    {
        const char* shortName;
        const char* longName;
        TableView view;
        const char* rowsPage;
    } tables[] = {{"LIM", "LIMit", TableView::Limit, "LimitTableRows"},
                  {"SEGM", "SEGMent", TableView::Segment, "SegmentTableRows"},
                  {"RLIM", "RLIMit", TableView::Ripple, "RippleTableRows"}};
    for (const auto& t : tables)
        if (ScpiIsWord(type, t.shortName, t.longName))
        {
            if (on)
                host.RefreshPage(t.rowsPage);
            // The view and the state are captured by value, so the call does not depend on the
            // local table or on the stored type.
            host.RunOnUiThread([view = t.view, on] { SoftKeyHost().ShowTableView(view, on); });
            return;
        }
    // The type was stored without a check, so one that names no table is reported only here, when
    // the table is switched.
    ScpiPushError(-220);
}

// Whether the table the stored type names is shown; the type is searched
// for the keywords, the ripple limit before the limit line.
bool IsTableShown()
{
    // The keywords in any case.
    const std::string type = ScpiUpperCase(g_tableType);
    if (type.find("MARK") != std::string::npos)
        return g_MarkerTableShown != 0;
    // "RLIMIT" contains "LIM", so the ripple entry has to stand first; otherwise a ripple type
    // would be answered with the state of the limit table.
    const std::pair<const char*, TableView> tables[] = {
        {"RLIM", TableView::Ripple}, {"LIM", TableView::Limit}, {"SEGM", TableView::Segment}};
    for (const auto& [word, view] : tables)
        if (type.find(word) != std::string::npos)
        {
            bool shown = false;
            // The result is written through a reference to a local variable and read right after,
            // so this relies on RunOnUiThread returning only once the call has run. If it merely
            // queued the call, the answer would be false and the reference would dangle.
            ScpiHost().RunOnUiThread([&shown, v = view] { shown = SoftKeyHost().IsTableViewVisible(v); });
            return shown;
        }
    return false;
}

// One repaint of every channel on screen while screen updates are off.
void UpdateDisplayOnce()
{
    // With screen updates on, the command does nothing. Otherwise it covers just the channels of
    // the present layout, not the largest number possible.
    if (ScpiHost().GetDisplayUpdate())
        return;
    for (int c = 0; c < ScpiHost().GetChannelCount(); ++c)
        if (CChannel* channel = ScpiHost().GetChannelModel(c))
            channel->RepaintGraphsOnce();
}

// A changed grid value on the Scale keys and on screen: a held channel
// draws no sweep that would show it.
void ShowScaleChange(CScpiHost& host, int channel, int trace, ops::ScaleSetting setting)
{
    host.ShowScaleValue(channel, trace, setting);
    host.InvalidateChannel(channel);
}

// Returns true when g_reply holds a reply.
bool ExecWindow(ScpiCommandRecord& record)
{
    CScpiHost& host = ScpiHost();
    // The record counts channels from 1, the host from 0: WIND1 is index 0. ScpiChannel below
    // takes the record's own number.
    const int ch = record.channel - 1;
    CChannel* channel = ScpiChannel(record.channel);
    if (!channel)
    {
        ScpiPushError(50);
        return false;
    }
    // First come the codes that need only a channel. The trace is looked up after this switch, so
    // a header without a TRAC node cannot fail for want of a valid trace.
    switch (record.code)
    {
    case kWindowActivate:
        // The channel becomes active with the trace that was already active in it. If a channel is
        // maximized, the layout is run again, since the active channel may now be another one.
        host.SetActiveChannelTrace(ch, channel->GetActiveTrace());
        if (host.IsMaximizeChannel())
            host.LayoutChannels();
        GetTraceChangeNotifier().ShowMarkerMenu();
        return false;
    case kMarkerAlignSet:
    {
        // The text is checked before anything changes, so a wrong word leaves the present
        // alignment alone.
        const int align = AlignmentOfText(record.text);
        if (align < 0)
        {
            ScpiPushError(-220);
            return false;
        }
        channel->SetMarkerAnnotationAlign(align);
        RefreshAnnotationPages();
        host.InvalidateChannel(ch);
        return false;
    }
    case kMarkerAlignQuery:
        g_reply = Int("%d", channel->GetMarkerAnnotationAlign());
        return true;
    case kMarkerSingleSet:
        channel->SetAnnotActiveOnly(record.intValue);
        RefreshAnnotationPages();
        host.InvalidateChannel(ch);
        return false;
    case kMarkerSingleQuery:
        g_reply = Int("%d", channel->IsAnnotActiveOnly());
        return true;
    case kWindowLabelQuery:
        g_reply = "1";
        return true;
    case kXSpacingQuery:
        g_reply = "LINear";
        return true;
    case kWindowMaximizeSet:
        host.SetMaximizeTrace(ch, record.intValue);
        host.RefreshPage("ActiveTraceChannel");
        GetTraceChangeNotifier().ShowMarkerMenu();
        return false;
    case kWindowMaximizeQuery:
        g_reply = channel->IsMaximizeTrace() ? "1" : "0";
        return true;
    case kWindowSplitQuery:
        g_reply = TraceLayoutName(channel->GetTraceLayout());
        return true;
    case kTitleStateQuery:
        g_reply = Int("%d", channel->IsTitleShown());
        return true;
    case kTitleStateSet:
        channel->SetTitleShown(record.intValue ? 1 : 0);
        if (!record.intValue)
            SoftKeyHost().ShowKeyPad(false);
        // The graphs are laid out before the repaint is requested, so it draws them with the
        // title's new state.
        channel->LayoutGraphs();
        host.InvalidateChannel(ch);
        host.RefreshPage("DisplayKeys");
        return false;
    case kTitleDataQuery:
    {
        // An untitled channel answers "NULL", so the reply is never empty for lack of a title.
        // Other text passes through ScpiPrintableText with a length limit.
        const std::string title = channel->GetChannelTitle();
        g_reply = title.empty() ? "NULL" : ScpiPrintableText(title, kScpiErrorTextMax);
        return true;
    }
    case kTitleDataSet:
        host.SetChannelTitle(ch, record.text);
        // Sending a title also shows it if it was hidden, which needs a new layout; with the title
        // already shown, the repaint below is enough.
        if (!channel->IsTitleShown())
        {
            channel->SetTitleShown(1);
            host.RefreshPage("DisplayKeys");
            channel->LayoutGraphs();
        }
        host.InvalidateChannel(ch);
        return false;
    case kDivisionsSet:
        // The keys and the screen are updated only when ops::SetDivisions reports success. The
        // divisions belong to the channel, and the active trace is passed just for showing the
        // value.
        if (ops::SetDivisions(*channel, record.intValue))
            ShowScaleChange(host, ch, channel->GetActiveTrace(), ops::ScaleSetting::Divisions);
        return false;
    case kDivisionsQuery:
        g_reply = Int("%+-d", ops::Divisions(*channel));
        return true;
    }
    // Every code below acts on the trace named in the header. The lookup takes channel and trace
    // counted from 1, while tr, used for the ops calls, counts from 0.
    CTrace* t = ScpiTrace(record.channel, record.trace);
    if (!t)
    {
        ScpiPushError(51);
        return false;
    }
    const int tr = record.trace - 1;
    switch (record.code)
    {
    case kMarkerXPositionQuery:
    case kMarkerYPositionQuery:
        g_reply = Int("%d", record.code == kMarkerXPositionQuery ? t->Markers().GetAnnotationXPos()
                                                                 : t->Markers().GetAnnotationYPos());
        return true;
    case kMarkerXPositionSet:
    case kMarkerYPositionSet:
        // A position outside 0 to 100 is not stored, yet the annotation page is refreshed either
        // way.
        if (ScpiCheckRange(record.intValue, 0, 100))
        {
            record.code == kMarkerXPositionSet ? t->Markers().SetAnnotationXPos(record.intValue)
                                               : t->Markers().SetAnnotationYPos(record.intValue);
            host.InvalidateChannel(ch);
        }
        RefreshAnnotationPages();
        return false;
    case kMemoryShownQuery:
    case kDataShownQuery:
        g_reply = IsShown(*t, record.code == kMemoryShownQuery) ? "1" : "0";
        return true;
    case kMemoryShownSet:
    case kDataShownSet:
        SetShown(*t, record.code == kMemoryShownSet, record.intValue != 0);
        host.InvalidateChannel(ch);
        return false;
    case kAutoScale:
        // A value being typed is applied first, as the Auto Scale key has it.
        ApplyPendingEntry();
        if (ops::AutoScale(*channel, tr))
        {
            host.RefreshPage("ScaleValues");
            host.InvalidateChannel(ch);
        }
        return false;
    case kPerDivisionSet:
        // The range of the Scale key's entry: a step of 0 or below draws no trace.
        if (ScpiCheckRange(record.realValue, ops::kMinScalePerDivision, ops::kMaxScalePerDivision) &&
            ops::SetScalePerDivision(*channel, tr, record.realValue))
            ShowScaleChange(host, ch, tr, ops::ScaleSetting::PerDivision);
        return false;
    case kPerDivisionQuery:
        // This appends to g_reply instead of replacing it, so the answer is right only because
        // ScpiExecDisplay cleared the string first.
        ScpiAppendReal(g_reply, t->GetScalePerDiv());
        return true;
    case kReferenceLevelSet:
        // Any finite value; an overflowing number ("1e999") is out of range.
        if (ScpiCheckRange(record.realValue, -kLargestReal, kLargestReal) &&
            ops::SetRefValue(*channel, tr, record.realValue))
            ShowScaleChange(host, ch, tr, ops::ScaleSetting::RefValue);
        return false;
    case kReferenceLevelQuery:
        ScpiAppendReal(g_reply, t->GetRefValue());
        return true;
    case kReferencePositionSet:
        // The upper limit follows the channel's present number of divisions: with 10 of them, 11
        // is refused. Sending the divisions first therefore matters when both are changed.
        if (ScpiCheckRange(record.intValue, 1, ops::Divisions(*channel)) &&
            ops::SetRefPosition(*channel, tr, record.intValue))
            ShowScaleChange(host, ch, tr, ops::ScaleSetting::RefPosition);
        return false;
    case kReferencePositionQuery:
        g_reply = Int("%+-d", t->GetRefPosition());
        return true;
    }
    // A code that neither switch knows ends here without a reply.
    return false;
}
} // namespace

void ScpiExecDisplay(const ScpiNodeList&, ScpiCommandRecord& record)
{
    g_reply.clear();
    CScpiHost& host = ScpiHost();
    bool send = false;
    switch (record.code)
    {
    case kFailSignQuery:
        // Without an active trace no reply is sent, because send stays false.
        if (const CTrace* t = ScpiTrace(host.GetActiveChannel() + 1, -1))
        {
            g_reply = Int("%d", t->IsFailSignOn());
            send = true;
        }
        break;
    case kFailSignSet:
    {
        // The guard covers the whole case, including the page refresh and the repaint. The fail
        // sign is set through the active trace of the active channel, with no channel taken from
        // the header.
        ScpiTraceSettingsGuard guard;
        if (CChannel* c = host.GetChannelModel(host.GetActiveChannel()))
            ops::SetFailSign(*c, c->GetActiveTrace(), record.intValue != 0);
        host.RefreshPage("LimitTest");
        host.InvalidateChannel(host.GetActiveChannel());
        break;
    }
    case kMaximizeSet:
        host.SetMaximizeChannel(record.intValue);
        break;
    case kMaximizeQuery:
        g_reply = host.IsMaximizeChannel() ? "1" : "0";
        send = true;
        break;
    case kSplitSet:
        SetChannelLayout(record.text);
        break;
    case kSplitQuery:
        g_reply = ChannelLayoutName(host.GetChannelLayout());
        send = true;
        break;
    case kChannelCountQuery:
        g_reply = Int("%d", host.GetChannelCount());
        send = true;
        break;
    case kUpdateEnableSet:
        SetDisplayUpdate(record.intValue);
        break;
    case kUpdateEnableQuery:
        g_reply = Int("%d", host.GetDisplayUpdate());
        send = true;
        break;
    // Handled here and not in ExecWindow, since SetWindowSplit makes its own channel check.
    case kWindowSplitSet:
        SetWindowSplit(record.channel, record.text);
        break;
    case kClockQuery:
        g_reply = "1";
        send = true;
        break;
    case kBackgroundColorQuery:
        g_reply = ColorText(kPlotBackgroundColor);
        send = true;
        break;
    case kGraticuleColorQuery:
        g_reply = ColorText(kPlotGridColor);
        send = true;
        break;
    case kLimitColorQuery:
        g_reply = ColorText(kLimitLineColor);
        send = true;
        break;
    case kColorReset:
        ResetColors();
        // ResetColors also changes channels that are not on screen; only those in the layout need
        // a repaint.
        for (int c = 0; c < host.GetChannelCount(); ++c)
            host.InvalidateChannel(c);
        break;
    case kTraceDataColorSet:
    case kTraceMemoryColorSet:
    {
        unsigned color = 0;
        // The colour is parsed first, so malformed text is reported for any colour set. Only set 1
        // is written: a valid colour sent to COL2 changes nothing.
        if (!ParseColor(record.text, color) || record.index1 != 1)
            break;
        if (CTrace* t = ColorTrace(record.trace))
        {
            record.code == kTraceDataColorSet ? t->SetDataColor(color) : t->SetMemoryColor(color);
            for (int c = 0; c < host.GetChannelCount(); ++c)
                host.InvalidateChannel(c);
        }
        break;
    }
    case kTraceDataColorQuery:
    case kTraceMemoryColorQuery:
        // Trace 0 means the active trace of the active channel, as in the set form. The set number
        // is not tested here, so each set answers with the same colours.
        if (const CTrace* t = ColorTrace(record.trace))
        {
            g_reply = ColorText(record.code == kTraceDataColorQuery ? t->GetColor() : t->GetMemoryColor());
            send = true;
        }
        break;
    case kImageQuery:
        g_reply = "NORMal";
        send = true;
        break;
    case kTableSet:
        SetTableShown(record.intValue != 0);
        break;
    case kTableQuery:
        g_reply = IsTableShown() ? "1" : "0";
        send = true;
        break;
    case kTableTypeSet:
        // Kept as sent apart from the cut to 255 characters; SetTableShown is where the name has
        // to be a known one.
        g_tableType = record.text.substr(0, kTableTypeMax);
        break;
    case kTableTypeQuery:
        g_reply = ScpiPrintableText(g_tableType, kTableTypeMax);
        send = true;
        break;
    case kUpdate:
        UpdateDisplayOnce();
        break;
    case kMarkerTableSet:
        // Both sides are reduced to true or false before they are compared, so repeating the
        // present state makes no call to the UI thread.
        if ((record.intValue != 0) != (g_MarkerTableShown != 0))
        {
            g_MarkerTableShown = record.intValue ? 1 : 0;
            host.RunOnUiThread([on = record.intValue != 0] { SoftKeyHost().ShowMarkerTable(on); });
        }
        break;
    case kMarkerTableQuery:
        g_reply = Int("%d", g_MarkerTableShown.load());
        send = true;
        break;
    case kHide:
    case kShow:
        // The window follows at once; a setting that did not reach the file
        // is reported.
        if (!host.ShowProgramWindow(record.code == kShow))
            ScpiPushError(-200, kScpiFileNotWritten);
        break;
    case kSoftKeySet:
        host.RunOnUiThread([on = record.intValue != 0] { SoftKeyHost().ShowSoftkeyColumn(on); });
        break;
    case kSoftKeyQuery:
        // The answer comes from the column's width: 152 gives 1, any other width gives 0.
        g_reply = Int("%d", g_SoftkeyColumnWidth == 152 ? 1 : 0);
        send = true;
        break;
    default:
        // Codes not handled above belong to a channel window or one of its traces. ExecWindow
        // fills g_reply and returns whether it is to be sent, so its error paths, which return
        // false, send nothing.
        send = ExecWindow(record);
    }
    if (send)
        ScpiSendReply(g_reply);
}

namespace
{
constexpr ScpiRoot kRoots[] = {
    {ScpiRootRank::Display, ScpiRootTest::Contains, "DISP", kDisplayRows},
};
// The span runs from the first code of the enum to the last, so a code added outside it has to
// move one of the ends.
constexpr ScpiCodeSpan kCodes[] = {{kFailSignQuery, kShow}};
// Ties the group together: the root leads to kDisplayRows, which turn a header into a code, and
// ScpiExecDisplay carries that code out.
constexpr ScpiCommandGroup kGroup{"DISPlay", kRoots, kCodes, ScpiExecDisplay};
} // namespace

const ScpiCommandGroup& ScpiDisplayGroup()
{
    // The group is a constant with static storage, so the reference stays valid for the whole run.
    return kGroup;
}
