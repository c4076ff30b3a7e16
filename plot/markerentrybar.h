#pragma once

#include "model/channel.h"
#include "ui/valuekinds.h"

// The marker stimulus entry (value kind 43) on the soft-key host's numeric
// entry bar: what the channels' marker operations open and update. The main
// window installs it (CChannel::SetMarkerEntryBar); without an
// entry bar in the host it shows nothing.
class CMarkerEntryBar : public CChannel::MarkerEntryBar
{
  public:
    static CMarkerEntryBar& Instance();

    void Show(const CChannel::MarkerEntryRequest& request) override;
    void ShowMarkerStimulus(double value) override;
};

// What the entry needs of a channel's active trace to turn an entered value
// into a stimulus: its reference marker, its active marker and its x unit.
MarkerEntryContext MarkerEntryContextOf(const CChannel* channel);
