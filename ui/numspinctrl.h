#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;
class CSkinBtn;

// The next value of x one step in direction n (negative down) by the rule of
// value kind `kind`, with the spin's step: round 1-1.25-1.5-2-... sequences
// per decade, decade-dependent frequency increments, customary point counts,
// steps of the fourth significant digit. Unclamped.
double NiceStep(int kind, double x, int n, double step);

// Next value of mantissa m (decade factor f, changed when the step crosses
// a decade) in a sorted table; 0 when no rule applies.
double NextTableValue(const double* table, int count, double m, double& f, int n);

// Range ends of a step in direction n: a value beyond an end (by more than a
// relative 1e-18) becomes that end, or the other end with wrap.
double ClampStep(double next, int n, double minimum, double maximum, bool wrap);

// The up-down control that steps a number held as text in a buddy edit.
// Every step reads the text, computes the next value by the current value
// kind (g_ValueKind), holds it to the range, writes the text back and emits
// Stepped(), on which the owner applies the value.
class CNumSpinCtrl : public QWidget
{
    Q_OBJECT

  public:
    explicit CNumSpinCtrl(QWidget* parent = nullptr);
    ~CNumSpinCtrl() override;

    void SetBuddy(QLineEdit* edit);
    void SetRange(double minimum, double maximum, double step);
    void GetRange(double& minimum, double& maximum, double& step) const;
    double GetMinimum() const { return m_min; }
    double GetMaximum() const { return m_max; }
    double GetStep() const { return m_step; }
    // Stores the key that shows the value and sets g_ValueKind.
    void SetTargetKey(CSkinBtn* key, int kind);
    // Sets g_ValueKind; returns the kind before.
    int SetValueKind(int kind);
    // The buddy's text as a value (0 without a buddy).
    double GetValue() const;
    // Writes the value's text into the buddy and emits Stepped().
    void SetValueText(double value);
    void SetPosFromValue(double value);
    int GetPos() const { return m_pos; }
    int GetPositionCount() const { return m_count; }
    // With wrap, a step beyond one end goes to the other end.
    void SetWrap(bool wrap) { m_wrap = wrap; }

    // A click of the arrows: delta > 0 up, < 0 down.
    void OnDeltaPos(int delta);
    // A knob step: direction > 0 up, count steps.
    void StepValue(int direction, int count);
    double NiceStep(double value, int n) const;

  signals:
    void Stepped();

  private:
    CSkinBtn* m_targetKey = nullptr;
    double m_min;
    double m_max;
    double m_step = 1000;
    int m_count = 100;
    int m_pos = 0;
    bool m_wrap = false;
    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};
