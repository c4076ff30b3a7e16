#pragma once

#include <functional>
#include <string>

#include "ui/keytablepage.h"

// The Measurement page: the S-parameter of the active trace, the way to the
// receiver page and the wave dialog.
// A Measurement page's title key: back to the page and key that opened it, else to the main
// menu's Measurement key; the page itself is hidden.
void ReturnFromMeasurementPage(CBaseDlg& page, CBaseDlg* caller, int callerKey);

class CDlgMeasurement : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 22;
    static constexpr int kAbsoluteKey = 20;
    static constexpr int kWavesKey = 21;

    explicit CDlgMeasurement(QWidget* parent = nullptr);
    // The page (null before it is created).

    // Makes a trace measure a parameter: 1 changed, 0 already measured.
    // Channel -1: the active channel and its active trace (trace unused).
    static int SetTraceParameter(const std::string& name, int channel, int trace);
    // After a trace of channel (0-based) took a new parameter: the page
    // shows the name, and a held channel, or one waiting for a trigger, is
    // measured once.
    static void AfterParameterChange(int channel, const std::string& name);

    void SetCaller(CBaseDlg* page, int keyId);
    CBaseDlg* GetCaller() const { return m_caller; }
    // The keys show name as the trace's parameter.
    void ShowParameter(const std::string& name);
    void RefreshKeys() override;
    void OnTitleKey();
    void OnWaves();
    // The wave dialog's opener (the fixture pages install it); the Waves key
    // is disabled without one.
    static void SetWaveDialog(std::function<void()> open);

    // Key k of the table (null when hidden on this instrument).
    CSkinBtn* Key(int k) { return ShownKey(k); }

  private:
    // Checked when name is no key's caption but has the mark of its kind.
    bool OtherName(char mark) const;

    std::string m_name; // what the keys show
    CBaseDlg* m_caller = nullptr;
    int m_callerKey = 0;
};

// The Absolute page: the active trace measures a single receiver.
class CDlgMeasurement_Absolute : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 23;

    explicit CDlgMeasurement_Absolute(QWidget* parent = nullptr);

    void SelectReceiver(const std::string& name);
    void OnTitleKey();

    CSkinBtn* Key(int k) { return ShownKey(k); }
};
