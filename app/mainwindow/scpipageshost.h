#pragma once

#include <string>

#include "remote/core/scpihost.h"

// What a remote command has the pages and the channel windows do after a
// change: the follow-ups the pages' own operations run (the operations
// themselves are in ops/), on the menu host and the pages. The program's
// hosts and the tests' recording host derive from it, so that a command
// leaves the pages as a key leaves them.
class CScpiPagesHost : public CScpiHost
{
  public:
    void InvalidateChannel(int channel) override;
    void ShowScaleValue(int channel, int trace, ops::ScaleSetting setting) override;
    void FormatChanged(int channel, int trace) override;
    void TraceParameterChanged(int channel, const std::string& name) override;
    void SelectChannelLayout(int k) override;
    void SetTraceLayout(int channel, int code) override;
    void ActivateTrace(int channel, int trace) override;
    void SetMaximizeChannel(int on) override;
    void SetMaximizeTrace(int channel, int on) override;
    bool IsMaximizeChannel() const override;
    void LayoutChannels() override;
    int GetChannelLayout() const override;
    void SetChannelTitle(int channel, const std::string& title) override;
    int GetDisplayUpdate() const override;
    void SetDisplayUpdate(int on) override;
    bool ShowProgramWindow(bool show) override;
};
