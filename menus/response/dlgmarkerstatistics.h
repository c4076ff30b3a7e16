#pragma once

#include "ui/keytablepage.h"

// The Statistics page: mean, deviation and peak-to-peak of the active trace
// shown on its graph, over the sweep or between two chosen markers; the
// trace computes them after every sweep.
class CDlgMarkers_Math_Statistics : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkers_Math_Statistics(QWidget* parent = nullptr);

    // Turns the active trace's range off when a chosen marker is missing,
    // then refreshes the page when it is shown.
    static void UpdateRangeKeys();
};

// Statistics Start and Statistics Stop: the marker that bounds the range.
class CDlgMarkers_Math_Statistics_Pick : public CKeyTablePage
{
    Q_OBJECT

  public:
    CDlgMarkers_Math_Statistics_Pick(bool stop, QWidget* parent);
    // Marker n (1..15, 16 the reference marker) bounds the range.
    void SelectMarker(int n);

  private:
    int Chosen() const;
    bool m_stop;
};

class CDlgMarkers_Math_Statistics_Start : public CDlgMarkers_Math_Statistics_Pick
{
    Q_OBJECT

  public:
    explicit CDlgMarkers_Math_Statistics_Start(QWidget* parent = nullptr);
};

class CDlgMarkers_Math_Statistics_Stop : public CDlgMarkers_Math_Statistics_Pick
{
    Q_OBJECT

  public:
    explicit CDlgMarkers_Math_Statistics_Stop(QWidget* parent = nullptr);
};
