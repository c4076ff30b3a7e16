#include "menus/calibration/calwizardpage.h"

#include <mutex>

#include "calibration/calfinish.h"
#include "calibration/calkit.h"
#include "core/strings.h"
#include "core/utils.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/calibration/dlgcalsubcal.h"
#include "menus/calibration/dlgcaltrl.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "ops/portextension.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "platform/messagebox.h"
#include "ui/dlgok.h"
#include "ui/dlgsourceport.h"

namespace
{
// The main window's side of the standard workers and the port extension,
// through the menu host.
class CMenuCalibrationHost final : public ops::IPortExtensionHost
{
  public:
    CChannel* GetChannel(int index) override { return MenuHost().GetChannel(index); }
    CCalKit* GetCalKit(int index) override { return MenuHost().GetCalKit(index); }
    int GetTriggerSource() override { return MenuHost().GetTriggerSource(); }
    void SignalTrigSingle() override { MenuHost().SignalTrigSingle(); }
    void SetStatusPane(int pane, int shown) override { MenuHost().SetPaneState(pane, shown); }
    bool IsMeasurementRunning() override { return MenuHost().IsMeasurementRunning(); }
    std::atomic<int>& PortExtensionRequest() override { return MenuHost().PortExtensionRequest(); }
    std::atomic<uint32_t>& PortExtensionServed() override { return MenuHost().PortExtensionServed(); }
    std::atomic<uint32_t>& PortExtensionFailed() override { return MenuHost().PortExtensionFailed(); }
};

CMenuCalibrationHost& CalibrationHost()
{
    static CMenuCalibrationHost host;
    return host;
}

// The answers of the port questions and of the Cancel panel go back to the
// wizard page that asked.
void RegisterReturnRules()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       auto write = [](CBaseDlg& page, int entry)
                       { static_cast<CCalWizardPage&>(page).OnPortChosen(entry); };
                       const PanelMatch wizard = IsPanelOf<CCalWizardPage>();
                       CDlgSourceOnePort::Rules().Add({wizard, write, int(ControlId::SelectPort), {}});
                       // The TRL page's Select Port is its own key.
                       CDlgSourceTwoPort::Rules().Add({IsPanelOf<CDlgCalibration_Calibtate_TRL_2Port>(),
                                                       write,
                                                       int(ControlId::TRL2PortSelectPort),
                                                       {}});
                       CDlgSourceTwoPort::Rules().Add(
                           {wizard, write, int(ControlId::CalibrateFull2PortCalSelectPort), {}});
                       CDlgSourceThreePort::Rules().Add(
                           {wizard, write, int(ControlId::CalibrateFull3PortCalSelectPort), {}});
                       CDlgSource_ThruSel::Rules().Add({wizard, write, int(ControlId::SelectPort), {}});
                       CDlgSource_Enhanced::Rules().Add({wizard, write, int(ControlId::SelectPort), {}});
                   });
}

// What Done shows on its key when a standard it needs is missing, when
// the data it would replace are in use, and when an unknown thru turns too
// far between the points for its delay to be told.
constexpr const char* kMissingNote = "Standard missing";
constexpr const char* kBusyNote = "Test running";
constexpr const char* kThruTooLongNote = "Thru too long";

bool IsCalibrationKind(int kind)
{
    return kind >= kCalKindOpen && kind <= kCalKindIsolation;
}
} // namespace

ops::IPortExtensionHost& MenuCalibrationHost()
{
    return CalibrationHost();
}

CCalWizardPage::CCalWizardPage(QWidget* parent, Named<StringId> titleCaption, Named<ControlId> calibrateKeyId)
    : CKeyTablePage(parent), m_titleCaption(unsigned(titleCaption.value)),
      m_calibrateKeyId(calibrateKeyId.value)
{
    RegisterReturnRules();
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       CDlgOK::Rules().Add({IsPanelOf<CCalWizardPage>(), ConfirmReturnRule::CalibrationPage,
                                            [](CBaseDlg& page)
                                            {
                                                if (CChannel* c = Channel())
                                                {
                                                    std::lock_guard lock(c->GetCritSect());
                                                    static_cast<CCalWizardPage&>(page).ClearMeasuredFlags(*c);
                                                }
                                            },
                                            int(ControlId::Cancel)});
                   });
}

CCalWizardPage::~CCalWizardPage()
{
    JoinWorker();
}

void CCalWizardPage::JoinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

bool CCalWizardPage::IsChannelMeasuring(int channel)
{
    return IsCalChannelBusy(channel);
}

bool CCalWizardPage::StandardPortsPresent(int kind, int portOrPath)
{
    const int ports = Instrument().portCount;
    if (kind <= kCalKindLoad)
        return portOrPath >= 1 && portOrPath <= ports;
    const auto [a, b] = GetPortPair(portOrPath);
    return a >= 1 && b >= 1 && a <= ports && b <= ports;
}

bool CCalWizardPage::OneDirection(int) const
{
    return false;
}

bool CCalWizardPage::StartStandard(int kind, int portOrPath, int offset)
{
    if (!IsCalibrationKind(kind) || !StandardPortsPresent(kind, portOrPath))
        return false;
    CalStandardThreadParam block;
    block.kind = kind;
    block.port = portOrPath;
    block.standardOffset = offset;
    block.oneDirection = OneDirection(kind);
    block.knownThruOnly = KnownThruOnly();
    return StartStep(block, StandardMeasureThread);
}

bool CCalWizardPage::StartStep(CalStandardThreadParam block, int (*thread)(CalStandardThreadParam*))
{
    const CChannel* channel = WorkChannel();
    // With the RF output off the receivers read only noise: the standard
    // is not measured and its mark stays as it was.
    if (!channel || m_measuring.load() || !ops::RfOutputOn())
        return false;
    const int index = channel->GetChannelIndex();
    if (!ClaimCalChannel(index))
        return false;
    // The last worker has ended (m_measuring is clear); its thread is joined
    // before the block is filled again.
    JoinWorker();
    m_param = block;
    m_param.mainWindow = &CalibrationHost();
    m_param.channel = index;
    m_param.page = this;
    m_measuring = true;
    // The progress window comes at the press: the page takes no other press
    // until this standard has ended.
    OnWidgetThread(this, [this] { ShowMeasuring(true); });
    m_worker = std::thread(
        [this, index, thread]
        {
            thread(&m_param);
            ReleaseCalChannel(index);
            // The standard ends for the page in one step: its mark, the
            // keys taking presses again and the progress window going come
            // together, so no key reads "measured" while a press would
            // still be refused.
            OnWidgetThread(this,
                           [this]
                           {
                               m_measuring = false;
                               ShowMeasuring(false);
                           });
        });
    return true;
}

bool CCalWizardPage::OpensSelection(int kind) const
{
    if (kind < kCalKindOpen || kind > kCalKindThru)
        return false;
    const CChannel* c = Channel();
    const CCalKit* kit = c ? KitOf(*c) : nullptr;
    if (!kit || kit->m_nClassKindCount[size_t(kind - 1)] < 2)
        return false;
    // The 3.5 mm kits' opens are measured at once: their first open is taken.
    return kind != kCalKindOpen || kit->GetName().find("85052") == std::string::npos;
}

void CCalWizardPage::OnStandardKey(int keyId, int kind, int portOrPath)
{
    auto* panel = OpensSelection(kind) ? FindPanel<CDlgCalibration_SubCal>() : nullptr;
    if (!panel)
    {
        StartStandard(kind, portOrPath);
        return;
    }
    SubCalRequest request;
    request.kind = kind;
    request.portOrPair = portOrPath;
    panel->OnRequest(request, this, keyId);
    SoftKeyHost().ShowMenuPanel(panel);
    hide();
}

void CCalWizardPage::SetMeasureKeysEnabled(int enable, bool)
{
    // The end of a step is the worker's last step on the page (StartStep):
    // the keys come back there, with the mark.
    if (enable == 0)
        OnWidgetThread(this, [this] { ShowMeasuring(true); });
}

void CCalWizardPage::ShowMeasuring(bool on)
{
    MenuHost().ShowCalProgress(on, LoadResString(StringId::CalibrationInProgress));
    if (CSkinBtn* cancel = FindKey(int(ControlId::Cancel)))
        cancel->setEnabled(!on);
    RefreshKeys();
    if (auto* panel = FindPanel<CDlgCalibration_SubCal>(); panel && panel->isVisible())
        panel->RefreshKeys();
}

void CCalWizardPage::ClearKeyMarks()
{
    for (int i = 0; i < RowCount(); ++i)
        if (Key(i).GetCheck())
            Key(i).SetCheck(0);
}

void CCalWizardPage::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    for (const StandardKey& k : m_standardKeys)
        if (CSkinBtn* key = FindKey(k.id))
            key->SetStyle(OpensSelection(k.kind) ? int(KeyStyle::ChoicePageCaption) : k.style);
    if (!m_doneNote.empty())
        if (CSkinBtn* done = FindKey(int(ControlId::Done)))
            done->SetValueText(m_doneNote);
}

KeyRow CCalWizardPage::TitleRow(KeyCaption caption)
{
    return KeyRow::Title(ControlId::Title, caption, [this] { OnTitle(); })
        .Style(KeyStyle::TitleValue)
        .Value([] { return KitName(); });
}

KeyRow CCalWizardPage::StandardRow(Named<ControlId> key, KeyCaption caption, Named<StringId> valueText,
                                   int kind, std::function<int()> portOrPath, Named<KeyStyle> style)
{
    const int id = key.value;
    m_standardKeys.push_back({id, kind, style.value, portOrPath});
    // Ports count from 1, the measured flags of ports from 0.
    auto index = [kind, portOrPath] { return kind <= kCalKindLoad ? portOrPath() - 1 : portOrPath(); };
    return KeyRow::Action(id, caption, style,
                          [this, id, kind, portOrPath]
                          {
                              if (StandardPortsPresent(kind, portOrPath()))
                                  OnStandardKey(id, kind, portOrPath());
                          })
        .Value([text = unsigned(valueText.value)] { return LoadResString(text); })
        .Enabled([kind, portOrPath] { return StandardPortsPresent(kind, portOrPath()); })
        .Check(
            [this, kind, index]
            {
                // The standard being measured shows its mark when it has
                // ended (its arrays are being written meanwhile).
                if (m_measuring.load() && m_param.kind == kind &&
                    (kind <= kCalKindLoad ? m_param.port - 1 : m_param.port) == index())
                    return false;
                const CChannel* c = WorkChannel();
                return c && c->GetStandardMeasured(kind, index()) != 0;
            });
}

KeyRow CCalWizardPage::DoneRow(std::function<bool()> ready)
{
    return KeyRow::Action(ControlId::Done, StringId::Done, KeyStyle::Command, [this] { OnDone(); })
        .Enabled([this, ready] { return !m_measuring.load() && CalPortsPresent() && ready(); });
}

bool CCalWizardPage::CalPortsPresent() const
{
    for (const StandardKey& k : m_standardKeys)
        if (!StandardPortsPresent(k.kind, k.portOrPath()))
            return false;
    return true;
}

KeyRow CCalWizardPage::CancelRow()
{
    return KeyRow::Action(ControlId::Cancel, StringId::Cancel, KeyStyle::SubPage, [this] { OnCancel(); });
}

void CCalWizardPage::OnDone()
{
    const CChannel* channel = WorkChannel();
    if (!channel || m_measuring.load() || !CalPortsPresent())
        return;
    const int index = channel->GetChannelIndex();
    // A standard still being measured on the channel would change the
    // arrays Done reads.
    const int installed = IsChannelMeasuring(index) ? 0 : FinishCal(index);
    m_doneNote = installed == 1                     ? std::string()
                 : installed == kCalDoneThruTooLong ? kThruTooLongNote
                 : installed < 0                    ? kBusyNote
                                                    : kMissingNote;
    if (CSkinBtn* done = FindKey(int(ControlId::Done)))
        done->SetValueText(m_doneNote);
    RefreshKeys();
    // Nothing was installed though every standard is in: the user is told
    // why (a Done key shows no value line).
    if (installed == kCalDoneThruTooLong)
        platform::MessageBox(kThruTooLongText, "", platform::kMbOk);
    // The installed calibration leaves Done disabled: the selection goes back
    // to the page's first key rather than on to Cancel below Done.
    if (installed == 1)
        for (int i = 0; i < GetItemCount(); ++i)
            if (IsItemSelectable(i))
            {
                SetCurSel(i);
                SetFocusItem(i);
                break;
            }
    if (CDlgCalibration* menu = Pages::Find<CDlgCalibration>())
        menu->RefreshKeys();
    MenuHost().InvalidateChannel(index);
}

void CCalWizardPage::OnOverWrite(int (*overwrite)(CChannel&))
{
    CChannel* channel = Channel();
    if (!channel || m_measuring.load() || IsChannelMeasuring(channel->GetChannelIndex()))
        return;
    overwrite(*channel);
    RefreshKeys();
    if (CDlgCalibration* menu = Pages::Find<CDlgCalibration>())
        menu->RefreshKeys();
    MenuHost().InvalidateChannel(channel->GetChannelIndex());
}

void CCalWizardPage::OnCancel()
{
    auto* ok = FindPanel<CDlgOK>();
    if (!ok)
        return;
    ok->TitleKey().SetCaption(m_cancelCaption ? LoadResString(m_cancelCaption) : TitleText());
    ok->SetReturnPanel(this);
    ok->RefreshKeys();
    ok->show();
    hide();
}

std::string CCalWizardPage::TitleText() const
{
    return LoadResString(m_titleCaption);
}

void CCalWizardPage::OnTitle()
{
    ShowPageAndFocus(ReturnPage(), ReturnKeyId());
    hide();
}

void CCalWizardPage::AskPort(CPortQuestionPanel* panel, int entry)
{
    if (!panel)
        return;
    ClearKeyMarks();
    if (CSkinBtn* done = FindKey(int(ControlId::Done)))
        done->setEnabled(false);
    panel->TitleKey().SetCaption(LoadResString(StringId::SelectPort));
    panel->SetReturnPanel(this);
    panel->PostPreselect(entry);
    panel->show();
    hide();
}

CChannel* CCalWizardPage::Channel()
{
    return MenuChannel(-1);
}

CCalKit* CCalWizardPage::KitOf(const CChannel& channel)
{
    return MenuHost().GetCalKit(channel.GetCalKitIndex());
}

std::string CCalWizardPage::KitName()
{
    const CChannel* c = Channel();
    const CCalKit* kit = c ? KitOf(*c) : nullptr;
    return kit ? kit->GetName() : std::string("85054D");
}
