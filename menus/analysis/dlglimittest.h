#pragma once

#include "ui/keytablepage.h"

// The Limit Test page: limit test, limit line and fail sign of the active
// trace, the program-wide "All Fail Sign", and the ways to the limit-line
// editor and the offsets.
class CDlgAnalysis_LimitTest : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_LimitTest(QWidget* parent = nullptr);

    // The switches of one trace, as the keys and the remote commands set
    // them; false without that trace. Turning the test on starts the trace
    // as passed; turning it off also turns its fail sign off.
    static bool SetLimitTest(int channel, int trace, bool on);
    static bool SetLimitLine(int channel, int trace, bool on);
    static bool SetFailSign(int channel, int trace, bool on);

  private:
    void OnLimitTest();
    void OnLimitLine();
    void OnEditLimitLine();
    void OnFailSign();
    void OnAllFailSign();
};

// The Limit Line Offsets page: stimulus and response offset of the active
// trace's limit line.
class CDlgAnalysis_LimitTest_LimitLineOffset : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_LimitTest_LimitLineOffset(QWidget* parent = nullptr);

    // 0-based channel and trace; false without that trace. The limit arrays
    // follow at once.
    static bool SetStimulusOffset(int channel, int trace, double hz);
    static bool SetResponseOffset(int channel, int trace, double value);
    // The setters of the value kinds 23 and 24.
    static void SetActiveStimulusOffset(double hz);
    static void SetActiveResponseOffset(double value);

  private:
    void OnStimulusOffset();
    void OnResponseOffset();
    void OnMarkerToResponseOffset();
};
