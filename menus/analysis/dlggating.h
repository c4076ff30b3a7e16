#pragma once

#include "ui/keytablepage.h"

// The Gating page and its Shape page: the time gate of the active trace.
class CDlgAnalysis_Gating : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Gating(QWidget* parent = nullptr);


  private:
    void OnGating();
    void OnType();
    void OpenGateEntry(int row, int kind, int title, double minimum, double maximum, int field);
};

class CDlgAnalysis_Gating_Shape : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Gating_Shape(QWidget* parent = nullptr);

  private:
    void Select(int shape);
};

// "Maximum", "Wide", "Normal", "Minimum"; "" for another code.
std::string GateShapeName(int shape);
