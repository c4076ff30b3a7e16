#pragma once

#include "model/searchfunction.h"
#include "ui/keytablepage.h"

class QShowEvent;

// The Marker Search page: Maximum and Minimum now, tracking of the active
// marker, and the peak, target and bandwidth pages.
class CDlgMarkerSearch : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkerSearch(QWidget* parent = nullptr);

    // Stores the search function of a slot (0-based marker, 15 the reference
    // marker) on the channel's active trace when it has a numbered marker.
    static void SetMarkerSearchFunction(int channel, int slot, SearchFunction function);
    // Refreshes the search pages that are shown (remote commands).
    static void UpdateKeys();
    void OnMaxMin(SearchFunction function);
    void OnTracking();

  protected:
    void showEvent(QShowEvent* event) override;
};

// A page that works on the active marker's search settings: without an
// active marker it gives way to the Markers page.
class CMarkerSlotPage : public CKeyTablePage
{
    Q_OBJECT

  public:
    using CKeyTablePage::CKeyTablePage;
    void RefreshKeys() override;
};

// The Peak page: the three peak searches, the excursion and the polarity.
class CDlgMarkerSearch_Peak : public CMarkerSlotPage
{
    Q_OBJECT

  public:
    explicit CDlgMarkerSearch_Peak(QWidget* parent = nullptr);

    // Function 2, 3 or 4 on the active marker now.
    void RunSearch(SearchFunction function);
    // Value kind 37.
    static void SetPeakExcursion(double value);
};

// Peak Polarity and Target Transition: Positive, Negative or Both for the
// active marker.
class CDlgMarkerSearch_Peak_Polarity : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkerSearch_Peak_Polarity(QWidget* parent = nullptr);
    void Select(int polarity);
    void OnTitleKey();
};

// The Target page: target value, transition and line, and the three target
// searches.
class CDlgMarkerSearch_Target : public CMarkerSlotPage
{
    Q_OBJECT

  public:
    explicit CDlgMarkerSearch_Target(QWidget* parent = nullptr);

    // Function 5, 6 or 7 on the active marker now.
    void RunSearch(SearchFunction function);
    // Value kind 42.
    static void SetTargetValue(double value);
    void OnTargetLine();
    void OnClearTargetLines();
};

class CDlgMarkerSearch_Target_Polarity : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkerSearch_Target_Polarity(QWidget* parent = nullptr);
    void Select(int transition);
    void OnTitleKey();
};
