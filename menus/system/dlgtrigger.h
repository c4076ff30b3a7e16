#pragma once

#include <array>

#include "ui/basedlg.h"

// The Trigger page: run mode of the active channel or all channels, the
// manual trigger, the "Active Channel" scope and the external-trigger
// settings.
class CDlgTrigger : public CBaseDlg
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 21;
    // The window message that refreshes the keys (remote trigger commands).
    static constexpr int kRefreshMessage = 1525;

    explicit CDlgTrigger(QWidget* parent = nullptr);
    ~CDlgTrigger() override;
    static CDlgTrigger* Instance();

    void OnHold();
    void OnSingle();
    void OnContinuous();
    void OnHoldAll();
    void OnContinuousAll();
    void OnTrigger();
    void SelectRunModeKey(int k);
    // Value kind 132: whole numbers 0 .. 100.
    static void SetTriggerDelay(double x);
    // 1525 refreshes the keys; 1130 is accepted and ignored.
    bool OnMessage(int message);

    void RefreshKeys() override;
    void SetKeyCaptions();
    void OnTitleKey();

    CSkinBtn& Key(int k) { return m_keys[size_t(k)]; }
    CSkinBtn& TitleKey() { return m_title; }

  private:
    void SetRunMode(int channel, int mode);
    void UpdateMeasPane();
    void FlipRecordByte(int byte);
    void AfterSettingKey();

    CSkinBtn m_title;
    std::array<CSkinBtn, kKeyCount> m_keys;
};

// The Trigger Source page: Internal, External, Manual or Bus.
class CDlgTrigger_Source : public CBaseDlg
{
    Q_OBJECT

  public:
    explicit CDlgTrigger_Source(QWidget* parent = nullptr);
    ~CDlgTrigger_Source() override;
    static CDlgTrigger_Source* Instance();

    void SelectSource(int source);
    void OnInternal() { SelectSource(0); }
    void OnExternal() { SelectSource(1); }
    void OnManual() { SelectSource(2); }
    void OnBus() { SelectSource(3); }

    void RefreshKeys() override;
    void ApplySettings() override;
    void SetKeyCaptions();
    void OnTitleKey();

    CSkinBtn& Key(int k) { return m_keys[size_t(k)]; }
    CSkinBtn& TitleKey() { return m_title; }

  private:
    void ShowSource(int source);

    CSkinBtn m_title;
    std::array<CSkinBtn, 4> m_keys;
};
