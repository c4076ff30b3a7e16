#pragma once

#include "model/tracechangenotifier.h"

class CMainWindow;

// The main window's trace-change notifier: it reaches the pages through the
// main window's panel table, so a page that is not built yet is skipped and
// takes part as soon as it exists.
class CMainTraceNotifier : public CTraceChangeNotifier
{
  public:
    explicit CMainTraceNotifier(CMainWindow& dlg) : m_dlg(dlg) {}

    void ShowMarkerMenu() override;
    void UpdateMarkersPage(int channel, int trace) override;
    void ShowMarkerSearchFor(int marker) override;
    void RefreshTargetSearchPage() override;
    void RefPositionDragged(int position) override;
    void SearchRangeDragged(int code) override;
    void GateDragged(int channel, int trace) override;
    void ToggleMaximizeOnDoubleClick(int channel) override;
    void ActiveTraceRemoved(int channel, int trace) override;

  private:
    void FollowActiveTrace();

    CMainWindow& m_dlg;
};
