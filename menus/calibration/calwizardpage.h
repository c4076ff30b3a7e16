#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calibration/calstandardthread.h"
#include "ops/portextension.h"
#include "ui/keytablepage.h"
#include "ui/softkeyhost.h"

class CPortQuestionPanel;

// The host's page of class Panel, or null.
template <class Panel> Panel* FindPanel()
{
    for (CBaseDlg* page : SoftKeyHost().Panels())
        if (auto* panel = qobject_cast<Panel*>(page))
            return panel;
    return nullptr;
}
// A back row's candidate (ui/keytablepage.h): the host's page of class Panel.
template <class Panel> CBaseDlg* HostPanel(const CBaseDlg&)
{
    return FindPanel<Panel>();
}

class CCalKit;
class CChannel;

// The main window's services of the standard workers and the automatic port
// extension, through the menu host.
ops::IPortExtensionHost& MenuCalibrationHost();

// What every calibration wizard page shares: its standard keys start one
// worker per standard on the active channel, Done installs the
// calibration, Cancel asks first and then forgets what was measured. A
// channel measures one standard at a time: a press while a standard of the
// channel is being measured is refused, so no two workers ever share a
// request or its completion.
class CCalWizardPage : public CKeyTablePage, public ICalStandardPage
{
    Q_OBJECT

  public:
    ~CCalWizardPage() override;

    // Starts the worker for a standard of the active channel: kinds 1-3 on a
    // port, 4 and 5 on a path; `offset` counts the kit's standards of the
    // kind after the first (the sub-class chosen). False when refused (a
    // standard of the channel is being measured, there is no channel, or
    // the port or a port of the path is not one of the attached
    // instrument's).
    bool StartStandard(int kind, int portOrPath, int offset = 0);
    // A standard key: the sub-class page when the kit holds several
    // standards of the kind, else the first one measured at once. `keyId` is
    // the key the sub-class page returns to.
    void OnStandardKey(int keyId, int kind, int portOrPath);
    // Whether a key of the kind asks for the sub-class first.
    virtual bool OpensSelection(int kind) const;
    // True while this page's worker runs.
    bool IsMeasuring() const { return m_measuring.load(); }
    // Waits for the page's worker to end.
    void JoinWorker();

    // Done on channel `channel` (0-based): 1 installed; 0 when a standard it
    // needs is missing, and then nothing changed (the working calibration
    // and its correction stay).
    virtual int FinishCal(int channel) = 0;

    // The worker's key switching at the start of a step, run on the page's
    // thread; the end is the worker's last step (StartStep).
    void SetMeasureKeysEnabled(int enable, bool measured) override;
    void ClearKeyMarks() override;
    void RefreshKeys() override;

    // The note the page shows after Done; empty after a Done that installed.
    // FinishCal answers -1 when Done cannot run now (the data it replaces
    // are in use): the note says so and nothing changed.
    const std::string& DoneNote() const { return m_doneNote; }

    // Whether channel `channel` has a standard being measured now.
    static bool IsChannelMeasuring(int channel);
    // Whether a standard of the kind on the port (kinds 1-3) or path (4 and
    // 5) is measured on test ports of the attached instrument only.
    static bool StandardPortsPresent(int kind, int portOrPath);

  protected:
    // titleCaption names the page on the Cancel panel; calibrateKeyId is its
    // key on the Calibrate page, focused again by the title key.
    CCalWizardPage(QWidget* parent, Named<StringId> titleCaption, Named<ControlId> calibrateKeyId);

    // The measured flags the page's Cancel clears on a channel.
    virtual void ClearMeasuredFlags(CChannel& channel) = 0;
    // Whether the step of the kind measures one direction of its path only
    // (response thru, one-path thru and isolation).
    virtual bool OneDirection(int kind) const;
    // Whether a thru takes a delay/thru only, never a thru of unknown delay
    // (the three- and four-port steps).
    virtual bool KnownThruOnly() const { return false; }
    // The page the title key shows and the key it focuses there.
    virtual CBaseDlg* ReturnPage() const { return GetParentPanel(); }
    virtual int ReturnKeyId() const { return m_calibrateKeyId; }
    // The channel the page's standards are measured on and its marks read
    // (the active one unless the page says otherwise).
    virtual CChannel* WorkChannel() const { return Channel(); }
    // The page's name on its title key and, unless SetCancelTitle names
    // another, the Cancel panel.
    virtual std::string TitleText() const;
    void SetCancelTitle(Named<StringId> caption) { m_cancelCaption = unsigned(caption.value); }
    // Starts `thread` on a copy of `block` (its page, host and channel
    // filled here); false when refused as StartStandard is.
    bool StartStep(CalStandardThreadParam block, int (*thread)(CalStandardThreadParam*));

    // Key rows every wizard uses.
    KeyRow TitleRow(KeyCaption caption);
    // A standard key: its check mark is the measured flag of (kind, index),
    // shown for the standard being measured once it has ended.
    // Its style is KeyStyle::ChoicePageCaption while it opens the sub-class page.
    KeyRow StandardRow(Named<ControlId> key, KeyCaption caption, Named<StringId> valueText, int kind,
                       std::function<int()> portOrPath, Named<KeyStyle> style = KeyStyle::RadioValue);
    // Done: pressable while no standard is being measured, the page's
    // CalPortsPresent holds and `ready` says every standard it needs is marked.
    KeyRow DoneRow(std::function<bool()> ready);
    KeyRow CancelRow();
    // Whether every port the page calibrates is a test port of the attached
    // instrument (a page shown for an instrument with more ports keeps its
    // keys when one with fewer is attached). By default: the ports of every
    // standard key of the page.
    virtual bool CalPortsPresent() const;

    void OnDone();
    // OverWrite with the calibration's own operation on the active channel.
    void OnOverWrite(int (*overwrite)(CChannel&));
    void OnCancel();
    void OnTitle();
    // Shows a port question panel for the page, titled "Select Port",
    // holding `entry`; the page hides. The panel's answer comes back to
    // OnPortChosen.
    void AskPort(CPortQuestionPanel* panel, int entry);

  public:
    // The answer of the page's port question: stored in the active channel.
    // Pages that ask none keep the default, which stores nothing.
    virtual void OnPortChosen(int) {}

  protected:
    // The channel the keys work on (the active one) and its kit.
    static CChannel* Channel();
    static CCalKit* KitOf(const CChannel& channel);
    static std::string KitName();

  private:
    struct StandardKey
    {
        int id, kind, style;
        std::function<int()> portOrPath;
    };
    // The progress window, Cancel and the keys while a standard is measured
    // (on) and once it has ended.
    void ShowMeasuring(bool on);

    std::vector<StandardKey> m_standardKeys;
    unsigned m_titleCaption;
    unsigned m_cancelCaption = 0; // 0: the title's
    int m_calibrateKeyId;
    CalStandardThreadParam m_param;
    std::thread m_worker;
    std::atomic<bool> m_measuring{false};
    std::string m_doneNote;
};
