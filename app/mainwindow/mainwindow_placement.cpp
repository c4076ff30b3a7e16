// Showing, hiding and placing the soft-key panels, the entry bars, the
// bottom-band tables, the keypad and the pop-up panels; the room that is
// left for the channel windows.
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <cmath>

#include "app/mainwindow/mainwindow.h"
#include "core/settings.h"
#include "fixture/fixturesimulator.h"
#include "menus/calibration/dlgcalprogress.h"
#include "menus/common/menuhost.h"
#include "menus/response/dlgdisplay_pages.h"
#include "menus/response/dlgmeasurement.h"
#include "menus/response/dlgmeasurementbal.h"
#include "menus/response/dlgsplitscreen.h"
#include "model/channel.h"
#include "model/trace.h"
#include "plot/channelwnd.h"
#include "plot/windowlayout.h"
#include "ui/basedlg.h"
#include "ui/dlginput.h"
#include "ui/dlgok.h"
#include "ui/dlgsourceport.h"
#include "ui/dlgstringinput.h"
#include "ui/softkeynav.h"
#include "ui/soliddlg.h"

namespace
{
bool Visible(const QWidget* w)
{
    return w && w->isVisible();
}

void Place(QWidget* w, int x, int y, int width, int height)
{
    if (w)
        w->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
}

// The page whose table stays while that page is shown.
struct TablePage
{
    PanelClass page;
    int (CMainWindow::*show)(bool);
};
constexpr TablePage kTablePages[] = {
    {PanelClass::CDlgAnalysis_LimitTest_EditLimitLine, &CMainWindow::ShowLimitTable},
    {PanelClass::CDlgAnalysis_RippleLimit_EditRippleLimit, &CMainWindow::ShowRippleTable},
    {PanelClass::CDlgSweepSetup_SegTable, &CMainWindow::ShowSegmentTable},
    {PanelClass::CDlgCalibration_CalKit, &CMainWindow::ShowCalKitTable},
};
} // namespace

QRect CMainWindow::DesktopPlacement(QSize window, QSize frame, QRect available)
{
    const QSize outer = window + frame;
    if (outer.width() <= available.width() && outer.height() <= available.height())
        return QRect(QPoint(0, 0), window);
    // What the desktop leaves after the frame, never more than the
    // instrument's screen, at the available area's corner.
    const QSize room = (available.size() - frame).expandedTo(QSize(1, 1)).boundedTo(window);
    return QRect(available.topLeft(), room);
}

void CMainWindow::PlaceMainWindow()
{
    const QSize instrument(1366, 768);
    move(0, 0);
    resize(instrument);
    show();
    if (layout())
        layout()->activate();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The offscreen platform's nominal screen is no desktop: nothing is seen
    // there, and screen images keep the instrument's size.
    const bool desktop = QGuiApplication::platformName() != "offscreen";
    const QRect fit = DesktopPlacement(instrument, frameGeometry().size() - size(), area);
    if (desktop && fit.size() != instrument)
    {
        // The soft-key column stays at the right edge of what is seen.
        setMinimumSize(minimumSize().boundedTo(fit.size()));
        resize(fit.size());
        move(fit.topLeft());
        if (layout())
            layout()->activate();
        return;
    }
    const int w = m_pClient->width();
    const int h = m_pClient->height();
    if (area.width() > w && area.height() > h)
        move(area.center() - QPoint(w / 2, h / 2));
}

QRect CMainWindow::ChannelArea() const
{
    const int left = m_nHardKeyWidth;
    const int w = m_pClient->width() - g_SoftkeyColumnWidth - left;
    int top = 0;
    if (Visible(m_pInput))
        top = kInputBarHeight;
    else if (Visible(m_pStringInput))
        top = kStringInputHeight;
    const int bottom = m_pClient->height() - kStatusBarHeight - g_BottomAreaHeight;
    return QRect(left, top, std::max(w, 0), std::max(bottom - top, 0));
}

void CMainWindow::ArrangeChannels()
{
    const QRect area = ChannelArea();
    const int capacity = std::clamp(g_MaxChannels, 1, kChannelSlots);
    if (MenuHost().SplitScreen())
    {
        ArrangeSplitScreens(area, capacity);
        return;
    }
    // Windows a MultiScreen mode put on other monitors come back.
    for (int i = 0; i < kChannelSlots; ++i)
        if (QWidget* w = ChannelWindow(i); w && w->parentWidget() != m_pClient)
            w->setParent(m_pClient, Qt::Widget);
    std::vector<QRect> cells;
    int shown = 0;
    if (m_bMaximize)
        shown = -1;
    else
    {
        cells = ChannelLayoutCells(m_nChannelLayout, area);
        shown = std::min(int(cells.size()), capacity);
    }
    for (int i = 0; i < kChannelSlots; ++i)
    {
        QWidget* w = ChannelWindow(i);
        if (!w)
            continue;
        // With the maximize flag only the active channel is shown, over the whole area.
        const bool on = shown < 0 ? i == m_nActiveChannel : i < shown;
        if (!on)
        {
            w->hide();
            continue;
        }
        w->setGeometry(shown < 0 ? area : cells[size_t(i)]);
        w->show();
    }
    for (int i = 0; i < m_nChannelCount; ++i)
        if (CChannel* ch = GetChannel(i); ch && (!m_bMaximize || i == m_nActiveChannel))
            ch->LayoutGraphs();
}

void CMainWindow::ArrangeSplitScreens(const QRect& area, int capacity)
{
    for (const SplitPlacement& p : SplitScreenPlacements(CDlgDisplay_AllocChannels::SplitChannelLists(), m_monitors,
                                                         area, g_BottomAreaHeight))
    {
        QWidget* w = ChannelWindow(p.channel);
        if (!w)
            continue;
        if (p.screen == 0 && w->parentWidget() != m_pClient)
            w->setParent(m_pClient, Qt::Widget);
        // On another monitor a channel is a window of its own, without a frame.
        if (p.screen > 0 && w->parentWidget())
            w->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        // Where each monitor is a screen of its own (an X display of several
        // screens), its windows' places count on that screen: the window
        // goes there first, or it would cover the main window.
        if (QScreen* screen = m_monitors.GetMonitorScreen(p.screen); screen && w->screen() != screen)
            w->setScreen(screen);
        w->setGeometry(p.rect);
    }
    for (int i = 0; i < capacity; ++i)
        if (QWidget* w = ChannelWindow(i))
            w->setVisible(i < m_nChannelCount);
    for (int i = 0; i < m_nChannelCount; ++i)
        if (CChannel* ch = GetChannel(i))
            ch->LayoutGraphs();
}

void CMainWindow::ShowSplitScreenSetup()
{
    auto* dialog = qobject_cast<CDlgDisplay_SplitScreen_Ini*>(m_pSplitScreenIni.data());
    if (!dialog)
        return;
    dialog->ResetDialog();
    dialog->adjustSize();
    dialog->move(geometry().center() - dialog->rect().center());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void CMainWindow::ShowSoftkeyPanel(QWidget* panel)
{
    if (!panel)
        return;
    if (panel->isVisible())
    {
        update();
        return;
    }
    for (CBaseDlg* other : Panels())
        if (other != panel && other->isVisible())
            other->hide();
    // A table stays only while the page that edits it is shown.
    for (const TablePage& t : kTablePages)
        if (Panel(t.page) != panel && !Visible(Panel(t.page)))
            (this->*t.show)(false);
    panel->show();
}

void CMainWindow::ShowMenuPanel(CBaseDlg* page)
{
    ShowSoftkeyPanel(page);
}

bool CMainWindow::IsTableViewVisible(TableView view) const
{
    switch (view)
    {
    case TableView::Limit:
        return Visible(m_pTableLimit);
    case TableView::Ripple:
        return Visible(m_pTableRipple);
    case TableView::Segment:
        return Visible(m_pTableSeg);
    case TableView::CalKit:
        return Visible(m_pTableCalKit);
    }
    return false;
}

CTableStrip* CMainWindow::TableViewWidget(TableView view) const
{
    switch (view)
    {
    case TableView::Limit:
        return qobject_cast<CTableStrip*>(m_pTableLimit.data());
    case TableView::Ripple:
        return qobject_cast<CTableStrip*>(m_pTableRipple.data());
    case TableView::Segment:
        return qobject_cast<CTableStrip*>(m_pTableSeg.data());
    case TableView::CalKit:
        return qobject_cast<CTableStrip*>(m_pTableCalKit.data());
    }
    return nullptr;
}

void CMainWindow::ShowTableView(TableView view, bool show)
{
    switch (view)
    {
    case TableView::Limit:
        ShowLimitTable(show);
        break;
    case TableView::Ripple:
        ShowRippleTable(show);
        break;
    case TableView::Segment:
        ShowSegmentTable(show);
        break;
    case TableView::CalKit:
        ShowCalKitTable(show);
        break;
    }
}

MeasurementContext CMainWindow::ActiveMeasurementContext() const
{
    MeasurementContext context;
    const CChannel* ch = GetActiveChannelContainer();
    const CTrace* t = ch ? ch->GetTrace(m_nActiveTrace) : nullptr;
    const CFixtureSimulator* fixture = ch ? ch->GetFixtureSimulator() : nullptr;
    context.balancedParameter = t && t->IsBalanced();
    context.fixtureSimulatorOn = fixture && fixture->IsEnabled();
    if (fixture)
        context.balancedTopology = fixture->GetBalancedTopology();
    return context;
}

bool CMainWindow::ActiveTraceTimeDomainOn() const
{
    const CChannel* ch = GetActiveChannelContainer();
    const CTrace* t = ch ? ch->GetTrace(m_nActiveTrace) : nullptr;
    return t && t->IsTimeDomainOn();
}

void CMainWindow::ClearMeasurementCallers()
{
    SetMeasurementCallers(*this, nullptr, 0);
}

void CMainWindow::RepaintActiveChannel()
{
    if (CChannelWnd* w = GetChannelWindow(m_nActiveChannel))
        w->InvalidateGraphs();
}

std::vector<RippleSegment> CMainWindow::ActiveRippleSegments() const
{
    std::vector<RippleSegment> segments;
    const CChannel* ch = GetActiveChannelContainer();
    if (const CTrace* t = ch ? ch->GetTrace(m_nActiveTrace) : nullptr)
        for (int i = 0; i < t->GetRippleSegmentCount(); ++i)
            segments.push_back(t->GetRippleSegment(i));
    return segments;
}

void CMainWindow::ShowSoftkeyColumn(bool show)
{
    g_SoftkeyColumnWidth = show ? kSoftkeyColumn : 0;
    LayoutSoftKeyColumn();
    ArrangeChannels();
    const int right = m_pClient->width() - g_SoftkeyColumnWidth;
    const int bottom = m_pClient->height();
    if (m_pStatBar)
    {
        Place(m_pStatBar, 0, bottom - kStatusBarHeight, right, kStatusBarHeight);
        m_pStatBar->show();
    }
    for (QWidget* band : {m_pMarkersTable.data(), m_pTableLimit.data(), m_pTableRipple.data()})
        if (Visible(band))
            Place(band, 0, bottom - kStatusBarHeight - kTableHeight, right, kTableHeight);
    if (Visible(m_pInput))
        Place(m_pInput, 0, 0, right, kInputBarHeight);
}

void CMainWindow::HideInputBar()
{
    if (!Visible(m_pInput))
        return;
    m_pInput->hide();
    ArrangeChannels();
    CSoftKeyNav::Instance().SelectCurrent();
}

// The entry bar and the text-entry panel take the same strip at the top: an
// entry opened while the panel is up (from the menu bar, say) closes the
// panel, its text unapplied, as the panel closes an open entry.
void CMainWindow::ShowInputBar(const std::string& title)
{
    if (!IsTableViewVisible(TableView::Segment))
        HideStringInput();
    CSoftKeyHost::ShowInputBar(title);
}

void CMainWindow::ShowStringInput(const std::string& title, int)
{
    if (!m_pStringInput)
        return;
    HideInputBar();
    if (m_pStringInput->isVisible())
        return;
    if (auto* text = qobject_cast<CDlgStringInput*>(m_pStringInput.data()))
        text->SetTitle(title);
    Place(m_pStringInput, 0, 0, m_pClient->width() - g_SoftkeyColumnWidth, kStringInputHeight);
    m_pStringInput->show();
    ArrangeChannels();
}

void CMainWindow::HideStringInput()
{
    if (!Visible(m_pStringInput))
        return;
    m_pStringInput->hide();
    ArrangeChannels();
    CSoftKeyNav::Instance().SelectCurrent();
}

bool CMainWindow::BandTableShown() const
{
    for (const QWidget* t : {m_pTableSeg.data(), m_pTableLimit.data(), m_pTableRipple.data(),
                             m_pTableCalKit.data(), m_pFreqOffsetEdit.data()})
        if (t && !t->isHidden())
            return true;
    return false;
}

int CMainWindow::BottomBandHeight() const
{
    // A docked table still shown keeps its band when the marker table goes.
    const bool markerTable = m_pMarkersTable && !m_pMarkersTable->isHidden();
    return markerTable || BandTableShown() ? kTableHeight : 0;
}

void CMainWindow::PlaceMarkerTable(bool show)
{
    if (!m_pMarkersTable)
        return;
    // In the band above the status bar, where a table that left was.
    if (show)
        Place(m_pMarkersTable, 0, m_pClient->height() - kStatusBarHeight - kTableHeight,
              m_pClient->width() - g_SoftkeyColumnWidth, kTableHeight);
    m_pMarkersTable->setVisible(show);
}

void CMainWindow::ShowMarkerTable(bool show)
{
    PlaceMarkerTable(show);
    g_BottomAreaHeight = BottomBandHeight();
    ArrangeChannels();
}

void CMainWindow::UpdateMarkerTableVisibility(bool otherShown)
{
    if (!m_pMarkersTable)
        return;
    PlaceMarkerTable(!otherShown && g_MarkerTableShown == 1);
    g_BottomAreaHeight = BottomBandHeight();
}

namespace
{
int ShowBandTable(CMainWindow& dlg, QWidget* table, bool show, bool showBeforeMarkerUpdate)
{
    if (table && table->isVisible() == show)
        return show;
    // A value being typed is applied as the bar's OK key applies it, and
    // the bar closes.
    if (auto* bar = qobject_cast<CDlgInput*>(dlg.Child(ChildWindow::InputBar)); show && bar && bar->isVisible())
        bar->OnOkKey();
    if (table && showBeforeMarkerUpdate)
        table->setVisible(show);
    dlg.UpdateMarkerTableVisibility(show);
    if (table && !showBeforeMarkerUpdate)
        table->setVisible(show);
    // Tables share the band: the one shown last is the one seen.
    if (table && show)
        table->raise();
    g_BottomAreaHeight = dlg.BottomBandHeight();
    dlg.ArrangeChannels();
    return 1;
}
} // namespace

int CMainWindow::ShowSegmentTable(bool show)
{
    return ShowBandTable(*this, m_pTableSeg, show, false);
}

void CMainWindow::ShowFailWindow(bool show)
{
    QWidget* flag = Child(ChildWindow::AllPassFlag);
    if (!flag)
        return;
    flag->setVisible(show);
    // The channel windows are laid out again after the window was made, and
    // would cover it.
    if (show)
        flag->raise();
}

int CMainWindow::ShowLimitTable(bool show)
{
    return ShowBandTable(*this, m_pTableLimit, show, false);
}

int CMainWindow::ShowRippleTable(bool show)
{
    return ShowBandTable(*this, m_pTableRipple, show, true);
}

int CMainWindow::ShowCalKitTable(bool show)
{
    return ShowBandTable(*this, m_pTableCalKit, show, false);
}

void CMainWindow::ShowFreqOffsetEditor(bool show)
{
    UpdateMarkerTableVisibility(show);
    if (m_pFreqOffsetEdit)
        m_pFreqOffsetEdit->setVisible(show);
    g_BottomAreaHeight = BottomBandHeight();
    ArrangeChannels();
}

void CMainWindow::ShowKeyPad(bool show)
{
    if (m_pKeyPad)
        m_pKeyPad->setVisible(show);
}

void CMainWindow::ShowCalProgress(bool show, const std::string& title)
{
    if (!m_pCalProgress)
        return;
    if (auto* progress = qobject_cast<CDlgCalibration_Cal_Progress*>(m_pCalProgress.data()))
        progress->SetText(title);
    m_pCalProgress->setWindowTitle(QString::fromStdString(title));
    if (show)
    {
        // Over the channel windows, which were created after it.
        m_pCalProgress->show();
        m_pCalProgress->raise();
    }
    else if (m_pCalProgress->isVisible())
    {
        m_pCalProgress->hide();
        setFocus();
        // Within the window the keyboard is the soft keys': the current key
        // of the page shows again, as it does when the entry bar closes.
        CSoftKeyNav::Instance().SelectCurrent();
    }
}

void CMainWindow::ShowOkPanel(const std::string& title, CBaseDlg* target)
{
    auto* ok = PanelAs<CDlgOK>(PanelClass::CDlgOK);
    if (!ok)
        return;
    ok->TitleKey().SetCaption(title);
    ok->SetReturnPanel(target);
    ok->RefreshKeys();
    ok->show();
}

void CMainWindow::ShowQuestionPanel(PanelClass page, const std::string& title, CBaseDlg* target, int entry)
{
    auto* panel = PanelAs<CPortQuestionPanel>(page);
    if (!panel)
        return;
    panel->TitleKey().SetCaption(title);
    panel->SetReturnPanel(target);
    panel->PostPreselect(entry);
    panel->show();
}
