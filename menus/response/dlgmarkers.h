#pragma once

#include "ui/keytablepage.h"

class QShowEvent;

// The Markers page: adds, removes and selects the markers of the active
// trace and opens the marker select, search and function pages. Its static
// operations are also what the remote marker commands call.
class CDlgMarkers : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkers(QWidget* parent = nullptr);

    // n markers more on the active trace of channel (-1 the active one), up
    // to 15; the last becomes active. openEntry opens its value entry (the
    // keys do, a remote command does not).
    static void AddMarkers(int channel, int n, bool openEntry = true);
    // Removes the active marker of the channel's active trace.
    static void RemoveMarker(int channel);
    static void RemoveAll(int channel);
    static void ToggleReferenceMarker(int channel, bool openEntry = true);
    // Every marker page follows the active marker of (channel, trace);
    // ignored outside the channels and traces there are.
    static void UpdateForTrace(int channel, int trace);
    // The marker pages that are shown refresh (remote commands).
    static void RefreshMarkerPages();
    static void FollowActiveMarkerInEntry();

    void OnSelectNext();
    void OnTitleKey();
    // The keys follow the active trace; the title shows a value line only
    // while the trace has an active marker.
    void RefreshKeys() override;
    void ApplySettings() override;

  protected:
    void showEvent(QShowEvent* event) override;
};

// The Marker Select page: one key per marker of the active trace.
class CDlgMarkers_Select : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkers_Select(QWidget* parent = nullptr);

    // 1 to 15 a marker, 16 the reference marker; others are ignored.
    void SelectMarker(int n);
};
