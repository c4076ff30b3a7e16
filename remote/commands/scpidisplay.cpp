// DISPlay: the channel layout, the active and maximized channel, a channel
// window's graph split and title, what a trace shows of data and memory,
// its scale, the marker annotation, screen update, the fail sign, trace
// colours, the docked tables, the soft-key column and the program window.
// The handlers run the operations the keys run: the scale ones of
// ops/scale.h, the layouts and windows through the host, which has the
// pages follow.
#include <cstdio>
#include <string>
#include <tuple>

#include "menus/analysis/dlglimittest.h"
#include "model/graphdlgcontainer.h"
#include "model/tracechangenotifier.h"
#include "model/traceinfo.h"
#include "ops/scale.h"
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
std::string g_reply;

bool Query(std::size_t i)
{
    return ScpiNodeContains(i, "?");
}

// Node i without its parameter.
std::string Keyword(std::size_t i)
{
    const std::string& node = ScpiHeaderNodes[i];
    return node.substr(0, node.find(' '));
}

int Code(ScpiCommandRecord& record, std::uint32_t query, std::uint32_t set)
{
    record.code = Query(ScpiHeaderNodes.size() - 1) ? query : set;
    return 1;
}

int CodeWith(ScpiCommandRecord& record, std::uint32_t query, std::uint32_t set, ScpiParam kind,
             std::size_t minLength)
{
    Code(record, query, set);
    return record.code == query ? 1 : ScpiParseParameter(kind, minLength, record);
}

int DecodeTrace(ScpiCommandRecord& record)
{
    ScpiNodeList& nodes = ScpiHeaderNodes;
    ScpiGetHeaderSuffix(nodes[2], 4, record.trace);
    if (!ScpiCheckChannelTrace(record.channel, record.trace))
        return 0;
    const std::size_t n = nodes.size();
    if (n >= 7 && ScpiNodeContains(3, "ANN") && ScpiNodeContains(4, "MARK") && ScpiNodeContains(5, "POS"))
    {
        // The parameter sits on the last node, so node 6 has to be it.
        const std::string axis = n == 7 ? Keyword(6) : std::string();
        if (axis == "X?" || axis == "Y?")
        {
            record.code = axis == "X?" ? 452 : 454;
            return 1;
        }
        if (axis == "X" || axis == "Y")
        {
            record.code = axis == "X" ? 453 : 455;
            return ScpiParseParameter(ScpiParam::Int, 1, record);
        }
        return ScpiUndefinedHeader();
    }
    if (ScpiNodeContains(3, "MEM"))
    {
        if (n == 4)
            return CodeWith(record, 456, 457, ScpiParam::Bool, 3);
        if (n == 5 && ScpiNodeContains(4, "STAT"))
            return CodeWith(record, 456, 457, ScpiParam::Bool, 4);
        return ScpiUndefinedHeader();
    }
    if (ScpiNodeContains(3, "STAT"))
        return CodeWith(record, 458, 459, ScpiParam::Bool, 4);
    if (ScpiNodeContains(3, "Y"))
    {
        // "SCAL" may be left out.
        if (n > 4 && ScpiNodeContains(4, "SCAL"))
            nodes.erase(nodes.begin() + 4);
        if (nodes.size() != 5)
            return ScpiUndefinedHeader();
        if (ScpiNodeContains(4, "AUTO"))
        {
            record.code = 460;
            return 1;
        }
        if (ScpiNodeContains(4, "PDIV"))
            return CodeWith(record, 462, 461, ScpiParam::Real, 4);
        if (ScpiNodeContains(4, "RLEV"))
            return CodeWith(record, 464, 463, ScpiParam::Real, 4);
        if (ScpiNodeContains(4, "RPOS"))
            return CodeWith(record, 466, 465, ScpiParam::Int, 4);
    }
    return ScpiUndefinedHeader();
}

int DecodeWindow(ScpiCommandRecord& record)
{
    const ScpiNodeList& nodes = ScpiHeaderNodes;
    ScpiGetHeaderSuffix(nodes[1], 4, record.channel);
    if (!ScpiCheckChannel(record.channel))
        return 0;
    const std::size_t n = nodes.size();
    if (n < 3)
        return ScpiUndefinedHeader();
    if (n == 3 && ScpiNodeContains(2, "ACT"))
    {
        record.code = 435;
        return 1;
    }
    if (n == 3 && ScpiNodeContains(2, "LAB"))
        return CodeWith(record, 441, 440, ScpiParam::Bool, 3);
    if (n == 3 && ScpiNodeContains(2, "MAX"))
        return CodeWith(record, 445, 444, ScpiParam::Bool, 3);
    if (n == 3 && ScpiNodeContains(2, "SPL"))
        return CodeWith(record, 447, 446, ScpiParam::String, 3);
    if (ScpiNodeContains(2, "TITL"))
    {
        if (n == 3)
            return CodeWith(record, 448, 449, ScpiParam::Bool, 4);
        if (n == 4 && ScpiNodeContains(3, "STAT"))
            return CodeWith(record, 448, 449, ScpiParam::Bool, 4);
        if (n == 4 && ScpiNodeContains(3, "DATA"))
            return CodeWith(record, 450, 451, ScpiParam::String, 4);
        return ScpiUndefinedHeader();
    }
    const std::string node2 = Keyword(2);
    if ((node2 == "X" || node2 == "X?") && n == 4 && ScpiNodeContains(3, "SPAC"))
        return CodeWith(record, 443, 442, ScpiParam::String, 4);
    if (ScpiNodeContains(2, "ANN") && n >= 5 && ScpiNodeContains(3, "MARK"))
    {
        const bool plain = n == 5, withState = n == 6 && ScpiNodeContains(5, "STAT");
        if (ScpiNodeContains(4, "ALIG") && (plain || withState))
            return CodeWith(record, 437, 436, ScpiParam::String, 4);
        if (ScpiNodeContains(4, "SING") && (plain || withState))
            return CodeWith(record, 439, 438, ScpiParam::Bool, 4);
        return ScpiUndefinedHeader();
    }
    if (ScpiNodeContains(2, "Y") && n >= 4)
    {
        if ((n == 4 && ScpiNodeContains(3, "DIV")) ||
            (n == 5 && ScpiNodeContains(3, "SCAL") && ScpiNodeContains(4, "DIV")))
            return CodeWith(record, 468, 467, ScpiParam::Int, 3);
        return ScpiUndefinedHeader();
    }
    if (ScpiNodeContains(2, "TRAC") && n >= 4)
        return DecodeTrace(record);
    return ScpiUndefinedHeader();
}

int DecodeColor(ScpiCommandRecord& record)
{
    const ScpiNodeList& nodes = ScpiHeaderNodes;
    ScpiGetHeaderSuffix(nodes[1], 3, record.index1);
    const std::size_t n = nodes.size();
    if (n == 3)
    {
        if (ScpiNodeContains(2, "BACK"))
        {
            if (Query(2))
            {
                record.code = 475;
                return 1;
            }
            // Accepted without effect; the parameter is still checked.
            std::string node = nodes[2];
            std::erase(node, ',');
            record.code = 474;
            return ScpiParseInt(node, 4, record.intValue);
        }
        if (ScpiNodeContains(2, "RES"))
        {
            record.code = 480;
            return 1;
        }
        for (const auto& [word, query, set, minLength] :
             {std::tuple{"GRAT", 477u, 476u, std::size_t(4)}, std::tuple{"LIM", 479u, 478u, std::size_t(3)}})
        {
            if (!ScpiNodeContains(2, word))
                continue;
            std::string node = nodes[2];
            if (Query(2))
            {
                std::erase(node, '?');
                ScpiGetHeaderSuffix(node, minLength + 1, record.index2);
                record.code = query;
                return 1;
            }
            std::erase(node, ',');
            const std::string keyword = node.substr(0, node.find(' '));
            if (keyword.size() < minLength)
                return ScpiUndefinedHeader();
            ScpiGetHeaderSuffix(keyword, minLength, record.index2);
            record.code = set;
            return ScpiParseInt(node, 4, record.intValue);
        }
        return ScpiUndefinedHeader();
    }
    if (n == 4 && ScpiNodeContains(2, "TRAC"))
    {
        ScpiGetHeaderSuffix(nodes[2], 4, record.trace);
        if (ScpiNodeContains(3, "DATA"))
            return CodeWith(record, 482, 481, ScpiParam::String, 4);
        if (ScpiNodeContains(3, "MEM"))
            return CodeWith(record, 484, 483, ScpiParam::String, 3);
    }
    return ScpiUndefinedHeader();
}

// Layout or split text: a name of the table or an index within 0..last.
int LayoutIndex(const std::string& text, int (*byName)(const std::string&), int last)
{
    const int named = byName(text);
    if (named >= 0)
        return named;
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int k = std::stoi(text);
    return k <= last ? k : -1;
}

void SetChannelLayout(const std::string& text)
{
    const int k = LayoutIndex(text, ChannelLayoutIndexOfName, 16);
    if (k < 0 || ChannelCountOfLayout(k + 1) > ScpiHost().MaxChannelCount())
    {
        ScpiPushError(-220);
        return;
    }
    ScpiHost().SelectChannelLayout(k);
}

void SetWindowSplit(int channel, const std::string& text)
{
    if (!ScpiCheckChannel(channel))
        return;
    const int code = LayoutIndex(text, TraceLayoutCodeOfName, 15);
    if (code < 0)
    {
        ScpiPushError(-220);
        return;
    }
    CScpiHost& host = ScpiHost();
    const int active = host.GetActiveChannel();
    const int trace = host.GetActiveTrace(active);
    host.SetTraceLayout(channel - 1, code);
    host.SetActiveChannelTrace(active, trace);
}

// What the trace shows: data ON/OFF and memory ON/OFF from each mode (-1:
// unchanged), and whether a mode shows data or memory.
constexpr int kDataOn[4] = {-1, 2, -1, 0};
constexpr int kDataOff[4] = {3, -1, 1, -1};
constexpr int kMemoryOn[4] = {2, -1, -1, 1};
constexpr int kMemoryOff[4] = {-1, 3, 0, -1};

void SetShown(CTraceInfo& t, bool memory, bool on)
{
    CScpiHost& host = ScpiHost();
    host.LockSettings();
    const int mode = t.GetDisplayMode();
    if (mode >= 0 && mode < 4)
    {
        const int* table = memory ? (on ? kMemoryOn : kMemoryOff) : (on ? kDataOn : kDataOff);
        if (table[mode] >= 0)
            t.SetDisplayMode(table[mode]);
    }
    host.UnlockSettings();
    host.RefreshPage("DisplayPage");
    host.RefreshPage("DisplayMode");
}

bool IsShown(CTraceInfo& t, bool memory)
{
    CScpiHost& host = ScpiHost();
    host.LockSettings();
    const int mode = t.GetDisplayMode();
    host.UnlockSettings();
    return memory ? mode == 1 || mode == 2 : mode == 0 || mode == 2;
}

std::string Int(const char* format, int v)
{
    char text[24];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// "r,g,b" of 0..255 each (a part that is not all digits counts 0) into a
// colour value; false with the error queued.
bool ParseColor(const std::string& text, unsigned& color)
{
    ScpiSplitList(text);
    if (ScpiParameterList.size() != 3)
    {
        ScpiPushError(-220);
        return false;
    }
    unsigned parts[3] = {};
    for (size_t i = 0; i < 3; ++i)
    {
        const std::string& p = ScpiParameterList[i];
        const bool digits = !p.empty() && p.find_first_not_of("0123456789") == std::string::npos;
        if (digits && (p.size() > 3 || std::stoi(p) > 255))
        {
            ScpiPushError(-222);
            return false;
        }
        parts[i] = digits ? unsigned(std::stoi(p)) : 0;
    }
    color = parts[0] | parts[1] << 8 | parts[2] << 16;
    return true;
}

std::string ColorText(unsigned c)
{
    char text[24];
    std::snprintf(text, sizeof text, "%d,%d,%d", int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
    return text;
}

// The trace of a colour command: trace m of channel 1, or with m = 0 the
// active trace of the active channel.
CTraceInfo* ColorTrace(int trace)
{
    if (trace == 0)
        return ScpiTrace(ScpiHost().GetActiveChannel() + 1, -1);
    CTraceInfo* t = ScpiTrace(1, trace);
    if (!t)
        ScpiPushError(51);
    return t;
}

void ResetColors()
{
    CGraphDlgContainer::ResetColorTables();
    for (int c = 0; c < ScpiHost().MaxChannelCount(); ++c)
        if (CGraphDlgContainer* channel = ScpiHost().GetChannelModel(c))
            for (int i = 0; i < CGraphDlgContainer::kMaxTraces; ++i)
            {
                channel->SetTraceColor(i, CGraphDlgContainer::GetTraceColor(i));
                channel->SetMemTraceColor(i, CGraphDlgContainer::GetMemTraceColor(i));
            }
}

void SetDisplayUpdate(int on)
{
    ScpiTraceSettingsGuard guard;
    ScpiHost().SetDisplayUpdate(on);
    ScpiHost().RefreshPage("DisplayPage");
}

// The table DISP:TABL acts on; any text is stored (kept to a bounded length).
std::string g_tableType = "MARKer";
constexpr std::size_t kTableTypeMax = 255;

void RefreshAnnotationPages()
{
    ScpiHost().RefreshPage("Annotation");
}

// "VERT"/"VERTical" 1, "HOR"/"HORizontal" 2, "NONE" 0, or a digit 0 to 2;
// -1 for anything else.
int AlignmentOfText(const std::string& text)
{
    if (text == "VERT" || text == "VERTical")
        return 1;
    if (text == "HOR" || text == "HORizontal")
        return 2;
    if (text == "NONE")
        return 0;
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '2')
        return text[0] - '0';
    return -1;
}

void SetTableShown(bool on)
{
    CScpiHost& host = ScpiHost();
    const std::string& type = g_tableType;
    if (type == "MARK" || type == "MARKer")
    {
        g_MarkerTableShown = on ? 1 : 0;
        host.RunOnUiThread([on] { SoftKeyHost().ShowMarkerTable(on); });
        return;
    }
    const struct
    {
        const char* shortName;
        const char* longName;
        TableView view;
    } tables[] = {{"LIM", "LIMit", TableView::Limit},
                  {"SEGM", "SEGMent", TableView::Segment},
                  {"RLIM", "RLIMit", TableView::Ripple}};
    for (const auto& t : tables)
        if (type == t.shortName || type == t.longName)
        {
            host.RunOnUiThread([view = t.view, on] { SoftKeyHost().ShowTableView(view, on); });
            return;
        }
    ScpiPushError(-220);
}

// Whether the table the stored type names is shown; the type is searched
// for the keywords, the ripple limit before the limit line.
bool IsTableShown()
{
    const std::string& type = g_tableType;
    if (type.find("MARK") != std::string::npos)
        return g_MarkerTableShown != 0;
    const std::pair<const char*, TableView> tables[] = {
        {"RLIM", TableView::Ripple}, {"LIM", TableView::Limit}, {"SEGM", TableView::Segment}};
    for (const auto& [word, view] : tables)
        if (type.find(word) != std::string::npos)
        {
            bool shown = false;
            ScpiHost().RunOnUiThread([&shown, v = view] { shown = SoftKeyHost().IsTableViewVisible(v); });
            return shown;
        }
    return false;
}

// One repaint of every channel on screen while screen updates are off.
void UpdateDisplayOnce()
{
    if (ScpiHost().GetDisplayUpdate())
        return;
    for (int c = 0; c < ScpiHost().GetChannelCount(); ++c)
        if (CGraphDlgContainer* channel = ScpiHost().GetChannelModel(c))
            channel->RepaintGraphsOnce();
}

// Returns true when g_reply holds a reply.
bool ExecWindow(ScpiCommandRecord& record)
{
    CScpiHost& host = ScpiHost();
    const int ch = record.channel - 1;
    CGraphDlgContainer* channel = ScpiChannel(record.channel);
    if (!channel)
    {
        ScpiPushError(50);
        return false;
    }
    switch (record.code)
    {
    case 435:
        host.SetActiveChannelTrace(ch, channel->GetActiveTrace());
        if (host.IsMaximizeChannel())
            host.LayoutChannels();
        GetTraceChangeNotifier().ShowMarkerMenu();
        return false;
    case 436:
    {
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
    case 437:
        g_reply = Int("%d", channel->GetMarkerAnnotationAlign());
        return true;
    case 438:
        channel->SetAnnotActiveOnly(record.intValue);
        RefreshAnnotationPages();
        host.InvalidateChannel(ch);
        return false;
    case 439:
        g_reply = Int("%d", channel->IsAnnotActiveOnly());
        return true;
    case 440:
    case 442:
        return false;
    case 441:
        g_reply = "1";
        return true;
    case 443:
        g_reply = "OBASe";
        return true;
    case 444:
        host.SetMaximizeTrace(ch, record.intValue);
        host.RefreshPage("ActiveTraceChannel");
        GetTraceChangeNotifier().ShowMarkerMenu();
        return false;
    case 445:
        g_reply = channel->IsMaximizeTrace() ? "1" : "0";
        return true;
    case 447:
        g_reply = TraceLayoutName(channel->GetTraceLayout());
        return true;
    case 448:
        g_reply = Int("%d", channel->IsTitleShown());
        return true;
    case 449:
        channel->SetTitleShown(record.intValue ? 1 : 0);
        if (!record.intValue)
            SoftKeyHost().ShowKeyPad(false);
        channel->LayoutGraphs();
        host.InvalidateChannel(ch);
        host.RefreshPage("DisplayPage");
        return false;
    case 450:
        g_reply = channel->GetChannelTitle().empty()
                      ? "NULL"
                      : ScpiPrintableText(channel->GetChannelTitle(), kScpiErrorTextMax);
        return true;
    case 451:
        host.SetChannelTitle(ch, record.text);
        if (!channel->IsTitleShown())
        {
            channel->SetTitleShown(1);
            host.RefreshPage("DisplayPage");
            channel->LayoutGraphs();
        }
        host.InvalidateChannel(ch);
        return false;
    case 467:
        if (ops::SetDivisions(*channel, record.intValue))
            host.ShowScaleValue(ch, channel->GetActiveTrace(), ops::ScaleSetting::Divisions);
        return false;
    case 468:
        g_reply = Int("%+-d", ops::Divisions(*channel));
        return true;
    }
    CTraceInfo* t = ScpiTrace(record.channel, record.trace);
    if (!t)
    {
        ScpiPushError(51);
        return false;
    }
    const int tr = record.trace - 1;
    switch (record.code)
    {
    case 452:
    case 454:
        g_reply = Int("%d", record.code == 452 ? t->Markers().GetAnnotationXPos() : t->Markers().GetAnnotationYPos());
        return true;
    case 453:
    case 455:
        if (ScpiCheckRange(record.intValue, 0, 100))
        {
            record.code == 453 ? t->Markers().SetAnnotationXPos(record.intValue)
                               : t->Markers().SetAnnotationYPos(record.intValue);
            host.InvalidateChannel(ch);
        }
        RefreshAnnotationPages();
        return false;
    case 456:
    case 458:
        g_reply = IsShown(*t, record.code == 456) ? "1" : "0";
        return true;
    case 457:
    case 459:
        SetShown(*t, record.code == 457, record.intValue != 0);
        host.InvalidateChannel(ch);
        return false;
    case 460:
        // A value being typed is applied first, as the Auto Scale key has it.
        ApplyPendingEntry();
        if (ops::AutoScale(*channel, tr))
        {
            host.RefreshPage("ScaleValues");
            host.InvalidateChannel(ch);
        }
        return false;
    case 461:
        if (ops::SetScalePerDivision(*channel, tr, record.realValue))
            host.ShowScaleValue(ch, tr, ops::ScaleSetting::PerDivision);
        return false;
    case 462:
        ScpiAppendReal(g_reply, t->GetScalePerDiv());
        return true;
    case 463:
        if (ops::SetRefValue(*channel, tr, record.realValue))
            host.ShowScaleValue(ch, tr, ops::ScaleSetting::RefValue);
        return false;
    case 464:
        ScpiAppendReal(g_reply, t->GetRefValue());
        return true;
    case 465:
        if (ScpiCheckRange(record.intValue, 1, ops::Divisions(*channel)) &&
            ops::SetRefPosition(*channel, tr, record.intValue))
            host.ShowScaleValue(ch, tr, ops::ScaleSetting::RefPosition);
        return false;
    case 466:
        g_reply = Int("%+-d", t->GetRefPosition());
        return true;
    }
    return false;
}
} // namespace

int ScpiDecodeDisplay(ScpiCommandRecord& record)
{
    const ScpiNodeList& nodes = ScpiHeaderNodes;
    const std::size_t n = nodes.size();
    if (n < 2)
        return ScpiUndefinedHeader();
    record.channel = 1;
    record.trace = 1;
    if (ScpiNodeContains(1, "MAX"))
        return CodeWith(record, 429, 428, ScpiParam::Bool, 3);
    if (ScpiNodeContains(1, "ENAB"))
        return CodeWith(record, 434, 433, ScpiParam::Bool, 4);
    if (ScpiNodeContains(1, "FSIG"))
        return CodeWith(record, 426, 427, ScpiParam::Bool, 4);
    if (ScpiNodeContains(1, "ANN"))
    {
        if ((n == 3 && ScpiNodeContains(2, "FREQ")) ||
            (n == 4 && ScpiNodeContains(2, "FREQ") && ScpiNodeContains(3, "STAT")))
            return CodeWith(record, 470, 469, ScpiParam::Bool, 4);
        return ScpiUndefinedHeader();
    }
    if (ScpiNodeContains(1, "WIND"))
        return DecodeWindow(record);
    if (ScpiNodeContains(1, "TABL"))
    {
        if (n == 2 || (n == 3 && ScpiNodeContains(2, "STAT")))
            return CodeWith(record, 490, 489, ScpiParam::Bool, 4);
        if (n == 3 && ScpiNodeContains(2, "TYPE"))
            return CodeWith(record, 492, 491, ScpiParam::String, 4);
        return ScpiUndefinedHeader();
    }
    if (ScpiNodeContains(1, "NUM") && Query(1))
    {
        record.code = 432;
        return 1;
    }
    if (ScpiNodeContains(1, "SPL"))
        return CodeWith(record, 431, 430, ScpiParam::String, 3);
    if (ScpiNodeContains(1, "COL"))
        return DecodeColor(record);
    if ((ScpiNodeContains(1, "HIDE") || ScpiNodeContains(1, "SHOW")) && n == 2)
    {
        record.code = ScpiNodeContains(1, "HIDE") ? 498 : 499;
        return 1;
    }
    if (ScpiNodeContains(1, "MARK"))
    {
        if (n == 3 && ScpiNodeContains(2, "TABL"))
            return CodeWith(record, 497, 496, ScpiParam::Bool, 4);
        return ScpiUndefinedHeader();
    }
    if (ScpiNodeContains(1, "UPD") && (n == 2 || (n == 3 && ScpiNodeContains(2, "IMM"))))
    {
        record.code = 493;
        return 1;
    }
    if (ScpiNodeContains(1, "IMAG") && n == 2)
        return CodeWith(record, 486, 485, ScpiParam::String, 4);
    if (ScpiNodeContains(1, "SKEY") && (n == 2 || (n == 3 && ScpiNodeContains(2, "STAT"))))
        return CodeWith(record, 488, 487, ScpiParam::Bool, 4);
    if (ScpiNodeContains(1, "CCL") && n == 2)
    {
        record.code = 471;
        return 1;
    }
    if (ScpiNodeContains(1, "CLOC") && n == 2)
        return CodeWith(record, 473, 472, ScpiParam::Bool, 4);
    return ScpiUndefinedHeader();
}

void ScpiExecDisplay(ScpiCommandRecord& record)
{
    g_reply.clear();
    CScpiHost& host = ScpiHost();
    bool send = false;
    switch (record.code)
    {
    case 426:
        if (const CTraceInfo* t = ScpiTrace(host.GetActiveChannel() + 1, -1))
        {
            g_reply = Int("%d", t->IsFailSignOn());
            send = true;
        }
        break;
    case 427:
    {
        ScpiTraceSettingsGuard guard;
        CDlgAnalysis_LimitTest::SetFailSign(-1, -1, record.intValue != 0);
        host.RefreshPage("LimitTest");
        host.InvalidateChannel(host.GetActiveChannel());
        break;
    }
    case 428:
        host.SetMaximizeChannel(record.intValue);
        break;
    case 429:
        g_reply = host.IsMaximizeChannel() ? "1" : "0";
        send = true;
        break;
    case 430:
        SetChannelLayout(record.text);
        break;
    case 431:
        g_reply = ChannelLayoutName(host.GetChannelLayout());
        send = true;
        break;
    case 432:
        g_reply = Int("%d", host.GetChannelCount());
        send = true;
        break;
    case 433:
        SetDisplayUpdate(record.intValue);
        break;
    case 434:
        g_reply = Int("%d", host.GetDisplayUpdate());
        send = true;
        break;
    case 446:
        SetWindowSplit(record.channel, record.text);
        break;
    case 469:
    case 471:
    case 472:
    case 474:
    case 476:
    case 478:
    case 485:
        break;
    case 470:
    case 473:
        g_reply = "1";
        send = true;
        break;
    case 475:
        g_reply = "0,0,0";
        send = true;
        break;
    case 477:
        g_reply = "48,48,48";
        send = true;
        break;
    case 479:
        g_reply = "255,0,0";
        send = true;
        break;
    case 480:
        ResetColors();
        for (int c = 0; c < host.GetChannelCount(); ++c)
            host.InvalidateChannel(c);
        break;
    case 481:
    case 483:
    {
        unsigned color = 0;
        if (!ParseColor(record.text, color) || record.index1 != 1)
            break;
        if (CTraceInfo* t = ColorTrace(record.trace))
        {
            record.code == 481 ? t->SetDataColor(color) : t->SetMemoryColor(color);
            for (int c = 0; c < host.GetChannelCount(); ++c)
                host.InvalidateChannel(c);
        }
        break;
    }
    case 482:
    case 484:
        if (const CTraceInfo* t = ColorTrace(record.trace))
        {
            g_reply = ColorText(record.code == 482 ? t->GetColor() : t->GetMemoryColor());
            send = true;
        }
        break;
    case 486:
        g_reply = "NORMal";
        send = true;
        break;
    case 489:
        SetTableShown(record.intValue != 0);
        break;
    case 490:
        g_reply = IsTableShown() ? "1" : "0";
        send = true;
        break;
    case 491:
        g_tableType = record.text.substr(0, kTableTypeMax);
        break;
    case 492:
        g_reply = ScpiPrintableText(g_tableType, kTableTypeMax);
        send = true;
        break;
    case 493:
        UpdateDisplayOnce();
        break;
    case 496:
        if ((record.intValue != 0) != (g_MarkerTableShown != 0))
        {
            g_MarkerTableShown = record.intValue ? 1 : 0;
            host.RunOnUiThread([on = record.intValue != 0] { SoftKeyHost().ShowMarkerTable(on); });
        }
        break;
    case 497:
        g_reply = Int("%d", g_MarkerTableShown);
        send = true;
        break;
    case 498:
    case 499:
        host.ShowProgramWindow(record.code == 499);
        break;
    case 487:
        host.RunOnUiThread([on = record.intValue != 0] { SoftKeyHost().ShowSoftkeyColumn(on); });
        break;
    case 488:
        g_reply = Int("%d", g_SoftkeyColumnWidth == 152 ? 1 : 0);
        send = true;
        break;
    default:
        send = ExecWindow(record);
    }
    if (send)
        ScpiSendReply(g_reply);
}
