#pragma once

#include "ui/keytablepage.h"

// The Marker Functions page: the active marker's stimulus or value into
// the sweep and scale settings (Marker ->), marker coupling, the Memory
// Value annotation and Discrete mode.
class CDlgMarkerFunctions : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkerFunctions(QWidget* parent = nullptr);

    void RefreshKeys() override;
    // Marker n (1..15, 16 the reference marker) of trace t of channel c
    // (0-based, -1 the active ones).
    static void MarkerToStart(int c, int t, int n);
    static void MarkerToStop(int c, int t, int n);
    static void MarkerToCenter(int c, int t, int n);
    static void MarkerToRefValue(int c, int t, int n);
    static void MarkerToDelay(int c, int t, int n);
    static void MarkerToRefMarker(int c, int t, int n);
    // Discrete on moves the marker onto the measured point at or below it.
    static void SetMarkerDiscrete(int c, int t, int n, int on);
    static void SetCouple(int c, int on);
    // Refreshes the page when it is shown (remote commands).
    static void UpdateKeys();
};
