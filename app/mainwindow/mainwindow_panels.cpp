// The main window's child windows: docked bars and tables, channels and the
// soft-key panels of the panel table; the panel tree; the settings applied
// once they exist; the factory-data stores.
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <algorithm>
#include <bit>
#include <filesystem>
#include <iterator>

#include "app/mainwindow/orvixapp.h"
#include "app/mainwindow/mainwindow.h"
#include "app/mainwindow/remotecontrol.h"
#include "core/datapath.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/sysconfig.h"
#include "menus/calibration/calwizardpage.h"
#include "menus/calibration/dlgcalkit.h"
#include "menus/calibration/dlgcalprogress.h"
#include "menus/calibration/dlgportextensions.h"
#include "menus/response/dlgmeasmentwaves.h"
#include "menus/response/dlgmeasurement.h"
#include "menus/response/dlgsplitscreen.h"
#include "menus/system/dlgfilemanage.h"
#include "menus/system/dlgfreqoffset.h"
#include "menus/system/dlgmultistationset.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "platform/profile.h"
#include "plot/channelwnd.h"
#include "plot/graphview.h"
#include "plot/markerstable.h"
#include "remote/core/scpistartup.h"
#include "ui/allpassflag.h"
#include "ui/basedlg.h"
#include "ui/dlginput.h"
#include "ui/dlgkeyboard.h"
#include "ui/dlgstatbar.h"
#include "ui/dlgstringinput.h"
#include "ui/keypadwnd.h"
#include "ui/soliddlg.h"

namespace
{
uint32_t ColorRefOf(const std::string& text)
{
    const SettingsColor c = DecodeSettingsColor(text);
    return uint32_t(c.red) | (uint32_t(c.green) << 8) | (uint32_t(c.blue) << 16);
}
// The file manager's folders: the data folders, the test-station folders and
// drive D.
FileManageFolders FileManagerFolders()
{
    const AppConfig& a = Config();
    FileManageFolders f;
    f.program = a.m_strProgramFolder;
    f.flash = DriveDFolder();
    const std::string ate = a.m_strProgramFolder.empty() ? std::string() : a.m_strProgramFolder + "ATE";
    for (const std::string& folder : DataFolders())
        if (folder + (folder.ends_with('/') ? "" : "/") != f.flash)
            f.device.push_back(folder);
    if (!ate.empty())
    {
        f.device.push_back(ate);
        f.ateReports = ate + "/reports";
        f.ateConfig = ate + "/CONFIG";
        f.ateCreate = {ate, ate + "/STATES", f.ateConfig, f.ateReports};
    }
    f.state = a.m_strStateFolder;
    f.fixtureSim = a.m_strFixtureSimFolder;
    f.jpg = a.m_strJpgFolder;
    f.csv = a.m_strCsvFolder;
    f.segment = a.m_strSegmentFolder;
    f.limit = a.m_strLimitFolder;
    return f;
}
} // namespace

void CMainWindow::CreateChildPanels()
{
    PlaceMainWindow();
    const int w = m_pClient->width();
    const int h = m_pClient->height();
    CreateDockedWindows(w, h);
    CreateChannels(w, h);
    CreatePanels();
}

QWidget* CMainWindow::NewMarkersTable()
{
    auto* table = new CDlgMarkersTable(m_pClient);
    table->SetChannelList(
        [this]
        {
            std::vector<const CChannel*> channels;
            for (int i = 0; i < GetChannelCount(); ++i)
                channels.push_back(GetChannel(i));
            return channels;
        });
    return table;
}

void CMainWindow::CreateDockedWindows(int w, int h)
{
    // The windows whose classes exist; the tables, the text entry, the
    // keypad and the other pop-ups join here as their pages are built.
    const int c = g_SoftkeyColumnWidth;
    auto* status = new CDlgStatBar(m_pClient);
    AttachChildWindow(ChildWindow::StatusBar, status);
    status->setGeometry(0, h - kStatusBarHeight, w - c, kStatusBarHeight);
    status->show();
    auto* input = new CDlgInput(m_pClient);
    AttachChildWindow(ChildWindow::InputBar, input);
    input->setGeometry(0, 0, w - c, kInputBarHeight);
    input->hide();
    SetInputBar(input);
    auto* text = new CDlgStringInput(0, m_pClient);
    AttachChildWindow(ChildWindow::StringInput, text);
    text->setGeometry(0, 0, w - c, kStringInputHeight);
    text->hide();
    auto* keys = new CDlgKeyBoard(m_pClient);
    AttachChildWindow(ChildWindow::KeyBoard, keys);
    keys->setGeometry(0, 0, 0, h);
    // The bottom band: segment, limit and ripple tables above the status bar.
    const std::pair<ChildWindow, QWidget*> band[] = {{ChildWindow::SegmentTable, new CTableSeg(m_pClient)},
                                                     {ChildWindow::LimitTable, new CTableLimit(m_pClient)},
                                                     {ChildWindow::RippleTable, new CTableRipple(m_pClient)},
                                                     {ChildWindow::CalKitTable, new CTableCalKit(m_pClient)},
                                                     {ChildWindow::MarkersTable, NewMarkersTable()}};
    for (const auto& [slot, table] : band)
    {
        AttachChildWindow(slot, table);
        table->setGeometry(0, h - kStatusBarHeight - kTableHeight, w - c, kTableHeight);
        table->hide();
    }
    auto* offsets = new CDlgSweepSetup_FreqOffset_Edit(m_pClient);
    AttachChildWindow(ChildWindow::FreqOffsetEditor, offsets);
    offsets->setGeometry(0, h - kStatusBarHeight - kTableHeight, w - c, kTableHeight);
    offsets->hide();
    auto* keypad = new CKeyPadWnd();
    if (keypad->CreateKeyPad(0, QRect(mapToGlobal(QPoint(300, 0)), mapToGlobal(QPoint(890, 145))), this, 0))
        AttachChildWindow(ChildWindow::KeyPad, keypad);
    else
        delete keypad;
    if (m_pKeyPad)
        m_pKeyPad->hide();
    auto* progress = new CDlgCalibration_Cal_Progress(m_pClient);
    AttachChildWindow(ChildWindow::CalProgress, progress);
    progress->move((w - c - progress->width()) / 2, (h - progress->height() - c) / 2);
    progress->hide();
    auto* files = new CDlgSystem_FileManage(FileManagerFolders(), m_pClient);
    AttachChildWindow(ChildWindow::FileManager, files);
    files->hide();
    // A dialog of its own above the main window, hidden until the Stable
    // Test page asks for it.
    auto* stations = new CDlgMultiStationSet(this);
    AttachChildWindow(ChildWindow::MultiStation, stations);
    stations->hide();
    auto* split = new CDlgDisplay_SplitScreen_Ini(this);
    AttachChildWindow(ChildWindow::SplitScreenSetup, split);
    split->hide();
    RescanMonitors();
    auto* fail = new CDlg_AllPassFlag(m_pClient);
    AttachChildWindow(ChildWindow::AllPassFlag, fail);
    fail->move((w - kSoftkeyColumn - fail->width()) / 2, (h - fail->height() - 76) / 2);
    fail->hide();
    auto* waves = new CDlgMeasment_Waves(this);
    AttachChildWindow(ChildWindow::ReceiverWaves, waves);
    waves->hide();
    CDlgMeasurement::SetWaveDialog(
        [this]
        {
            if (QWidget* dialog = m_pMeasWaves.data())
            {
                dialog->show();
                dialog->raise();
                dialog->activateWindow();
            }
        });
}

void CMainWindow::CreateChannels(int w, int h)
{
    const int count = std::clamp(g_MaxChannels, 1, kChannelSlots);
    for (int i = 0; i < count; ++i)
    {
        if (m_pChannels[size_t(i)])
            continue;
        auto channel = std::make_unique<CChannel>(i);
        channel->ApplyStimulus();
        channel->InitGraphsAndTraces();
        auto* window = new CChannelWnd(channel.get(), m_pClient);
        // A press in the window, its status bar or one of its graphs.
        window->SetActivateHandler([this](int c, int t) { SetActiveChannelTrace(c, t); });
        window->SetEntryHandler([this](LinkAction action) { OpenStimulusEntry(action); });
        window->setGeometry(0, 0, w - g_SoftkeyColumnWidth, h - kStatusBarHeight);
        window->hide();
        channel->UpdateStatusLine();
        m_pChannels[size_t(i)] = std::move(channel);
        m_pChannelWindows[size_t(i)] = window;
    }
    if (m_pChannelWindows[0])
        m_pChannelWindows[0]->show();
    // A balanced trace shows its balanced parameter while its channel's fixture simulator is on.
    CTrace::SetFixtureQuery(
        [](int index)
        {
            const CMainWindow* dlg = theApp.MainWindow();
            const CChannel* channel = dlg ? dlg->GetChannel(index) : nullptr;
            return channel && channel->IsFixtureSimEnabled() != 0;
        });
}

QPointer<QWidget>& CMainWindow::ChildSlot(ChildWindow c)
{
    QPointer<QWidget>* slotTable[] = {
        &m_pStatBar,      &m_pInput,          &m_pStringInput, &m_pKeyBoard,    &m_pFreqOffsetEdit,
        &m_pMarkersTable, &m_pTableSeg,       &m_pTableLimit,  &m_pTableRipple, &m_pTableCalKit,
        &m_pFileManage,   &m_pSplitScreenIni, &m_pMeasWaves,   &m_pKeyPad,      &m_pCalProgress,
        &m_pAllPassFlag,  &m_pMultiStation};
    static_assert(std::size(slotTable) == size_t(ChildWindow::Count));
    return *slotTable[size_t(c)];
}

QWidget* CMainWindow::Child(ChildWindow c) const
{
    return const_cast<CMainWindow*>(this)->ChildSlot(c).data();
}

void CMainWindow::AttachChildWindow(ChildWindow c, QWidget* window)
{
    QPointer<QWidget>& slot = ChildSlot(c);
    if (slot && slot != window)
        delete slot.data();
    slot = window;
    if (window && window->parentWidget() == nullptr)
        window->setParent(m_pClient);
}

CChannelWnd* CMainWindow::GetChannelWindow(int index) const
{
    return qobject_cast<CChannelWnd*>(ChannelWindow(index));
}

QWidget* CMainWindow::ChannelWindow(int index) const
{
    return index >= 0 && index < kChannelSlots ? m_pChannelWindows[size_t(index)].data() : nullptr;
}

void CMainWindow::CreatePanels()
{
    const auto& table = PanelTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const PanelFactory create = table[i].create;
        if (!create || m_panelSlot[i])
            continue;
        QWidget* panel = create(m_pClient);
        panel->hide();
        m_panelSlot[i] = panel;
        if (auto* page = qobject_cast<CBaseDlg*>(panel))
            AddPanel(page, table[i].id);
    }
    // The main menu is the one page shown at start-up. It shows once every
    // page exists: its keys grey for the pages that are missing, and its
    // showing makes its first usable key current and highlighted, so the
    // arrows and Enter work from the start.
    if (QWidget* menu = Panel(PanelClass::CDlgMainMenu))
        menu->show();
}

void CMainWindow::SetPanelParents()
{
    // Links only pages that exist; a missing parent leaves the page
    // returning to no page.
    for (size_t i = 0; i < kPanelClassCount; ++i)
        if (auto* child = qobject_cast<CBaseDlg*>(Panel(PanelClass(i))))
            child->SetParentPanel(qobject_cast<CBaseDlg*>(GetParentPanel(PanelClass(i))));
}

QWidget* CMainWindow::GetParentPanel(PanelClass c) const
{
    if (c == PanelClass::None)
        return nullptr;
    const PanelClass parent = PanelRowOf(c).parent;
    return parent == PanelClass::None ? nullptr : Panel(parent);
}

void CMainWindow::DestroyChildren()
{
    // A standard or port-extension worker still ending calls back into its
    // page: every one has ended before the first page goes. With the
    // measurement thread stopped they end within one wait slice.
    for (QWidget* slot : m_panelSlot)
        if (auto* wizard = qobject_cast<CCalWizardPage*>(slot))
            wizard->JoinWorker();
        else if (auto* autoExt = qobject_cast<CDlgCalibration_PortExtensions_Auto*>(slot))
            autoExt->JoinWorker();
    for (size_t i = 0; i < m_panelSlot.size(); ++i)
    {
        if (auto* page = qobject_cast<CBaseDlg*>(m_panelSlot[i]))
            RemovePanel(page);
        delete m_panelSlot[i];
        m_panelSlot[i] = nullptr;
    }
    SetInputBar(nullptr);
    CDlgMeasurement::SetWaveDialog({});
    for (auto& w : m_pChannelWindows)
    {
        delete w.data();
        w = nullptr;
    }
    for (auto& ch : m_pChannels)
        ch.reset();
    for (QPointer<QWidget>* w :
         {&m_pStatBar, &m_pInput, &m_pStringInput, &m_pKeyBoard, &m_pTableSeg, &m_pTableLimit,
          &m_pTableRipple, &m_pCalProgress, &m_pFileManage, &m_pKeyPad, &m_pFreqOffsetEdit, &m_pMarkersTable,
          &m_pTableCalKit, &m_pSplitScreenIni, &m_pAllPassFlag, &m_pMultiStation, &m_pMeasWaves})
    {
        delete w->data();
        *w = nullptr;
    }
}

void CMainWindow::ApplyStartupSettings()
{
    LoadTraceColors();
    for (int i = 0; i < kStateNames; ++i)
        m_strStateName[size_t(i)] = Config().m_strStateKeyCaption[size_t(i)];
    ApplyMarkerFontSize();
    BuildPortPairList();
    g_DemoMode = Config().m_nDemoMode;
}

void CMainWindow::ApplyMarkerFontSize()
{
    // A damaged setting (0) keeps the graphs' own.
    if (g_MarkerFontSize > 0)
        CGraphView::SetMarkerFontSize(g_MarkerFontSize);
}

void CMainWindow::LoadTraceColors()
{
    const std::string path = Config().SysConfigPath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return;
    // One reading for all 32 keys, however large the file and however
    // recently start-up rewrote it.
    const platform::ProfileSnapshot file(path);
    for (int i = 1; i <= 16; ++i)
    {
        const std::string data =
            file.ReadString("TraceColor", "Trace" + std::to_string(i), kDefaultTraceColors[size_t(i - 1)]);
        const std::string memory = file.ReadString("MemTraceColor", "MemTrace" + std::to_string(i),
                                                   kDefaultMemTraceColors[size_t(i - 1)]);
        for (int c = 0; c < kChannelSlots; ++c)
            if (CChannel* ch = GetChannel(c))
            {
                ch->SetTraceColor(i - 1, ColorRefOf(data));
                ch->SetMemTraceColor(i - 1, ColorRefOf(memory));
            }
    }
}

int CMainWindow::SetTaskbarState(int)
{
    // The desktop's panel is the window manager's; nothing to set.
    return 0;
}

CRemoteControl& CMainWindow::RemoteControl()
{
    if (!m_remoteControl)
        m_remoteControl = std::make_unique<CRemoteControl>();
    return *m_remoteControl;
}

void CMainWindow::StartSocketServer()
{
    // The socket server and the VXI-11 server listen from here on, while
    // start-up still runs: until it ends the commands that need no channel,
    // page or worker thread answer on either link, and the others are
    // refused as not ready.
    CRemoteControl& remote = RemoteControl();
    if (!RemoteServersEnabled())
        return;
    ScpiBeginStartUp();
    remote.StartSocketServer();
    if (Config().m_nVxi11Option != 0)
        remote.StartVxi11();
}

bool& CMainWindow::RemoteServersEnabled()
{
    static bool enabled = true;
    return enabled;
}

void CMainWindow::StartVxiBridge()
{
    if (!m_remoteControl || !RemoteServersEnabled())
        return;
    // The channels and pages exist from here on: the main window's host
    // answers the commands of both links once start-up has ended.
    InstallRemoteHost();
}

void CMainWindow::StopSocketServer()
{
    ReleaseRemoteHost();
    if (m_remoteControl)
        m_remoteControl->Stop();
    // No link is left to ask (a start-up that ended early never got there).
    ScpiEndStartUp();
}

void CMainWindow::SetIdentityWord(int offset, int value)
{
    if (offset >= 0 && offset <= 20 && offset % 4 == 0)
        m_identityWords[size_t(offset / 4)] = value;
}
