#pragma once

#include "ui/keytablepage.h"

// The Average page: IF bandwidth and averaging factor of the active channel,
// averaging of all its traces, smoothing of the active trace.
class CDlgAverage : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAverage(QWidget* parent = nullptr);

    // The entered bandwidth snapped down to the bandwidth list (outside the
    // list's span it stays), then held within the instrument's limits.
    static double SnapIfBandwidth(double hz);
    // The setters of the value kinds 28, 29 and 30, on the active channel
    // and trace.
    static void SetIfBandwidth(double hz);
    static void SetAveragingFactor(double factor);
    static void SetSmoothingAperture(double percent);

    void OnIfBandwidth();

  private:
    void OnAveraging();
    void OnAvgFactor();
    void OnSmoothing();
    void OnSmoApertureKey();
};

// "1%", "2.5%".
std::string ApertureText(double percent);
