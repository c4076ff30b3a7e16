/*
 * Keeps the menu pages in a list and by name, shows one at a time in the soft-key column, and runs
 * actions that pages register. Pages are held as plain pointers and not deleted here, so a page
 * must be removed before it dies. A page has to be added before switching to another can hide it.
 * Callers reach the current host through SoftKeyHost(), which falls back to a built-in one while
 * none is installed.
 */
#include "ui/softkeyhost.h"

#include <algorithm>

#include "model/instrumentvalues.h"
#include "ui/basedlg.h"
#include "ui/dlginput.h"
#include "ui/help.h"
#include "ui/softkeynav.h"

int g_SoftkeyColumnWidth = 152;
int g_BottomAreaHeight = 0;
std::atomic<int> g_MarkerTableShown = 0;
int g_DemoMode = 0;

PanelId MeasurementPageFor(const MeasurementContext& context)
{
    if (!context.fixtureSimulatorOn || !context.balancedParameter)
        return PanelId::Measurement;
    switch (context.balancedTopology)
    {
    case 1:
        return PanelId::MeasurementSeBal;
    case 2:
        return PanelId::MeasurementBalBal;
    case 3:
        return PanelId::MeasurementSeSeBal;
    case 4:
        return PanelId::MeasurementBal;
    default:
        return PanelId::Measurement;
    }
}

CSoftKeyHost::~CSoftKeyHost()
{
    // Uninstalls only itself, so destroying one host leaves another installed one in place.
    if (&SoftKeyHost() == this)
        SetSoftKeyHost(nullptr);
}

void CSoftKeyHost::AddPanel(CBaseDlg* panel, PanelId id)
{
    if (!panel)
        return;
    m_panels.push_back(panel);
    // A second page added under the same id replaces the first here, though both stay in the list.
    if (id != PanelId::None)
        m_named[id] = panel;
}

void CSoftKeyHost::RemovePanel(CBaseDlg* panel)
{
    m_panels.erase(std::remove(m_panels.begin(), m_panels.end(), panel), m_panels.end());
    // A page may be registered under several ids, so the whole map is walked; erase returns the
    // next valid iterator.
    for (auto it = m_named.begin(); it != m_named.end();)
        it = it->second == panel ? m_named.erase(it) : std::next(it);
}

CBaseDlg* CSoftKeyHost::Panel(PanelId id) const
{
    const auto it = m_named.find(id);
    return it == m_named.end() ? nullptr : it->second;
}

void CSoftKeyHost::ShowMenuPanel(CBaseDlg* page)
{
    if (!page)
        return;
    // isHidden() tests the page's own flag, so a page inside a hidden parent still counts as
    // shown. The docked views are then left alone too.
    if (!page->isHidden())
        return;
    for (CBaseDlg* panel : m_panels)
        if (panel != page && !panel->isHidden())
            panel->hide();
    // Each docked view stays only while the page that edits it is shown.
    page->show();
    CSoftKeyNav& nav = CSoftKeyNav::Instance();
    nav.HideLimitTable();
    nav.HideRippleTable();
    nav.HideSegmentTable();
    nav.HideCalKitTable();
}

void CSoftKeyHost::ShowSoftkeyColumn(bool show)
{
    g_SoftkeyColumnWidth = show ? 152 : 0;
    ArrangeChannels();
}

void CSoftKeyHost::RunHelpBox()
{
    CHelp help;
    help.exec();
}

void CSoftKeyHost::SetPageAction(PageAction action, std::function<void()> handler)
{
    m_actions[action] = std::move(handler);
}

bool CSoftKeyHost::RunPageAction(PageAction action)
{
    const auto it = m_actions.find(action);
    if (it == m_actions.end() || !it->second)
        return false;
    // A copy is run, so a handler that registers a new one for the same action does not destroy
    // itself while running.
    const auto handler = it->second;
    handler();
    return true;
}

void CSoftKeyHost::ShowInputBar(const std::string& title)
{
    if (!m_inputBar)
        return;
    // Values of the segment table are edited in the table itself.
    if (IsTableViewVisible(TableView::Segment))
    {
        m_inputBar->hide();
        return;
    }
    m_inputBar->SetTitle(title);
    if (m_inputBar->isHidden())
    {
        // The bar stops at the soft-key column: a parent 1000 wide gives 848 with the column
        // shown, 1000 without.
        if (const QWidget* parent = m_inputBar->parentWidget())
            m_inputBar->setGeometry(0, 0, parent->width() - g_SoftkeyColumnWidth, 52);
        m_inputBar->show();
        ArrangeChannels();
    }
}

namespace
{
CSoftKeyHost* g_host = nullptr;
}

void SetMeasurementPagesParent(CSoftKeyHost& host, CBaseDlg* page)
{
    for (PanelId id : {PanelId::Measurement, PanelId::MeasurementBal, PanelId::MeasurementSeBal,
                       PanelId::MeasurementBalBal, PanelId::MeasurementSeSeBal})
        if (CBaseDlg* p = host.Panel(id))
            p->SetParentPanel(page);
}

CSoftKeyHost& SoftKeyHost()
{
    static CSoftKeyHost fallback;
    return g_host ? *g_host : fallback;
}

void SetSoftKeyHost(CSoftKeyHost* host)
{
    g_host = host;
}
