#pragma once

#include "ui/keytablepage.h"

// The Gating page and its Shape page: the time gate of the active trace.
class CDlgAnalysis_Gating : public CKeyTablePage
{
    Q_OBJECT

  public:
    // The center and span keep the gate within +-6.673e-8 s.
    static constexpr double kGateLimit = 6.673e-8;

    explicit CDlgAnalysis_Gating(QWidget* parent = nullptr);

    // The gate of one trace (0-based channel and trace, seconds); an
    // unchanged value changes nothing. False without that trace.
    static bool ApplyGateStart(int channel, int trace, double v);
    static bool ApplyGateStop(int channel, int trace, double v);
    static bool ApplyGateCenter(int channel, int trace, double v);
    static bool ApplyGateSpan(int channel, int trace, double v);
    // Gating of one trace, in a linear sweep only; false otherwise.
    static bool SetGating(int channel, int trace, bool on);

  private:
    void OnGating();
    void OnType();
    void OpenGateEntry(int row, ValueKind kind, int title, double minimum, double maximum, int field);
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
