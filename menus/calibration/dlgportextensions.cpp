/*
 * Edits the delays and losses of the active channel's ports and starts a background run that
 * measures the ports selected for automatic extension. The values live in the channel: keys read
 * them through MenuChannel(-1), and setters write them back and refresh the page. The loss page
 * adds the zero-based port it edits, which the port selection page hands back through a rule
 * registered once. The automatic page owns a worker thread and a measuring flag that disables its
 * keys. When the run ends, a callback on the widget thread clears the flag and redraws the pages
 * that show the values.
 */
#include "menus/calibration/dlgportextensions.h"

#include <algorithm>
#include <mutex>

#include "core/siformat.h"
#include "core/strings.h"
#include "core/utils.h"
#include "menus/calibration/calwizardpage.h"
#include "menus/calibration/dlgmoreportsel.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ui/dlgsourceport.h"

namespace
{
constexpr ControlId kPortExtensionsKey = ControlId::PortExtensions; // on the Calibration menu
constexpr ControlId kLossKey = ControlId::Loss;
constexpr ControlId kAutoKey = ControlId::AutoPortExtension;
constexpr ControlId kLossSelectPortKey = ControlId::SelectPort;
constexpr ControlId kAutoSelectPortKey = ControlId::AutoPortExtensionSelectPort;
constexpr ValueKind kDelayKinds[4] = {ValueKind::Port1Extension, ValueKind::Port2Extension,
                                      ValueKind::Port3Extension, ValueKind::Port4Extension};
constexpr StringId kDelayCaptions[4] = {StringId::ExtensionsPort1, StringId::ExtensionsPort2,
                                        StringId::ExtensionsPort3, StringId::ExtensionsPort4};
// In seconds, and applied to both signs: the delay entry and SetPortExtDelay accept -10 to 10.
constexpr double kMaxDelay = 10.0;
// In hertz. Both frequency entries and SetFreq share this range, 1 MHz to 8.5 GHz, so the setter
// takes what the entry allows.
constexpr double kMinLossFreq = 1e6;
constexpr double kMaxLossFreq = 8.5e9;

// Port numbers are zero-based inside these pages; the texts shown to the user add one.
bool IsPort(int port)
{
    return port >= 0 && port < 4;
}

// Keeps the port loops within the four ports the pages have keys for: a reported count of 6 gives
// 4, and 0 gives 1.
int TestPorts()
{
    return std::clamp(Instrument().portCount, 1, 4);
}

// Rows of the Loss menu, in table order.
enum LossRow
{
    // These values index Key(row), which does not count the back row, so kLoss1On is 2, after the
    // port key and a separator. Adding, removing or moving a row in the constructor's table needs
    // the same change here, separators and hidden rows included; otherwise a toggle reads the
    // state of another key.
    kSelectPort,
    kSeparator1,
    kLoss1On,
    kLoss1,
    kFreq1,
    kSeparator2,
    kLoss2On,
    kLoss2,
    kFreq2,
    kSeparator3,
    kLossAtDc,
};

// Rows of the Auto menu.
enum AutoRow
{
    kAutoSelect,
    kMeasureOpen,
};

// Both the loss and the automatic page constructors call this, and pages can be made more than
// once. The once flag keeps the shared rule list from getting the same rule twice.
void RegisterReturnRules()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       CDlgOnePortSel::Rules().Add(
                           {IsPanelOf<CDlgCalibration_PortExtensions_Loss>(),
                            [](CBaseDlg& page, int entry)
                            {
                                // The cast relies on the rule's panel test, which accepts loss
                                // pages. An entry outside 0 to 3 leaves the page's port as it was.
                                if (IsPort(entry))
                                    static_cast<CDlgCalibration_PortExtensions_Loss&>(page).SetPort(entry);
                            },
                            int(kLossSelectPortKey), false});
                   });
}

// Title, return panel and preselected entry are set before the selection page is shown, so it
// opens with the right content. The return panel is also what the registered rule is matched
// against when a port is chosen.
void AskPort(CBaseDlg& page, int entry)
{
    auto* panel = FindPanel<CDlgOnePortSel>();
    if (!panel)
        return;
    panel->TitleKey().SetCaption(LoadResString(StringId::SelectPort));
    panel->SetReturnPanel(&page);
    panel->PostPreselect(entry);
    panel->show();
    page.hide();
}

// Both pages show values of the channel, which may differ after a run. Hidden pages can be skipped
// because their showEvent refreshes the keys anyway.
void RefreshPortExtensionPages()
{
    RefreshIfVisible(Pages::Find<CDlgCalibration_PortExtensions>());
    RefreshIfVisible(Pages::Find<CDlgCalibration_PortExtensions_Loss>());
}
} // namespace

// ---------------------------------------------------------------------------

CDlgCalibration_PortExtensions::CDlgCalibration_PortExtensions(QWidget* parent) : CKeyTablePage(parent)
{
    // OpenDelayEntry and the toggle handler depend on this order: the toggle is Key(0), and the
    // delay of port p is Key(1 + p).
    std::vector<KeyRow> table{
        BackRow(StringId::PortExtensions, kPortExtensionsKey),
        KeyRow::Toggle(ControlId::Extensions, StringId::Extensions,
                       [this]
                       {
                           // Data flows both ways: the handler copies the key's state into the
                           // channel, while State below sets the key from the channel.
                           if (CChannel* c = MenuChannel(-1))
                               c->SetPortExtState(Key(0).GetState() ? 1 : 0);
                       })
            .State(
                []
                {
                    const CChannel* c = MenuChannel(-1);
                    return c ? c->GetPortExtState() : 0;
                }),
    };
    const ControlId ids[4] = {ControlId::ExtensionsPort1, ControlId::ExtensionsPort2,
                              ControlId::ExtensionsPort3, ControlId::ExtensionsPort4};
    // Rows for ports 3 and 4 are hidden on two-port instruments, not left out.
    for (int p = 0; p < 4; ++p)
        table.push_back(
            KeyRow::Entry(
                ids[p], kDelayCaptions[p], kDelayKinds[p], [this, p] { OpenDelayEntry(p); },
                [p](double s) { SetPortExtDelay(p, s); })
                .Value(ChannelValue([p](const CChannel& c) { return DelayText(c.GetPortExtValue(p)); }))
                .HideWhen([p] { return Instrument().portCount <= 2 && p >= 2; }));
    table.push_back(KeyRow::SubPage(kLossKey, StringId::Loss,
                                    [] { return FindPanel<CDlgCalibration_PortExtensions_Loss>(); })
                        .EnabledWithPage());
    table.push_back(KeyRow::SubPage(kAutoKey, StringId::AutoPortExtension,
                                    [] { return FindPanel<CDlgCalibration_PortExtensions_Auto>(); })
                        .EnabledWithPage());
    SetKeyTable(std::move(table));
}

// The active channel or its values may have changed while the page was hidden, so the keys are
// read again at each show.
void CDlgCalibration_PortExtensions::showEvent(QShowEvent* event)
{
    CKeyTablePage::showEvent(event);
    RefreshKeys();
}

std::string CDlgCalibration_PortExtensions::DelayText(double seconds)
{
    std::string prefix, text;
    FormatSIValue(seconds, prefix, text);
    return text + "s";
}

// Opens the entry with the channel's present delay. With port 2, for instance, it uses Key(3), the
// key of the third port.
void CDlgCalibration_PortExtensions::OpenDelayEntry(int port)
{
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    OpenValueEntry(Key(1 + port), LoadResString(kDelayCaptions[port]), kDelayKinds[port], -kMaxDelay,
                   kMaxDelay, 1e-9, 0.001, c->GetPortExtValue(port));
}

// The range test is written as a negated "inside" check so that NaN, which fails both comparisons,
// is rejected too. A rejected value leaves the channel untouched.
void CDlgCalibration_PortExtensions::SetPortExtDelay(int port, double seconds)
{
    CChannel* c = MenuChannel(-1);
    if (!c || !IsPort(port) || !(seconds >= -kMaxDelay && seconds <= kMaxDelay))
        return;
    c->SetPortExtValue(port, seconds);
    RefreshKeysOf(Pages::Find<CDlgCalibration_PortExtensions>());
}

// ---------------------------------------------------------------------------

CDlgCalibration_PortExtensions_Loss::CDlgCalibration_PortExtensions_Loss(QWidget* parent)
    : CKeyTablePage(parent)
{
    RegisterReturnRules();
    // Captures the page, not the port number, so texts and states follow m_port when another port
    // is selected.
    auto port = [this] { return m_port; };
    // One handler serves both loss toggles: the row tells which key to read, and the member
    // pointer tells which channel flag to write for the current port.
    auto flag = [this](int row, int (CChannel::*set)(int, int))
    {
        if (CChannel* c = MenuChannel(-1))
            (c->*set)(m_port, Key(row).GetState() ? 1 : 0);
    };
    SetKeyTable({
        BackRow(StringId::Loss, kLossKey),
        KeyRow::Action(kLossSelectPortKey, StringId::SelectPort, KeyStyle::SubPageValue,
                       [this] { OnSelectPort(); })
            .Value([port] { return std::to_string(port() + 1); }),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Toggle(ControlId::Loss1, StringId::Loss1,
                       [flag] { flag(kLoss1On, &CChannel::SetPortLoss1On); })
            .State(
                [port]
                {
                    const CChannel* c = MenuChannel(-1);
                    return c ? c->GetPortLoss1On(port()) : 0;
                }),
        KeyRow::Entry(
            ControlId::PortExtensionsLossLoss1, StringId::Loss1, ValueKind::Loss1,
            [this]
            {
                // The entry starts from the value of the port selected now. The setter below gets
                // no port and takes m_port from the page when the value arrives.
                if (const CChannel* c = MenuChannel(-1))
                    OpenEntry(kLoss1, StringId::Loss1, ValueKind::Loss1, -10, 10, 1e-9, 0.001,
                              c->GetPortLoss1(m_port));
            },
            [](double db) { SetLoss(1, db); })
            .Value(ChannelValue([port](const CChannel& c) { return LossText(c.GetPortLoss1(port())); })),
        KeyRow::Entry(
            ControlId::Freq1, StringId::Freq1, ValueKind::LossFrequency1,
            [this]
            {
                if (const CChannel* c = MenuChannel(-1))
                    OpenEntry(kFreq1, StringId::Freq1, ValueKind::LossFrequency1, kMinLossFreq, kMaxLossFreq,
                              1000, 1e6, c->GetPortFreq1(m_port));
            },
            [](double hz) { SetFreq(1, hz); })
            .Value(ChannelValue([port](const CChannel& c)
                                { return CUtils::FormatSignedFrequency(c.GetPortFreq1(port())); })),
        KeyRow::Separator(ControlId::Separator6),
        KeyRow::Toggle(ControlId::Loss2, StringId::Loss2,
                       [flag] { flag(kLoss2On, &CChannel::SetPortLoss2On); })
            .State(
                [port]
                {
                    // With no active channel the toggle shows off.
                    const CChannel* c = MenuChannel(-1);
                    return c ? c->GetPortLoss2On(port()) : 0;
                }),
        KeyRow::Entry(
            ControlId::PortExtensionsLossLoss2, StringId::Loss2, ValueKind::Loss2,
            [this]
            {
                if (const CChannel* c = MenuChannel(-1))
                    OpenEntry(kLoss2, StringId::Loss2, ValueKind::Loss2, -10, 10, 1e-9, 0.001,
                              c->GetPortLoss2(m_port));
            },
            [](double db) { SetLoss(2, db); })
            .Value(ChannelValue([port](const CChannel& c) { return LossText(c.GetPortLoss2(port())); })),
        KeyRow::Entry(
            ControlId::Freq2, StringId::Freq2, ValueKind::LossFrequency2,
            [this]
            {
                if (const CChannel* c = MenuChannel(-1))
                    OpenEntry(kFreq2, StringId::Freq2, ValueKind::LossFrequency2, kMinLossFreq, kMaxLossFreq,
                              1000, 1e6, c->GetPortFreq2(m_port));
            },
            [](double hz) { SetFreq(2, hz); })
            .Value(ChannelValue([port](const CChannel& c)
                                { return CUtils::FormatSignedFrequency(c.GetPortFreq2(port())); })),
        KeyRow::Hidden(ControlId::Unshown9),
        KeyRow::Hidden(ControlId::LossAtDC, StringId::LossAtDC),
    });
    // The loss at DC has no key of its own on this page; its kind still
    // reaches the page's port.
    SetValueKindSetter(ValueKind::LossAtDc, [](double db) { SetLossAtDc(db); });
}

CDlgCalibration_PortExtensions_Loss::~CDlgCalibration_PortExtensions_Loss()
{
    // The entry's setter belongs to the page made last.
    if (Pages::Find<CDlgCalibration_PortExtensions_Loss>() == this)
        SetValueKindSetter(ValueKind::LossAtDc, {});
}

void CDlgCalibration_PortExtensions_Loss::showEvent(QShowEvent* event)
{
    CKeyTablePage::showEvent(event);
    RefreshKeys();
}

// Does not redraw by itself. When the selection page returns here, showEvent refreshes the keys
// with the new port's values.
void CDlgCalibration_PortExtensions_Loss::SetPort(int port)
{
    if (IsPort(port))
        m_port = port;
}

std::string CDlgCalibration_PortExtensions_Loss::LossText(double db)
{
    std::string prefix, text;
    FormatSIValue(db, prefix, text);
    return text + "dB";
}

void CDlgCalibration_PortExtensions_Loss::OnSelectPort()
{
    AskPort(*this, m_port);
}

void CDlgCalibration_PortExtensions_Loss::OpenEntry(int row, StringId title, ValueKind kind, double minimum,
                                                    double maximum, double smallStep, double largeStep,
                                                    double value)
{
    OpenValueEntry(Key(row), LoadResString(title), kind, minimum, maximum, smallStep, largeStep, value);
}

// Has no page pointer because it is called from handlers that capture nothing, so it looks up the
// page to learn the port. A which of 1 writes the first loss and other values the second. Input
// outside -10 to 10 dB, such as 12, or NaN is dropped.
void CDlgCalibration_PortExtensions_Loss::SetLoss(int which, double db)
{
    CDlgCalibration_PortExtensions_Loss* loss = Pages::Find<CDlgCalibration_PortExtensions_Loss>();
    CChannel* c = MenuChannel(-1);
    if (!c || !loss || !(db >= -10 && db <= 10))
        return;
    if (which == 1)
        c->SetPortLoss1(loss->m_port, db);
    else
        c->SetPortLoss2(loss->m_port, db);
    RefreshKeysOf(loss);
}

// Works like SetLoss, with the range in hertz: 500 kHz is ignored, and both limits themselves are
// accepted.
void CDlgCalibration_PortExtensions_Loss::SetFreq(int which, double hz)
{
    CDlgCalibration_PortExtensions_Loss* loss = Pages::Find<CDlgCalibration_PortExtensions_Loss>();
    CChannel* c = MenuChannel(-1);
    if (!c || !loss || !(hz >= kMinLossFreq && hz <= kMaxLossFreq))
        return;
    if (which == 1)
        c->SetPortFreq1(loss->m_port, hz);
    else
        c->SetPortFreq2(loss->m_port, hz);
    RefreshKeysOf(loss);
}

// Reached through the setter registered in the constructor. It still needs the loss page to exist,
// since the port comes from there.
void CDlgCalibration_PortExtensions_Loss::SetLossAtDc(double db)
{
    CDlgCalibration_PortExtensions_Loss* loss = Pages::Find<CDlgCalibration_PortExtensions_Loss>();
    CChannel* c = MenuChannel(-1);
    if (!c || !loss || !(db >= -10 && db <= 10))
        return;
    c->SetPortLossAtDc(loss->m_port, db);
    RefreshKeysOf(loss);
}

// ---------------------------------------------------------------------------

CDlgCalibration_PortExtensions_Auto::CDlgCalibration_PortExtensions_Auto(QWidget* parent)
    : CKeyTablePage(parent)
{
    RegisterReturnRules();
    SetKeyTable({
        BackRow(StringId::AutoPortExtension, kAutoKey),
        // Any set of ports, each flipped on the port selection page.
        KeyRow::Action(kAutoSelectPortKey, StringId::SelectPort, KeyStyle::SubPageValue,
                       [this]
                       {
                           if (CDlgMorePortSel* ports = Pages::Find<CDlgMorePortSel>())
                           {
                               // Esc comes back here too.
                               ports->SetParentPanel(this);
                               OpenSubPage(*ports);
                           }
                       })
            .Value([] { return SelectedPortsText(); })
            .Enabled([this] { return !m_measuring.load(); }),
        KeyRow::Action(ControlId::MeasureOpen, StringId::MeasureOpen, KeyStyle::Command,
                       [this] { StartMeasureOpen(); })
            .Enabled([this] { return !m_measuring.load() && SelectedPortsText() != "None"; }),
        KeyRow::Hidden(ControlId::MeasureShort, "Measure Short"),
    });
}

// The worker uses this page's m_param, and destroying a joinable std::thread ends the program, so
// destruction waits for the run to finish.
CDlgCalibration_PortExtensions_Auto::~CDlgCalibration_PortExtensions_Auto()
{
    JoinWorker();
}

// Blocks until the worker ends. The joinable test makes it a no-op before the first run and after
// an earlier join.
void CDlgCalibration_PortExtensions_Auto::JoinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

// Lists selected ports numbered from one: flags on ports 0 and 2 give "1,3". The Measure Open key
// compares the result with "None" to decide whether it is enabled, so that word must stay the same
// in both places.
std::string CDlgCalibration_PortExtensions_Auto::SelectedPortsText()
{
    std::string text;
    if (const CChannel* c = MenuChannel(-1))
        for (int p = 0; p < TestPorts(); ++p)
            if (c->GetAutoPortExtSelected(p))
                text += (text.empty() ? "" : ",") + std::to_string(p + 1);
    return text.empty() ? "None" : text;
}

// Returns true once the worker has started, and false, with nothing changed, when there is no
// channel, a measurement is in progress, no port is selected or the claim fails.
bool CDlgCalibration_PortExtensions_Auto::StartMeasureOpen()
{
    const CChannel* c = MenuChannel(-1);
    // One run at a time, and never beside a standard of the channel: both
    // wait for the same completion event.
    if (!c || m_measuring.load() || CCalWizardPage::IsChannelMeasuring(c->GetChannelIndex()))
        return false;
    // Collects the request in a local first, as m_param may still belong to an earlier worker.
    // Ports are passed numbered from one, unlike the channel's zero-based flags.
    ops::PortExtAutoParam param;
    param.channel = c->GetChannelIndex();
    for (int p = 0; p < TestPorts(); ++p)
        if (c->GetAutoPortExtSelected(p))
            param.ports.push_back(p + 1);
    // The empty test comes first so that an empty selection does not take the claim, which only
    // the worker gives back.
    if (param.ports.empty() || !ops::ClaimAutoPortExtension())
        return false;
    // An earlier worker that has finished its run is still joinable, and assigning to a joinable
    // std::thread ends the program. Joining first also makes it certain that nobody reads m_param
    // while it is replaced.
    JoinWorker();
    m_param = std::move(param);
    // Set before the refresh, so the keys are redrawn disabled while the run is active.
    m_measuring = true;
    MenuHost().SetPaneState(1, 1);
    RefreshKeys();
    m_worker = std::thread(
        [this]
        {
            // Runs off the widget thread. The claim is released before the callback enables the
            // keys, so a new start does not meet this run's own claim.
            ops::RunAutoPortExtension(MenuCalibrationHost(), m_param);
            ops::ReleaseAutoPortExtension();
            // The run ends for the keys when they show its results.
            OnWidgetThread(this,
                           [this]
                           {
                               m_measuring = false;
                               RefreshKeys();
                               RefreshPortExtensionPages();
                           });
        });
    return true;
}
