#pragma once

// IQ capture: the instrument's raw complex samples at one frequency, turned
// into a power trace in dB in the capture block that remote queries read.

#include <cstdint>

#include "device/devicecommands.h"

class CCaptureBlock;

// Samples as the instrument sends them: int32 I, then int32 Q, little-endian.
extern uint8_t IqCaptureBuffer[kIqSampleBufferSize * 8];

// A sample at zero amplitude has no logarithm: it gets this level instead.
inline constexpr double kIqPowerFloorDb = -200.0;

// power[i] = 10 log10(I^2 + Q^2), I and Q taken over 2^31 - 1; n is cut to
// the buffer's 10001 samples.
void ConvertIqSamples(const uint8_t* samples, int n, double* power);

// The measurement thread's capture: scan parameters, three reads (the last
// one counts), conversion into the capture block, the next capture armed,
// then "NorvaneCalReadOKCompletedEvent". False when the last read failed:
// the block then keeps the levels it had.
bool IqCaptureFlow(CCaptureBlock& block);
// A capture asked where there is no capture block: it ends at once, with
// the same hand-shake.
void EndIqCaptureWithoutBlock();

// The requester's side. "NorvaneCalReadOKCompletedEvent" ends every read
// hand-shake of the program (calibration standards too), so it tells a
// waiting requester only that something ended. A requester takes a ticket
// before it raises the request; the capture that begins after that ends with
// IqCaptureEndedSince (ticket) true, and it is the one that read the
// settings given before the request.
uint64_t IqCaptureTicket();
bool IqCaptureEndedSince(uint64_t ticket);
// Waits, without time-out while the measurement thread runs, for that
// capture to end; false when the program stops first.
bool WaitIqCaptureEnd(uint64_t ticket);

// A remote start of a capture: its ticket and its number among the starts.
// A start given while an earlier one waits is the operation from then on:
// its own capture completes it, not one that began before it with the
// settings of before.
struct IqCaptureStart
{
    uint64_t ticket = 0;
    uint64_t number = 0;
};
IqCaptureStart TakeIqCaptureStart();
// True once the start's capture has ended and no later start came.
bool WaitIqCaptureStart(const IqCaptureStart& start);
// After that wait: false when the start's capture got no data.
bool IqCaptureMeasured(const IqCaptureStart& start);
