#include "menus/response/dlgformat.h"

#include "app/services/strings.h"
#include "menus/response/dlgscale.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "ui/softkeyhost.h"

namespace
{
constexpr FormatRow kFormats[] = {
    {0, "Log Mag", "MLOG", 141, 3},      {1, "SWR", "SWR", 142, 3},
    {2, "Phase", "PHAS", 143, 3},        {3, "Expand Phase", "UPH", 144, 3},
    {4, "Group Delay", "GDEL", 145, 3},  {5, "Lin Mag", "MLIN", 146, 3},
    {6, "Real", "REAL", 147, 3},         {7, "Imag", "IMAG", 148, 3},
    {8, "Impedance", nullptr, 784, 3},   {10, "Smith(Log)", "SLOG", 150, 1},
    {11, "Smith(Lin)", "SLIN", 151, 1},  {12, "Smith(Re/Im)", "SCOM", 152, 1},
    {13, "Smith(R+jX)", "SMIT", 153, 1}, {14, "Smith(G+jB)", "SADM", 154, 1},
    {15, "Polar(Log)", "PLOG", 156, 2},  {16, "Polar(Lin)", "PLIN", 157, 2},
    {17, "Polar(Re/Im)", "POL", 158, 2},
};

const FormatRow* RowOfCode(int code)
{
    for (const FormatRow& row : kFormats)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Format page keys 0..10: codes 0-7, Smith, Polar, Impedance.
constexpr int kFormatKeyIds[CDlgFormat::kKeyCount] = {1017, 1113, 1114, 1115, 1116, 1117,
                                                      1118, 1119, 1120, 1121, 1919};
constexpr unsigned kFormatKeyCaptions[CDlgFormat::kKeyCount] = {141, 142, 143, 144, 145, 146,
                                                                147, 148, 149, 155, 784};

CDlgFormat* g_format = nullptr;
CDlgFormat_Smith* g_smith = nullptr;
CDlgFormat_Polar* g_polar = nullptr;
} // namespace

const FormatRow* FindFormatRow(const std::string& format)
{
    for (const FormatRow& row : kFormats)
        if (format == row.text || (row.shortName && format == row.shortName))
            return &row;
    return nullptr;
}

void AfterFormatChange(int channel, int trace)
{
    CMenuHost& host = MenuHost();
    CGraphDlgContainer* c = MenuChannel(channel);
    CTraceInfo* t = c ? (trace < 0 ? c->GetTrace(c->GetActiveTrace()) : c->GetTrace(trace)) : nullptr;
    if (!c || !t)
        return;
    host.ReformatTrace(*c, *t);
    CDlgScale::OnFormatChanged(c->GetChannelIndex());
    // A held or triggered channel does not sweep by itself: it is redrawn once.
    if (c->GetSweepParameters()->GetRunMode() == 0 || host.GetTriggerSource() != 0)
        host.SignalRefreshOne();
}

CDlgFormat::CDlgFormat(QWidget* parent) : CBaseDlg(parent)
{
    g_format = this;
    BindTitleKey(
        m_title, 1194, [this] { OnTitleKey(); }, 4);
    for (int k = 0; k < kKeyCount; ++k)
    {
        std::function<void()> handler;
        int style = 9;
        if (k == kSmithKey || k == kPolarKey)
        {
            style = 7;
            handler = [this, k]
            {
                CBaseDlg* page = k == kSmithKey ? static_cast<CBaseDlg*>(g_smith) : g_polar;
                if (!page)
                    return;
                SoftKeyHost().ShowMenuPanel(page);
                hide();
            };
        }
        else
        {
            const FormatRow* row = k == kImpedanceKey ? RowOfCode(8) : RowOfCode(k);
            handler = [text = std::string(row->text)] { SetFormat(text, -1, -1); };
        }
        BindKey(m_keys[size_t(k)], kFormatKeyIds[k], style, std::move(handler));
    }
    SetKeyCaptions();
    m_title.SetValueText(LoadResString(141));
    m_keys[0].SetCheck(1);
}

CDlgFormat::~CDlgFormat()
{
    if (g_format == this)
        g_format = nullptr;
}

CDlgFormat* CDlgFormat::Instance()
{
    return g_format;
}

int CDlgFormat::SetFormat(const std::string& format, int channel, int trace)
{
    CGraphDlgContainer* c = MenuChannel(channel);
    const int index = c ? (trace < 0 ? c->GetActiveTrace() : trace) : -1;
    CTraceInfo* t = c ? c->GetTrace(index) : nullptr;
    if (!t || t->GetFormatName() == format)
        return 1;
    c->SetTraceDisplayType(index, 3);
    t->SetFormat(format);
    if (g_format)
        RefreshKeysOf(g_format);
    AfterFormatChange(c->GetChannelIndex(), index);
    return 1;
}

void CDlgFormat::UpdateKeys()
{
    m_keys[kSmithKey].SetValueText("");
    m_keys[kPolarKey].SetValueText("");
    const CTraceInfo* t = MenuTrace(-1, -1);
    const FormatRow* row = t ? FindFormatRow(t->GetFormatName()) : nullptr;
    std::string caption;
    if (row)
    {
        caption = LoadResString(row->captionId);
        if (row->code <= 7)
            CheckFormatKey(row->code);
        else
        {
            const int k = row->code == 8 ? kImpedanceKey : row->displayType == 1 ? kSmithKey : kPolarKey;
            m_keys[size_t(k)].SetValueText(caption);
            CheckFormatKey(k);
        }
    }
    m_title.SetValueText(caption);
}

void CDlgFormat::CheckFormatKey(int k)
{
    SetCurSel(k);
    if (m_keys[size_t(k)].GetCheck())
        return;
    for (int i = 0; i < kKeyCount; ++i)
        m_keys[size_t(i)].SetCheck(i == k ? 1 : 0);
}

void CDlgFormat::ClearKeyMarks()
{
    for (CSkinBtn& key : m_keys)
        key.SetCheck(0);
}

void CDlgFormat::RefreshKeys()
{
    SetKeyCaptions();
    UpdateKeys();
}

void CDlgFormat::SetKeyCaptions()
{
    m_title.SetCaption(LoadResString(123));
    for (int k = 0; k < kKeyCount; ++k)
        m_keys[size_t(k)].SetCaption(LoadResString(kFormatKeyCaptions[k]));
}

void CDlgFormat::OnTitleKey()
{
    CBaseDlg* menu = SoftKeyHost().Panel(PanelId::MainMenu);
    ShowPageAndFocus(menu ? menu : GetParentPanel(), 1015);
    hide();
}

CDlgFormatFamily::CDlgFormatFamily(QWidget* parent, int displayType, int firstCode, int count,
                                   unsigned titleId, int formatKeyId)
    : CBaseDlg(parent), m_displayType(displayType), m_firstCode(firstCode), m_count(count),
      m_titleId(titleId), m_formatKeyId(formatKeyId)
{
    BindTitleKey(m_title, 1194, [this] { OnTitleKey(); });
    for (int k = 0; k < m_count; ++k)
    {
        const std::string text = RowOfCode(m_firstCode + k)->text;
        BindKey(m_keys[size_t(k)], 1203 + k, 9, [this, text] { OnFormatKey(text); });
    }
    for (int k = m_count; k < int(m_keys.size()); ++k)
    {
        m_keys[size_t(k)].setParent(this);
        m_keys[size_t(k)].hide();
    }
    SetKeyCaptions();
}

int CDlgFormatFamily::OnFormatKey(const std::string& format)
{
    CGraphDlgContainer* c = MenuChannel(-1);
    CTraceInfo* t = MenuTrace(-1, -1);
    if (!c || !t || t->GetFormatName() == format)
        return 1;
    c->SetTraceDisplayType(c->GetActiveTrace(), m_displayType);
    ApplyFormat(format);
    return 1;
}

void CDlgFormatFamily::ApplyFormat(const std::string& format)
{
    m_title.SetValueText(format);
    ClearKeyMarks();
    const FormatRow* row = FindFormatRow(format);
    if (row && row->code >= m_firstCode && row->code < m_firstCode + m_count)
        CheckFormatKey(row->code - m_firstCode);
    CTraceInfo* t = MenuTrace(-1, -1);
    if (!t)
        return;
    t->SetFormat(format);
    AfterFormatChange(-1, -1);
}

void CDlgFormatFamily::UpdateKeys()
{
    const CTraceInfo* t = MenuTrace(-1, -1);
    const FormatRow* row = t ? FindFormatRow(t->GetFormatName()) : nullptr;
    // Showing the page while the trace has one of its formats applies that
    // format again, so a remote short name is stored in its long form.
    if (row && row->code >= m_firstCode && row->code < m_firstCode + m_count)
        ApplyFormat(row->text);
    else
        ClearKeyMarks();
}

void CDlgFormatFamily::CheckFormatKey(int k)
{
    if (m_keys[size_t(k)].GetCheck())
        return;
    for (int i = 0; i < m_count; ++i)
        m_keys[size_t(i)].SetCheck(i == k ? 1 : 0);
}

void CDlgFormatFamily::ClearKeyMarks()
{
    for (CSkinBtn& key : m_keys)
        key.SetCheck(0);
}

void CDlgFormatFamily::RefreshKeys()
{
    UpdateKeys();
    SetKeyCaptions();
}

void CDlgFormatFamily::SetKeyCaptions()
{
    m_title.SetCaption(LoadResString(m_titleId));
    for (int k = 0; k < m_count; ++k)
        m_keys[size_t(k)].SetCaption(LoadResString(RowOfCode(m_firstCode + k)->captionId));
}

void CDlgFormatFamily::OnTitleKey()
{
    ShowPageAndFocus(g_format ? g_format : GetParentPanel(), m_formatKeyId);
    hide();
}

CDlgFormat_Smith::CDlgFormat_Smith(QWidget* parent) : CDlgFormatFamily(parent, 1, 10, 5, 149, 1120)
{
    g_smith = this;
}

CDlgFormat_Smith::~CDlgFormat_Smith()
{
    if (g_smith == this)
        g_smith = nullptr;
}

CDlgFormat_Smith* CDlgFormat_Smith::Instance()
{
    return g_smith;
}

CDlgFormat_Polar::CDlgFormat_Polar(QWidget* parent) : CDlgFormatFamily(parent, 2, 15, 3, 155, 1121)
{
    g_polar = this;
}

CDlgFormat_Polar::~CDlgFormat_Polar()
{
    if (g_polar == this)
        g_polar = nullptr;
}

CDlgFormat_Polar* CDlgFormat_Polar::Instance()
{
    return g_polar;
}
