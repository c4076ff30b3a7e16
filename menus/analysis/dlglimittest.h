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

    // The setters of the value kinds 23 and 24: the active trace's offsets.
    static void SetActiveStimulusOffset(double hz);
    static void SetActiveResponseOffset(double value);

  private:
    void OnStimulusOffset();
    void OnResponseOffset();
    void OnMarkerToResponseOffset();
};
