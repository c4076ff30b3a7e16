#pragma once

// The automatic port extension, as the Auto Port Extension page's Measure
// Open and EXT:AUTO:MEAS run it: the selected ports are swept with an open
// connected, and the measurement thread turns the readings into each port's
// delay and losses. One run at a time in the program: runs share the
// engine's request flag and its completion.

#include <atomic>
#include <cstdint>
#include <vector>

#include "calibration/calstandardthread.h"

class CChannel;

namespace ops
{
// What a run is given: the channel (0-based) and the 1-based ports to
// measure, in port order.
struct PortExtAutoParam
{
    int channel = -1;
    std::vector<int> ports;
};

// The main window's services a run uses: those of the standard workers,
// and the port-extension request flag with the count of the requests the
// measurement thread finished.
class IPortExtensionHost : public ICalibrationHost
{
  public:
    virtual std::atomic<int>& PortExtensionRequest() = 0;
    virtual std::atomic<uint32_t>& PortExtensionServed() = 0;
    // The count of the served requests whose sweep ended early.
    virtual std::atomic<uint32_t>& PortExtensionFailed() = 0;
};

// Whether the channel's sweep can tell a delay: more than one point, at more
// than one frequency (a power sweep has only its CW frequency), with the RF
// output on (with it off the receivers read only noise, which would be
// stored as delays and losses).
bool CanMeasurePortExtension(const CChannel& channel);
// Whether the RF output is on: the port extension and every calibration
// standard are measured only then.
bool RfOutputOn();
// The refusal of a measurement asked for with the RF output off.
constexpr const char* kRfOutputOffText = "RF output off";

// Claims the one run; false while another holds it.
bool ClaimAutoPortExtension();
void ReleaseAutoPortExtension();

// The run, on the caller's thread (a worker of its own): sets the channel's
// port-extension port list, raises the request and waits until the engine counts it
// served; then the port extension and both loss points of each port are
// on. 1 when served, 0 when it could not be (no channel or port, a sweep
// that tells no delay or the RF output off, the measurement thread stopped,
// or never took the request, or its sweep ended early). The calibration progress pane is lit while it runs.
int RunAutoPortExtension(IPortExtensionHost& host, const PortExtAutoParam& param);
} // namespace ops
