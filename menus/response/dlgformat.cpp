/*
 * Sets the display format of a trace, from softkey pages or by name, with one table tying each
 * format code to its names, caption and display type. Traces hold their format as text, so the
 * pages look that text up again to decide which key is checked and what the title shows. A change
 * writes display type and format under the channel's data lock, then calls AfterFormatChange
 * without it to reformat the trace, inform the scale page and, where no sweep would follow,
 * request one redraw. Rectangular formats go through CDlgFormat::SetFormat; the Smith and Polar
 * pages share CDlgFormatFamily, each set up with a range of codes.
 */
#include "menus/response/dlgformat.h"

#include <mutex>

#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgscale.h"
#include "model/channel.h"
#include "ui/softkeyhost.h"

namespace
{
// Either name may be found in a trace, the long text or the short one, and Impedance has no short
// name. Pointers to these rows are handed out and compared by address, so the table must stay a
// single static array.
constexpr FormatRow kFormats[] = {
    {TraceFormat::LogMag, "Log Mag", "MLOG", StringId::LogMag, DisplayType::Rectangular},
    {TraceFormat::Swr, "SWR", "SWR", StringId::SWR, DisplayType::Rectangular},
    {TraceFormat::Phase, "Phase", "PHAS", StringId::Phase, DisplayType::Rectangular},
    {TraceFormat::ExpandPhase, "Expand Phase", "UPH", StringId::ExpandPhase, DisplayType::Rectangular},
    {TraceFormat::GroupDelay, "Group Delay", "GDEL", StringId::GroupDelay, DisplayType::Rectangular},
    {TraceFormat::LinMag, "Lin Mag", "MLIN", StringId::LinMag, DisplayType::Rectangular},
    {TraceFormat::Real, "Real", "REAL", StringId::Real, DisplayType::Rectangular},
    {TraceFormat::Imag, "Imag", "IMAG", StringId::Imag, DisplayType::Rectangular},
    {TraceFormat::Impedance, "Impedance", nullptr, StringId::Impedance, DisplayType::Rectangular},
    {TraceFormat::SmithLog, "Smith(Log)", "SLOG", StringId::SmithLogPhase, DisplayType::Smith},
    {TraceFormat::SmithLin, "Smith(Lin)", "SLIN", StringId::SmithLinPhase, DisplayType::Smith},
    {TraceFormat::SmithReIm, "Smith(Re/Im)", "SCOM", StringId::SmithRealImag, DisplayType::Smith},
    {TraceFormat::SmithRjX, "Smith(R+jX)", "SMIT", StringId::RPlusJX, DisplayType::Smith},
    {TraceFormat::SmithGjB, "Smith(G+jB)", "SADM", StringId::GPlusJB, DisplayType::Smith},
    {TraceFormat::PolarLog, "Polar(Log)", "PLOG", StringId::PolarLogPhase, DisplayType::Polar},
    {TraceFormat::PolarLin, "Polar(Lin)", "PLIN", StringId::PolarLinPhase, DisplayType::Polar},
    {TraceFormat::PolarReIm, "Polar(Re/Im)", "POL", StringId::PolarRealImag, DisplayType::Polar},
};

const FormatRow* RowOfCode(TraceFormat code)
{
    // The page constructors use the result without a null test, so each code they build a key for
    // must have a row in the table.
    for (const FormatRow& row : kFormats)
        if (row.code == code)
            return &row;
    return nullptr;
}

const FormatRow* ActiveFormat()
{
    // Gives null both without an active trace and for a format name the table does not know, so
    // callers have one case to handle.
    const CTrace* t = MenuTrace(-1, -1);
    return t ? FindFormatRow(t->GetFormatName()) : nullptr;
}

// The Format page's key of the trace's format (Log Mag to Imag in the
// order of their codes, then Smith, Polar and Impedance), -1 for none.
int FormatKey()
{
    const FormatRow* row = ActiveFormat();
    if (!row)
        return -1;
    // Up to Imag the code doubles as the key index, so the page's first rows must stand in the
    // order of the codes.
    if (row->code <= TraceFormat::Imag)
        return int(row->code);
    // Impedance is tested first because its display type is Rectangular; otherwise it would fall
    // through to the Polar key.
    return row->code == TraceFormat::Impedance      ? CDlgFormat::kImpedanceKey
           : row->displayType == DisplayType::Smith ? CDlgFormat::kSmithKey
                                                    : CDlgFormat::kPolarKey;
}

// The format's caption on the key that shows it, "" on the others.
std::string FormatOnKey(int k)
{
    // FormatKey returns -1 when there is no row, so for a real key index a match means
    // ActiveFormat() is not null. k must therefore never be -1.
    return FormatKey() == k ? LoadResString(ActiveFormat()->captionId) : "";
}
} // namespace

const FormatRow* FindFormatRow(const std::string& format)
{
    // The comparison is exact, including case: "Log Mag" and "MLOG" find the same row, "log mag"
    // finds none. The short name is tested for null first because a std::string must not be
    // compared with a null pointer.
    for (const FormatRow& row : kFormats)
        if (format == row.text || (row.shortName && format == row.shortName))
            return &row;
    return nullptr;
}

void AfterFormatChange(int channel, int trace)
{
    CMenuHost& host = MenuHost();
    CChannel* c = MenuChannel(channel);
    // A negative trace means the channel's active one, just as -1 stands for the active channel.
    CTrace* t = c ? (trace < 0 ? c->GetTrace(c->GetActiveTrace()) : c->GetTrace(trace)) : nullptr;
    if (!c || !t)
        return;
    // The trace is reformatted before the scale page is told and before the redraw, so both follow
    // the new data. SetFormat and ApplyFormat have released the data lock by the time they call
    // this.
    host.ReformatTrace(*c, *t);
    CDlgScale::OnFormatChanged(c->GetChannelIndex());
    // A held or triggered channel does not sweep by itself: it is redrawn once.
    if (c->GetSweepParameters()->RunModeSetting() == RunMode::Hold ||
        host.TriggerSourceSetting() != TriggerSource::Internal)
        host.SignalRefreshOne();
}

CDlgFormat::CDlgFormat(QWidget* parent) : CKeyTablePage(parent)
{
    auto format = [](ControlId id, TraceFormat code)
    {
        const FormatRow* row = RowOfCode(code);
        // The Impedance key comes after the Smith and Polar keys, so its index differs from its
        // code; for the other formats given to this helper the two are equal.
        const int k = code == TraceFormat::Impedance ? kImpedanceKey : int(code);
        return KeyRow::Radio(id, row->captionId, [text = std::string(row->text)] { SetFormat(text, -1, -1); })
            .Check([k] { return FormatKey() == k; });
    };
    auto family = [](ControlId id, StringId caption, int k, std::function<CBaseDlg*()> page)
    {
        // A family key opens a page instead of setting a format, but it is checked and shows the
        // caption while the trace has a format of that family. The page is looked up through the
        // function, so it need not exist while this table is built.
        return KeyRow::SubPage(id, caption, std::move(page))
            .Style(KeyStyle::ChoicePage)
            .Check([k] { return FormatKey() == k; })
            .Value([k] { return FormatOnKey(k); });
    };
    SetKeyTable({
        BackRow(StringId::Format, ControlId::Format, {Back::MainMenu, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(
                []
                {
                    const FormatRow* row = ActiveFormat();
                    return row ? LoadResString(row->captionId) : "";
                }),
        format(ControlId::LogMag, TraceFormat::LogMag),
        format(ControlId::SWR, TraceFormat::Swr),
        format(ControlId::Phase, TraceFormat::Phase),
        format(ControlId::ExpandPhase, TraceFormat::ExpandPhase),
        format(ControlId::GroupDelay, TraceFormat::GroupDelay),
        format(ControlId::LinMag, TraceFormat::LinMag),
        format(ControlId::Real, TraceFormat::Real),
        format(ControlId::Imag, TraceFormat::Imag),
        family(ControlId::Smith, StringId::Smith, kSmithKey,
               []() -> CBaseDlg* { return Pages::Find<CDlgFormat_Smith>(); }),
        family(ControlId::Polar, StringId::Polar, kPolarKey,
               []() -> CBaseDlg* { return Pages::Find<CDlgFormat_Polar>(); }),
        format(ControlId::Impedance, TraceFormat::Impedance).Value([] { return FormatOnKey(kImpedanceKey); }),
    });
    // Starting look until the first refresh reads the trace: Log Mag in the title and the first
    // key below it checked.
    TitleKey().SetValueText(LoadResString(StringId::LogMag));
    Key(0).SetCheck(1);
}

int CDlgFormat::SetFormat(const std::string& format, int channel, int trace)
{
    CDlgFormat* formatPage = Pages::Find<CDlgFormat>();
    CChannel* c = MenuChannel(channel);
    // The active trace is resolved to an index once, so the display type, the format and the later
    // reformatting all concern the same trace.
    const int index = c ? (trace < 0 ? c->GetActiveTrace() : trace) : -1;
    CTrace* t = c ? c->GetTrace(index) : nullptr;
    // The stored text is compared, not the code, so a trace holding "MLOG" still takes "Log Mag"
    // and ends up with the long name. The result is 1 in this case too, so it does not tell
    // whether anything changed.
    if (!t || t->GetFormatName() == format)
        return 1;
    {
        // The sweep reads the format while it fills the trace, under the
        // channel's data lock.
        std::lock_guard lock(c->GetDataCritSect());
        // The keys that call this all carry rectangular formats; the Smith and Polar types are set
        // in CDlgFormatFamily::OnFormatKey. Type and format change under one lock, so the sweep
        // cannot meet the new type with the old format.
        c->SetTraceDisplayType(index, DisplayType::Rectangular);
        t->SetFormat(format);
    }
    // The page may not exist, as this is a static function that works without it.
    if (formatPage)
        RefreshKeysOf(formatPage);
    AfterFormatChange(c->GetChannelIndex(), index);
    return 1;
}

void CDlgFormat::ClearKeyMarks()
{
    // Only the marks on the keys are cleared; the trace keeps its format.
    for (int r = 0; r < RowCount(); ++r)
        Key(r).SetCheck(0);
}

void CDlgFormat::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    // The key of the trace's format becomes the current key.
    if (const int k = FormatKey(); k >= 0)
        SetCurSel(k);
}

CDlgFormatFamily::CDlgFormatFamily(QWidget* parent, DisplayType displayType, TraceFormat first, TraceFormat last,
                                   StringId titleId, ControlId formatKeyId)
    : CKeyTablePage(parent), m_displayType(displayType), m_first(first), m_last(last),
      m_formatKeyId(int(formatKeyId))
{
    std::vector<KeyRow> table = {BackRow(titleId, m_formatKeyId, {Back::To<CDlgFormat>, Back::Parent})
                                     .Value(
                                         [this]() -> KeyText
                                         {
                                             if (const FormatRow* row = FamilyRow())
                                                 return row->text;
                                             return std::nullopt;
                                         })};
    // Both ends are included. The codes between them must be consecutive and each must have a
    // table row, since the row is used below without a null test.
    for (int k = 0; k <= int(m_last) - int(m_first); ++k)
    {
        const FormatRow* row = RowOfCode(TraceFormat(int(m_first) + k));
        table.push_back(KeyRow::Radio(ControlIdAt(ControlId::FormatFirst, k), row->captionId,
                                      [this, text = std::string(row->text)] { OnFormatKey(text); })
                            .Check([this, row] { return FamilyRow() == row; }));
    }
    SetKeyTable(std::move(table));
}

const FormatRow* CDlgFormatFamily::FamilyRow() const
{
    // Null unless the trace's format lies within this page's codes, so with a Polar format no
    // Smith key is checked and the Smith title has no value.
    const FormatRow* row = ActiveFormat();
    return row && row->code >= m_first && row->code <= m_last ? row : nullptr;
}

int CDlgFormatFamily::OnFormatKey(const std::string& format)
{
    CChannel* c = MenuChannel(-1);
    CTrace* t = MenuTrace(-1, -1);
    if (!c || !t || t->GetFormatName() == format)
        return 1;
    {
        std::lock_guard lock(c->GetDataCritSect());
        c->SetTraceDisplayType(c->GetActiveTrace(), m_displayType);
    }
    ApplyFormat(format);
    // The base version is called on purpose: this class's own RefreshKeys would apply the format
    // again and reformat the trace a second time.
    CKeyTablePage::RefreshKeys();
    return 1;
}

void CDlgFormatFamily::ApplyFormat(const std::string& format)
{
    CChannel* c = MenuChannel(-1);
    CTrace* t = MenuTrace(-1, -1);
    if (!c || !t)
        return;
    {
        std::lock_guard lock(c->GetDataCritSect());
        // There is no test for an unchanged format here, unlike in OnFormatKey, because
        // RefreshKeys relies on writing the long name over a short one. Each call therefore
        // reformats the trace.
        t->SetFormat(format);
    }
    AfterFormatChange(-1, -1);
}

void CDlgFormatFamily::ClearKeyMarks()
{
    for (int r = 0; r < RowCount(); ++r)
        Key(r).SetCheck(0);
}

void CDlgFormatFamily::RefreshKeys()
{
    // Showing the page while the trace has one of its formats applies that
    // format again, so a remote short name is stored in its long form.
    if (const FormatRow* row = FamilyRow())
        ApplyFormat(row->text);
    // The keys are refreshed after the format was applied, so they read the long name: a trace
    // holding "SLOG" has "Smith(Log)" by now.
    CKeyTablePage::RefreshKeys();
}

// The two codes bound both the keys that are built and the formats the page regards as its own, so
// a further Smith format needs a code between them.
CDlgFormat_Smith::CDlgFormat_Smith(QWidget* parent)
    : CDlgFormatFamily(parent, DisplayType::Smith, TraceFormat::SmithLog, TraceFormat::SmithGjB, StringId::Smith,
                       ControlId::Smith)
{
}

CDlgFormat_Polar::CDlgFormat_Polar(QWidget* parent)
    : CDlgFormatFamily(parent, DisplayType::Polar, TraceFormat::PolarLog, TraceFormat::PolarReIm, StringId::Polar,
                       ControlId::Polar)
{
}
