#pragma once

#include "ui/keytablepage.h"

// The Bandwidth Search page: on/off, Bandpass or Notch, the reference (the
// trace's maximum or the active marker) and the level offset of the active
// trace. The channel computes the results after every sweep.
class CDlgMarkers_Math_BandwidthSearch : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkers_Math_BandwidthSearch(QWidget* parent = nullptr);

    static constexpr double kValueLimit = 999;
    // Stores the offset of a trace (channel and trace 0-based, -1 the
    // active ones) and shows it.
    static void SetBandwidthValue(int channel, int trace, double value);
    // Value kind 44, on the active trace.
    static void SetBandwidthValueFromInput(double value);
    // Refreshes the page when it is shown (remote commands).
    static void UpdateKeys();
    void OnState();
    void OnType();
    void OnReference();
};
