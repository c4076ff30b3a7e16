#pragma once

#include <cstdint>

#include "model/sweepmodes.h"
#include "ui/keytablepage.h"
#include "ui/pagemessages.h"

// The Trigger page: run mode of the active channel or all channels, the
// manual trigger, the "Active Channel" scope and the external-trigger
// settings.
class CDlgTrigger : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 21;
    // The window message that refreshes the keys (remote trigger commands).
    static constexpr int kRefreshMessage = int(PageMessage::TriggerRefresh);

    explicit CDlgTrigger(QWidget* parent = nullptr);

    void OnHold();
    void OnSingle();
    void OnContinuous();
    void OnHoldAll();
    void OnContinuousAll();
    void OnTrigger();
    // Value kind 132: whole numbers 0 .. 100.
    static void SetTriggerDelay(double x);
    static uint32_t GetTriggerDelay();

    // The bytes of the trigger-settings record (0 or 1 each), through
    // ops/trigger.h. Setting one raises the trigger-settings-pending flag
    // under the External source, so that the instrument gets the record;
    // the caller refreshes the page.
    static void SetTriggerEvent(int onPoint);
    static int GetTriggerEvent();
    static void SetOutputPolarity(int negative);
    static int GetOutputPolarity();
    static void SetOutputPosition(int beforePoint);
    static int GetOutputPosition();
    static void SetExtTriggerOutput(int on);
    static int GetExtTriggerOutput();
    // Low latency is not in the record, but it is sent the same way.
    // "Active Channel": 1 sweeps only the active channel. The measurement
    // thread reads it before each sweep; nothing is sent.
    static void SetActiveChannelTrigger(int on);
    static int GetActiveChannelTrigger();
    // PageMessage::TriggerRefresh refreshes the keys; TriggerScopeSet is
    // accepted and ignored.
    bool OnMessage(int message);
    // Status pane 4: "Meas" while a channel is not on hold, else "Hold".
    static void UpdateMeasPane();

  private:
    void SetRunMode(int channel, RunMode mode);
};

// The Trigger Source page: Internal, External, Manual or Bus.
class CDlgTrigger_Source : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgTrigger_Source(QWidget* parent = nullptr);

    void SelectSource(TriggerSource source);
    void ApplySettings() override { RefreshKeys(); }
};
