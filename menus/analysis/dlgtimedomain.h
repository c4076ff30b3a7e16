#pragma once

#include "ui/keytablepage.h"

// The Time Domain page and its Type and Window pages: the transform of the
// active trace, its time range, unit, type, window and velocity factor.
class CDlgAnalysis_TimeDomain : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_TimeDomain(QWidget* parent = nullptr);

    // The velocity factor of the active trace (kind 16), 0.01 to 1.
    static void SetVelocityFactor(double v);

  private:
    void OnTimeDomain();
    void OnUnit();
    void OpenTimeEntry(int row, int kind, int caption, double seconds);
};

class CDlgAnalysis_TimeDomain_Type : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_TimeDomain_Type(QWidget* parent = nullptr);

  private:
    void Select(int type);
};

class CDlgAnalysis_TimeDomain_Window : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_TimeDomain_Window(QWidget* parent = nullptr);
    ~CDlgAnalysis_TimeDomain_Window() override;
    // The active trace's window beta (kind 22), then the page's keys.
    static void SetBeta(double beta);

  private:
    void Select(int code, double beta);
    void OnKaiserBeta();
};

// "Bandpass", "Lowpass Step", "Lowpass Impulse"; "" for another code.
std::string TimeDomainTypeName(int type);
// "Maximum" (beta 13), "Normal" (6), "Minimum" (0), else "Kiser Beta".
std::string WindowName(double beta);
