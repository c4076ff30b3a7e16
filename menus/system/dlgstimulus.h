#pragma once

#include "ops/stimulus.h"
#include "ui/keytablepage.h"

// The Stimulus page: start, stop, center and span of the active channel.
// Its four setters change a channel's range through ops/stimulus.h for the
// entry bar and the marker functions and show the change; they return 0
// when they change nothing. Channel -1: the active channel.
class CDlgStimulus : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgStimulus(QWidget* parent = nullptr);

    static int SetStart(int channel, double hz);
    static int SetStop(int channel, double hz);
    static int SetCenter(int channel, double hz);
    static int SetSpan(int channel, double hz);
    // The page's value lines, the correction indication and the channel's
    // status labels (center/span form when centerSpan is not 0).
    static void RefreshStimulusDisplay(int channel, int centerSpan);
    // Every channel starts over the instrument's whole range.
    static void InitChannels();

  private:
    // After a change: the pages that follow the range, and the display.
    static int Show(const CChannel& c, ops::StimulusStatus status, int centerSpan);
    void OnEntryKey(int k);
};
